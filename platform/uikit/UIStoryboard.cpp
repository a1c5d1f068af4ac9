/*
 * Finds a storyboard file in a bundle and keeps the loader that parsed it; every controller is
 * then made through that loader, by the storyboard's initial identifier or by a given one. A
 * storyboard exists only if its file was found and loaded.
 */
#include "uikit/UIStoryboard.h"

#include "foundation/NSLog.h"
#include "uikit/StoryboardLoader.h"
#include "uikit/UIViewController.h"

UIStoryboard::UIStoryboard(std::string name, NSBundlePtr bundle, std::unique_ptr<StoryboardLoader> loader)
    : m_name(std::move(name)), m_bundle(std::move(bundle)), m_loader(std::move(loader))
{
}

UIStoryboard::~UIStoryboard() = default;

UIStoryboardPtr UIStoryboard::storyboardWithName(const std::string& name, const NSBundlePtr& bundle)
{
    // A null bundle falls back to the main bundle, and the name and the chosen bundle are kept
    // together for the storyboard.
    NSBundlePtr source = bundle ? bundle : NSBundle::mainBundle();
    if (!source) {
        NSLog("Storyboard \"%s\" cannot be loaded: there is no bundle to look in", name.c_str());
        return nullptr;
    }
    // The bundle refuses (and logs) a name that would leave it.
    const std::string path = source->pathForResource(name, "storyboard.json");
    if (path.empty()) {
        NSLog("Storyboard \"%s\" was not found in %s", name.c_str(), source->bundlePath().c_str());
        return nullptr;
    }
    auto loader = StoryboardLoader::load(path, name, source);
    if (!loader)
        return nullptr;
    // The constructor is private, so plain new is used rather than make_shared.
    return UIStoryboardPtr(new UIStoryboard(name, source, std::move(loader)));
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController()
{
    const auto& initial = m_loader->initialIdentifier();
    if (!initial) {
        NSLog("Storyboard \"%s\" names no initial view controller", m_name.c_str());
        return nullptr;
    }
    return m_loader->instantiate(*initial);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateViewControllerWithIdentifier(const std::string& identifier)
{
    // No check or log here: an unknown identifier is left to the loader to report.
    return m_loader->instantiate(identifier);
}
