/*
 * Implements the shared theme: one instance built on first use with the default colours, filled
 * from a host's dictionary one known key at a time, with colour setters that refuse null. Two
 * file-local helpers do the lookups. Each finds one key, checks what kind of value it holds, and
 * then either assigns it to the given member or logs and leaves the member as it was, so a bad
 * entry never clears a colour or icon that was already set.
 */
#include "QPPhotoEditorThemeManager.h"

#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "foundation/NSLog.h"

#include <string>

namespace {

// A host may hand the colour as made by UIColor (const) or as its own non-const pointer.
UIColorPtr colourValue(const std::any& value)
{
    // Tries the two pointer kinds in turn. Any other type in the std::any, or an empty std::any,
    // gives null, which the caller treats as not a colour; a stored null pointer of either kind
    // also comes back null.
    if (const auto* colour = std::any_cast<UIColorPtr>(&value))
        return *colour;
    if (const auto* colour = std::any_cast<std::shared_ptr<UIColor>>(&value))
        return *colour;
    return nullptr;
}

void unpackColour(const NSDictionary& data, const std::string& key, UIColorPtr& property)
{
    auto it = data.find(key);
    // An absent key is silent; only a present value of the wrong kind is logged.
    if (it == data.end())
        return;
    if (UIColorPtr colour = colourValue(it->second))
        property = std::move(colour);
    else
        NSLog("Theme: the value for \"%s\" is not a colour; the colour stays as it was", key.c_str());
}

void unpackIcon(const NSDictionary& data, const std::string& key, UIImagePtr& property)
{
    auto it = data.find(key);
    if (it == data.end())
        return;
    // Only an exact UIImagePtr matches, so a stored null image passes the cast and clears the
    // icon, while a value of any other type is logged and ignored.
    if (const auto* icon = std::any_cast<UIImagePtr>(&it->second))
        property = *icon;
    else
        NSLog("Theme: the value for \"%s\" is not an image; the icon stays as it was", key.c_str());
}

} // namespace

std::shared_ptr<QPPhotoEditorThemeManager> QPPhotoEditorThemeManager::sharedThemeManager()
{
    // A function-local static: built on the first call and the same pointer after, so every editor
    // reads and writes one theme.
    static const auto shared = std::make_shared<QPPhotoEditorThemeManager>();
    return shared;
}

QPPhotoEditorThemeManager::QPPhotoEditorThemeManager()
    : m_backgroundColor(UIColor::blackColor())
    , m_headerColor(UIColor::colorWithRed(0.153, 0.196, 0.224, 1.0))
    , m_textColor(UIColor::whiteColor())
{
}

void QPPhotoEditorThemeManager::unpackThemeData(const NSDictionaryPtr& themeData)
{
    if (!themeData)
        return;
    const NSDictionary& data = *themeData;
    // The key globals are read afresh each time: a host may have changed them.
    unpackColour(data, QP_BACKGROUND_COLOR, m_backgroundColor);
    unpackColour(data, QP_HEADER_COLOR, m_headerColor);
    unpackColour(data, QP_TEXT_COLOR, m_textColor);
    unpackIcon(data, QP_ICON_FILTER, m_filterIcon);
    unpackIcon(data, QP_ICON_FRAME, m_frameIcon);
    unpackIcon(data, QP_ICON_ROUND, m_roundIcon);
    unpackIcon(data, QP_ICON_EXPOSURE, m_exposureIcon);
    unpackIcon(data, QP_ICON_CONTRAST, m_contrastIcon);
    unpackIcon(data, QP_ICON_VIGNETTE, m_vignetteIcon);
    unpackIcon(data, QP_ICON_CROP, m_cropIcon);
    unpackIcon(data, QP_ICON_CIRCLE, m_circleIcon);
    unpackIcon(data, QP_ICON_ORIENTATION, m_orientationIcon);
    unpackIcon(data, QP_ICON_SATURATION, m_saturationIcon);
    unpackIcon(data, QP_ICON_SHARPNESS, m_sharpnessIcon);
    unpackIcon(data, QP_ICON_WARMTH, m_warmthIcon);
    unpackIcon(data, QP_ICON_PIXELATE, m_pixelateIcon);
    unpackIcon(data, QP_ICON_DRAW, m_drawIcon);
    unpackIcon(data, QP_ICON_STICKER, m_stickerIcon);
    unpackIcon(data, QP_ICON_TEXT, m_textIcon);
    unpackIcon(data, QP_ICON_APPLY, m_applyIcon);
    unpackIcon(data, QP_ICON_CANCEL, m_cancelIcon);
    unpackIcon(data, QP_ICON_ORIENTATION_LEFT, m_orientationLeftIcon);
    unpackIcon(data, QP_ICON_ORIENTATION_RIGHT, m_orientationRightIcon);
    unpackIcon(data, QP_ICON_ORIENTATION_HORIZONTAL, m_orientationHorizontalIcon);
    unpackIcon(data, QP_ICON_ORIENTATION_VERTICAL, m_orientationVerticalIcon);
}

void QPPhotoEditorThemeManager::setBackgroundColor(const UIColorPtr& color)
{
    if (color)
        m_backgroundColor = color;
}

void QPPhotoEditorThemeManager::setHeaderColor(const UIColorPtr& color)
{
    if (color)
        m_headerColor = color;
}

void QPPhotoEditorThemeManager::setTextColor(const UIColorPtr& color)
{
    if (color)
        m_textColor = color;
}
