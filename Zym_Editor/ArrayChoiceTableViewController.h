#pragma once
// The list of one-minute parts of a long video, shown in a popover: one row per part, reading
// "Video Part 1", "Video Part 2", ... A tapped row dismisses the list and, once it has gone,
// hands the chosen part number (counted from 0) to didSelectPart. Closing the popover any other
// way (a tap outside it) reports nothing. Made in code only, anew for each video; storyboards
// cannot make it. Main thread only.

#include "uikit/UITableViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>

class ArrayChoiceTableViewController : public UITableViewController {
public:
    // The part numbers 0 to n - 1, one per row in row order. Kept as a range rather than a list,
    // so that a bogus huge count from a damaged video costs no memory.
    using Parts = std::ranges::iota_view<int64_t, int64_t>;

    // A plain-style list of `numberOfParts` rows (none for 0). A negative count makes no list:
    // null, with a log line.
    static std::shared_ptr<ArrayChoiceTableViewController> initWithNumberOfParts(int64_t numberOfParts);

    // Called with the chosen part number after the list has been dismissed; none until set.
    const std::function<void(int64_t)>& didSelectPart() const { return m_didSelectPart; }
    void setDidSelectPart(std::function<void(int64_t)> didSelectPart) { m_didSelectPart = std::move(didSelectPart); }

    const Parts& parts() const { return m_parts; }

    NSInteger tableViewNumberOfRowsInSection(const std::shared_ptr<UITableView>& tableView, NSInteger section) override;
    // A new cell for every row; cells are not reused.
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                                                    const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                          const NSIndexPath& indexPath) override;

private:
    explicit ArrayChoiceTableViewController(int64_t numberOfParts);

    // parts()[row], or nothing for a row the list does not have.
    std::optional<int64_t> partForRow(NSInteger row) const;

    std::function<void(int64_t)> m_didSelectPart;
    Parts m_parts;
};
