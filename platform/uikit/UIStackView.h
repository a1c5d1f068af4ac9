#pragma once
// A view that lays out its arranged subviews in a row or a column.
//
// Each arranged view has a natural size: its intrinsic content size where it has one, else its
// present frame size. Along the axis the distribution shares out the stack's length; across it the
// alignment places each view. Hidden arranged views take no room and no spacing.
//
// Fill: natural lengths; the room left over (or missing) goes to the views without an intrinsic
// length along the axis, shared equally, or to the last view when every view has one (never below
// zero). Fill equally: equal lengths. Fill proportionally: lengths in proportion to the natural
// ones. Equal spacing: natural lengths, the room left shared out as equal gaps of at least
// `spacing`. Equal centring: natural lengths, centres equally spaced from the first view at the
// start to the last at the end, gaps of at least `spacing`. Baseline alignments place views as
// top and bottom do.

#include "uikit/UIView.h"

#include <vector>

enum UILayoutConstraintAxis : NSInteger {
    UILayoutConstraintAxisHorizontal = 0,
    UILayoutConstraintAxisVertical = 1,
};

enum UIStackViewDistribution : NSInteger {
    UIStackViewDistributionFill = 0,
    UIStackViewDistributionFillEqually = 1,
    UIStackViewDistributionFillProportionally = 2,
    UIStackViewDistributionEqualSpacing = 3,
    UIStackViewDistributionEqualCentering = 4,
};

enum UIStackViewAlignment : NSInteger {
    UIStackViewAlignmentFill = 0,
    UIStackViewAlignmentLeading = 1,
    UIStackViewAlignmentTop = UIStackViewAlignmentLeading,
    UIStackViewAlignmentFirstBaseline = 2,
    UIStackViewAlignmentCenter = 3,
    UIStackViewAlignmentTrailing = 4,
    UIStackViewAlignmentBottom = UIStackViewAlignmentTrailing,
    UIStackViewAlignmentLastBaseline = 5,
};

class UIStackView : public UIView {
public:
    // The platform's initWithArrangedSubviews:, frame zero.
    static std::shared_ptr<UIStackView> initWithArrangedSubviews(const std::vector<UIViewPtr>& views);

    // In layout order. A view removed from the stack's subviews is no longer arranged.
    std::vector<UIViewPtr> arrangedSubviews() const;
    // Also adds the view as a subview (on top) when it is not one already.
    void addArrangedSubview(const UIViewPtr& view);
    void insertArrangedSubview(const UIViewPtr& view, NSInteger atIndex); // index clamped
    // Stops arranging the view; it stays a subview.
    void removeArrangedSubview(const UIViewPtr& view);

    UILayoutConstraintAxis axis() const { return m_axis; }
    void setAxis(UILayoutConstraintAxis axis);
    UIStackViewDistribution distribution() const { return m_distribution; }
    void setDistribution(UIStackViewDistribution distribution);
    UIStackViewAlignment alignment() const { return m_alignment; }
    void setAlignment(UIStackViewAlignment alignment);
    CGFloat spacing() const { return m_spacing; }
    void setSpacing(CGFloat spacing); // not finite: ignored

    void layoutSubviews() override;
    // The natural sizes along the axis with the spacing; across it, the largest natural size.
    CGSize intrinsicContentSize() const override;

    // A view's natural size changed (new text, new picture): a stack arranging it lays out again.
    static void arrangedContentDidChange(const UIView& view);

private:
    std::vector<UIViewPtr> visibleArranged() const;

    std::vector<UIViewPtr> m_arranged;
    UILayoutConstraintAxis m_axis = UILayoutConstraintAxisHorizontal;
    UIStackViewDistribution m_distribution = UIStackViewDistributionFill;
    UIStackViewAlignment m_alignment = UIStackViewAlignmentFill;
    CGFloat m_spacing = 0;
};
