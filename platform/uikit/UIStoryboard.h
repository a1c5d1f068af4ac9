#pragma once
// A storyboard: the scenes of an app or a library, each a view controller with its views, read
// from "<name>.storyboard.json" in a bundle (the format is described in STORYBOARDS.md).
//
//     auto storyboard = UIStoryboard::storyboardWithName("QPPhotoEditorSDK", resourceBundle);
//     auto editor = storyboard->instantiateViewControllerWithIdentifier("QPPhotoEditor");
//
// Every instantiation makes a new controller. Its views are made when its view is first asked
// for, with the outlets connected and the actions wired, just before viewDidLoad. A file that is
// missing or not a storyboard gives no storyboard, and an unknown scene or a scene with a mistake
// (an unknown class, property, outlet or action) gives no controller: each with one log line that
// names the storyboard and the problem. Main thread only.

#include "foundation/NSBundle.h"

#include <memory>
#include <string>

class StoryboardLoader;
class UIViewController;
class UIStoryboard;
using UIStoryboardPtr = std::shared_ptr<UIStoryboard>;

class UIStoryboard {
public:
    // A null bundle means the main bundle.
    static UIStoryboardPtr storyboardWithName(const std::string& name, const NSBundlePtr& bundle);

    // The scene that the storyboard names as its initial one; null (logged) when it names none.
    std::shared_ptr<UIViewController> instantiateInitialViewController();
    std::shared_ptr<UIViewController> instantiateViewControllerWithIdentifier(const std::string& identifier);

    const std::string& name() const { return m_name; }
    const NSBundlePtr& bundle() const { return m_bundle; }

    ~UIStoryboard();
    UIStoryboard(const UIStoryboard&) = delete;
    UIStoryboard& operator=(const UIStoryboard&) = delete;

private:
    UIStoryboard(std::string name, NSBundlePtr bundle, std::unique_ptr<StoryboardLoader> loader);

    std::string m_name;
    NSBundlePtr m_bundle;
    std::unique_ptr<StoryboardLoader> m_loader;
};
