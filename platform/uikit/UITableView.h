#pragma once
// A scrolling list of rows in sections, each row a cell asked of the data source as it comes into
// view and let go once it has scrolled out (cells are made on demand, never all at once). Rows are
// rowHeight points high, stacked section after section from the top; a tap on a row selects it
// and tells the delegate. Data is read on the first layout and again after reloadData.

#include "uikit/NSIndexPath.h"
#include "uikit/UIScrollView.h"
#include "uikit/UITableViewCell.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

class UITableView;

// The platform's values.
enum UITableViewStyle : NSInteger {
    UITableViewStylePlain = 0,
    UITableViewStyleGrouped = 1,
};

// Where the rows come from. The two row methods are required; a table has one section unless told.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual NSInteger numberOfSectionsInTableView(const std::shared_ptr<UITableView>& tableView) { return 1; }
    virtual NSInteger tableViewNumberOfRowsInSection(const std::shared_ptr<UITableView>& tableView, NSInteger section) = 0;
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                                                            const NSIndexPath& indexPath) = 0;
};

// What the table tells its delegate, besides the scroll view's messages. Optional.
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    virtual void tableViewDidSelectRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                                  const NSIndexPath& indexPath)
    {
    }
};

class UITableView : public UIScrollView {
public:
    explicit UITableView(UITableViewStyle style = UITableViewStylePlain);

    void initWithFrame(CGRect frame) override;

    UITableViewStyle style() const { return m_style; }

    // Weak, as data sources and delegates are. The delegate is also the scroll view's delegate.
    std::shared_ptr<UITableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource);
    std::shared_ptr<UITableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);

    // 44 points unless set; a height that is not positive and finite is refused (logged).
    CGFloat rowHeight() const { return m_rowHeight; }
    void setRowHeight(CGFloat height);

    // Forgets the cells and the counts; they are asked for again at the next layout.
    void reloadData();

    // The counts as last read from the data source (read now if the data is not loaded).
    NSInteger numberOfSections();
    NSInteger numberOfRowsInSection(NSInteger section);

    // The cell shown for a row, or null when the row is not in view (or does not exist).
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath) const;
    // The cells in view, top to bottom, and their rows.
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    // A row's rectangle in the table's content; null for a row that does not exist.
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath);
    // The row under a point of the table's content, if any.
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point);

    std::optional<NSIndexPath> indexPathForSelectedRow() const { return m_selected; }
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);

    void layoutSubviews() override;
    void setBounds(CGRect bounds) override;

    void touchesBegan(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEventPtr& event) override;

    // More sections than this are not shown (logged): each needs a little memory.
    static constexpr NSInteger maximumSections = 100000;

private:
    void loadDataIfNeeded();
    // The first row of the table at or below content offset `y`.
    std::optional<NSIndexPath> rowAtOffset(CGFloat y) const;
    std::optional<NSIndexPath> nextRow(const NSIndexPath& indexPath) const;
    CGFloat offsetOfRow(const NSIndexPath& indexPath) const;
    void updateContentSize();
    void setPressedRow(std::optional<NSIndexPath> row);
    std::shared_ptr<UITableView> self();

    UITableViewStyle m_style;
    std::weak_ptr<UITableViewDataSource> m_dataSource;
    std::weak_ptr<UITableViewDelegate> m_delegate;
    CGFloat m_rowHeight = 44;
    bool m_dataLoaded = false;
    // Rows per section, and the content offset where each section starts.
    std::vector<NSInteger> m_rowCounts;
    std::vector<CGFloat> m_sectionOffsets;
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> m_visibleCells;
    std::optional<NSIndexPath> m_selected;
    std::optional<NSIndexPath> m_pressed;
    CGPoint m_pressStart;
};
