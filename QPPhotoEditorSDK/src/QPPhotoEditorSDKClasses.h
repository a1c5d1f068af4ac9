#pragma once
// Registers the editor library's classes, with their outlets and actions, with the class registry
// so that the library's storyboard can name them. The editor calls it before it loads its
// storyboard; calls after the first change nothing. Main thread.
void QPPhotoEditorSDKRegisterClasses();
