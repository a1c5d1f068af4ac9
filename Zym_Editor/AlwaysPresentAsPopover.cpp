/*
 * Provides one shared popover delegate that answers UIModalPresentationNone for every presentation
 * controller, which turns off any adaptive change of presentation style.
 */
#include "AlwaysPresentAsPopover.h"

std::shared_ptr<AlwaysPresentAsPopover> AlwaysPresentAsPopover::shared()
{
    static const std::shared_ptr<AlwaysPresentAsPopover> instance(new AlwaysPresentAsPopover());
    return instance;
}

UIModalPresentationStyle AlwaysPresentAsPopover::adaptivePresentationStyleForPresentationController(
    const std::shared_ptr<UIPresentationController>&)
{
    return UIModalPresentationNone;
}
