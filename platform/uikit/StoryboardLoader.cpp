/*
 * Turns a storyboard's JSON text into view controllers, in three stages. loadText checks the
 * document's outline and stores each scene's JSON by identifier. compile runs on a scene's first
 * use: it resolves the scene's classes, parses view properties into setters through
 * StoryboardProperties, checks outlets and actions with SceneCompiler, and caches the resulting
 * Scene. instantiate makes a controller and gives it a view loader that runs buildScene.
 * buildScene creates the views from the compiled recipe, then connects outlets and wires actions,
 * logging each link it cannot make instead of dropping the scene. Compile mistakes stop the scene
 * through one error string; problems at build time are only logged.
 */
#include "uikit/StoryboardLoader.h"

#include "foundation/JSONReading.h"
#include "foundation/NSLog.h"
#include "uikit/StoryboardProperties.h"
#include "uikit/UIButton.h"
#include "uikit/UIStackView.h"
#include "uikit/UIViewController.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using json = nlohmann::json;
using Class = ClassRegistry::Class;

// Checked, compiled form of one scene: its controller class, a tree of view recipes and the
// controller's own outlets. Only compile creates it; every controller of the scene then shares it
// read-only.
struct StoryboardLoader::Scene {
    struct OutletLink {
        std::string name;
        std::string targetId;
        // Taken from the owner class's declaration when the outlet is compiled. link checks its
        // value type, and connectOutlets uses it to make the connection.
        const Class::Outlet* outlet = nullptr;
    };
    struct ActionLink {
        std::string selector;
        // Never 0 once compiled: compileAction rejects an event name that maps to 0.
        UIControlEvents events = 0;
        std::string targetId; // empty: the scene's controller
        // Null until linkActions finds the selector on the target's class.
        const Class::Action* action = nullptr;
    };
    struct View {
        std::string id;
        std::string where; // for log lines: the id, or the class and the place in the tree
        const Class* cls = nullptr;
        // Set only for a UIButton with a "buttonType". buildView then makes the view with
        // UIButton::buttonWithType instead of instantiating the class.
        std::optional<UIButtonType> buttonType;
        // Already in property-table order from StoryboardProperties::parse, and run in that order
        // on the new view.
        std::vector<StoryboardProperties::Setter> setters;
        std::vector<View> subviews;
        std::vector<OutletLink> outlets;
        std::vector<ActionLink> actions;
    };

    std::string storyboard;
    std::string identifier;
    const Class* cls = nullptr;
    View root;
    std::vector<OutletLink> outlets;
};

namespace {

// Keys of a view object that are structure, not properties.
const std::set<std::string> kViewStructureKeys = {"class", "id", "buttonType", "subviews", "outlets", "actions"};

// Stops at the first key not in allowed and writes what and that key into error. An empty object
// passes.
bool onlyKeys(const json& object, const std::set<std::string>& allowed, const std::string& what, std::string& error)
{
    for (const auto& item : object.items()) {
        if (!allowed.count(item.key())) {
            error = what + " has an unknown key \"" + item.key() + "\"";
            return false;
        }
    }
    return true;
}

// Compiles one scene: first the tree (classes, properties, ids), then the links between its objects.
class SceneCompiler {
public:
    // m_error refers to the caller's string, so each fail writes straight into it. The compiler
    // must not outlive that string.
    SceneCompiler(const NSBundlePtr& bundle, std::string& error) : m_bundle(bundle), m_error(error) {}

    // Compiles one view recipe and then, recursively, its subviews, stopping at the first mistake.
    // The root is at depth 0, so a limit of 64 allows 65 levels. Ids are recorded as they are met,
    // but outlet and action targets are not looked up here, because a target may appear later in
    // the tree; link does that once the whole tree is known.
    bool compileView(const json& source, StoryboardLoader::Scene::View& view, const std::string& where, int depth)
    {
        if (depth > StoryboardLoader::kMaximumDepth)
            return fail(where + ": views are nested deeper than " + std::to_string(StoryboardLoader::kMaximumDepth) + " levels");
        if (!source.is_object())
            return fail(where + ": a view is a JSON object");
        view.where = where;
        if (auto id = source.find("id"); id != source.end()) {
            if (!id->is_string() || id->get<std::string>().empty())
                return fail(where + ": \"id\" is a non-empty text");
            view.id = id->get<std::string>();
            // Once a view has an id, log lines name it by that id rather than by its place in the
            // tree.
            view.where = "view \"" + view.id + "\"";
            // This view is registered only further down, so the check can only find an earlier
            // view with the same id.
            if (m_classesById.count(view.id))
                return fail(view.where + ": the id is used twice in the scene");
        }
        auto className = source.find("class");
        if (className == source.end() || !className->is_string())
            return fail(view.where + ": \"class\" names the view's class");
        view.cls = NSClassFromString(className->get<std::string>());
        if (!view.cls)
            return fail(view.where + ": unknown class \"" + className->get<std::string>() + "\"");
        // Only UIView descendants are accepted, so a registered controller class or a non-view
        // class is refused here.
        if (!view.cls->isSubclassOfClass(NSClassFromString("UIView")))
            return fail(view.where + ": class " + view.cls->name() + " is not a view");
        if (!view.id.empty())
            m_classesById[view.id] = view.cls;

        // A button with a buttonType comes from buttonWithType, so the isInstantiable check is
        // skipped for it. The class must be exactly UIButton; a subclass is refused.
        if (auto type = source.find("buttonType"); type != source.end()) {
            if (view.cls != NSClassFromString("UIButton"))
                return fail(view.where + ": \"buttonType\" applies to UIButton only");
            if (*type == "custom")
                view.buttonType = UIButtonTypeCustom;
            else if (*type == "system")
                view.buttonType = UIButtonTypeSystem;
            else
                return fail(view.where + ": \"buttonType\" is \"custom\" or \"system\"");
        } else if (!view.cls->isInstantiable()) {
            return fail(view.where + ": class " + view.cls->name() + " cannot be instantiated");
        }

        // Every key outside kViewStructureKeys goes to the property parser, which refuses keys
        // unknown for this class. A misspelt structure key such as "subview" is therefore reported
        // as an unknown property.
        json properties = json::object();
        for (const auto& item : source.items()) {
            if (!kViewStructureKeys.count(item.key()))
                properties[item.key()] = item.value();
        }
        std::string propertyError;
        auto setters = StoryboardProperties::parse(*view.cls, properties, m_bundle, propertyError);
        if (!setters)
            return fail(view.where + " (" + view.cls->name() + "): " + propertyError);
        view.setters = std::move(*setters);

        // These outlets belong to the view itself: buildScene connects them on the built view, not
        // on the controller.
        if (auto outlets = source.find("outlets"); outlets != source.end()) {
            if (!compileOutlets(*outlets, *view.cls, view.where, view.outlets))
                return false;
        }
        if (auto actions = source.find("actions"); actions != source.end()) {
            if (!view.cls->isSubclassOfClass(NSClassFromString("UIControl")))
                return fail(view.where + ": only controls have actions, and " + view.cls->name() + " is not one");
            if (!actions->is_array())
                return fail(view.where + ": \"actions\" is a list");
            for (const json& action : *actions) {
                if (!compileAction(action, view))
                    return false;
            }
        }
        if (auto subviews = source.find("subviews"); subviews != source.end()) {
            if (!subviews->is_array())
                return fail(view.where + ": \"subviews\" is a list");
            // All child recipes exist before any child is compiled, so each child's outlets vector
            // keeps one address while m_outletOwners points at it. Appending children one by one
            // could move children compiled earlier.
            view.subviews.resize(subviews->size());
            for (size_t i = 0; i < subviews->size(); ++i) {
                // For example, the third child of a root without an id is named "root view >
                // subview 2" in messages.
                const std::string childWhere = view.where + " > subview " + std::to_string(i);
                if (!compileView((*subviews)[i], view.subviews[i], childWhere, depth + 1))
                    return false;
            }
        }
        return true;
    }

    // Records each outlet with its declaration from owner and leaves the target id unchecked. Each
    // entry is also queued in m_outletOwners so that link can check it after the whole tree has
    // been compiled.
    bool compileOutlets(const json& source, const Class& owner, const std::string& where,
                        std::vector<StoryboardLoader::Scene::OutletLink>& links)
    {
        if (!source.is_object())
            return fail(where + ": \"outlets\" maps outlet names to view ids");
        for (const auto& item : source.items()) {
            const Class::Outlet* outlet = owner.outletNamed(item.key());
            if (!outlet)
                return fail(where + ": class " + owner.name() + " has no outlet \"" + item.key() + "\"");
            if (!item.value().is_string())
                return fail(where + ": outlet \"" + item.key() + "\" names a view id");
            links.push_back({item.key(), item.value().get<std::string>(), outlet});
            // A position is kept rather than a pointer to the element, because later push_backs on
            // links can reallocate its storage.
            m_outletOwners.push_back({links.size() - 1, &links, where});
        }
        return true;
    }

    // Parses one action into an ActionLink without checking that the selector exists. linkActions
    // matches the selector against the target's class later.
    bool compileAction(const json& source, StoryboardLoader::Scene::View& view)
    {
        if (!source.is_object())
            return fail(view.where + ": an action is {\"selector\", \"event\", \"target\"}");
        // onlyKeys writes its message straight into m_error, so there is no fail call here.
        if (!onlyKeys(source, {"selector", "event", "target"}, view.where + ": an action", m_error))
            return false;
        auto selector = source.find("selector");
        auto event = source.find("event");
        if (selector == source.end() || !selector->is_string() || selector->get<std::string>().empty())
            return fail(view.where + ": an action needs a \"selector\"");
        if (event == source.end() || !event->is_string())
            return fail(view.where + ": an action needs an \"event\" such as \"touchUpInside\"");
        StoryboardLoader::Scene::ActionLink link;
        link.selector = selector->get<std::string>();
        link.events = StoryboardProperties::controlEventNamed(event->get<std::string>());
        if (!link.events)
            return fail(view.where + ": unknown control event \"" + event->get<std::string>() + "\"");
        // Without a target, the action goes to the scene's controller.
        if (auto target = source.find("target"); target != source.end()) {
            if (!target->is_string() || target->get<std::string>().empty())
                return fail(view.where + ": an action's \"target\" is a view id");
            link.targetId = target->get<std::string>();
        }
        view.actions.push_back(std::move(link));
        return true;
    }

    // Second pass: every outlet and action target exists and has the right class.
    bool link(StoryboardLoader::Scene& scene)
    {
        // Outlets of views and of the controller are checked together, in the order they were
        // compiled.
        for (const auto& pending : m_outletOwners) {
            const auto& outlet = (*pending.links)[pending.index];
            auto target = m_classesById.find(outlet.targetId);
            if (target == m_classesById.end())
                return fail(pending.where + ": outlet \"" + outlet.name + "\" names no view of the scene (\"" + outlet.targetId + "\")");
            // When the outlet's value type names no registered class, any view of the scene is
            // accepted.
            const Class* valueClass = ClassRegistry::shared().classOfType(outlet.outlet->valueType);
            if (valueClass && !target->second->isSubclassOfClass(valueClass))
                return fail(pending.where + ": outlet \"" + outlet.name + "\" holds a " + valueClass->name() + ", but view \"" +
                            outlet.targetId + "\" is a " + target->second->name());
        }
        // Actions are checked only once every outlet has passed.
        return linkActions(scene.root, *scene.cls);
    }

    // Walks the recipe tree depth-first. For each action it resolves the target class, the
    // controller's by default, and stores the matched declaration for buildScene.
    bool linkActions(StoryboardLoader::Scene::View& view, const Class& sceneClass)
    {
        for (auto& action : view.actions) {
            const Class* targetClass = &sceneClass;
            if (!action.targetId.empty()) {
                auto target = m_classesById.find(action.targetId);
                if (target == m_classesById.end())
                    return fail(view.where + ": action \"" + action.selector + "\" targets no view of the scene (\"" + action.targetId + "\")");
                targetClass = target->second;
            }
            action.action = targetClass->actionNamed(action.selector);
            if (!action.action)
                return fail(view.where + ": class " + targetClass->name() + " has no action \"" + action.selector + "\"");
            // The view itself is the sender, so its class must descend from the declared sender
            // type whenever that type names a class.
            const Class* senderClass = ClassRegistry::shared().classOfType(action.action->senderType);
            if (senderClass && !view.cls->isSubclassOfClass(senderClass))
                return fail(view.where + ": action \"" + action.selector + "\" takes a " + senderClass->name() +
                            " as its sender, but the view is a " + view.cls->name());
        }
        for (auto& child : view.subviews) {
            if (!linkActions(child, sceneClass))
                return false;
        }
        return true;
    }

    bool fail(const std::string& message)
    {
        m_error = message;
        return false;
    }

private:
    // One outlet waiting for its target check: the list that holds it, its position in that list,
    // and the owner's label for messages.
    struct PendingOutlets {
        size_t index;
        // Stays put: a view's list of subviews is sized once, before its subviews are compiled.
        std::vector<StoryboardLoader::Scene::OutletLink>* links;
        std::string where;
    };

    NSBundlePtr m_bundle;
    std::string& m_error;
    // Maps each id in the scene's view tree to its class, so targets can be checked before any
    // view exists.
    std::map<std::string, const Class*> m_classesById;
    std::vector<PendingOutlets> m_outletOwners;
};

// A view made by buildView, paired with the recipe it came from, so buildScene can later connect
// that recipe's outlets and actions to it.
struct BuiltView {
    const StoryboardLoader::Scene::View* recipe;
    UIViewPtr view;
};

// Makes one recipe's view, applies its setters, then builds its subviews depth-first. A child that
// cannot be made is logged and skipped, and its parent is still built. Each view is registered in
// byId and appended to built only after its children, so built lists children before parents and
// ends with the root.
UIViewPtr buildView(const StoryboardLoader::Scene& scene, const StoryboardLoader::Scene::View& recipe,
                    std::map<std::string, UIViewPtr>& byId, std::vector<BuiltView>& built)
{
    UIViewPtr view;
    if (recipe.buttonType)
        view = UIButton::buttonWithType(*recipe.buttonType);
    else
        view = std::dynamic_pointer_cast<UIView>(recipe.cls->instantiate());
    if (!view) {
        NSLog("Storyboard \"%s\": scene \"%s\": %s could not be made", scene.storyboard.c_str(), scene.identifier.c_str(),
              recipe.where.c_str());
        return nullptr;
    }
    // Setters run before subviews are added, so a parent's frame and other properties are in place
    // first.
    for (const auto& set : recipe.setters)
        set(*view);
    // A stack view's storyboard subviews become its arranged subviews, so the stack lays them out.
    auto* stack = dynamic_cast<UIStackView*>(view.get());
    for (const auto& childRecipe : recipe.subviews) {
        UIViewPtr child = buildView(scene, childRecipe, byId, built);
        if (!child)
            continue;
        if (stack)
            stack->addArrangedSubview(child);
        else
            view->addSubview(child);
    }
    if (!recipe.id.empty())
        byId[recipe.id] = view;
    built.push_back({&recipe, view});
    return view;
}

// Connects each link on owner to the view registered under its target id. A target missing from
// byId (its view failed to build) or a refused connect is logged, and the remaining links are
// still tried.
void connectOutlets(const StoryboardLoader::Scene& scene, const std::vector<StoryboardLoader::Scene::OutletLink>& links,
                    UIResponder& owner, const std::string& where, const std::map<std::string, UIViewPtr>& byId)
{
    for (const auto& link : links) {
        auto target = byId.find(link.targetId);
        if (target == byId.end() || !link.outlet->connect(owner, target->second))
            NSLog("Storyboard \"%s\": scene \"%s\": %s: outlet \"%s\" could not be connected", scene.storyboard.c_str(),
                  scene.identifier.c_str(), where.c_str(), link.name.c_str());
    }
}

// Builds the scene's views for `owner` and connects them: what a storyboard controller's
// loadView runs.
UIViewPtr buildScene(const StoryboardLoader::Scene& scene, const std::shared_ptr<UIViewController>& owner)
{
    // The whole tree is built before any link is made, because an outlet or action may target a
    // view that comes later in the tree.
    std::map<std::string, UIViewPtr> byId;
    std::vector<BuiltView> built;
    UIViewPtr root = buildView(scene, scene.root, byId, built);
    if (!root)
        return nullptr;
    // Without an owner, the controller's outlets are skipped, and actions aimed at the controller
    // are logged as not wired because their target stays null.
    if (owner)
        connectOutlets(scene, scene.outlets, *owner, "controller " + scene.cls->name(), byId);
    for (const auto& [recipe, view] : built) {
        connectOutlets(scene, recipe->outlets, *view, recipe->where, byId);
        auto* control = dynamic_cast<UIControl*>(view.get());
        for (const auto& action : recipe->actions) {
            // A UIViewPtr converts to this responder pointer, so a view target and the controller
            // go through the same call.
            std::shared_ptr<UIResponder> target = owner;
            if (!action.targetId.empty()) {
                auto it = byId.find(action.targetId);
                target = it == byId.end() ? nullptr : it->second;
            }
            // control is null when a recipe with actions was built as something other than a
            // UIControl; that case is logged like a failed connect.
            if (!control || !target || !action.action->connect(*control, target, action.events))
                NSLog("Storyboard \"%s\": scene \"%s\": %s: action \"%s\" could not be wired", scene.storyboard.c_str(),
                      scene.identifier.c_str(), recipe->where.c_str(), action.selector.c_str());
        }
    }
    return root;
}

// Reads the whole file into contents. It refuses missing paths, non-regular files and files larger
// than kMaximumFileSize. The size is checked again after the read, since the file can change
// between the size check and the read.
bool readFile(const std::string& path, std::string& contents, std::string& error)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = "there is no file " + path;
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = path + " is not a regular file";
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    // 8u << 20 is 8388608 bytes; a file of exactly that size passes, and one byte more is refused.
    if (ec || size > StoryboardLoader::kMaximumFileSize) {
        error = path + (ec ? " cannot be sized" : " is larger than " + std::to_string(StoryboardLoader::kMaximumFileSize) + " bytes");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + " cannot be read";
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    contents = bytes.str();
    if (contents.size() > StoryboardLoader::kMaximumFileSize) {
        error = path + " grew while it was read";
        return false;
    }
    return true;
}

} // namespace

StoryboardLoader::~StoryboardLoader() = default;

// Only reads the file; every check of its contents is done by loadText.
std::unique_ptr<StoryboardLoader> StoryboardLoader::load(const std::string& path, const std::string& name, const NSBundlePtr& bundle)
{
    // Returns std::nullptr_t, which converts to an empty unique_ptr at each return.
    auto report = [&](const std::string& why) {
        NSLog("Storyboard \"%s\" cannot be loaded: %s", name.c_str(), why.c_str());
        return nullptr;
    };
    std::string contents, error;
    if (!readFile(path, contents, error))
        return report(error);
    return loadText(contents, path, name, bundle);
}

// Checks only the storyboard's outline: the top-level keys, and for each scene an object with a
// non-empty identifier, a class name and a view object. Classes, properties and links are checked
// only when a scene is compiled, so a storyboard with one broken scene still loads and fails only
// when that scene is instantiated.
std::unique_ptr<StoryboardLoader> StoryboardLoader::loadText(const std::string& contents, const std::string& path,
                                                             const std::string& name, const NSBundlePtr& bundle)
{
    auto report = [&](const std::string& why) {
        NSLog("Storyboard \"%s\" cannot be loaded: %s", name.c_str(), why.c_str());
        return nullptr;
    };
    std::string error;
    json document;
    if (!readJSONDocument(contents, document, error))
        return report(path + ": " + error);
    if (!document.is_object())
        return report("the file holds no JSON object");
    if (!onlyKeys(document, {"initialViewController", "scenes"}, "the storyboard", error))
        return report(error);
    auto scenes = document.find("scenes");
    if (scenes == document.end() || !scenes->is_array())
        return report("it has no \"scenes\" list");

    std::unique_ptr<StoryboardLoader> loader(new StoryboardLoader());
    loader->m_name = name;
    loader->m_bundle = bundle;
    for (size_t i = 0; i < scenes->size(); ++i) {
        // Taken by non-const reference so its JSON can be moved into m_sceneSources below rather
        // than copied.
        json& scene = (*scenes)[i];
        const std::string where = "scene " + std::to_string(i);
        if (!scene.is_object())
            return report(where + " is not a JSON object");
        if (!onlyKeys(scene, {"identifier", "class", "view", "outlets"}, where, error))
            return report(error);
        auto identifier = scene.find("identifier");
        if (identifier == scene.end() || !identifier->is_string() || identifier->get<std::string>().empty())
            return report(where + " has no \"identifier\"");
        const std::string id = identifier->get<std::string>();
        if (loader->m_sceneSources.count(id))
            return report("two scenes have the identifier \"" + id + "\"");
        auto className = scene.find("class");
        if (className == scene.end() || !className->is_string())
            return report("scene \"" + id + "\" has no \"class\"");
        auto view = scene.find("view");
        if (view == scene.end() || !view->is_object())
            return report("scene \"" + id + "\" has no \"view\"");
        loader->m_sceneSources.emplace(id, std::make_unique<json>(std::move(scene)));
    }
    // The name must match a scene stored above; that scene is not compiled here.
    if (auto initial = document.find("initialViewController"); initial != document.end()) {
        if (!initial->is_string() || !loader->m_sceneSources.count(initial->get<std::string>()))
            return report("\"initialViewController\" names no scene");
        loader->m_initial = initial->get<std::string>();
    }
    return loader;
}

bool StoryboardLoader::hasScene(const std::string& identifier) const
{
    return m_sceneSources.count(identifier) > 0;
}

// Returns the cached Scene when there is one. A failed compile is not cached, so a later call
// compiles again and reports again. The identifier must name a stored scene, since at throws
// otherwise; instantiate checks hasScene first.
std::shared_ptr<const StoryboardLoader::Scene> StoryboardLoader::compile(const std::string& identifier, std::string& error)
{
    if (auto done = m_compiled.find(identifier); done != m_compiled.end())
        return done->second;
    const json& source = *m_sceneSources.at(identifier);
    auto scene = std::make_shared<Scene>();
    scene->storyboard = m_name;
    scene->identifier = identifier;
    // loadText has already checked that "class" is a string, so get does not throw here.
    const std::string className = source["class"].get<std::string>();
    scene->cls = NSClassFromString(className);
    if (!scene->cls) {
        error = "unknown class \"" + className + "\"";
        return nullptr;
    }
    if (!scene->cls->isSubclassOfClass(NSClassFromString("UIViewController"))) {
        error = "class " + className + " is not a view controller";
        return nullptr;
    }
    if (!scene->cls->isInstantiable()) {
        error = "class " + className + " cannot be instantiated";
        return nullptr;
    }
    // One compiler for the whole scene, so the ids of the view tree are known when the
    // controller's outlets are linked.
    SceneCompiler compiler(m_bundle, error);
    if (!compiler.compileView(source["view"], scene->root, "root view", 0))
        return nullptr;
    // Controller outlets are compiled after the tree, and link checks them together with the
    // views' outlets.
    if (auto outlets = source.find("outlets"); outlets != source.end()) {
        if (!compiler.compileOutlets(*outlets, *scene->cls, "controller " + className, scene->outlets))
            return nullptr;
    }
    if (!compiler.link(*scene))
        return nullptr;
    // Cached only after linking has succeeded, so the cache never holds a scene with unchecked
    // links.
    m_compiled.emplace(identifier, scene);
    return scene;
}

// Each call makes a new controller, but all controllers of a scene share one compiled Scene.
std::shared_ptr<UIViewController> StoryboardLoader::instantiate(const std::string& identifier)
{
    if (!hasScene(identifier)) {
        NSLog("Storyboard \"%s\" has no scene \"%s\"", m_name.c_str(), identifier.c_str());
        return nullptr;
    }
    std::string error;
    std::shared_ptr<const Scene> scene = compile(identifier, error);
    if (!scene) {
        NSLog("Storyboard \"%s\": scene \"%s\": %s", m_name.c_str(), identifier.c_str(), error.c_str());
        return nullptr;
    }
    auto controller = scene->cls->instantiateAs<UIViewController>("UIViewController");
    if (!controller)
        return nullptr;
    // The lambda holds the Scene by shared_ptr, so a controller keeps it alive even after the
    // loader is gone. Views are built only when the view loader runs.
    controller->setViewLoader([scene](const std::shared_ptr<UIViewController>& owner) { return buildScene(*scene, owner); });
    return controller;
}
