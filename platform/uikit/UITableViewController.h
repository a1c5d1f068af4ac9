#pragma once
// A screen that is one table view: the controller is the table's data source and delegate, and
// its view is the table. A subclass answers the rows and the cells; the base has none.

#include "uikit/UITableView.h"
#include "uikit/UIViewController.h"

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // The platform's initWithStyle:.
    explicit UITableViewController(UITableViewStyle style = UITableViewStylePlain);

    // The root view (loaded on first use), or null when it is no table view.
    std::shared_ptr<UITableView> tableView();

    NSInteger tableViewNumberOfRowsInSection(const std::shared_ptr<UITableView>& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                                                    const NSIndexPath& indexPath) override;

protected:
    void loadView() override;

private:
    UITableViewStyle m_style;
};
