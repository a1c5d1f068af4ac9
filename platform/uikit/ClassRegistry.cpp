/*
 * Stores registered classes in two maps, one by name that owns each entry and one by C++ type that
 * points at the same entry, both guarded by one mutex. add checks each registration against both
 * maps and requires a known superclass before storing it. Lookups of outlets, actions and subclass
 * relations walk the superclass pointers from the class upward. The shared registry registers the
 * platform's classes on first use, each after its superclass.
 */
#include "uikit/ClassRegistry.h"

#include "foundation/NSLog.h"
#include "uikit/UIApplication.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"
#include "uikit/UIStackView.h"
#include "uikit/UITextField.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

bool ClassRegistry::Class::isSubclassOfClass(const Class* other) const
{
    if (!other)
        return false;
    // Starts at the class itself, so a class counts as its own subclass.
    for (const Class* c = this; c; c = c->m_superclass) {
        if (c == other)
            return true;
    }
    return false;
}

std::shared_ptr<UIResponder> ClassRegistry::Class::instantiate() const
{
    // A class has no factory when it is abstract, or when it is not a view and not
    // default-constructible.
    if (!m_factory) {
        NSLog("Class %s cannot be instantiated: it has no factory", m_name.c_str());
        return nullptr;
    }
    return m_factory();
}

void ClassRegistry::Class::reportNotKindOf(const char* baseName) const
{
    NSLog("Class %s is not a %s", m_name.c_str(), baseName ? baseName : "(unnamed class)");
}

const ClassRegistry::Class::Outlet* ClassRegistry::Class::outletNamed(const std::string& name) const
{
    // The nearest class wins: an outlet a subclass declares under a superclass's outlet name hides
    // the superclass's one.
    for (const Class* c = this; c; c = c->m_superclass) {
        if (auto it = c->m_outlets.find(name); it != c->m_outlets.end())
            return &it->second;
    }
    return nullptr;
}

const ClassRegistry::Class::Action* ClassRegistry::Class::actionNamed(const std::string& name) const
{
    for (const Class* c = this; c; c = c->m_superclass) {
        if (auto it = c->m_actions.find(name); it != c->m_actions.end())
            return &it->second;
    }
    return nullptr;
}

ClassRegistry& ClassRegistry::shared()
{
    // Never destroyed: registered classes are reached from objects that may outlive main().
    static ClassRegistry* registry = new ClassRegistry();
    return *registry;
}

ClassRegistry::ClassRegistry()
{
    registerPlatformClasses();
}

// The one place where the platform's own classes become known by name.
void ClassRegistry::registerPlatformClasses()
{
    // UIResponder is added directly, with void as its supertype, because it is the root and
    // registerClass needs a registered superclass. The lines below must stay in superclass-first
    // order, since add refuses a class whose superclass is not yet known.
    add("UIResponder", typeid(UIResponder), typeid(void), [] { return std::make_shared<UIResponder>(); });
    registerClass<UIView, UIResponder>("UIView");
    registerClass<UIWindow, UIView>("UIWindow");
    registerClass<UILabel, UIView>("UILabel");
    registerClass<UIImageView, UIView>("UIImageView");
    registerClass<UIScrollView, UIView>("UIScrollView");
    registerClass<UIStackView, UIView>("UIStackView");
    registerClass<UIControl, UIView>("UIControl");
    registerClass<UIButton, UIControl>("UIButton");
    registerClass<UISlider, UIControl>("UISlider");
    registerClass<UITextField, UIControl>("UITextField");
    registerClass<UIViewController, UIResponder>("UIViewController");
    registerClass<UIApplication, UIResponder>("UIApplication");
}

ClassRegistry::Class* ClassRegistry::add(const std::string& name, std::type_index type, std::type_index superType,
                                         std::function<std::shared_ptr<UIResponder>()> factory)
{
    std::lock_guard lock(m_mutex);
    if (name.empty()) {
        NSLog("A class cannot be registered without a name");
        return nullptr;
    }
    // The same name for the same type returns the existing entry, so registering again only adds
    // outlets and actions to it.
    if (auto it = m_classes.find(name); it != m_classes.end()) {
        if (it->second->m_type == type)
            return it->second.get();
        NSLog("Class name %s is already taken by another class; registration refused", name.c_str());
        return nullptr;
    }
    // A type keeps one name: registering UIView again under another name is refused here.
    if (auto it = m_byType.find(type); it != m_byType.end()) {
        NSLog("Class %s is already registered as %s; registration refused", name.c_str(), it->second->m_name.c_str());
        return nullptr;
    }
    const Class* superclass = nullptr;
    if (superType != typeid(void)) {
        auto it = m_byType.find(superType);
        if (it == m_byType.end()) {
            NSLog("Class %s cannot be registered before its superclass", name.c_str());
            return nullptr;
        }
        superclass = it->second;
    }
    // The owning entry lives in m_classes, and m_byType holds the same raw pointer; it stays valid
    // because nothing here removes entries.
    auto entry = std::make_unique<Class>();
    entry->m_name = name;
    entry->m_superclass = superclass;
    entry->m_type = type;
    entry->m_factory = std::move(factory);
    Class* raw = entry.get();
    m_classes.emplace(name, std::move(entry));
    m_byType.emplace(type, raw);
    return raw;
}

const ClassRegistry::Class* ClassRegistry::classNamed(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_classes.find(name);
    return it == m_classes.end() ? nullptr : it->second.get();
}

const ClassRegistry::Class* ClassRegistry::classOfType(std::type_index type) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : it->second;
}

std::string ClassRegistry::nameOfType(std::type_index type) const
{
    const Class* c = classOfType(type);
    // Unregistered types give an empty string rather than null.
    return c ? c->m_name : std::string();
}

const ClassRegistry::Class* NSClassFromString(const std::string& name)
{
    // Goes through shared(), so the first lookup also registers the platform's classes.
    return ClassRegistry::shared().classNamed(name);
}
