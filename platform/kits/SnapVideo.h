#pragma once
// A video to send: a file on this machine, named by a file URL. The file is read when it is sent.

#include "foundation/NSURL.h"

class SnapVideo {
public:
    // A null or non-file URL makes an item with nothing to send; sending it reports that.
    explicit SnapVideo(NSURLPtr videoUrl);

    const NSURLPtr& videoUrl() const { return m_videoUrl; }

private:
    NSURLPtr m_videoUrl;
};
