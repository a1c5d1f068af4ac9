#pragma once
// What a sticker view reports to its delegate. Every method is optional: a sticker sends one only
// when its delegate answers respondsToSelector for the method's selector, so a delegate that
// implements none of them says no to each (these defaults do nothing). Main thread.

#include "QPPhotoEditorSDK/QPPhotoEditorExport.h"
#include "foundation/NSObjectProtocol.h"

#include <memory>

class StickerView;

class QP_EXPORT StickerViewDelegate : public NSObjectProtocol {
public:
    // "stickerViewDidBeginEditing:": a touch began on the sticker while its handles show.
    virtual void stickerViewDidBeginEditing(const std::shared_ptr<StickerView>&) {}
    // "stickerViewDidEndEditing:": a touch on the sticker ended.
    virtual void stickerViewDidEndEditing(const std::shared_ptr<StickerView>&) {}
    // "stickerViewDidCancelEditing:": the platform cancelled the sticker's touches.
    virtual void stickerViewDidCancelEditing(const std::shared_ptr<StickerView>&) {}
    // "stickerViewDidClose:": the delete handle was tapped (sent before the sticker goes, and also
    // when it is kept from being deleted).
    virtual void stickerViewDidClose(const std::shared_ptr<StickerView>&) {}
    // "stickerViewDidCustomButtonTap:": the custom handle was tapped while it is allowed.
    virtual void stickerViewDidCustomButtonTap(const std::shared_ptr<StickerView>&) {}
};
