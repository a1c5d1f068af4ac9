#pragma once
// One button of an alert controller: a title, a style and the block run when it is chosen. The
// block runs after the alert has been dismissed.

#include "uikit/UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIAlertAction;

// The platform's values.
enum UIAlertActionStyle : NSInteger {
    UIAlertActionStyleDefault = 0,
    UIAlertActionStyleCancel = 1,     // bold; an alert holds at most one
    UIAlertActionStyleDestructive = 2, // red
};

class UIAlertAction {
public:
    using Handler = std::function<void(const std::shared_ptr<UIAlertAction>& action)>;

    // `handler` may be empty: choosing the action then only dismisses the alert.
    static std::shared_ptr<UIAlertAction> actionWithTitle(std::optional<std::string> title, UIAlertActionStyle style,
                                                          Handler handler);

    UIAlertAction(std::optional<std::string> title, UIAlertActionStyle style, Handler handler);

    const std::optional<std::string>& title() const { return m_title; }
    UIAlertActionStyle style() const { return m_style; }

private:
    friend class UIAlertController;

    std::optional<std::string> m_title;
    UIAlertActionStyle m_style;
    Handler m_handler;
};
