#pragma once
// How the editor reports to its host. Each message is sent only when the delegate responds to
// its selector (respondsToSelector), so a host can decline one; the editor never dismisses itself
// after either, the host does. Main thread.

#include "QPPhotoEditorSDK/QPPhotoEditorExport.h"
#include "foundation/NSObjectProtocol.h"
#include "uikit/UIImage.h"

#include <memory>

class QPPhotoEditorViewController;

class QP_EXPORT QPPhotoEditorViewControllerDelegate : public NSObjectProtocol {
public:
    // "qpPhotoEditor:finishedWithImage:": apply with no tool open; `image` is the full-resolution
    // result.
    virtual void qpPhotoEditorFinishedWithImage(const std::shared_ptr<QPPhotoEditorViewController>& editor,
                                                const UIImagePtr& image) = 0;
    // "qpPhotoEditorCanceled:": cancel with no tool open.
    virtual void qpPhotoEditorCanceled(const std::shared_ptr<QPPhotoEditorViewController>& editor) = 0;
};
