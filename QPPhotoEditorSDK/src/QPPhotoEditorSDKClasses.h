#pragma once

#include "foundation/NSBundle.h"

// Registers the editor library's classes, with their outlets and actions, with the class registry
// so that the library's storyboard can name them. The editor calls it before it loads its
// storyboard; calls after the first change nothing. Main thread.
void QPPhotoEditorSDKRegisterClasses();

// The library's resource bundle, "QPPhotoEditorSDKResourceBundle.bundle" inside the bundle that
// holds the library's code; null (with a log line) when it is not there.
NSBundlePtr QPPhotoEditorSDKResourceBundle();
