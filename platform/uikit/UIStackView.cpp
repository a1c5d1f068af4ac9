/*
 * Lays out a stack's arranged subviews in layoutSubviews: it takes each visible arranged view's
 * natural size, sets the lengths along the axis by the distribution, places the views one after
 * another with gaps, then sizes and places each one across the axis by the alignment. m_arranged
 * holds the order but can still hold views that have left the stack's subviews; arrangedSubviews
 * filters these out on each read, and insertArrangedSubview prunes them. Changes that alter the
 * stack's own natural size call arrangedContentDidChange, which walks up through each stack that
 * arranges the changed view so that nested stacks lay out again.
 */
#include "uikit/UIStackView.h"

#include <algorithm>
#include <cmath>

namespace {

// Any value other than vertical, unknown ones included, lays out as a row.
bool horizontal(UILayoutConstraintAxis axis) { return axis != UILayoutConstraintAxisVertical; }

// The natural size: intrinsic where there is one, the present frame elsewhere.
CGSize naturalSize(const UIView& view, bool* intrinsicAlongX, bool* intrinsicAlongY)
{
    const CGSize intrinsic = view.intrinsicContentSize();
    const CGSize frame = view.frame().size;
    // A negative or non-finite intrinsic side counts as none, and that side falls back to the
    // frame, clamped at 0.
    const bool hasX = intrinsic.width >= 0 && std::isfinite(intrinsic.width);
    const bool hasY = intrinsic.height >= 0 && std::isfinite(intrinsic.height);
    if (intrinsicAlongX)
        *intrinsicAlongX = hasX;
    if (intrinsicAlongY)
        *intrinsicAlongY = hasY;
    return {hasX ? intrinsic.width : std::max<CGFloat>(0, frame.width),
            hasY ? intrinsic.height : std::max<CGFloat>(0, frame.height)};
}

// Adds `extra` (negative: takes it away) to the lengths of the given views; nothing goes below 0.
void share(std::vector<CGFloat>& lengths, const std::vector<size_t>& takers, CGFloat extra)
{
    if (takers.empty() || extra == 0)
        return;
    if (extra > 0) {
        // Growth is split evenly: 30 extra over two takers adds 15 to each.
        for (size_t i : takers)
            lengths[i] += extra / static_cast<CGFloat>(takers.size());
        return;
    }
    // Shrink from the last taker backwards, each down to zero at most.
    CGFloat missing = -extra;
    // For example, lengths {10, 20} with an extra of -25 lose 20 from the last and 5 from the
    // first, giving {5, 0}; when the takers hold less than the shortfall, they all end at 0 and
    // the rest is left untaken.
    for (auto it = takers.rbegin(); it != takers.rend() && missing > 0; ++it) {
        const CGFloat cut = std::min(lengths[*it], missing);
        lengths[*it] -= cut;
        missing -= cut;
    }
}

} // namespace

std::shared_ptr<UIStackView> UIStackView::initWithArrangedSubviews(const std::vector<UIViewPtr>& views)
{
    auto stack = UIView::make<UIStackView>(CGRectZero);
    for (const UIViewPtr& view : views)
        stack->addArrangedSubview(view);
    return stack;
}

std::vector<UIViewPtr> UIStackView::arrangedSubviews() const
{
    // Entries whose superview is no longer this stack are skipped here but stay in m_arranged
    // until the next insert prunes them.
    std::vector<UIViewPtr> views;
    for (const UIViewPtr& view : m_arranged)
        if (view->superview().get() == this)
            views.push_back(view);
    return views;
}

void UIStackView::addArrangedSubview(const UIViewPtr& view)
{
    insertArrangedSubview(view, static_cast<NSInteger>(m_arranged.size()));
}

void UIStackView::insertArrangedSubview(const UIViewPtr& view, NSInteger atIndex)
{
    // A null view and the stack itself are ignored.
    if (!view || view.get() == this)
        return;
    std::erase_if(m_arranged, [this](const UIViewPtr& v) { return v->superview().get() != this; });
    // Any earlier entry for the view is removed before the index is clamped, so inserting moves
    // it. For example, [a, b, c] with b inserted at 3 becomes [a, c] and then [a, c, b].
    std::erase(m_arranged, view);
    const auto index = static_cast<size_t>(std::clamp<NSInteger>(atIndex, 0, static_cast<NSInteger>(m_arranged.size())));
    // Only a view that is not yet a subview is added, so one that already is keeps its place among
    // the subviews.
    if (view->superview().get() != this)
        addSubview(view);
    // addSubview can leave the view elsewhere; the view is then not arranged and no layout is
    // asked for.
    if (view->superview().get() != this)
        return; // refused (the stack inside the view, for one)
    m_arranged.insert(m_arranged.begin() + static_cast<std::ptrdiff_t>(index), view);
    setNeedsLayout();
    arrangedContentDidChange(*this);
}

void UIStackView::removeArrangedSubview(const UIViewPtr& view)
{
    // A view that was not arranged changes nothing and asks for no layout.
    if (std::erase(m_arranged, view) == 0)
        return;
    setNeedsLayout();
    arrangedContentDidChange(*this);
}

void UIStackView::setAxis(UILayoutConstraintAxis axis)
{
    if (axis == m_axis)
        return;
    m_axis = axis;
    setNeedsLayout();
    arrangedContentDidChange(*this);
}

void UIStackView::setDistribution(UIStackViewDistribution distribution)
{
    // Distribution and alignment change only placement, not the natural size, so stacks around
    // this one are not told.
    if (distribution == m_distribution)
        return;
    m_distribution = distribution;
    setNeedsLayout();
}

void UIStackView::setAlignment(UIStackViewAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    setNeedsLayout();
}

void UIStackView::setSpacing(CGFloat spacing)
{
    // A non-finite or unchanged spacing does nothing.
    if (!std::isfinite(spacing) || spacing == m_spacing)
        return;
    m_spacing = spacing;
    setNeedsLayout();
    arrangedContentDidChange(*this);
}

std::vector<UIViewPtr> UIStackView::visibleArranged() const
{
    std::vector<UIViewPtr> views = arrangedSubviews();
    std::erase_if(views, [](const UIViewPtr& v) { return v->isHidden(); });
    return views;
}

void UIStackView::arrangedContentDidChange(const UIView& view)
{
    // Only a superview that is a stack arranging this view lays out again, and the walk stops at
    // the first level where that fails.
    auto stack = std::dynamic_pointer_cast<UIStackView>(view.superview());
    if (!stack)
        return;
    const auto& arranged = stack->m_arranged;
    if (std::none_of(arranged.begin(), arranged.end(), [&](const UIViewPtr& v) { return v.get() == &view; }))
        return;
    stack->setNeedsLayout();
    arrangedContentDidChange(*stack); // a stack inside a stack
}

CGSize UIStackView::intrinsicContentSize() const
{
    // For example, a row of views 40×20 and 60×30 with a spacing of 8 has a natural size of
    // 108×30.
    const std::vector<UIViewPtr> views = visibleArranged();
    const bool h = horizontal(m_axis);
    CGFloat along = 0, across = 0;
    for (const UIViewPtr& view : views) {
        const CGSize size = naturalSize(*view, nullptr, nullptr);
        along += h ? size.width : size.height;
        across = std::max(across, h ? size.height : size.width);
    }
    if (views.size() > 1)
        along += m_spacing * static_cast<CGFloat>(views.size() - 1);
    along = std::max<CGFloat>(0, along);
    return h ? CGSize{along, across} : CGSize{across, along};
}

void UIStackView::layoutSubviews()
{
    UIView::layoutSubviews();
    const std::vector<UIViewPtr> views = visibleArranged();
    const size_t n = views.size();
    // With no visible arranged views, nothing is laid out and every frame stays as it was.
    if (n == 0)
        return;
    const bool h = horizontal(m_axis);
    const CGRect b = bounds();
    const CGFloat length = std::max<CGFloat>(0, h ? b.size.width : b.size.height);
    const CGFloat crossLength = std::max<CGFloat>(0, h ? b.size.height : b.size.width);
    const CGFloat spacingTotal = m_spacing * static_cast<CGFloat>(n - 1);

    std::vector<CGFloat> natural(n), crossNatural(n), lengths(n);
    std::vector<size_t> flexible, all;
    CGFloat naturalTotal = 0;
    for (size_t i = 0; i < n; ++i) {
        bool intrinsicX = false, intrinsicY = false;
        const CGSize size = naturalSize(*views[i], &intrinsicX, &intrinsicY);
        natural[i] = h ? size.width : size.height;
        crossNatural[i] = h ? size.height : size.width;
        naturalTotal += natural[i];
        // Views with no intrinsic length along the axis are the flexible ones that Fill grows or
        // shrinks first.
        if (!(h ? intrinsicX : intrinsicY))
            flexible.push_back(i);
        all.push_back(i);
    }
    // Available is negative when the spacing exceeds the length; each distribution below keeps
    // lengths at zero or more.
    const CGFloat available = length - spacingTotal;
    const std::vector<size_t> last{n - 1};

    // Every gap starts as the spacing; only equal spacing replaces the gaps.
    std::vector<CGFloat> gaps(n, m_spacing);
    switch (m_distribution) {
    case UIStackViewDistributionFillEqually:
        // For example, a length of 320 with three views and a spacing of 10 gives each view 300 /
        // 3 = 100.
        std::fill(lengths.begin(), lengths.end(), std::max<CGFloat>(0, available / static_cast<CGFloat>(n)));
        break;
    case UIStackViewDistributionFillProportionally:
        for (size_t i = 0; i < n; ++i)
            lengths[i] = std::max<CGFloat>(0, naturalTotal > 0 ? natural[i] * available / naturalTotal
                                                               : available / static_cast<CGFloat>(n));
        break;
    case UIStackViewDistributionEqualSpacing:
    case UIStackViewDistributionEqualCentering:
        lengths = natural;
        // With too little room, views shrink from the last one back and the gaps stay at the
        // spacing. Otherwise equal spacing sets every gap to (length - naturalTotal) / (n - 1), at
        // least the spacing; equal centring keeps the spacing here and moves the views below.
        if (naturalTotal > available)
            share(lengths, all, available - naturalTotal);
        else if (n > 1 && m_distribution == UIStackViewDistributionEqualSpacing)
            std::fill(gaps.begin(), gaps.end(), (length - naturalTotal) / static_cast<CGFloat>(n - 1));
        break;
    case UIStackViewDistributionFill:
    default: {
        lengths = natural;
        const CGFloat extra = available - naturalTotal;
        if (extra >= 0) {
            // For example, with 300 available and natural lengths of 100 (intrinsic) and 80 (not
            // intrinsic), the second view gets the 120 extra and becomes 200.
            share(lengths, flexible.empty() ? last : flexible, extra);
        } else {
            // Flexible views give their room first, then the others from the last one back.
            share(lengths, flexible, extra);
            // The total is measured again after the flexible views gave their room, and only what
            // is still missing comes from all views.
            CGFloat total = 0;
            for (CGFloat l : lengths)
                total += l;
            if (total > available)
                share(lengths, all, available - total);
        }
        break;
    }
    }

    std::vector<CGFloat> positions(n, 0);
    // Positions are relative to the bounds' origin: each view starts after the one before it and
    // that view's gap.
    for (size_t i = 1; i < n; ++i)
        positions[i] = positions[i - 1] + lengths[i - 1] + gaps[i - 1];
    if (m_distribution == UIStackViewDistributionEqualCentering && n > 1 && naturalTotal <= available) {
        const CGFloat first = lengths[0] * 0.5;
        // Centres run from half the first view's length to the length minus half the last view's.
        // For example, a length of 300 and lengths 40, 60 and 40 give centres 20, 150 and 280,
        // placing the views at 0, 120 and 260.
        const CGFloat step = (length - lengths[n - 1] * 0.5 - first) / static_cast<CGFloat>(n - 1);
        std::vector<CGFloat> centred(n);
        bool roomy = true;
        for (size_t i = 0; i < n; ++i) {
            centred[i] = first + step * static_cast<CGFloat>(i) - lengths[i] * 0.5;
            // If any gap would fall below the spacing, the plain positions are kept; the small
            // tolerance stops rounding from rejecting an exact fit.
            if (i > 0 && centred[i] - (centred[i - 1] + lengths[i - 1]) < m_spacing - 1e-9)
                roomy = false;
        }
        if (roomy)
            positions = centred;
    }

    for (size_t i = 0; i < n; ++i) {
        CGFloat crossSize = crossNatural[i];
        CGFloat crossPos = 0;
        switch (m_alignment) {
        // Leading, first baseline and any unknown value fall to the default case: the natural
        // cross size, placed at 0.
        case UIStackViewAlignmentFill: crossSize = crossLength; break;
        case UIStackViewAlignmentCenter: crossPos = (crossLength - crossSize) * 0.5; break;
        case UIStackViewAlignmentTrailing:
        case UIStackViewAlignmentLastBaseline: crossPos = crossLength - crossSize; break;
        default: break;
        }
        const CGRect frame = h ? CGRectMake(b.origin.x + positions[i], b.origin.y + crossPos, lengths[i], crossSize)
                               : CGRectMake(b.origin.x + crossPos, b.origin.y + positions[i], crossSize, lengths[i]);
        // Frames already in the right place are not set again.
        if (views[i]->frame() != frame)
            views[i]->setFrame(frame);
    }
}
