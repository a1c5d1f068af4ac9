#pragma once
// The share kit's word in the window after a hand-off: a card at the foot of the key window that
// says the photo or the video was handed on and names its file. A tap on it opens the hand-off
// folder in the desktop's file manager (through the app's open-URL path, which opens only the
// app's own folders) and puts the card away; otherwise it goes away by itself after a few
// seconds. It takes no touch outside itself, so the screen under it stays usable, and a new
// notice takes the place of the one showing. Main thread only.

#include "uikit/UIGeometry.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"

#include <memory>
#include <string>

class NSTimer;
class UIGestureRecognizer;

class SnapNotice : public UIView {
public:
    // How long a notice stays when it is not tapped.
    static constexpr double shownSeconds = 4;

    // Shows `title` in bold over `detail`, and, when `folder` is not empty, the line "Tap to open
    // the Outbox folder." (a tap then opens `folder`). Null when there is no key window to show
    // it in.
    static std::shared_ptr<SnapNotice> show(const std::string& title, const std::string& detail, const std::string& folder);
    // The notice on screen now (until it has gone), or null.
    static std::shared_ptr<SnapNotice> current();

    const std::shared_ptr<UILabel>& titleLabel() const { return m_title; }
    const std::shared_ptr<UILabel>& detailLabel() const { return m_detail; }
    // Empty when the notice opens nothing.
    const std::string& folder() const { return m_folder; }

    // Fades it out and takes it off the window; nothing while it is already going.
    void dismiss();

    void initWithFrame(CGRect frame) override;
    void layoutSubviews() override;

private:
    void tapped();
    // The card's frame in a window of `bounds` with `safe` insets.
    CGRect cardFrame(CGRect bounds, UIEdgeInsets safe) const;

    std::shared_ptr<UILabel> m_title;
    std::shared_ptr<UILabel> m_detail;
    std::shared_ptr<UILabel> m_hint;
    std::shared_ptr<UIGestureRecognizer> m_tap;
    std::shared_ptr<NSTimer> m_timer;
    std::string m_folder;
    bool m_dismissing = false;
};
