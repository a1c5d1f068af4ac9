/*
 * Creates alert actions, either directly or through a factory that wraps them in a shared pointer;
 * the constructor logs any style other than default, cancel or destructive and replaces it with
 * the default.
 */
#include "uikit/UIAlertAction.h"

#include "foundation/NSLog.h"

std::shared_ptr<UIAlertAction> UIAlertAction::actionWithTitle(std::optional<std::string> title,
                                                              UIAlertActionStyle style, Handler handler)
{
    return std::make_shared<UIAlertAction>(std::move(title), style, std::move(handler));
}

UIAlertAction::UIAlertAction(std::optional<std::string> title, UIAlertActionStyle style, Handler handler)
    : m_title(std::move(title)), m_style(style), m_handler(std::move(handler))
{
    if (style != UIAlertActionStyleDefault && style != UIAlertActionStyleCancel &&
        style != UIAlertActionStyleDestructive) {
        NSLog("UIAlertAction: unknown style %ld; using the default style", long(style));
        m_style = UIAlertActionStyleDefault;
    }
}
