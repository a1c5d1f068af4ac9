#pragma once
// The image picker's grid: square cells in rows, scrolling vertically. Four columns on a phone,
// more on a wider screen, two points apart. Only the cells in view exist: a cell that scrolls out
// goes to a pool and comes back for the next item that scrolls in, so a library of any size
// costs one screenful of cells. A tap on a cell (a finger that lifts where it went down, without
// scrolling) tells the delegate.

#include "uikit/PhotoLibraryGridCell.h"
#include "uikit/UIScrollView.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PhotoLibraryGridView;

class PhotoLibraryGridViewDelegate {
public:
    virtual ~PhotoLibraryGridViewDelegate() = default;
    // Fills a cell for item `index`. Cells that come into view together are asked for last row
    // first, so work queued newest-first serves the top of the screen first.
    virtual void gridViewConfigureCell(PhotoLibraryGridView& grid, const std::shared_ptr<PhotoLibraryGridCell>& cell,
                                       size_t index) = 0;
    // Before a cell goes back to the pool.
    virtual void gridViewWillReuseCell(PhotoLibraryGridView& grid, const std::shared_ptr<PhotoLibraryGridCell>& cell) {}
    virtual void gridViewDidSelectItemAtIndex(PhotoLibraryGridView& grid, size_t index) {}
};

class PhotoLibraryGridView : public UIScrollView {
public:
    static constexpr CGFloat spacing = 2;
    // Columns are added on wider screens while cells stay at least this wide.
    static constexpr CGFloat minimumCellWidth = 100;

    void initWithFrame(CGRect frame) override;

    // Weak, as delegates are.
    void setGridDelegate(const std::shared_ptr<PhotoLibraryGridViewDelegate>& delegate) { m_delegate = delegate; }

    size_t numberOfItems() const { return m_count; }
    // Forgets the cells in view and shows `count` items from the top.
    void reloadWithCount(size_t count);

    static size_t columnsForWidth(CGFloat width);
    size_t columns() const { return columnsForWidth(bounds().size.width); }
    CGFloat cellSide() const;
    // An item's square in the grid's content; null for an item that does not exist.
    CGRect rectForItemAtIndex(size_t index) const;
    std::optional<size_t> indexForItemAtPoint(CGPoint contentPoint) const;
    std::shared_ptr<PhotoLibraryGridCell> cellForItemAtIndex(size_t index) const;
    // The cells in view with their items, in item order.
    std::vector<std::shared_ptr<PhotoLibraryGridCell>> visibleCells() const;
    std::vector<size_t> indexesForVisibleItems() const;

    void layoutSubviews() override;
    void setBounds(CGRect bounds) override;
    void touchesBegan(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEventPtr& event) override;

private:
    void updateContentSize();
    void recycle(const std::shared_ptr<PhotoLibraryGridCell>& cell);
    void setPressed(std::optional<size_t> index);

    std::weak_ptr<PhotoLibraryGridViewDelegate> m_delegate;
    size_t m_count = 0;
    std::map<size_t, std::shared_ptr<PhotoLibraryGridCell>> m_visible;
    std::vector<std::shared_ptr<PhotoLibraryGridCell>> m_pool;
    std::optional<size_t> m_pressed;
    CGPoint m_pressStart;
};
