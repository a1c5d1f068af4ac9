/*
 * A view controller whose own root view is a table that it serves as data source and delegate.
 * loadView builds that table unless a view loader supplies the view. The default answers give no
 * rows and plain cells.
 */
#include "uikit/UITableViewController.h"

#include "uikit/UIScreen.h"

UITableViewController::UITableViewController(UITableViewStyle style) : m_style(style) {}

std::shared_ptr<UITableView> UITableViewController::tableView()
{
    // Null when the loaded view is not a UITableView, for example one supplied by a view loader.
    return std::dynamic_pointer_cast<UITableView>(view());
}

void UITableViewController::loadView()
{
    if (hasViewLoader()) {
        UIViewController::loadView();
        return;
    }
    // The table fills the main screen and grows with its superview.
    auto table = UIView::make<UITableView>(UIScreen::mainScreen()->bounds(), m_style);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Requires the controller to be owned by a shared_ptr; the table keeps only weak references to
    // it.
    auto self = std::static_pointer_cast<UITableViewController>(shared_from_this());
    table->setDataSource(self);
    table->setDelegate(self);
    setView(table);
}

NSInteger UITableViewController::tableViewNumberOfRowsInSection(const std::shared_ptr<UITableView>&, NSInteger)
{
    return 0;
}

std::shared_ptr<UITableViewCell> UITableViewController::tableViewCellForRowAtIndexPath(const std::shared_ptr<UITableView>&,
                                                                                       const NSIndexPath&)
{
    return UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::nullopt);
}
