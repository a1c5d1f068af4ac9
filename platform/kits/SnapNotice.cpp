/*
 * Builds, places and retires the hand-off card. show() takes down any card still recorded as
 * current and builds a new one. It sizes the card to the key window with cardFrame(), records it
 * as current, fades and slides it in, and starts a one-shot timer that calls dismiss(). A tap or
 * that timer ends in dismiss(), which fades the card out, removes it, and clears the current
 * record only if that record still names this card.
 */
#include "kits/SnapNotice.h"

#include "foundation/NSTimer.h"
#include "foundation/NSURL.h"
#include "uikit/CALayer.h"
#include "uikit/UIApplication.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kMargin = 12;      // between the card and the window's edges and the home indicator
constexpr CGFloat kMaxWidth = 420;   // on a wide screen the card stays a card
constexpr CGFloat kPadding = 14;     // inside the card
constexpr CGFloat kLineGap = 3;
constexpr CGFloat kSlide = 16;       // it comes up this far as it fades in
constexpr double kInDuration = 0.25;
constexpr double kOutDuration = 0.3;
constexpr const char* kHint = "Tap to open the Outbox folder.";

// Weak, so a card that has been removed and released reads as no notice; show() sets it and
// dismiss() clears it.
std::weak_ptr<SnapNotice> gCurrent;

std::shared_ptr<UILabel> makeLabel(const UIFontPtr& font, const UIColorPtr& color)
{
    auto label = UIView::make<UILabel>(CGRectZero);
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(1);
    return label;
}

} // namespace

std::shared_ptr<SnapNotice> SnapNotice::current()
{
    return gCurrent.lock();
}

std::shared_ptr<SnapNotice> SnapNotice::show(const std::string& title, const std::string& detail, const std::string& folder)
{
    auto window = UIWindow::keyWindow();
    if (!window)
        return nullptr; // nothing on screen to show it in; the hand-off's log line says it all

    // The old card's m_dismissing is set first, so a late tap or a dismiss() call does nothing to
    // it. Its timer is stopped so it cannot fire on a card already gone.
    if (auto previous = current()) {
        // The newer word replaces the older at once.
        previous->m_dismissing = true;
        if (previous->m_timer)
            previous->m_timer->invalidate();
        previous->removeFromSuperview();
    }

    auto notice = UIView::make<SnapNotice>(CGRectZero);
    notice->m_title->setText(title);
    notice->m_detail->setText(detail);
    notice->m_folder = folder;
    notice->m_hint->setHidden(folder.empty());
    notice->setFrame(notice->cardFrame(window->bounds(), window->safeAreaInsets()));
    window->addSubview(notice);
    notice->layoutIfNeeded();
    gCurrent = notice;

    notice->setAlpha(0);
    notice->setTransform(CGAffineTransformMakeTranslation(0, kSlide));
    UIView::animateWithDuration(kInDuration, 0, 1, 0, UIViewAnimationOptionCurveEaseOut, [notice] {
        notice->setAlpha(1);
        notice->setTransform(CGAffineTransformIdentity);
    }, {});
    // The timer holds the card weakly: a card released before shownSeconds pass is not kept alive,
    // and the callback then does nothing.
    std::weak_ptr<SnapNotice> weak = notice;
    notice->m_timer = NSTimer::scheduledTimerWithTimeInterval(shownSeconds, false, [weak](const NSTimerPtr&) {
        if (auto self = weak.lock())
            self->dismiss();
    });
    return notice;
}

void SnapNotice::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::colorWithRed(0.12, 0.12, 0.14, 0.94));
    setOpaque(false);
    layer()->setCornerRadius(14);
    setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                        UIViewAutoresizingFlexibleTopMargin);

    m_title = makeLabel(UIFont::boldSystemFontOfSize(16), UIColor::whiteColor());
    m_detail = makeLabel(UIFont::systemFontOfSize(14), UIColor::colorWithRed(0.86, 0.86, 0.88, 1));
    // A file name keeps its start and its extension.
    m_detail->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    m_hint = makeLabel(UIFont::systemFontOfSize(13), UIColor::colorWithRed(1.0, 0.99, 0.0, 1));
    m_hint->setText(kHint);
    for (const auto& label : {m_title, m_detail, m_hint})
        addSubview(label);

    auto self = std::static_pointer_cast<SnapNotice>(shared_from_this());
    m_tap = UIGestureRecognizer::make<UITapGestureRecognizer>(self, &SnapNotice::tapped);
    addGestureRecognizer(m_tap);
}

CGRect SnapNotice::cardFrame(CGRect bounds, UIEdgeInsets safe) const
{
    // Example: a 390-wide window with no side insets gives room 390 - 24 = 366, so the width is
    // 366 and x is 12. At 1024 wide the width stops at kMaxWidth, 420, and x is 302.
    const CGFloat room = bounds.size.width - safe.left - safe.right - 2 * kMargin;
    const CGFloat width = std::max<CGFloat>(0, std::min(room, kMaxWidth));
    const CGFloat inner = std::max<CGFloat>(0, width - 2 * kPadding);
    CGFloat height = 2 * kPadding;
    for (const auto& label : {m_title, m_detail, m_hint}) {
        if (!label->isHidden())
            height += label->sizeThatFits(CGSizeMake(inner, 1000)).height + kLineGap;
    }
    // Takes back the gap that was counted after the last visible label.
    height -= kLineGap;
    const CGFloat x = safe.left + (bounds.size.width - safe.left - safe.right - width) / 2;
    const CGFloat h = std::ceil(height);
    // x, y and width are truncated to whole numbers; the height was rounded up so the summed label
    // heights still fit.
    return CGRectMake(int(x), int(bounds.size.height - safe.bottom - kMargin - h), int(width), h);
}

void SnapNotice::layoutSubviews()
{
    const CGFloat inner = std::max<CGFloat>(0, bounds().size.width - 2 * kPadding);
    CGFloat y = kPadding;
    for (const auto& label : {m_title, m_detail, m_hint}) {
        if (label->isHidden())
            continue;
        const CGFloat height = label->sizeThatFits(CGSizeMake(inner, 1000)).height;
        label->setFrame(CGRectMake(kPadding, y, inner, height));
        y += height + kLineGap;
    }
}

void SnapNotice::tapped()
{
    // Acts only on a finished tap, and never on a card that is already going away.
    if (m_dismissing || m_tap->state() != UIGestureRecognizerStateEnded)
        return;
    if (!m_folder.empty()) {
        if (auto url = NSURL::fileURLWithPath(m_folder, true))
            UIApplication::sharedApplication()->openURL(url, {}, nullptr);
    }
    dismiss();
}

void SnapNotice::dismiss()
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    setUserInteractionEnabled(false);
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    auto self = std::static_pointer_cast<SnapNotice>(shared_from_this());
    // Both blocks capture the card by shared pointer, which keeps it alive until it is removed.
    // The identity check stops an old fading card from clearing a newer one.
    UIView::animateWithDuration(kOutDuration, [self] { self->setAlpha(0); }, [self](bool) {
        self->removeFromSuperview();
        if (gCurrent.lock() == self)
            gCurrent.reset();
    });
}
