#pragma once
// The drawing side of a view: rounded corners, border, clipping to the bounds, and rendering the
// view with its subviews into a drawing context. Every view has exactly one layer, made with it;
// the layer does not keep its view alive.

#include "coregraphics/CGColor.h"
#include "coregraphics/CGContext.h"
#include "coregraphics/CGGeometry.h"
#include "uikit/UIColor.h"

#include <memory>

class UIView;

class CALayer {
public:
    CGFloat cornerRadius() const { return m_cornerRadius; }
    // Rounds the background and the border; the content and subviews are cut to the rounded
    // shape only when masksToBounds is set. Negative values count as zero.
    void setCornerRadius(CGFloat radius);
    CGFloat borderWidth() const { return m_borderWidth; }
    // Drawn inside the bounds, above the content and the subviews. Negative values count as zero.
    void setBorderWidth(CGFloat width);
    const CGColorRef& borderColor() const { return m_borderColor; } // opaque black by default
    void setBorderColor(const CGColorRef& color);
    void setBorderColor(const UIColorPtr& color);
    // The view's clipsToBounds.
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);

    // Draws the view and its subtree into `context` in the view's own coordinates (the bounds'
    // origin at the context's present origin): its background, corners, border, alpha, content
    // and subviews, but not its own transform or position. Hidden views draw nothing. Does
    // nothing for a null context or once the view is gone.
    void renderInContext(const CGContextRef& context) const;

    explicit CALayer(UIView* view) : m_view(view) {}

private:
    friend class UIView;
    void changed() const;

    UIView* m_view; // cleared by the view as it goes
    CGFloat m_cornerRadius = 0;
    CGFloat m_borderWidth = 0;
    CGColorRef m_borderColor;
    bool m_masksToBounds = false;
};
