#pragma once
// The popover delegate of the video part chooser: it answers "no adaptation", so the chooser stays
// a small popover with an arrow on a phone instead of turning into a full-screen sheet. There is
// one instance for the whole program; presentations hold their delegate weakly, so it must outlive
// them all.

#include "uikit/UIPopoverPresentationController.h"

#include <memory>

class AlwaysPresentAsPopover : public UIPopoverPresentationControllerDelegate {
public:
    // The one instance, made on first use and kept until the program ends.
    static std::shared_ptr<AlwaysPresentAsPopover> shared();

    UIModalPresentationStyle adaptivePresentationStyleForPresentationController(
        const std::shared_ptr<UIPresentationController>& controller) override;

private:
    AlwaysPresentAsPopover() = default;
};
