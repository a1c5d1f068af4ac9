#pragma once
// How the drawing screen reports to whoever presented it (the editor). Each message is sent only
// when the delegate responds to its selector; the drawing screen never closes itself, the
// delegate dismisses it. Main thread.

#include "QPPhotoEditorSDK/QPPhotoEditorExport.h"
#include "foundation/NSObjectProtocol.h"
#include "uikit/UIImage.h"

#include <memory>

class QPDrawViewController;

class QP_EXPORT QPDrawViewControllerDelegate : public NSObjectProtocol {
public:
    // "qpDrawViewController:finishedWithImage:": the user applied; `image` is the photo with the
    // strokes laid over it, at the photo's own size and scale.
    virtual void qpDrawViewControllerFinishedWithImage(const std::shared_ptr<QPDrawViewController>& controller,
                                                       const UIImagePtr& image) = 0;
    // "qpDrawViewControllerCanceled:": the user cancelled.
    virtual void qpDrawViewControllerCanceled(const std::shared_ptr<QPDrawViewController>& controller) = 0;
};
