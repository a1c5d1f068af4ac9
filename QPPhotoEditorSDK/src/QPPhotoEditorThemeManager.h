#pragma once
// The editor's theme: three colours and 22 icons that a host may set through its theme dictionary.
// One shared instance lives for the whole process; each editor unpacks its host's dictionary into
// it while its view loads, so what one host set stays in force for the next editor unless that
// editor's dictionary overrides it. A colour always holds a colour; an icon is none until set, and
// none leaves the layout's or the resource bundle's picture in place. Main thread only.

#include "foundation/NSDictionary.h"
#include "uikit/UIColor.h"
#include "uikit/UIImage.h"

#include <memory>

class QPPhotoEditorThemeManager {
public:
    // The shared theme, made with the defaults on the first call.
    static std::shared_ptr<QPPhotoEditorThemeManager> sharedThemeManager();

    // A theme with the defaults: black background, header (0.153, 0.196, 0.224), white text, no icons.
    QPPhotoEditorThemeManager();

    // Copies the entries of `themeData` whose keys equal the present values of the QP_* theme-key
    // globals into the matching properties; absent keys leave their property as it is. A value of
    // the wrong kind (not a UIColor for a colour key, not a UIImage for an icon key) and a null
    // colour are ignored with a log line, so a property never holds what cannot be applied; a null
    // image sets the icon back to none. A null dictionary changes nothing.
    void unpackThemeData(const NSDictionaryPtr& themeData);

    // A null colour keeps the present one.
    UIColorPtr backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const UIColorPtr& color);
    UIColorPtr headerColor() const { return m_headerColor; }
    void setHeaderColor(const UIColorPtr& color);
    UIColorPtr textColor() const { return m_textColor; }
    void setTextColor(const UIColorPtr& color);

    // Icons of the main bar's tool buttons (tool i's button has tag 2*i), of the top bars' apply
    // and cancel buttons, and of the orientation tool's four buttons.
    UIImagePtr filterIcon() const { return m_filterIcon; }
    void setFilterIcon(const UIImagePtr& icon) { m_filterIcon = icon; }
    UIImagePtr frameIcon() const { return m_frameIcon; }
    void setFrameIcon(const UIImagePtr& icon) { m_frameIcon = icon; }
    UIImagePtr roundIcon() const { return m_roundIcon; }
    void setRoundIcon(const UIImagePtr& icon) { m_roundIcon = icon; }
    UIImagePtr exposureIcon() const { return m_exposureIcon; }
    void setExposureIcon(const UIImagePtr& icon) { m_exposureIcon = icon; }
    UIImagePtr contrastIcon() const { return m_contrastIcon; }
    void setContrastIcon(const UIImagePtr& icon) { m_contrastIcon = icon; }
    UIImagePtr vignetteIcon() const { return m_vignetteIcon; }
    void setVignetteIcon(const UIImagePtr& icon) { m_vignetteIcon = icon; }
    UIImagePtr cropIcon() const { return m_cropIcon; }
    void setCropIcon(const UIImagePtr& icon) { m_cropIcon = icon; }
    UIImagePtr circleIcon() const { return m_circleIcon; }
    void setCircleIcon(const UIImagePtr& icon) { m_circleIcon = icon; }
    UIImagePtr orientationIcon() const { return m_orientationIcon; }
    void setOrientationIcon(const UIImagePtr& icon) { m_orientationIcon = icon; }
    UIImagePtr saturationIcon() const { return m_saturationIcon; }
    void setSaturationIcon(const UIImagePtr& icon) { m_saturationIcon = icon; }
    UIImagePtr sharpnessIcon() const { return m_sharpnessIcon; }
    void setSharpnessIcon(const UIImagePtr& icon) { m_sharpnessIcon = icon; }
    UIImagePtr warmthIcon() const { return m_warmthIcon; }
    void setWarmthIcon(const UIImagePtr& icon) { m_warmthIcon = icon; }
    UIImagePtr pixelateIcon() const { return m_pixelateIcon; }
    void setPixelateIcon(const UIImagePtr& icon) { m_pixelateIcon = icon; }
    UIImagePtr drawIcon() const { return m_drawIcon; }
    void setDrawIcon(const UIImagePtr& icon) { m_drawIcon = icon; }
    UIImagePtr stickerIcon() const { return m_stickerIcon; }
    void setStickerIcon(const UIImagePtr& icon) { m_stickerIcon = icon; }
    UIImagePtr textIcon() const { return m_textIcon; }
    void setTextIcon(const UIImagePtr& icon) { m_textIcon = icon; }
    UIImagePtr applyIcon() const { return m_applyIcon; }
    void setApplyIcon(const UIImagePtr& icon) { m_applyIcon = icon; }
    UIImagePtr cancelIcon() const { return m_cancelIcon; }
    void setCancelIcon(const UIImagePtr& icon) { m_cancelIcon = icon; }
    UIImagePtr orientationLeftIcon() const { return m_orientationLeftIcon; }
    void setOrientationLeftIcon(const UIImagePtr& icon) { m_orientationLeftIcon = icon; }
    UIImagePtr orientationRightIcon() const { return m_orientationRightIcon; }
    void setOrientationRightIcon(const UIImagePtr& icon) { m_orientationRightIcon = icon; }
    UIImagePtr orientationHorizontalIcon() const { return m_orientationHorizontalIcon; }
    void setOrientationHorizontalIcon(const UIImagePtr& icon) { m_orientationHorizontalIcon = icon; }
    UIImagePtr orientationVerticalIcon() const { return m_orientationVerticalIcon; }
    void setOrientationVerticalIcon(const UIImagePtr& icon) { m_orientationVerticalIcon = icon; }

private:
    UIColorPtr m_backgroundColor;
    UIColorPtr m_headerColor;
    UIColorPtr m_textColor;
    UIImagePtr m_filterIcon;
    UIImagePtr m_frameIcon;
    UIImagePtr m_roundIcon;
    UIImagePtr m_exposureIcon;
    UIImagePtr m_contrastIcon;
    UIImagePtr m_vignetteIcon;
    UIImagePtr m_cropIcon;
    UIImagePtr m_circleIcon;
    UIImagePtr m_orientationIcon;
    UIImagePtr m_saturationIcon;
    UIImagePtr m_sharpnessIcon;
    UIImagePtr m_warmthIcon;
    UIImagePtr m_pixelateIcon;
    UIImagePtr m_drawIcon;
    UIImagePtr m_stickerIcon;
    UIImagePtr m_textIcon;
    UIImagePtr m_applyIcon;
    UIImagePtr m_cancelIcon;
    UIImagePtr m_orientationLeftIcon;
    UIImagePtr m_orientationRightIcon;
    UIImagePtr m_orientationHorizontalIcon;
    UIImagePtr m_orientationVerticalIcon;
};
