#pragma once
// Everything a host needs of the photo editor.
//
//     auto editor = QPPhotoEditorViewController::initWithImage(image, std::nullopt);
//     if (editor) {
//         editor->setDelegate(self);                       // weak
//         editor->setModalPresentationStyle(UIModalPresentationFullScreen);
//         presentViewController(editor, true);
//     }
//     // later: qpPhotoEditorFinishedWithImage(editor, image) or qpPhotoEditorCanceled(editor);
//     // the host dismisses the editor.

#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "QPPhotoEditorSDK/QPPhotoEditorExport.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewControllerDelegate.h"
#include "QPPhotoEditorSDK/UIImage+fixOrientation.h"
