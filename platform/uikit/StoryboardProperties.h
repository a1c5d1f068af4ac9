#pragma once
// Private to the storyboard loader: the properties that a storyboard may set on the platform's
// view classes, each with the parser that checks its JSON value and turns it into a setter.
// The accepted keys and values are documented in STORYBOARDS.md.

#include "foundation/NSBundle.h"
#include "uikit/ClassRegistry.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class StoryboardProperties {
public:
    // Sets one parsed property on a view of the class it was parsed for.
    using Setter = std::function<void(UIView& view)>;

    // The setters for `properties` (the view's keys other than the structural ones) on a view of
    // class `viewClass`, in the table's order (a superclass's properties first, frame first of
    // all), so that a range is set before the value it bounds whatever the file's key order.
    // Nullopt, with `error` naming the key, for an unknown key or an unusable value.
    static std::optional<std::vector<Setter>> parse(const ClassRegistry::Class& viewClass,
                                                   const nlohmann::json& properties, const NSBundlePtr& bundle,
                                                   std::string& error);

    // The control events named in a storyboard ("touchUpInside", "valueChanged", ...); 0 for an
    // unknown name.
    static UIControlEvents controlEventNamed(const std::string& name);
};
