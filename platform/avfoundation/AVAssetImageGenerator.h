#pragma once
// Pictures of a video asset's frames, decoded with FFmpeg's libraries. Each copy opens the file
// afresh, so one generator may be used from any thread, and several generators at once.

#include "avfoundation/AVAsset.h"
#include "avfoundation/CMTime.h"
#include "coregraphics/CGImage.h"
#include "foundation/NSError.h"

#include <cstddef>
#include <memory>

class AVAssetImageGenerator;
using AVAssetImageGeneratorPtr = std::shared_ptr<AVAssetImageGenerator>;

class AVAssetImageGenerator {
public:
    // Null only for a null asset.
    static AVAssetImageGeneratorPtr assetImageGeneratorWithAsset(const AVAssetPtr& asset);

    const AVAssetPtr& asset() const { return m_asset; }

    // When set, the picture is turned as the video's display matrix says (quarter turns), so it
    // shows as a player shows it. Off by default, as on the platform.
    bool appliesPreferredTrackTransform() const { return m_appliesPreferredTrackTransform; }
    void setAppliesPreferredTrackTransform(bool applies) { m_appliesPreferredTrackTransform = applies; }

    // The picture's shorter side is scaled down to this many pixels (never up), which keeps a
    // thumbnail cheap and sharp whatever the video's shape; 0, the default, keeps the frame's
    // own size. Pixels are made square either way.
    size_t minimumShorterSide() const { return m_minimumShorterSide; }
    void setMinimumShorterSide(size_t pixels) { m_minimumShorterSide = pixels; }

    // The first frame shown at or after `requestedTime` (the start for an invalid or negative
    // time), opaque; null with *outError set (AVFoundationErrorDomain, AVErrorUnknown, the reason
    // as its description) when the asset is no readable local video, holds no picture there, or
    // is larger than the image decoders accept. *actualTime, when asked for, gets the frame's time.
    CGImageRef copyCGImageAtTime(CMTime requestedTime, CMTime* actualTime, NSErrorPtr* outError) const;

    explicit AVAssetImageGenerator(AVAssetPtr asset) : m_asset(std::move(asset)) {}

private:
    AVAssetPtr m_asset;
    bool m_appliesPreferredTrackTransform = false;
    size_t m_minimumShorterSide = 0;
};
