#pragma once
// A piece of timed media. The file is read once, when first asked about, from any thread.

#include "avfoundation/CMTime.h"
#include "foundation/NSURL.h"

#include <memory>
#include <mutex>
#include <string>

class AVAsset;
class AVMediaInput;
using AVAssetPtr = std::shared_ptr<AVAsset>;

class AVAsset {
public:
    // An AVURLAsset for the URL. Null only for a null URL.
    static AVAssetPtr assetWithURL(const NSURLPtr& URL);

    virtual ~AVAsset() = default;
    AVAsset(const AVAsset&) = delete;
    AVAsset& operator=(const AVAsset&) = delete;

    // As the container states it: a 64-bit value over a 32-bit timescale. Invalid (its seconds
    // are NaN) when the URL is not a readable local media file; the reason goes to the log.
    CMTime duration() const;

protected:
    explicit AVAsset(NSURLPtr URL) : m_URL(std::move(URL)) {}
    const NSURLPtr& assetURL() const { return m_URL; }

private:
    friend class AVAssetExportSession;
    friend class AVAssetImageGenerator;

    struct Contents {
        bool readable = false;
        bool hasVideo = false;
        bool hasAudio = false;
        CMTime duration;
        std::string path;
        std::string reason; // why it is not readable
    };
    const Contents& contents() const;
    // What a reader that opened the file anyway learnt of it, unless the asset has loaded already.
    void adoptContents(const AVMediaInput& input) const;

    NSURLPtr m_URL;
    mutable std::once_flag m_loaded;
    mutable Contents m_contents;
};
