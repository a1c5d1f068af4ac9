/*
 * Makes URL assets; only a null URL is refused, and that case writes a log line.
 */
#include "avfoundation/AVURLAsset.h"

#include "foundation/NSLog.h"

AVURLAssetPtr AVURLAsset::assetWithURL(const NSURLPtr& URL)
{
    if (!URL) {
        NSLog("AVURLAsset: no URL given");
        return nullptr;
    }
    return AVURLAssetPtr(new AVURLAsset(URL));
}
