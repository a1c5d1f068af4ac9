#pragma once
// The editor screen's helpers: measuring and narrowing the main bar, placing the host's custom
// view, tool titles and texts from the string table, the error alert, and applying the shared
// theme. Class operations only; main thread only.
//
// The main bar holds, as direct subviews of its content view, tool i's button tagged 2*i and its
// caption tagged 2*i+1, left to right in increasing tag order at a constant pitch.

#include "foundation/NSBundle.h"
#include "uikit/UIImage.h"
#include "uikit/UIView.h"
#include "uikit/UIViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPDrawViewController;
class QPPhotoEditorViewController;
class StickerView;
class UIButton;
class UISlider;

class QPPhotoEditorUIUtils {
public:
    QPPhotoEditorUIUtils() = delete;

    // The bar's pitch: the centre x of the view tagged 4 minus that of the view tagged 2 (each
    // found anywhere inside `contentView`; a missing one counts as centre 0), truncated toward
    // zero. 0 for a null view.
    static int32_t getDistanceUnitInBottomContentView(const UIViewPtr& contentView);

    // Takes each tool of `tools` (in order) out of the bar: its two views (tags 2t and 2t+1) are
    // dropped and every view tagged above 2t+1 moves left by `withDistanceUnit` points. The
    // content view's direct subviews are then replaced by those left, in their order. Callers
    // pass each tool once. Returns the content view (null for a null one).
    static UIViewPtr hideTools(const std::vector<int32_t>& tools, const UIViewPtr& inBottomContentViews,
                               int32_t withDistanceUnit);

    // Puts `adView` on the left edge of `inViewController`'s root view, full width and 96 points
    // above the key window's bottom safe-area inset, in whole points.
    static void adjustAdViewPosition(const UIViewPtr& adView, const UIViewControllerPtr& inViewController);

    // The title shown while tool `tool` is open; none for the tools without one (crop, circular
    // crop, TOOL_SDK and unknown identifiers). The titles are read once per process, from the
    // bundle given to the first call; later calls ignore their bundle.
    static std::optional<std::string> getTootTitle(int32_t tool, const NSBundlePtr& withResourceBundle);

    // The text of `key` in the string table "QPPhotoEditorSDKLocalizable" of the bundle; the key
    // itself when the table lacks it (or there is no bundle).
    static std::string getLocalizedTitle(const std::string& key, const NSBundlePtr& inResourceBundle);

    // An alert titled `message` with an empty message and one "OK" action that dismisses
    // `withinViewController`; presented from that controller, animated.
    static void displayErrorDialog(const std::string& message, const UIViewControllerPtr& withinViewController);

    // Applies the shared theme to the editor screen: background of the picture area, header
    // colour on the top bar's views and on the bottom bar, text colour on the title and the main
    // bar's captions, and every icon that is set on its button (tools hidden from the bar are
    // skipped).
    static void updateMainUserInterface(const std::shared_ptr<QPPhotoEditorViewController>& editor);

    // Applies the shared theme to the drawing screen: background of the canvas, header colour on
    // the top bar's views, the width slider and the colour bar, text colour on the title, and the
    // apply and cancel icons where they are set.
    static void updateDrawUserInterface(const std::shared_ptr<QPDrawViewController>& drawScreen);

    // The orientation tool's four pictures (rotate -90, rotate +90, flip horizontally, flip
    // vertically): "qp_orientation_1" to "_4" from `bundle`, each replaced by the theme's icon
    // where that is set. Always four entries; null where neither gives a picture.
    static std::vector<UIImagePtr> updateOrientationIcons(const NSBundlePtr& bundle);

    // The sticker bar: one button per image name, in order, tagged by its index, 60 wide and as
    // high as the picture's proportions make it (0 without a picture), from x 25 every 85 points,
    // centred on the bar. Sizes the editor's bar to 25 + 85 per name and scrolls it home. The
    // caller adds the buttons and wires them. (QPPhotoEditorUIUtils+Stickers.cpp)
    static std::vector<std::shared_ptr<UIButton>> createStickerButtons(
        const std::vector<std::string>& stickerFiles, const NSBundlePtr& withResourceBundle,
        const std::shared_ptr<QPPhotoEditorViewController>& inViewController);
    // The text tool's 16 buttons ("qp_color_dot_0" to "_15": add a text, then the 15 colours),
    // laid out as the sticker bar but every 80 points on a bar 1305 wide.
    static std::vector<std::shared_ptr<UIButton>> createTextStickerButtons(
        const std::shared_ptr<QPPhotoEditorViewController>& editor, const NSBundlePtr& withResourceBundle);
    // A 140-point-wide sticker of the named picture, in its proportions, with its handles showing;
    // null when the bundle has no such picture.
    static std::shared_ptr<StickerView> createImageSticker(const NSBundlePtr& bundle, const std::string& withStickerFile);
    // A 300 x 100 sticker of `text` in bold on up to two lines, its size fitted to the height,
    // with its handles showing.
    static std::shared_ptr<StickerView> createTextSticker(const std::string& text);

    // The filter bar: a 64-point square thumbnail of `withImage` (QPPhotoEditorFilterUtils'
    // centerCropImage) through each of the 40 filters, tagged 1 to 40, from x 20 every 84 points,
    // centred on the bar. Sizes the editor's bar to 3380 and scrolls it home; adds nothing to it.
    // (QPPhotoEditorUIUtils+Filters.cpp)
    static std::vector<std::shared_ptr<UIButton>> createFilterButtons(
        const std::shared_ptr<QPPhotoEditorViewController>& editor, const UIImagePtr& withImage);

    // The frame bar: the 19 frame icons as 60-point buttons tagged 1 to 19, from x 25 every 85
    // points, centred on the bar. Sizes the editor's bar to 1635 on every screen and scrolls it
    // home; adds nothing to it. (QPPhotoEditorUIUtils+Frames.cpp)
    static std::vector<std::shared_ptr<UIButton>> createFrameButtons(
        const std::shared_ptr<QPPhotoEditorViewController>& editor);

    // The orientation tool's four 60-point buttons, tagged 0 to 3 left to right with the icons of
    // updateOrientationIcons, spread over the screen's width with equal gaps (the division's
    // remainder left at the right end) and centred on the bar's height. Sizes the bar to the
    // screen's width and scrolls it home; adds nothing to it.
    static std::vector<std::shared_ptr<UIButton>> createOrientationButtons(
        const std::shared_ptr<QPPhotoEditorViewController>& editor, const NSBundlePtr& withResourceBundle);

    // An adjustment tool's slider (QPPhotoEditorSliderUtils), 70 points high across the screen
    // less 30 points on each side, centred on the bar's content view's centre line, its round
    // corner range taken from the picture the editor shows. Sizes the bar to the screen's width
    // and scrolls it home; adds nothing to it. (QPPhotoEditorUIUtils+Sliders.cpp)
    static std::shared_ptr<UISlider> createSlider(const std::shared_ptr<QPPhotoEditorViewController>& editor,
                                                  int32_t forSliderType);
};
