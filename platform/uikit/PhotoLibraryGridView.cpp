/*
 * Lays out a vertically scrolling grid of square cells and keeps cell views only for the items
 * currently in the bounds. The column count comes from the bounds width, and cellSide divides that
 * width among the columns. rectForItemAtIndex and indexForItemAtPoint use the same geometry to
 * convert between an item index and a content position. layoutSubviews finds the rows the bounds
 * cover, keeps cells already shown, sends the rest to m_pool through recycle, and fills newly
 * exposed items from the pool or with new cells. The touch handlers hold one pressed index in
 * m_pressed and report a selection only when the finger lifts over that same item.
 */
#include "uikit/PhotoLibraryGridView.h"

#include "uikit/UIEvent.h"
#include "uikit/UITouch.h"

#include <algorithm>
#include <cmath>

namespace {
// A finger that travels further than this is scrolling, not choosing.
constexpr CGFloat kTapSlop = 10;
// Rows beyond this would lose whole points in the content's height.
constexpr size_t kMaximumItems = size_t(1) << 40;
} // namespace

void PhotoLibraryGridView::initWithFrame(CGRect frame)
{
    UIScrollView::initWithFrame(frame);
    setBackgroundColor(UIColor::whiteColor());
    // Requests a layout pass, which computes the content size and builds the first screenful of
    // cells.
    setNeedsLayout();
}

size_t PhotoLibraryGridView::columnsForWidth(CGFloat width)
{
    // A width that is not finite or not positive falls back to the minimum of four columns.
    if (!std::isfinite(width) || width <= 0)
        return 4;
    // n columns fit when n*minimumCellWidth + (n-1)*spacing <= width, so n <=
    // (width+spacing)/(minimumCellWidth+spacing). For a width of 430 this is floor(432/102) = 4;
    // for 1024 it is floor(1026/102) = 10.
    const double fitting = std::floor((width + spacing) / (minimumCellWidth + spacing));
    // The result is clamped to 4..64. The upper bound is applied while the value is still a
    // double, so a huge finite width never reaches the size_t conversion.
    return std::max<size_t>(4, size_t(std::min(fitting, 64.0)));
}

CGFloat PhotoLibraryGridView::cellSide() const
{
    const CGFloat width = bounds().size.width;
    const size_t c = columns();
    // With a width of 390 and 4 columns, each side is (390 - 3*2)/4 = 96. The side drops to 0 when
    // the gaps alone exceed the width. c is at least 4, so c - 1 cannot wrap.
    return std::max<CGFloat>(0, (width - spacing * CGFloat(c - 1)) / CGFloat(c));
}

void PhotoLibraryGridView::reloadWithCount(size_t count)
{
    m_count = std::min(count, kMaximumItems);
    // The press is dropped here so that lifting the finger cannot select whatever item now sits at
    // the old index.
    setPressed(std::nullopt);
    for (auto& [index, cell] : m_visible)
        recycle(cell);
    // Every old cell is now in the pool, where the next layout pass will find it.
    m_visible.clear();
    updateContentSize();
    // The view scrolls to the top, where the first row sits just below the top inset.
    setContentOffset(CGPointMake(0, -contentInset().top));
    setNeedsLayout();
}

void PhotoLibraryGridView::updateContentSize()
{
    const size_t c = columns();
    // Rows are rounded up: 10 items in 4 columns give 3 rows, the last one partly filled.
    const size_t rows = (m_count + c - 1) / c;
    const CGFloat side = cellSide();
    // The height counts gaps only between rows. For 3 rows with a side of 96, this is 288 + 2*2 =
    // 292; an empty grid has a height of 0.
    const CGFloat height = rows ? CGFloat(rows) * side + CGFloat(rows - 1) * spacing : 0;
    const CGSize size = CGSizeMake(bounds().size.width, height);
    if (!(size == contentSize()))
        setContentSize(size);
}

CGRect PhotoLibraryGridView::rectForItemAtIndex(size_t index) const
{
    if (index >= m_count)
        return CGRectNull;
    const size_t c = columns();
    const CGFloat side = cellSide();
    // For index 5 with 4 columns and a side of 96, the item sits in column 1, row 1, at (98, 98,
    // 96, 96).
    return CGRectMake(CGFloat(index % c) * (side + spacing), CGFloat(index / c) * (side + spacing), side, side);
}

std::optional<size_t> PhotoLibraryGridView::indexForItemAtPoint(CGPoint p) const
{
    const CGFloat side = cellSide();
    // No cells have any size when the side is 0. Points that are negative or not finite lie
    // outside the content.
    if (!(side > 0) || !std::isfinite(p.x) || !std::isfinite(p.y) || p.x < 0 || p.y < 0)
        return std::nullopt;
    const size_t c = columns();
    const double column = std::floor(p.x / (side + spacing));
    const double row = std::floor(p.y / (side + spacing));
    // Checking the row against m_count before multiplying keeps size_t(row) * c far from overflow,
    // since m_count is at most 2^40 and c at most 64.
    if (column >= double(c) || row >= double(m_count))
        return std::nullopt;
    const size_t index = size_t(row) * c + size_t(column);
    // With a side of 96, x = 97 falls in column 0 but outside its rect, which ends at 96, so the
    // point is in the gap.
    if (index >= m_count || !CGRectContainsPoint(rectForItemAtIndex(index), p))
        return std::nullopt; // past the last item, or in the gap between cells
    return index;
}

std::shared_ptr<PhotoLibraryGridCell> PhotoLibraryGridView::cellForItemAtIndex(size_t index) const
{
    // Only items in view have cells, so an item that has scrolled out returns null.
    auto it = m_visible.find(index);
    return it == m_visible.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<PhotoLibraryGridCell>> PhotoLibraryGridView::visibleCells() const
{
    std::vector<std::shared_ptr<PhotoLibraryGridCell>> cells;
    // std::map iterates in ascending key order, which gives the cells in item order.
    for (const auto& [index, cell] : m_visible)
        cells.push_back(cell);
    return cells;
}

std::vector<size_t> PhotoLibraryGridView::indexesForVisibleItems() const
{
    std::vector<size_t> indexes;
    for (const auto& [index, cell] : m_visible)
        indexes.push_back(index);
    return indexes;
}

void PhotoLibraryGridView::recycle(const std::shared_ptr<PhotoLibraryGridCell>& cell)
{
    // The delegate is told while the cell is still in the view and keeps its item's content.
    if (auto delegate = m_delegate.lock())
        delegate->gridViewWillReuseCell(*this, cell);
    cell->setHighlighted(false);
    cell->removeFromSuperview();
    m_pool.push_back(cell);
}

void PhotoLibraryGridView::layoutSubviews()
{
    UIScrollView::layoutSubviews();
    updateContentSize();
    const CGFloat side = cellSide();
    std::map<size_t, std::shared_ptr<PhotoLibraryGridCell>> shown;
    std::vector<size_t> fresh;
    if (m_count > 0 && side > 0) {
        const CGRect b = bounds();
        const size_t c = columns();
        const double rowPitch = side + spacing;
        // A negative origin, as when the content is pulled down past the top, clamps to row 0.
        const double firstRow = std::max(0.0, std::floor(b.origin.y / rowPitch));
        // The small epsilon stops a bottom edge that lies exactly on a row boundary from pulling
        // in the next row. With a pitch of 98, bounds from y 0 to 196 cover rows 0 and 1, not 2.
        const double lastRow = std::floor((CGRectGetMaxY(b) - 1e-6) / rowPitch);
        const size_t rows = (m_count + c - 1) / c;
        for (double row = firstRow; row <= lastRow && row < double(rows); ++row) {
            for (size_t column = 0; column < c; ++column) {
                const size_t index = size_t(row) * c + column;
                // In the last, partial row, the indexes run past m_count before the columns run
                // out.
                if (index >= m_count)
                    break;
                auto it = m_visible.find(index);
                if (it != m_visible.end()) {
                    shown.emplace(index, it->second);
                    // A kept cell moves out of m_visible, so the cells left in it afterward are
                    // exactly those that scrolled out.
                    m_visible.erase(it);
                } else {
                    fresh.push_back(index);
                }
            }
        }
    }
    // What scrolled out goes to the pool before the new items take cells from it.
    for (auto& [index, cell] : m_visible)
        recycle(cell);
    m_visible.clear();

    auto delegate = m_delegate.lock();
    // fresh holds ascending indexes, so walking it backwards configures the highest index first.
    // Pool cells are taken from the back, so the most recently recycled cell is reused first.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
        std::shared_ptr<PhotoLibraryGridCell> cell;
        if (!m_pool.empty()) {
            cell = std::move(m_pool.back());
            m_pool.pop_back();
        } else {
            cell = UIView::make<PhotoLibraryGridCell>(CGRectMake(0, 0, side, side));
        }
        // The frame is set before the delegate fills the cell, so the delegate sees the cell's
        // final size.
        cell->setFrame(rectForItemAtIndex(*it));
        if (delegate)
            delegate->gridViewConfigureCell(*this, cell, *it);
        addSubview(cell);
        shown.emplace(*it, cell);
    }
    // Kept cells are placed again because a width change alters both the side and the column
    // count.
    for (auto& [index, cell] : shown) {
        const CGRect rect = rectForItemAtIndex(index);
        if (!(cell->frame() == rect))
            cell->setFrame(rect);
        // The highlight is applied again so that a pressed item scrolling back into view shows it;
        // unreadable cells are never highlighted.
        cell->setHighlighted(m_pressed == index && !cell->isUnreadable());
    }
    m_visible = std::move(shown);
    // The pool never needs more than a screenful.
    if (m_pool.size() > m_visible.size() + columns())
        m_pool.resize(m_visible.size() + columns());
}

void PhotoLibraryGridView::setBounds(CGRect bounds)
{
    const CGRect before = this->bounds();
    UIScrollView::setBounds(bounds);
    // Scrolling moves the bounds origin, so layout runs only when the bounds really changed.
    if (!(this->bounds() == before))
        setNeedsLayout();
}

void PhotoLibraryGridView::setPressed(std::optional<size_t> index)
{
    // The old item loses its highlight first. If the new item has no cell in view, layoutSubviews
    // highlights it when it appears.
    if (m_pressed)
        if (auto cell = cellForItemAtIndex(*m_pressed))
            cell->setHighlighted(false);
    m_pressed = index;
    if (m_pressed)
        if (auto cell = cellForItemAtIndex(*m_pressed))
            cell->setHighlighted(!cell->isUnreadable());
}

void PhotoLibraryGridView::touchesBegan(const UITouchSet& touches, const UIEventPtr&)
{
    auto touch = touches.anyObject();
    // A second finger, or a touch that arrives while another is pressed, cancels the press instead
    // of starting a new one.
    if (!touch || touches.count() != 1 || m_pressed) {
        setPressed(std::nullopt);
        return;
    }
    auto self = std::static_pointer_cast<UIView>(shared_from_this());
    // The start is kept in window coordinates, so scrolling the grid does not move it.
    m_pressStart = touch->locationInView(nullptr);
    // The point in the grid's own coordinates is a content point. A touch in a gap presses
    // nothing.
    setPressed(indexForItemAtPoint(touch->locationInView(self)));
}

void PhotoLibraryGridView::touchesMoved(const UITouchSet& touches, const UIEventPtr&)
{
    auto touch = touches.anyObject();
    if (!touch || !m_pressed)
        return;
    const CGPoint p = touch->locationInView(nullptr);
    // A move of (6, 8) is exactly 10 points away, which is not more than the slop, so the press
    // holds.
    if (std::hypot(p.x - m_pressStart.x, p.y - m_pressStart.y) > kTapSlop)
        setPressed(std::nullopt);
}

void PhotoLibraryGridView::touchesEnded(const UITouchSet& touches, const UIEventPtr&)
{
    auto touch = touches.anyObject();
    // The pressed index is copied because setPressed clears it on the next line.
    const auto pressed = m_pressed;
    setPressed(std::nullopt);
    if (!touch || !pressed)
        return;
    auto self = std::static_pointer_cast<UIView>(shared_from_this());
    // Only a finger that lifts over the same item counts as a selection.
    if (indexForItemAtPoint(touch->locationInView(self)) != pressed)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->gridViewDidSelectItemAtIndex(*this, *pressed);
}

void PhotoLibraryGridView::touchesCancelled(const UITouchSet&, const UIEventPtr&)
{
    setPressed(std::nullopt);
}
