#pragma once
// Registers the app's classes (and the kit views its storyboard names) with the class registry,
// so that the property list and the storyboard can name them. Call once on the main thread before
// UIApplicationMain or any storyboard of the app; later calls change nothing.
void ZymEditorRegisterClasses();
