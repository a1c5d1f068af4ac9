#include "MainViewController.h"

#include "Alert.h"

#include "foundation/Dispatch.h"
#include "foundation/NSPathUtilities.h"
#include "foundation/NSURL.h"
#include "kits/ATTrackingManager.h"
#include "kits/AdBannerView.h"
#include "kits/SnapAPI.h"
#include "uikit/CALayer.h"
#include "uikit/UIButton.h"
#include "uikit/UIColor.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"

#include <cstdio>
#include <string>

namespace {

constexpr CGFloat kTitleOffset = -250;
constexpr UIViewAnimationOptions kEaseOut = UIViewAnimationOptionCurveEaseOut;

// The error's text as one line on standard output, whatever line breaks it holds.
void printErrorLine(const NSErrorPtr& error)
{
    std::string line = error ? error->localizedDescription() : std::string("The folder could not be cleared.");
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

void MainViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();

    // The answer comes on a background queue; the banner is a view, so it collapses on the main one.
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler([weakSelf](ATTrackingManagerAuthorizationStatus) {
        dispatch_async(dispatch_get_main_queue(), [weakSelf] {
            if (auto self = std::static_pointer_cast<MainViewController>(weakSelf.lock()))
                self->collapseBanner();
        });
    });

    animateIntro();
    clearDocumentsDirectory(NSFileManager::defaultManager());
    clearTmpDirectory(NSFileManager::defaultManager());
}

UIStatusBarStyle MainViewController::preferredStatusBarStyle() const
{
    return UIStatusBarStyleDarkContent;
}

void MainViewController::collapseBanner()
{
    auto slot = banner.lock();
    if (!slot)
        return;
    // A slot on the lower edge keeps its bottom there; one elsewhere keeps its top.
    CGRect frame = slot->frame();
    if (auto superview = slot->superview(); superview && CGRectGetMidY(frame) > CGRectGetMidY(superview->bounds()))
        frame.origin.y += frame.size.height;
    frame.size.height = 0;
    slot->setFrame(frame);
}

void MainViewController::animateIntro()
{
    const auto up = CGAffineTransformMakeTranslation(0, kTitleOffset);
    if (auto label = zym.lock())
        label->setTransform(up);
    if (auto label = editor.lock())
        label->setTransform(up);
    if (auto button = settings.lock())
        button->setAlpha(0);
    if (auto label = desc.lock())
        label->setAlpha(0);
    if (auto button = mediaButton.lock()) {
        button->layer()->setCornerRadius(10);
        button->setEnabled(false);
        button->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
        button->layer()->setBorderWidth(1);
        button->layer()->setBorderColor(UIColor::lightGrayColor());
    }

    // Each step starts from the one before it, whether or not that one ran to its end. The
    // closures hold the screen weakly: a screen that is gone stops the chain.
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    auto self = [weakSelf] { return std::static_pointer_cast<MainViewController>(weakSelf.lock()); };

    UIView::animateWithDuration(0.9, 0, 1.0, 1.0, kEaseOut,
        [self] {
            if (auto screen = self(); screen)
                if (auto label = screen->zym.lock())
                    label->setTransform(CGAffineTransformIdentity);
        },
        [self](bool) {
            UIView::animateWithDuration(0.6, 0, 1.0, 1.0, kEaseOut,
                [self] {
                    if (auto screen = self(); screen)
                        if (auto label = screen->editor.lock())
                            label->setTransform(CGAffineTransformIdentity);
                },
                [self](bool) {
                    UIView::animateWithDuration(0.3,
                        [self] {
                            auto screen = self();
                            if (!screen)
                                return;
                            if (auto button = screen->settings.lock())
                                button->setAlpha(1);
                            if (auto label = screen->desc.lock())
                                label->setAlpha(1);
                        },
                        [self](bool) {
                            auto screen = self();
                            if (!screen)
                                return;
                            if (auto button = screen->mediaButton.lock()) {
                                button->setEnabled(true);
                                button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
                                button->layer()->setBorderColor(UIColor::blackColor());
                            }
                        });
                });
        });
}

void MainViewController::handleSettings(const std::shared_ptr<UIButton>&)
{
    Alert::showSettings();
}

void MainViewController::sendMedia(const std::shared_ptr<UIButton>&)
{
}

const std::shared_ptr<SnapAPI>& MainViewController::snapAPI()
{
    if (!m_snapAPI)
        m_snapAPI = std::make_shared<SnapAPI>();
    return m_snapAPI;
}

void clearDocumentsDirectory(const NSFileManagerPtr& fileManager)
{
    if (!fileManager)
        return;
    const auto paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (paths.empty())
        return;
    const std::string& documents = paths.front();

    NSErrorPtr error;
    const auto names = fileManager->contentsOfDirectoryAtPath(documents, &error);
    if (error) {
        printErrorLine(error);
        return;
    }
    const auto folder = NSURL::fileURLWithPath(documents, true);
    if (!folder)
        return;
    for (const auto& name : names) {
        auto item = folder->URLByAppendingPathComponent(name);
        if (!item)
            continue;
        if (!fileManager->removeItemAtURL(item->absoluteURL(), &error)) {
            printErrorLine(error);
            return;
        }
    }
}

void clearTmpDirectory(const NSFileManagerPtr& fileManager)
{
    if (!fileManager)
        return;
    const auto folder = fileManager->temporaryDirectory();
    if (!folder)
        return;
    NSErrorPtr error;
    const auto names = fileManager->contentsOfDirectoryAtPath(folder->path(), &error);
    if (error)
        return;
    for (const auto& name : names) {
        auto item = folder->URLByAppendingPathComponent(name);
        if (!item || !fileManager->removeItemAtPath(item->path(), &error))
            return;
    }
}
