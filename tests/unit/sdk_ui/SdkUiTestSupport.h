#pragma once
// Pieces shared by the editor UI tests: a temporary folder, a main bar built in code (tool i's
// button tagged 2*i and caption 2*i+1 at a 70-point pitch), small pictures and a bundle with a
// string table.

#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "uikit/UIButton.h"
#include "uikit/UIGraphics.h"
#include "uikit/UILabel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include "TempFolder.h"

namespace sdkui {

using ::TempFolder;

inline constexpr double kPitch = 70;

// The main bar's content view: buttons and captions for tools 0 to count-1, in tag order.
// Button i is 50 points wide at x = 10 + 70 i, so its centre x is 35 + 70 i; its caption below
// it shares that centre.
inline UIViewPtr makeMainBar(int count = 16)
{
    auto content = UIView::make(CGRectMake(0, 0, count * kPitch, 80));
    for (int i = 0; i < count; ++i) {
        auto button = UIView::make<UIButton>(CGRectMake(10 + kPitch * i, 4, 50, 50));
        button->setTag(2 * i);
        content->addSubview(button);
        auto caption = UIView::make<UILabel>(CGRectMake(kPitch * i, 58, kPitch, 18));
        caption->setTag(2 * i + 1);
        caption->setText("tool " + std::to_string(i));
        content->addSubview(caption);
    }
    return content;
}

// A width x height picture of one colour, at scale 1.
inline UIImagePtr solidImage(CGFloat width, CGFloat height, CGFloat red, CGFloat green, CGFloat blue)
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), true, 1);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), red, green, blue, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, width, height));
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A bundle in `folder` whose English table "QPPhotoEditorSDKLocalizable" holds `strings`.
inline NSBundlePtr makeStringsBundle(const TempFolder& folder,
                                     const std::vector<std::pair<std::string, std::string>>& strings)
{
    std::string table;
    for (const auto& [key, value] : strings)
        table += "\"" + key + "\" = \"" + value + "\";\n";
    writeText(folder / "en.lproj/QPPhotoEditorSDKLocalizable.strings", table);
    return NSBundle::bundleWithPath(folder.path());
}

inline void writePNG(const UIImagePtr& image, const std::string& path)
{
    NSDataPtr data = UIImagePNGRepresentation(image);
    ASSERT_TRUE(data && data->writeToFile(path, true)) << path;
}

} // namespace sdkui
