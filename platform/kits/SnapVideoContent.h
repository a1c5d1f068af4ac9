/*
 * Wraps one shared SnapVideo as a SnapContent for SnapAPI::startSending; building it reads no
 * file.
 */
#pragma once
// The content that sends one video.

#include "kits/SnapContent.h"
#include "kits/SnapVideo.h"

#include <memory>

class SnapVideoContent : public SnapContent {
public:
    explicit SnapVideoContent(std::shared_ptr<SnapVideo> snapVideo);

    const std::shared_ptr<SnapVideo>& snapVideo() const { return m_snapVideo; }

private:
    std::shared_ptr<SnapVideo> m_snapVideo;
};
