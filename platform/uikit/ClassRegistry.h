#pragma once
// Classes found by name, as the platform's NSClassFromString finds them. A storyboard names the
// classes of its controllers and views, the app's property list names its scene delegate, and
// UIApplicationMain is given the application's and its delegate's class names: each is made here.
//
// Everything made by name is a UIResponder (views, controllers, the application and its
// delegates). A class is registered once, under its name and with its superclass, together with
// the outlets and actions it declares; a storyboard connects outlets and wires actions by those
// names, and lookups go up the superclass chain, so a subclass has its superclass's too.
//
// Registration is explicit: the platform's own classes are registered when the registry is first
// used; a library or a program registers its classes in one init function that it calls before it
// loads a storyboard or starts the application (never from static initialisers, which a static
// link may drop):
//
//     void ZymEditorRegisterClasses()
//     {
//         ClassRegistry::shared().registerClass<MainViewController, UIViewController>("MainViewController")
//             .outlet("zym", &MainViewController::zym)
//             .outlet("settings", &MainViewController::settings)
//             .action("handleSettings:", &MainViewController::handleSettings);
//     }
//
// Outlets are members holding a view (std::weak_ptr<V> or std::shared_ptr<V>), or setters taking
// one; actions are member functions taking the sender (std::shared_ptr<S>) or nothing, named by
// their selector ("handleSettings:"). Registering the same class again under the same name only
// adds to it; a name or a C++ type already taken by another class is refused with a log line.
// Register on the main thread, before the classes are used.

#include "uikit/UIControl.h"
#include "uikit/UIResponder.h"
#include "uikit/UIView.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

class ClassRegistry {
public:
    template <class T>
    class ClassRegistration;

    // A registered class. Lives as long as the process.
    class Class {
    public:
        // An outlet: connects a view to a member of `owner`. connect() is false when `owner` is not
        // of the outlet's class or `value` is not of `valueType`.
        struct Outlet {
            std::type_index valueType = typeid(void);
            std::function<bool(UIResponder& owner, const std::shared_ptr<UIResponder>& value)> connect;
        };
        // An action: adds `target`'s member function to `control` for `events`. connect() is false
        // when `target` is not of the action's class. `senderType` is the class the member takes
        // as its sender (void when it takes none).
        struct Action {
            std::type_index senderType = typeid(void);
            std::function<bool(UIControl& control, const std::shared_ptr<UIResponder>& target, UIControlEvents events)> connect;
        };

        const std::string& name() const { return m_name; }
        // Null for the root class, UIResponder.
        const Class* superclass() const { return m_superclass; }
        // True for the class itself and for every class below `other`.
        bool isSubclassOfClass(const Class* other) const;
        // Whether the class can be made (an abstract class cannot).
        bool isInstantiable() const { return static_cast<bool>(m_factory); }

        // A new object of the class (views with a zero frame, through their initWithFrame; others
        // through their constructor). Null, with a log line, for a class that cannot be made.
        std::shared_ptr<UIResponder> instantiate() const;
        // The same, seen as `Base` (a platform class or a protocol such as UIApplicationDelegate):
        // null, with a log line naming both, when the object is not one.
        template <class Base>
        std::shared_ptr<Base> instantiateAs(const char* baseName) const
        {
            auto object = instantiate();
            if (!object)
                return nullptr;
            auto typed = std::dynamic_pointer_cast<Base>(object);
            if (!typed)
                reportNotKindOf(baseName);
            return typed;
        }
        // Declared here or by a superclass; null when none is.
        const Outlet* outletNamed(const std::string& name) const;
        const Action* actionNamed(const std::string& name) const;

    private:
        friend class ClassRegistry;
        template <class T>
        friend class ClassRegistry::ClassRegistration;
        void reportNotKindOf(const char* baseName) const;

        std::string m_name;
        const Class* m_superclass = nullptr;
        std::type_index m_type = typeid(void);
        std::function<std::shared_ptr<UIResponder>()> m_factory;
        std::map<std::string, Outlet> m_outlets;
        std::map<std::string, Action> m_actions;
    };

    // Adds the outlets and actions of class T; does nothing for a refused registration.
    template <class T>
    class ClassRegistration {
    public:
        explicit ClassRegistration(Class* entry) : m_class(entry) {}

        template <class V>
        ClassRegistration& outlet(const std::string& name, std::weak_ptr<V> T::*member)
        {
            return addOutlet<V>(name, [member](T& owner, const std::shared_ptr<V>& value) { owner.*member = value; });
        }
        template <class V>
        ClassRegistration& outlet(const std::string& name, std::shared_ptr<V> T::*member)
        {
            return addOutlet<V>(name, [member](T& owner, const std::shared_ptr<V>& value) { owner.*member = value; });
        }
        template <class Arg>
        ClassRegistration& outlet(const std::string& name, void (T::*setter)(Arg))
        {
            using V = typename std::remove_cvref_t<Arg>::element_type;
            return addOutlet<V>(name, [setter](T& owner, const std::shared_ptr<V>& value) { (owner.*setter)(value); });
        }

        template <class Arg>
        ClassRegistration& action(const std::string& name, void (T::*member)(Arg))
        {
            using S = typename std::remove_cvref_t<Arg>::element_type;
            return addAction(name, typeid(S), [member](UIControl& control, const std::shared_ptr<T>& target, UIControlEvents events) {
                control.addTarget(target, member, events);
            });
        }
        ClassRegistration& action(const std::string& name, void (T::*member)())
        {
            return addAction(name, typeid(void), [member](UIControl& control, const std::shared_ptr<T>& target, UIControlEvents events) {
                control.addTarget(target, member, events);
            });
        }

        // The registered class, or null when the registration was refused.
        const Class* registeredClass() const { return m_class; }

    private:
        template <class V>
        ClassRegistration& addOutlet(const std::string& name, std::function<void(T&, const std::shared_ptr<V>&)> set)
        {
            static_assert(std::is_base_of_v<UIResponder, V>, "an outlet holds a view (or another responder)");
            if (m_class) {
                m_class->m_outlets[name] = Class::Outlet{typeid(V), [set](UIResponder& owner, const std::shared_ptr<UIResponder>& value) {
                    T* typedOwner = dynamic_cast<T*>(&owner);
                    auto typedValue = std::dynamic_pointer_cast<V>(value);
                    if (!typedOwner || (value && !typedValue))
                        return false;
                    set(*typedOwner, typedValue);
                    return true;
                }};
            }
            return *this;
        }
        ClassRegistration& addAction(const std::string& name, std::type_index senderType,
                                     std::function<void(UIControl&, const std::shared_ptr<T>&, UIControlEvents)> add)
        {
            if (m_class) {
                m_class->m_actions[name] = Class::Action{senderType, [add](UIControl& control, const std::shared_ptr<UIResponder>& target,
                                                                           UIControlEvents events) {
                    auto typedTarget = std::dynamic_pointer_cast<T>(target);
                    if (!typedTarget)
                        return false;
                    add(control, typedTarget, events);
                    return true;
                }};
            }
            return *this;
        }

        Class* m_class;
    };

    // The registry of the process, with the platform's classes registered.
    static ClassRegistry& shared();

    // Registers T, a class below Super, under `name`; Super must be registered already.
    template <class T, class Super>
    ClassRegistration<T> registerClass(const std::string& name)
    {
        static_assert(std::is_base_of_v<UIResponder, T>, "classes made by name are responders");
        static_assert(std::is_base_of_v<Super, T>, "a class registers below one of its own base classes");
        std::function<std::shared_ptr<UIResponder>()> factory;
        if constexpr (std::is_base_of_v<UIView, T> && !std::is_abstract_v<T>)
            factory = [] { return std::shared_ptr<UIResponder>(UIView::make<T>(CGRectZero)); };
        else if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            factory = [] { return std::shared_ptr<UIResponder>(std::make_shared<T>()); };
        return ClassRegistration<T>(add(name, typeid(T), typeid(Super), std::move(factory)));
    }

    // Null when no class has that name.
    const Class* classNamed(const std::string& name) const;
    // The class registered for a C++ type, or null.
    const Class* classOfType(std::type_index type) const;
    // The name a C++ type was registered under; empty when it was not.
    std::string nameOfType(std::type_index type) const;

    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

private:
    ClassRegistry();
    void registerPlatformClasses();
    Class* add(const std::string& name, std::type_index type, std::type_index superType,
               std::function<std::shared_ptr<UIResponder>()> factory);

    mutable std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<Class>> m_classes;
    std::map<std::type_index, Class*> m_byType;
};

// The platform's lookups by name. NSClassFromString gives null for an unknown name;
// NSStringFromClass<T>() gives the name T was registered under, or an empty string.
const ClassRegistry::Class* NSClassFromString(const std::string& name);
template <class T>
std::string NSStringFromClass()
{
    return ClassRegistry::shared().nameOfType(typeid(T));
}
