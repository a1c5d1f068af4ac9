#pragma once
// An alert or an action sheet: a title, a message, text fields (alerts only) and actions.
//
// An alert is a card in the middle of the dimmed screen, its actions side by side when there are
// two short ones, else one above the other with the cancel action last. An action sheet rises from
// the bottom of a phone-sized screen with the cancel action apart below the others, and a tap on
// the dimmed screen chooses the cancel action (if there is one); on a wider screen it shows as a
// popover (set its popoverPresentationController's source view), without the cancel action, and a
// tap outside closes it.
//
// Choosing an action dismisses the controller; the action's handler runs once the dismissal's
// animation has ended. An alert is done once an action has been chosen: it lets go of every
// action's handler then, so a handler may hold the alert without keeping it alive for ever.
//
//     auto alert = UIAlertController::alertControllerWithTitle("Title", "", UIAlertControllerStyleAlert);
//     alert->addTextFieldWithConfigurationHandler([](auto field) { field->setPlaceholder("Name"); });
//     std::weak_ptr<UIAlertController> weak = alert;
//     alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyleDefault, [weak](auto) {
//         if (auto a = weak.lock()) use(a->textFields()[0]->text());
//     }));
//     presenter->presentViewController(alert, true);

#include "uikit/UIAlertAction.h"
#include "uikit/UITextField.h"
#include "uikit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIScrollView;

// The platform's values.
enum UIAlertControllerStyle : NSInteger {
    UIAlertControllerStyleActionSheet = 0,
    UIAlertControllerStyleAlert = 1,
};

class UIAlertController : public UIViewController {
public:
    static std::shared_ptr<UIAlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                                       std::optional<std::string> message,
                                                                       UIAlertControllerStyle preferredStyle);

    explicit UIAlertController(UIAlertControllerStyle preferredStyle = UIAlertControllerStyleAlert);

    UIAlertControllerStyle preferredStyle() const { return m_preferredStyle; }
    // The title is the controller's title().
    const std::optional<std::string>& message() const { return m_message; }
    void setMessage(std::optional<std::string> message) { m_message = std::move(message); }

    // In the order added. A null action, or a second cancel action, is refused with a log line.
    void addAction(const std::shared_ptr<UIAlertAction>& action);
    const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return m_actions; }

    // Adds a text field (alerts only: refused with a log line on an action sheet) and runs
    // `configurationHandler` on it at once.
    void addTextFieldWithConfigurationHandler(
        const std::function<void(const std::shared_ptr<UITextField>& textField)>& configurationHandler = {});
    // In the order added; empty for an action sheet.
    const std::vector<std::shared_ptr<UITextField>>& textFields() const { return m_textFields; }

    // The size of the sheet when it shows in a popover; else the preferred size as set.
    CGSize preferredContentSize() const override;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Esc chooses the cancel action, when there is one.
    bool accessibilityPerformEscape() override;

protected:
    void loadView() override;
    std::shared_ptr<UIPresentationController> makePresentationController(UIModalPresentationStyle style) override;
    std::shared_ptr<UIPresentationController> makeAdaptedPresentationController(UIModalPresentationStyle style) override;

private:
    friend class UIAlertPresentationController;
    friend class UIAlertActionRow;

    // Where the card sits: an alert, a sheet at the bottom of a phone's screen, or a sheet inside
    // a popover.
    enum class Layout { Alert, Sheet, Popover };
    Layout currentLayout() const;
    // Puts the card's views together for the present title, message, fields and actions.
    void buildCard();
    // Places the card's views for `layout` at `width`, no taller than `maxHeight`; returns the
    // card's size.
    CGSize layoutCard(Layout layout, CGFloat width, CGFloat maxHeight);
    // The height the card takes for `layout` at `width`, without views.
    CGFloat measureCard(Layout layout, CGFloat width) const;
    std::vector<std::shared_ptr<UIAlertAction>> listedActions(Layout layout) const;
    std::shared_ptr<UIAlertAction> cancelAction() const;
    bool actionsSideBySide(Layout layout, CGFloat width) const;

    // A tap on an action, and a tap on the dimmed screen around a sheet.
    void chooseAction(const std::shared_ptr<UIAlertAction>& action);
    void tappedOutside();
    // Highlights the row under a finger that is down (null: none).
    void trackTouch(CGPoint pointInCard, bool down, bool ended);

    UIAlertControllerStyle m_preferredStyle;
    std::optional<std::string> m_message;
    std::vector<std::shared_ptr<UIAlertAction>> m_actions;
    std::vector<std::shared_ptr<UITextField>> m_textFields;
    bool m_actionChosen = false;

    // The card's views (owned through the root view).
    std::vector<UIViewPtr> m_groups;       // the rounded boxes: main, then the sheet's cancel box
    std::shared_ptr<UIScrollView> m_actionArea;
    std::vector<UIViewPtr> m_rows;         // one per listed action, in order, then the sheet's cancel row
    std::vector<UIViewPtr> m_separators;
    UIViewPtr m_titleLabel;
    UIViewPtr m_messageLabel;
    Layout m_builtFor = Layout::Alert;
    bool m_built = false;
};
