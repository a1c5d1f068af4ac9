#pragma once
// An asset read from a URL: a file on this machine.

#include "avfoundation/AVAsset.h"

class AVURLAsset;
using AVURLAssetPtr = std::shared_ptr<AVURLAsset>;

class AVURLAsset : public AVAsset {
public:
    // Null only for a null URL; a URL that cannot be read gives an asset with an invalid
    // duration that no export session accepts.
    static AVURLAssetPtr assetWithURL(const NSURLPtr& URL);

    const NSURLPtr& URL() const { return assetURL(); }

private:
    explicit AVURLAsset(NSURLPtr URL) : AVAsset(std::move(URL)) {}
};
