/*
 * Turns an alert controller's title, message, text fields and actions into a card of views, places
 * them, and turns touches on the action rows into a chosen action. Adding an action or a field
 * marks the card stale; layoutCard rebuilds it through buildCard when it is stale or was built for
 * another layout, then frames every view from headerGeometry, the same geometry measureCard uses
 * to size a popover without any views. Each row sends its touches to trackTouch in root-view
 * coordinates, which highlights the row under the finger and on release calls chooseAction, which
 * dismisses once and runs the handler afterwards.
 */
#include "uikit/UIAlertController.h"

#include "foundation/NSLog.h"
#include "uikit/CALayer.h"
#include "uikit/TextLayout.h"
#include "uikit/UIAlertPresentationController.h"
#include "uikit/UIEvent.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/UIScrollView.h"
#include "uikit/UITouch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kAlertRadius = 14;
constexpr CGFloat kSheetRadius = 13;
constexpr CGFloat kAlertRowHeight = 44;
constexpr CGFloat kSheetRowHeight = 57;
constexpr CGFloat kSheetGap = 8;
constexpr CGFloat kPopoverSheetWidth = 304;
constexpr CGFloat kSideInset = 16;
constexpr CGFloat kFieldHeight = 30;
constexpr CGFloat kFieldGap = 8;
// Room a side-by-side action's title keeps from the button's edges.
constexpr CGFloat kButtonTitleInset = 12;

UIColorPtr cardColor() { return UIColor::colorWithRed(0.965, 0.965, 0.97, 1); }
UIColorPtr separatorColor() { return UIColor::colorWithRed(0.24, 0.24, 0.26, 0.29); }
UIColorPtr highlightColor() { return UIColor::colorWithRed(0.85, 0.85, 0.87, 1); }
UIColorPtr destructiveColor() { return UIColor::colorWithRed(1, 0.23, 0.19, 1); }
UIColorPtr sheetHeaderColor() { return UIColor::colorWithRed(0.54, 0.54, 0.56, 1); }

// One device pixel in points, for separators: 0.5 at scale 2, a third at scale 3; a scale of 0 or
// less gives 1 instead of dividing by zero.
CGFloat hairline()
{
    const CGFloat scale = UIScreen::mainScreen()->scale();
    return scale > 0 ? 1 / scale : 1;
}

// A missing and an empty string count alike, so an empty title gets neither a label nor header
// space.
bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

// Height of `text` wrapped to `width` with no line or height limit, rounded up to whole points.
// The width is kept at 1 or more because TextLayout treats 0 or less as unlimited, which would
// leave the text on one line.
CGFloat textHeight(const std::string& text, const UIFontPtr& font, CGFloat width)
{
    TextStyle style;
    style.font = font;
    style.numberOfLines = 0;
    return std::ceil(TextLayout::measure(text, style, CGSizeMake(std::max<CGFloat>(1, width), 0)).height);
}

// Width of `text` on a single line with no limit (the default style keeps one line, and CGSizeZero
// is unlimited), rounded up; used to decide whether two titles fit side by side.
CGFloat textWidth(const std::string& text, const UIFontPtr& font)
{
    TextStyle style;
    style.font = font;
    return std::ceil(TextLayout::measure(text, style, CGSizeZero).width);
}

} // namespace

// One action's button in the card: its title, a highlight while a finger is on it. Touches on it
// go to the alert, which highlights whichever row is under the finger as it slides.
class UIAlertActionRow : public UIView {
public:
    // Weak because the controller owns this row through m_rows and its view tree; a strong pointer
    // back would keep both alive for ever.
    std::weak_ptr<UIAlertController> owner;
    std::shared_ptr<UIAlertAction> action;
    std::shared_ptr<UILabel> label;

    void initWithFrame(CGRect frame) override
    {
        UIView::initWithFrame(frame);
        setOpaque(false);
        label = UIView::make<UILabel>(CGRectZero);
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setLineBreakMode(NSLineBreakByTruncatingMiddle);
        addSubview(label);
    }

    // The background colour doubles as the highlight state: isHighlighted reports any non-null
    // background, so no other background may be set on a row.
    void setHighlighted(bool highlighted)
    {
        setBackgroundColor(highlighted ? highlightColor() : nullptr);
    }
    bool isHighlighted() const { return backgroundColor() != nullptr; }

    void layoutSubviews() override
    {
        const CGRect b = bounds();
        // The label keeps 8 points clear of each side at full height, so its single line sits
        // centred vertically in the row.
        label->setFrame(CGRectInset(b, 8, 0));
    }

    // Began and moved keep the finger down; ended releases it and may choose; cancelled releases
    // without choosing, which clears every highlight.
    void touchesBegan(const UITouchSet& touches, const UIEventPtr&) override { track(touches, true, false); }
    void touchesMoved(const UITouchSet& touches, const UIEventPtr&) override { track(touches, true, false); }
    void touchesEnded(const UITouchSet& touches, const UIEventPtr&) override { track(touches, false, true); }
    void touchesCancelled(const UITouchSet& touches, const UIEventPtr&) override { track(touches, false, false); }

private:
    // The touch goes to the alert in its root view's coordinates because the alert hit-tests every
    // row itself; a finger that goes down on one row and lifts over another chooses the second.
    void track(const UITouchSet& touches, bool down, bool ended)
    {
        auto alert = owner.lock();
        auto touch = touches.anyObject();
        if (!alert || !touch)
            return;
        alert->trackTouch(touch->locationInView(alert->viewIfLoaded()), down, ended);
    }
};

std::shared_ptr<UIAlertController> UIAlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                               std::optional<std::string> message,
                                                                               UIAlertControllerStyle preferredStyle)
{
    auto alert = std::make_shared<UIAlertController>(preferredStyle);
    alert->setTitle(std::move(title));
    alert->setMessage(std::move(message));
    return alert;
}

// An unknown style value, such as 5, is logged and treated as an alert.
UIAlertController::UIAlertController(UIAlertControllerStyle preferredStyle) : m_preferredStyle(preferredStyle)
{
    if (preferredStyle != UIAlertControllerStyleAlert && preferredStyle != UIAlertControllerStyleActionSheet) {
        NSLog("UIAlertController: unknown style %ld; showing an alert", long(preferredStyle));
        m_preferredStyle = UIAlertControllerStyleAlert;
    }
    // A sheet shows as a popover where there is room; an alert always as an alert.
    setModalPresentationStyle(m_preferredStyle == UIAlertControllerStyleActionSheet ? UIModalPresentationPopover
                                                                                    : UIModalPresentationCustom);
}

void UIAlertController::addAction(const std::shared_ptr<UIAlertAction>& action)
{
    if (!action) {
        NSLog("UIAlertController: ignoring a null action");
        return;
    }
    if (action->style() == UIAlertActionStyleCancel && cancelAction()) {
        NSLog("UIAlertController: an alert can have only one cancel action; ignoring \"%s\"",
              action->title().value_or("").c_str());
        return;
    }
    m_actions.push_back(action);
    // Marks the card stale so the next layoutCard rebuilds it with the new row.
    m_built = false;
}

void UIAlertController::addTextFieldWithConfigurationHandler(
    const std::function<void(const std::shared_ptr<UITextField>&)>& configurationHandler)
{
    if (m_preferredStyle != UIAlertControllerStyleAlert) {
        NSLog("UIAlertController: text fields can only be added to an alert, not to an action sheet");
        return;
    }
    // 238 wide is the 270-point card less 16 points on each side; layoutCard replaces this frame
    // with one from headerGeometry.
    auto field = UIView::make<UITextField>(CGRectMake(0, 0, 238, kFieldHeight));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setFont(UIFont::systemFontOfSize(13));
    // The field is stored before the handler runs, so textFields() already holds it inside the
    // handler.
    m_textFields.push_back(field);
    m_built = false;
    if (configurationHandler)
        configurationHandler(field);
}

// The first cancel action in added order; addAction refuses a second one.
std::shared_ptr<UIAlertAction> UIAlertController::cancelAction() const
{
    for (const auto& action : m_actions)
        if (action->style() == UIAlertActionStyleCancel)
            return action;
    return nullptr;
}

// An alert is always laid out as an alert. A sheet is a popover only while its active presentation
// controller is a popover; before presentation or once adapted it is a sheet, since casting a null
// or other controller gives null.
UIAlertController::Layout UIAlertController::currentLayout() const
{
    if (m_preferredStyle == UIAlertControllerStyleAlert)
        return Layout::Alert;
    if (std::dynamic_pointer_cast<UIPopoverPresentationController>(activePresentationController()))
        return Layout::Popover;
    return Layout::Sheet;
}

// Non-cancel actions in added order. A sheet leaves its cancel action out because buildCard gives
// it a box of its own, and a popover never shows it.
std::vector<std::shared_ptr<UIAlertAction>> UIAlertController::listedActions(Layout layout) const
{
    std::vector<std::shared_ptr<UIAlertAction>> listed;
    for (const auto& action : m_actions)
        if (action->style() != UIAlertActionStyleCancel)
            listed.push_back(action);
    // An alert lists its cancel action with the others: first of two side by side, else last.
    if (auto cancel = cancelAction(); cancel && layout == Layout::Alert) {
        // Side by side is judged at 270 points here. With Cancel and OK that both fit, the result
        // is [Cancel, OK]; if either title is too wide, it is [OK, Cancel].
        if (listed.size() == 1 && actionsSideBySide(layout, 270))
            listed.insert(listed.begin(), cancel);
        else
            listed.push_back(cancel);
    }
    return listed;
}

// True only for an alert with exactly two actions, counting the cancel one, whose titles each fit
// on one line, in the font their rows use, within half the width less 12 points a side. At 270
// points the room is 135 - 24 = 111, so a title measuring 112 stacks the rows.
bool UIAlertController::actionsSideBySide(Layout layout, CGFloat width) const
{
    if (layout != Layout::Alert || m_actions.size() != 2)
        return false;
    const CGFloat room = width / 2 - 2 * kButtonTitleInset;
    for (const auto& action : m_actions) {
        const auto font = action->style() == UIAlertActionStyleCancel ? UIFont::boldSystemFontOfSize(17)
                                                                      : UIFont::systemFontOfSize(17);
        if (textWidth(action->title().value_or(""), font) > room)
            return false;
    }
    return true;
}

CGSize UIAlertController::preferredContentSize() const
{
    // A popover's size comes from measureCard, so it is known before any view is built: 304 wide,
    // as tall as the whole card.
    if (currentLayout() == Layout::Popover)
        return CGSizeMake(kPopoverSheetWidth, measureCard(Layout::Popover, kPopoverSheetWidth));
    return UIViewController::preferredContentSize();
}

// --- Geometry ---

namespace {

// Frames within the card's first group; a rect stays CGRectNull when its text is absent, and
// `height` is where the action area begins.
struct HeaderGeometry {
    CGRect title = CGRectNull;
    CGRect message = CGRectNull;
    std::vector<CGRect> fields;
    CGFloat height = 0;
};

} // namespace

// Lays the header out top down: padding of 19 (alerts) or 14 (sheets) above and below the text, 3
// or 4 between title and message. Fields follow, pulled 3 points into the bottom padding, or
// starting 16 down when there is no text; each is 30 tall, with 8 between and 16 after the last.
// Two fields and no text: 16 + 30 + 8 + 30 + 16 = 100.
static HeaderGeometry headerGeometry(bool alert, CGFloat width, const std::optional<std::string>& title,
                                     const std::optional<std::string>& message, size_t fieldCount)
{
    HeaderGeometry g;
    // The text width, never negative for a card narrower than 32 points.
    const CGFloat inner = std::max<CGFloat>(0, width - 2 * kSideInset);
    const UIFontPtr titleFont = alert ? UIFont::boldSystemFontOfSize(17) : UIFont::boldSystemFontOfSize(13);
    const UIFontPtr messageFont = UIFont::systemFontOfSize(13);
    CGFloat y = 0;
    if (hasText(title) || hasText(message)) {
        y = alert ? 19 : 14;
        if (hasText(title)) {
            const CGFloat h = textHeight(*title, titleFont, inner);
            g.title = CGRectMake(kSideInset, y, inner, h);
            y += h;
        }
        if (hasText(title) && hasText(message))
            y += alert ? 3 : 4;
        if (hasText(message)) {
            const CGFloat h = textHeight(*message, messageFont, inner);
            g.message = CGRectMake(kSideInset, y, inner, h);
            y += h;
        }
        y += alert ? 19 : 14;
    }
    if (fieldCount > 0) {
        if (y == 0)
            y = kSideInset;
        else
            y -= 3;
        for (size_t i = 0; i < fieldCount; ++i) {
            g.fields.push_back(CGRectMake(kSideInset, y, inner, kFieldHeight));
            y += kFieldHeight + (i + 1 < fieldCount ? kFieldGap : kSideInset);
        }
    }
    g.height = y;
    return g;
}

// Same header as layoutCard, with every action row at full height (no scrolling) and a single row
// when side by side; a sheet adds 8 + 57 for its separate cancel box. A sheet with no text, two
// actions and a cancel: 2 × 57 + 8 + 57 = 179.
CGFloat UIAlertController::measureCard(Layout layout, CGFloat width) const
{
    const bool alert = layout == Layout::Alert;
    const HeaderGeometry header = headerGeometry(alert, width, title(), m_message, alert ? m_textFields.size() : 0);
    const auto listed = listedActions(layout);
    const CGFloat rowHeight = alert ? kAlertRowHeight : kSheetRowHeight;
    CGFloat actions = actionsSideBySide(layout, width) ? rowHeight : rowHeight * CGFloat(listed.size());
    CGFloat height = header.height + actions;
    if (layout == Layout::Sheet && cancelAction())
        height += kSheetGap + kSheetRowHeight;
    return height;
}

// --- Views ---

void UIAlertController::loadView()
{
    // Not opaque so whatever lies around the rounded boxes shows through. The 270 × 100 size holds
    // only until the root is resized; layoutCard takes its width and height limit from the root's
    // bounds.
    auto root = UIView::make<UIView>(CGRectMake(0, 0, 270, 100));
    root->setOpaque(false);
    setView(root);
}

void UIAlertController::buildCard()
{
    auto root = view();
    if (!root)
        return;
    // Every old view is dropped before building. The text fields outlive rebuilds and sit inside
    // the old group, so they are detached from it too before being added to the new one.
    for (const auto& sub : root->subviews())
        sub->removeFromSuperview();
    for (const auto& field : m_textFields)
        field->removeFromSuperview();
    m_groups.clear();
    m_rows.clear();
    m_separators.clear();
    m_titleLabel.reset();
    m_messageLabel.reset();

    const Layout layout = currentLayout();
    const bool alert = layout == Layout::Alert;
    // Rows keep only a weak copy of this pointer.
    auto self = std::static_pointer_cast<UIAlertController>(shared_from_this());

    // Popover groups have no background and square corners; other layouts get the card colour with
    // 14-point (alert) or 13-point (sheet) corners, clipping rows and highlights to them.
    auto makeGroup = [&]() {
        auto group = UIView::make<UIView>(CGRectZero);
        group->setBackgroundColor(layout == Layout::Popover ? nullptr : cardColor());
        group->layer()->setCornerRadius(layout == Layout::Popover ? 0 : (alert ? kAlertRadius : kSheetRadius));
        group->setClipsToBounds(true);
        root->addSubview(group);
        m_groups.push_back(group);
        return group;
    };
    // Titles are 17 points in an alert and 20 in a sheet, bold for cancel; destructive titles are
    // red, the rest system blue.
    auto makeRow = [&](const std::shared_ptr<UIAlertAction>& action, const UIViewPtr& parent) {
        auto row = UIView::make<UIAlertActionRow>(CGRectZero);
        row->owner = self;
        row->action = action;
        row->label->setText(action->title());
        const bool bold = action->style() == UIAlertActionStyleCancel;
        row->label->setFont(bold ? UIFont::boldSystemFontOfSize(alert ? 17 : 20)
                                 : UIFont::systemFontOfSize(alert ? 17 : 20));
        row->label->setTextColor(action->style() == UIAlertActionStyleDestructive ? destructiveColor()
                                                                                   : UIColor::systemBlueColor());
        parent->addSubview(row);
        m_rows.push_back(row);
    };
    auto makeSeparator = [&](const UIViewPtr& parent) {
        auto line = UIView::make<UIView>(CGRectZero);
        line->setBackgroundColor(separatorColor());
        line->setUserInteractionEnabled(false);
        parent->addSubview(line);
        m_separators.push_back(line);
    };

    auto group = makeGroup();
    if (hasText(title())) {
        auto label = UIView::make<UILabel>(CGRectZero);
        label->setText(title());
        label->setNumberOfLines(0);
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setFont(alert ? UIFont::boldSystemFontOfSize(17) : UIFont::boldSystemFontOfSize(13));
        label->setTextColor(alert ? UIColor::blackColor() : sheetHeaderColor());
        group->addSubview(label);
        m_titleLabel = label;
    }
    if (hasText(m_message)) {
        auto label = UIView::make<UILabel>(CGRectZero);
        label->setText(m_message);
        label->setNumberOfLines(0);
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setFont(UIFont::systemFontOfSize(13));
        label->setTextColor(alert ? UIColor::blackColor() : sheetHeaderColor());
        group->addSubview(label);
        m_messageLabel = label;
    }
    // Fields go only into an alert's card; an action sheet never has any, since adding them is
    // refused.
    if (alert)
        for (const auto& field : m_textFields)
            group->addSubview(field);

    m_actionArea = UIView::make<UIScrollView>(CGRectZero);
    group->addSubview(m_actionArea);
    const auto listed = listedActions(layout);
    // One separator per listed row, added before the rows so every row lies above them; layoutCard
    // pairs separator i with row i.
    for (size_t i = 0; i < listed.size(); ++i)
        makeSeparator(m_actionArea);
    for (const auto& action : listed)
        makeRow(action, m_actionArea);
    // A sheet's cancel row gets a second group of its own and ends up last in m_rows, which
    // layoutCard relies on through m_groups[1] and m_rows.back().
    if (layout == Layout::Sheet) {
        if (auto cancel = cancelAction())
            makeRow(cancel, makeGroup());
    }
    // Recording the layout lets layoutCard rebuild when, for example, a popover sheet is adapted
    // into a bottom sheet.
    m_builtFor = layout;
    m_built = true;
}

CGSize UIAlertController::layoutCard(Layout layout, CGFloat width, CGFloat maxHeight)
{
    // Rebuilds when the card is stale or was built for another layout.
    if (!m_built || m_builtFor != layout)
        buildCard();
    // With no root view nothing was built, so there is nothing to place.
    if (m_groups.empty() || !m_actionArea)
        return CGSizeZero;
    const bool alert = layout == Layout::Alert;
    const HeaderGeometry header = headerGeometry(alert, width, title(), m_message, alert ? m_textFields.size() : 0);
    if (m_titleLabel)
        m_titleLabel->setFrame(header.title);
    if (m_messageLabel)
        m_messageLabel->setFrame(header.message);
    for (size_t i = 0; i < header.fields.size() && i < m_textFields.size(); ++i)
        m_textFields[i]->setFrame(header.fields[i]);

    const bool sideBySide = actionsSideBySide(layout, width);
    const CGFloat rowHeight = alert ? kAlertRowHeight : kSheetRowHeight;
    const bool separateCancel = layout == Layout::Sheet && cancelAction();
    // The sheet's separate cancel row is the last row and is left out of the listed ones.
    const size_t listedCount = m_rows.size() - (separateCancel ? 1 : 0);
    const CGFloat fullActions = sideBySide ? rowHeight : rowHeight * CGFloat(listedCount);
    const CGFloat cancelPart = separateCancel ? kSheetGap + kSheetRowHeight : 0;
    // Too many actions for the room: their area scrolls.
    const CGFloat actions =
        std::clamp(maxHeight - header.height - cancelPart, std::min(fullActions, rowHeight * 1.5), fullActions);
    // The action area takes the room left under maxHeight, at most its full height and at least
    // one and a half rows (or all rows if fewer). An alert with an 80-point header, four rows
    // (176) and maxHeight 200 gets clamp(120, 66, 176) = 120 and scrolls; with maxHeight 100 it
    // stays 66, so the card is taller than maxHeight.
    const CGFloat groupHeight = header.height + actions;

    m_groups[0]->setFrame(CGRectMake(0, 0, width, groupHeight));
    m_actionArea->setFrame(CGRectMake(0, header.height, width, actions));
    // The content keeps the full height, so the rows scroll within the shorter area.
    m_actionArea->setContentSize(CGSizeMake(width, fullActions));
    const CGFloat line = hairline();
    // Side by side, separator 0 runs across the top of both buttons and separator 1 stands between
    // them; stacked, each separator lies along the top of its row.
    for (size_t i = 0; i < listedCount; ++i) {
        CGRect rowFrame;
        CGRect separator;
        if (sideBySide) {
            rowFrame = CGRectMake(i * width / 2, 0, width / 2, rowHeight);
            separator = i == 0 ? CGRectMake(0, 0, width, line) : CGRectMake(width / 2, 0, line, rowHeight);
        } else {
            rowFrame = CGRectMake(0, i * rowHeight, width, rowHeight);
            separator = CGRectMake(0, i * rowHeight, width, line);
        }
        m_rows[i]->setFrame(rowFrame);
        // No line above the first row when nothing is above it.
        m_separators[i]->setFrame(separator);
        m_separators[i]->setHidden(i == 0 && header.height == 0);
    }
    // The cancel box sits 8 points below the main group, and its row fills it.
    if (separateCancel) {
        m_groups[1]->setFrame(CGRectMake(0, groupHeight + kSheetGap, width, kSheetRowHeight));
        m_rows.back()->setFrame(CGRectMake(0, 0, width, kSheetRowHeight));
    }
    // This can exceed maxHeight when even the minimum action area does not fit.
    return CGSizeMake(width, groupHeight + cancelPart);
}

void UIAlertController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // An alert that is presented again may be chosen again.
    m_actionChosen = false;
    if (auto root = viewIfLoaded()) {
        // setMessage does not mark the card stale, so it is rebuilt here to show the present title
        // and message.
        m_built = false;
        layoutCard(currentLayout(), root->bounds().size.width, root->bounds().size.height);
    }
}

void UIAlertController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    // Each layout of the root re-places the card at the root's present size.
    if (auto root = viewIfLoaded())
        layoutCard(currentLayout(), root->bounds().size.width, root->bounds().size.height);
}

void UIAlertController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // The first field takes the keyboard focus once the alert is on screen; viewWillDisappear
    // gives it up again.
    if (!m_textFields.empty())
        m_textFields.front()->becomeFirstResponder();
}

void UIAlertController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    for (const auto& field : m_textFields)
        if (field->isFirstResponder())
            field->resignFirstResponder();
}

// --- Choosing ---

void UIAlertController::trackTouch(CGPoint pointInCard, bool down, bool ended)
{
    auto root = viewIfLoaded();
    std::shared_ptr<UIAlertActionRow> under;
    // Hit-testing happens only while the finger is down or on release; a cancelled touch leaves
    // `under` null, which clears every highlight below.
    if (root && (down || ended)) {
        for (const auto& view : m_rows) {
            auto row = std::static_pointer_cast<UIAlertActionRow>(view);
            const CGPoint p = row->convertPointFromView(pointInCard, root);
            // Rows scrolled out of the action area are not there to be touched.
            const CGPoint inArea = row->superview() == m_actionArea
                                       ? m_actionArea->convertPointFromView(pointInCard, root)
                                       : CGPointMake(0, 0);
            // Rows outside the scroll area, that is a sheet's cancel row, skip the visibility
            // test.
            const bool visible = row->superview() != m_actionArea ||
                                 CGRectContainsPoint(m_actionArea->bounds(), inArea);
            if (visible && CGRectContainsPoint(row->bounds(), p)) {
                under = row;
                break;
            }
        }
    }
    for (const auto& view : m_rows) {
        auto row = std::static_pointer_cast<UIAlertActionRow>(view);
        // Only a finger that is down highlights; release clears the highlight even on the row it
        // chooses.
        row->setHighlighted(down && row == under);
    }
    // Lifting off every row chooses nothing.
    if (ended && under)
        chooseAction(under->action);
}

void UIAlertController::chooseAction(const std::shared_ptr<UIAlertAction>& action)
{
    // m_actionChosen makes a second tap during the dismissal animation do nothing; a controller
    // that is not presented ignores choices.
    if (m_actionChosen || !action || !presentingViewController())
        return;
    m_actionChosen = true;
    // The completion holds a strong pointer, so the controller lives until the handler has run.
    auto self = std::static_pointer_cast<UIAlertController>(shared_from_this());
    dismissViewControllerAnimated(true, [self, action]() {
        // The handler is copied first because the loop below clears the chosen action's handler
        // too.
        auto handler = action->m_handler;
        // The alert is done: handlers that hold it no longer keep it alive.
        for (const auto& a : self->m_actions)
            a->m_handler = nullptr;
        if (handler)
            handler(action);
    });
}

bool UIAlertController::accessibilityPerformEscape()
{
    // Returning false reports Esc as not handled when there is no cancel action.
    auto cancel = cancelAction();
    if (!cancel)
        return false;
    chooseAction(cancel);
    return true;
}

void UIAlertController::tappedOutside()
{
    // Without a cancel action, a tap outside a sheet does nothing.
    if (auto cancel = cancelAction())
        chooseAction(cancel);
}

// --- Presentation ---

std::shared_ptr<UIPresentationController> UIAlertController::makePresentationController(UIModalPresentationStyle)
{
    // An action sheet starts as a popover with no source view set here; an alert always uses the
    // alert presentation controller, built with false where the adapted form below uses true.
    auto self = std::static_pointer_cast<UIAlertController>(shared_from_this());
    if (m_preferredStyle == UIAlertControllerStyleActionSheet)
        return std::make_shared<UIPopoverPresentationController>(self, nullptr);
    return std::make_shared<UIAlertPresentationController>(self, false);
}

std::shared_ptr<UIPresentationController> UIAlertController::makeAdaptedPresentationController(UIModalPresentationStyle)
{
    // On a phone an action sheet is always a sheet, whatever the popover's delegate says.
    auto self = std::static_pointer_cast<UIAlertController>(shared_from_this());
    return std::make_shared<UIAlertPresentationController>(self, true);
}
