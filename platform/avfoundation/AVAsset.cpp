/*
 * Learns an asset's facts at most once, guarded by a once flag: whether the file opens, which
 * streams it has, its duration and its path. contents() opens the file itself on the first
 * question, while adoptContents takes what a reader that already opened it found. Whichever of the
 * two runs first fills the contents, and the other then does nothing.
 */
#include "avfoundation/AVAsset.h"

#include "avfoundation/AVMediaInput.h"
#include "avfoundation/AVURLAsset.h"
#include "foundation/NSLog.h"

AVAssetPtr AVAsset::assetWithURL(const NSURLPtr& URL)
{
    return AVURLAsset::assetWithURL(URL);
}

CMTime AVAsset::duration() const
{
    return contents().duration;
}

const AVAsset::Contents& AVAsset::contents() const
{
    // Concurrent first callers wait for the one load, and a failed load is never retried. The
    // duration stays invalid and the reason is kept for later callers.
    std::call_once(m_loaded, [this] {
        Contents& c = m_contents;
        c.duration = kCMTimeInvalid;
        if (!m_URL->isFileURL()) {
            c.reason = "only local files can be read";
        } else {
            c.path = m_URL->path();
            std::unique_ptr<AVMediaInput> input = AVMediaInput::open(c.path, &c.reason, false);
            if (input) {
                c.readable = true;
                c.hasVideo = input->videoStream() >= 0;
                c.hasAudio = input->audioStream() >= 0;
                c.duration = input->duration();
            }
        }
        if (!c.readable)
            NSLog("AVAsset: cannot read %s: %s", m_URL->absoluteString().c_str(), c.reason.c_str());
    });
    return m_contents;
}

void AVAsset::adoptContents(const AVMediaInput& input) const
{
    std::call_once(m_loaded, [this, &input] {
        Contents& c = m_contents;
        c.readable = true;
        c.path = m_URL->path();
        c.hasVideo = input.videoStream() >= 0;
        c.hasAudio = input.audioStream() >= 0;
        c.duration = input.duration();
    });
}
