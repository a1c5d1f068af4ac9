/*
 * A table controller that lists video parts and is made only through a factory that refuses
 * negative counts. Rows map one to one onto the part range, and partForRow guards every lookup,
 * both when making cells and when a row is selected.
 */
#include "ArrayChoiceTableViewController.h"

#include "foundation/NSLog.h"

#include <string>

std::shared_ptr<ArrayChoiceTableViewController> ArrayChoiceTableViewController::initWithNumberOfParts(int64_t numberOfParts)
{
    // A negative upper bound would break iota_view's rule that the bound is not below the start
    // value of 0.
    if (numberOfParts < 0) {
        NSLog("ArrayChoiceTableViewController: a part count of %lld makes no list", static_cast<long long>(numberOfParts));
        return nullptr;
    }
    return std::shared_ptr<ArrayChoiceTableViewController>(new ArrayChoiceTableViewController(numberOfParts));
}

ArrayChoiceTableViewController::ArrayChoiceTableViewController(int64_t numberOfParts)
    : UITableViewController(UITableViewStylePlain), m_parts(0, numberOfParts)
{
}

std::optional<int64_t> ArrayChoiceTableViewController::partForRow(NSInteger row) const
{
    // The comparison is done in 64 bits, so a negative or too-large row gives nothing instead of
    // reading past the range.
    if (row < 0 || static_cast<int64_t>(row) >= static_cast<int64_t>(m_parts.size()))
        return std::nullopt;
    return m_parts[row];
}

NSInteger ArrayChoiceTableViewController::tableViewNumberOfRowsInSection(const std::shared_ptr<UITableView>&, NSInteger)
{
    return static_cast<NSInteger>(m_parts.size());
}

std::shared_ptr<UITableViewCell> ArrayChoiceTableViewController::tableViewCellForRowAtIndexPath(
    const std::shared_ptr<UITableView>&, const NSIndexPath& indexPath)
{
    auto cell = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::nullopt);
    const auto part = partForRow(indexPath.row());
    // When textLabel is null, or the row is outside the range, the cell is returned blank.
    if (cell->textLabel() && part)
        cell->textLabel()->setText("Video Part " + std::to_string(*part + 1));
    return cell;
}

void ArrayChoiceTableViewController::tableViewDidSelectRowAtIndexPath(const std::shared_ptr<UITableView>&,
                                                                      const NSIndexPath& indexPath)
{
    // Copied so that the closure holds its own index path after this call has returned.
    const NSIndexPath chosen = indexPath;
    // The list keeps itself alive until it has reported, whoever lets go of it first.
    auto self = std::static_pointer_cast<ArrayChoiceTableViewController>(shared_from_this());
    dismissViewControllerAnimated(true, [self, chosen] {
        const auto part = self->partForRow(chosen.row());
        // Runs only after the dismissal has finished, and only when a callback has been set.
        if (part && self->m_didSelectPart)
            self->m_didSelectPart(*part);
    });
}
