/*
 * A table view that reads its counts lazily, keeps each section's row count and start offset, and
 * turns the scroll position into the rows to show. layoutSubviews asks the data source for cells
 * only for rows not already in view, places them and drops those that left. Selection and the
 * pressed row are index paths kept apart from the cells, so a cell scrolled back into view gets
 * its state again in layout. Touches press a row, scrolling past a slop cancels the press, and
 * lifting over the same row selects it and tells the delegate.
 */
#include "uikit/UITableView.h"

#include "foundation/NSLog.h"
#include "uikit/UIEvent.h"
#include "uikit/UITouch.h"

#include <algorithm>
#include <cmath>

namespace {
// Past this many rows in a section the offsets would lose whole points.
constexpr NSInteger kMaximumRowsPerSection = NSInteger(1) << 40;
// A finger that travels further than this is scrolling, not choosing a row.
constexpr CGFloat kTapSlop = 10;
} // namespace

UITableView::UITableView(UITableViewStyle style) : m_style(style)
{
    // An unknown style falls back to plain rather than failing, so m_style is always one of the
    // two known values.
    if (style != UITableViewStylePlain && style != UITableViewStyleGrouped) {
        NSLog("UITableView: unknown style %ld; using the plain style", long(style));
        m_style = UITableViewStylePlain;
    }
}

void UITableView::initWithFrame(CGRect frame)
{
    UIScrollView::initWithFrame(frame);
    setBackgroundColor(m_style == UITableViewStylePlain ? UIColor::whiteColor()
                                                         : UIColor::colorWithRed(0.95, 0.95, 0.97, 1));
    setNeedsLayout();
}

std::shared_ptr<UITableView> UITableView::self()
{
    // Null while the table is not owned by a shared_ptr; the data source is then not asked, since
    // its calls need the table.
    return std::static_pointer_cast<UITableView>(weak_from_this().lock());
}

void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource)
{
    m_dataSource = dataSource;
    // Only marks the data stale and schedules layout; the new source is not asked until layout or
    // a count is requested.
    reloadData();
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate)
{
    m_delegate = delegate;
    // The same object also receives the scroll view's messages, so scrolling callbacks need no
    // separate delegate.
    UIScrollView::setDelegate(delegate);
}

void UITableView::setRowHeight(CGFloat height)
{
    // The negated test also refuses NaN, which compares false with everything.
    if (!(height > 0) || !std::isfinite(height)) {
        NSLog("UITableView: ignoring a row height that is not positive and finite");
        return;
    }
    if (height == m_rowHeight)
        return;
    m_rowHeight = height;
    reloadData();
}

void UITableView::reloadData()
{
    // Pressed and selected rows are dropped because their index paths may no longer exist in the
    // new data.
    m_dataLoaded = false;
    m_pressed.reset();
    m_selected.reset();
    for (auto& [indexPath, cell] : m_visibleCells)
        cell->removeFromSuperview();
    m_visibleCells.clear();
    setNeedsLayout();
}

void UITableView::loadDataIfNeeded()
{
    if (m_dataLoaded)
        return;
    // Set before asking the data source, so a count asked for from inside its callbacks does not
    // start a second load.
    m_dataLoaded = true;
    m_rowCounts.clear();
    m_sectionOffsets.clear();
    auto source = dataSource();
    auto me = self();
    if (source && me) {
        NSInteger sections = source->numberOfSectionsInTableView(me);
        if (sections < 0) {
            NSLog("UITableView: the data source gave %ld sections; showing none", long(sections));
            sections = 0;
        } else if (sections > maximumSections) {
            NSLog("UITableView: the data source gave %ld sections; showing the first %ld", long(sections),
                  long(maximumSections));
            sections = maximumSections;
        }
        CGFloat offset = 0;
        for (NSInteger s = 0; s < sections; ++s) {
            NSInteger rows = source->tableViewNumberOfRowsInSection(me, s);
            if (rows < 0) {
                NSLog("UITableView: the data source gave %ld rows for section %ld; showing none", long(rows), long(s));
                rows = 0;
            } else if (rows > kMaximumRowsPerSection) {
                NSLog("UITableView: the data source gave %ld rows for section %ld; showing the first %ld", long(rows),
                      long(s), long(kMaximumRowsPerSection));
                rows = kMaximumRowsPerSection;
            }
            m_rowCounts.push_back(rows);
            m_sectionOffsets.push_back(offset);
            // Offsets accumulate, so each section starts where the previous one ended. With
            // 44-point rows and counts 3, 0, 2, the offsets are 0, 132 and 132.
            offset += CGFloat(rows) * m_rowHeight;
        }
    }
    updateContentSize();
}

void UITableView::updateContentSize()
{
    CGFloat height = 0;
    if (!m_rowCounts.empty())
        height = m_sectionOffsets.back() + CGFloat(m_rowCounts.back()) * m_rowHeight;
    const CGSize size = CGSizeMake(bounds().size.width, height);
    // The content size is set only when it changes.
    if (!(size == contentSize()))
        setContentSize(size);
}

NSInteger UITableView::numberOfSections()
{
    loadDataIfNeeded();
    return NSInteger(m_rowCounts.size());
}

NSInteger UITableView::numberOfRowsInSection(NSInteger section)
{
    loadDataIfNeeded();
    if (section < 0 || section >= NSInteger(m_rowCounts.size()))
        return 0;
    return m_rowCounts[size_t(section)];
}

CGFloat UITableView::offsetOfRow(const NSIndexPath& indexPath) const
{
    // Precondition: the data is loaded and the section exists; no range check is made here.
    return m_sectionOffsets[size_t(indexPath.section())] + CGFloat(indexPath.row()) * m_rowHeight;
}

std::optional<NSIndexPath> UITableView::nextRow(const NSIndexPath& indexPath) const
{
    NSInteger section = indexPath.section();
    NSInteger row = indexPath.row() + 1;
    // Empty sections are skipped. With counts 3, 0, 2, the row after (0, 2) is (2, 0); after the
    // last row the result is empty.
    while (section < NSInteger(m_rowCounts.size())) {
        if (row < m_rowCounts[size_t(section)])
            return NSIndexPath(section, row);
        ++section;
        row = 0;
    }
    return std::nullopt;
}

std::optional<NSIndexPath> UITableView::rowAtOffset(CGFloat y) const
{
    if (m_rowCounts.empty())
        return std::nullopt;
    y = std::max<CGFloat>(0, y);
    // upper_bound finds the first section starting past y. With offsets 0, 132, 132 and y = 132 it
    // points past the end, giving section 2 and skipping the empty section 1.
    auto it = std::upper_bound(m_sectionOffsets.begin(), m_sectionOffsets.end(), y);
    NSInteger section = NSInteger(it - m_sectionOffsets.begin()) - 1;
    // Several empty sections start at the same offset: take the last that does.
    section = std::max<NSInteger>(section, 0);
    const CGFloat within = y - m_sectionOffsets[size_t(section)];
    // For y = 100 in section 0: floor(100 / 44) = 2, which is under its 3 rows, so the row is (0,
    // 2).
    const double row = std::floor(within / m_rowHeight);
    if (row < double(m_rowCounts[size_t(section)]))
        return NSIndexPath(section, NSInteger(row));
    // Past the section's last row, the search continues at the next row that exists. For an empty
    // section, -1 makes nextRow start at row 0; past the table's end the result is empty.
    return nextRow(NSIndexPath(section, std::max<NSInteger>(m_rowCounts[size_t(section)] - 1, -1)));
}

void UITableView::layoutSubviews()
{
    UIScrollView::layoutSubviews();
    loadDataIfNeeded();
    updateContentSize();

    const CGRect b = bounds();
    const CGFloat top = b.origin.y;
    const CGFloat bottom = top + b.size.height;
    auto source = dataSource();
    auto me = self();
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> shown;
    // Enough rows to cover the bounds, and never more.
    const double limit = std::ceil(b.size.height / m_rowHeight) + 2;
    double count = 0;
    // Rows are walked from the first at or below the top of the bounds until one starts at or past
    // the bottom.
    for (auto row = rowAtOffset(top); row && offsetOfRow(*row) < bottom && count < limit; row = nextRow(*row), ++count) {
        std::shared_ptr<UITableViewCell> cell;
        // A row already shown keeps its cell; only rows newly in view cost a data source call.
        if (auto it = m_visibleCells.find(*row); it != m_visibleCells.end()) {
            cell = it->second;
        } else {
            if (source && me)
                cell = source->tableViewCellForRowAtIndexPath(me, *row);
            if (!cell) {
                NSLog("UITableView: the data source gave no cell for row %ld of section %ld; showing an empty row",
                      long(row->row()), long(row->section()));
                cell = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::nullopt);
            }
        }
        cell->setFrame(CGRectMake(0, offsetOfRow(*row), b.size.width, m_rowHeight));
        // Only the table's very last row hides its separator.
        cell->m_separatorHidden = !nextRow(*row).has_value();
        cell->setSelected(m_selected == *row);
        cell->setHighlighted(m_pressed == *row);
        cell->setNeedsLayout();
        if (cell->superview().get() != this)
            addSubview(cell);
        shown.emplace(*row, cell);
    }
    // Cells not placed this pass leave the view, unless something else has already taken them as a
    // subview.
    for (auto& [indexPath, cell] : m_visibleCells)
        if (!shown.count(indexPath) && cell->superview().get() == this)
            cell->removeFromSuperview();
    m_visibleCells = std::move(shown);
}

void UITableView::setBounds(CGRect bounds)
{
    const CGPoint before = this->bounds().origin;
    UIScrollView::setBounds(bounds);
    // Scrolling brings other rows into view.
    if (!(this->bounds().origin == before))
        setNeedsLayout();
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) const
{
    auto it = m_visibleCells.find(indexPath);
    return it == m_visibleCells.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const
{
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (const auto& [indexPath, cell] : m_visibleCells)
        cells.push_back(cell);
    return cells;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const
{
    std::vector<NSIndexPath> rows;
    for (const auto& [indexPath, cell] : m_visibleCells)
        rows.push_back(indexPath);
    return rows;
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath)
{
    loadDataIfNeeded();
    if (indexPath.section() < 0 || indexPath.section() >= NSInteger(m_rowCounts.size()) || indexPath.row() < 0 ||
        indexPath.row() >= m_rowCounts[size_t(indexPath.section())])
        return CGRectNull;
    return CGRectMake(0, offsetOfRow(indexPath), bounds().size.width, m_rowHeight);
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point)
{
    loadDataIfNeeded();
    // The point is in content coordinates; NaN and infinite y are refused, and x must lie inside
    // the table's width.
    if (point.x < 0 || point.x >= bounds().size.width || point.y < 0 || !std::isfinite(point.y))
        return std::nullopt;
    auto row = rowAtOffset(point.y);
    // rowAtOffset gives the next row even when y is past the rows, so the point must also fall
    // inside that row's span.
    if (!row || point.y < offsetOfRow(*row) || point.y >= offsetOfRow(*row) + m_rowHeight)
        return std::nullopt;
    return row;
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated)
{
    // Only the currently selected row can be deselected; any other path is ignored.
    if (m_selected != indexPath)
        return;
    m_selected.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
}

void UITableView::setPressedRow(std::optional<NSIndexPath> row)
{
    // Only cells in view are updated; a row out of view gets its highlight from layoutSubviews
    // when it appears.
    if (m_pressed)
        if (auto cell = cellForRowAtIndexPath(*m_pressed))
            cell->setHighlighted(false);
    m_pressed = row;
    if (m_pressed)
        if (auto cell = cellForRowAtIndexPath(*m_pressed))
            cell->setHighlighted(true);
}

void UITableView::touchesBegan(const UITouchSet& touches, const UIEventPtr&)
{
    auto touch = touches.anyObject();
    // A second finger, or a touch while a press is already under way, cancels the press instead of
    // starting one.
    if (!touch || touches.count() != 1 || m_pressed) {
        setPressedRow(std::nullopt);
        return;
    }
    // The start is kept in window coordinates, so the slop check measures the finger's own travel
    // even while the content scrolls.
    m_pressStart = touch->locationInView(nullptr);
    setPressedRow(indexPathForRowAtPoint(touch->locationInView(self())));
}

void UITableView::touchesMoved(const UITouchSet& touches, const UIEventPtr&)
{
    auto touch = touches.anyObject();
    if (!touch || !m_pressed)
        return;
    const CGPoint p = touch->locationInView(nullptr);
    if (std::hypot(p.x - m_pressStart.x, p.y - m_pressStart.y) > kTapSlop)
        setPressedRow(std::nullopt);
}

void UITableView::touchesEnded(const UITouchSet& touches, const UIEventPtr&)
{
    auto touch = touches.anyObject();
    // The press is copied and then cleared, so the row loses its highlight whether or not the tap
    // selects it.
    const auto pressed = m_pressed;
    setPressedRow(std::nullopt);
    // Selection happens only when the finger lifts over the same row it pressed.
    if (!touch || !pressed || indexPathForRowAtPoint(touch->locationInView(self())) != pressed)
        return;
    // At most one row is selected; the old one is cleared first.
    if (m_selected && m_selected != pressed)
        deselectRowAtIndexPath(*m_selected, false);
    m_selected = pressed;
    if (auto cell = cellForRowAtIndexPath(*pressed))
        cell->setSelected(true);
    // The delegate is told last, after the table's state and the cell already show the new
    // selection.
    if (auto d = delegate())
        d->tableViewDidSelectRowAtIndexPath(self(), *pressed);
}

void UITableView::touchesCancelled(const UITouchSet&, const UIEventPtr&)
{
    setPressedRow(std::nullopt);
}
