/*
 * Builds and shows the app's two alerts through the kit's AlertView, and opens pages outside the
 * app through UIApplication. Each show call makes a new alert, adds one button whose action calls
 * back into this class, and shows the alert with the fade-and-scale animation.
 */
#include "Alert.h"

#include "foundation/NSURL.h"
#include "kits/AlertView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIFont.h"

#include <string>

// Both values come from build definitions, so the source itself holds neither.
const char* const profileURL = ZYM_PROFILE_URL;
const char* const supportEmail = ZYM_SUPPORT_EMAIL;

namespace {

// Hands the address to the system with no options and no completion handler; text that does not
// parse as a URL is dropped without a message.
void open(const char* address)
{
    NSURLPtr url = NSURL::URLWithString(address);
    if (!url)
        return;
    UIApplication::sharedApplication()->openURL(url, {}, nullptr);
}

} // namespace

void Alert::showNoInternet()
{
    // A full appearance for this alert alone: closesOnButtonTap lets the Settings button close it,
    // and it has no close button and no close on a background tap.
    const AlertAppearance appearance{
        .shadowOpacity = 0.7,
        .circleTopPosition = 0,
        .circleBackgroundTopPosition = 6,
        .circleHeight = 56,
        .circleIconHeight = 20,
        .titleTop = 30,
        .titleHeight = 25,
        .windowWidth = 240,
        .windowHeight = 178,
        .textHeight = 90,
        .textFieldHeight = 45,
        .textViewHeight = 80,
        .buttonHeight = 45,
        .titleFont = UIFont::systemFontOfSize(20),
        .titleMinimumScaleFactor = 1.0,
        .textFont = UIFont::systemFontOfSize(14),
        .buttonFont = UIFont::boldSystemFontOfSize(14),
        .showCloseButton = false,
        .showCircularIcon = true,
        .closesOnButtonTap = true,
        .contentViewCornerRadius = 5,
        .fieldCornerRadius = 3,
        .buttonCornerRadius = 3,
        .closesOnBackgroundTap = false,
        .circleBackgroundColor = UIColor::whiteColor(),
        .contentViewColor = AlertView::colorFromRGB(0xFFFFFF),
        .contentViewBorderColor = AlertView::colorFromRGB(0xCCCCCC),
        .titleColor = AlertView::colorFromRGB(0x4D4D4D),
        .dynamicAnimatorActive = false,
        .tapGestureDisabled = false,
        .buttonsLayout = AlertButtonsLayoutHorizontal,
        .activityIndicatorStyle = UIActivityIndicatorViewStyleWhite,
    };
    auto alert = AlertView::alertWithAppearance(appearance);
    alert->addButton("Settings \u2699", [] { Alert::openAppSettings(); });
    alert->showError("Error", "Internet Connection not Available!", std::nullopt, 0, AlertView::errorStyleColor, 0xFFFFFF,
                     nullptr, AlertAnimationStyleFadeAndScale);
}

void Alert::showSettings()
{
    // The kit's default appearance, unlike the custom one built in showNoInternet.
    auto alert = AlertView::alertWithAppearance();
    alert->addButton("Add me on \U0001F47B", [] { Alert::openProfile(); });
    // The mailbox symbol is joined to the address when the alert is shown, because supportEmail is
    // set only at build time.
    alert->showNotice("Settings", std::string("\U0001F4EA ") + supportEmail, std::nullopt, 0, AlertView::noticeStyleColor,
                      0xFFFFFF, nullptr, AlertAnimationStyleFadeAndScale);
}

void Alert::openAppSettings() { open(UIApplicationOpenSettingsURLString); }

void Alert::openProfile() { open(profileURL); }
