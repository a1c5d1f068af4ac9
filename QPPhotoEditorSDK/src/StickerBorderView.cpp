/*
 * A clear view whose drawRect strokes one grey rectangle inset from its own bounds; saving and
 * restoring the graphics state keeps its line settings out of later drawing.
 */
#include "StickerBorderView.h"

#include "uikit/UIGraphics.h"

void StickerBorderView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
}

void StickerBorderView::drawRect(CGRect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGContextSaveGState(context);
    CGContextSetLineWidth(context, 1.0);
    CGContextSetStrokeColorWithColor(context, UIColor::grayColor()->CGColor());
    // It uses bounds rather than frame, so the outline follows the view's size wherever the view
    // sits.
    CGContextAddRect(context, CGRectInset(bounds(), 5, 5));
    CGContextStrokePath(context);
    CGContextRestoreGState(context);
}
