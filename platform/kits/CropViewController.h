#pragma once
// A full-screen crop screen: the picture under a crop box (see CropView) above a bar with cancel,
// a quarter-turn button, an aspect-ratio choice and done. On done it cuts the picture at its full
// resolution, turned as the user turned it (circular style: the crop square, transparent outside
// the circle inscribed in it), and hands it to its delegate on the main thread with the crop
// rectangle and the angle; it then stays on screen until someone dismisses it. On cancel it tells a
// delegate that listens for that, or else dismisses itself, animated.
//
//     auto crop = CropViewController::initWithCroppingStyle(CropViewCroppingStyleCircular, photo);
//     crop->setDelegate(self);
//     crop->setStringsTable(bundle, "Localizable");
//     presentViewController(crop, true);
//
// The texts come from the keys "qp_crop_done", "qp_crop_cancel" (the bar's cancel and the
// aspect-ratio choice's cancel), "qp_crop_original" and "qp_crop_square" of the string table set
// with setStringsTable (a key missing there shows as the key); without one, in English.
// Main thread only.

#include "kits/CropView.h"
#include "foundation/NSBundle.h"
#include "foundation/NSObjectProtocol.h"
#include "uikit/UIImage.h"
#include "uikit/UIViewController.h"

#include <memory>
#include <string>
#include <vector>

class CropToolbar;
class CropViewController;

// What a crop screen tells its delegate. Each message goes only to a delegate that responds to its
// selector (an object answers every method of a protocol it adopts unless its respondsToSelector
// says otherwise). `cropRect` is in whole pixels of the picture as turned; `angle` is the turn in
// degrees, clockwise: 0, 90, 180 or 270.
class CropViewControllerDelegate : public NSObjectProtocol {
public:
    // "cropViewController:didCropToImage:withRect:angle:" (rectangular style).
    virtual void cropViewControllerDidCropToImage(const std::shared_ptr<CropViewController>& cropViewController,
                                                  const UIImagePtr& image, CGRect cropRect, NSInteger angle)
    {
    }
    // "cropViewController:didCropToCircularImage:withRect:angle:" (circular style).
    virtual void cropViewControllerDidCropToCircularImage(const std::shared_ptr<CropViewController>& cropViewController,
                                                          const UIImagePtr& image, CGRect cropRect, NSInteger angle)
    {
    }
    // "cropViewController:didFinishCancelled:": cancel; the delegate then dismisses the screen.
    virtual void cropViewControllerDidFinishCancelled(const std::shared_ptr<CropViewController>& cropViewController,
                                                      bool cancelled)
    {
    }
};

// The aspect-ratio choices, in the order the dialog lists them. A ratio is given for a landscape
// picture; on a portrait one it is offered the other way round (3:2 as 2:3).
enum CropViewControllerAspectRatioPreset : NSInteger {
    CropViewControllerAspectRatioPresetOriginal = 0,
    CropViewControllerAspectRatioPresetSquare,
    CropViewControllerAspectRatioPreset3x2,
    CropViewControllerAspectRatioPreset5x3,
    CropViewControllerAspectRatioPreset4x3,
    CropViewControllerAspectRatioPreset5x4,
    CropViewControllerAspectRatioPreset7x5,
    CropViewControllerAspectRatioPreset16x9,
};

class CropViewController : public UIViewController {
public:
    // A crop screen over `image` (taken as displayed). Nothing is loaded until it is presented.
    static std::shared_ptr<CropViewController> initWithCroppingStyle(CropViewCroppingStyle style, const UIImagePtr& image);
    static std::shared_ptr<CropViewController> initWithImage(const UIImagePtr& image);
    CropViewController(CropViewCroppingStyle style, UIImagePtr image);

    // Held weakly.
    std::shared_ptr<CropViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<CropViewControllerDelegate>& delegate) { m_delegate = delegate; }

    CropViewCroppingStyle croppingStyle() const { return m_style; }
    const UIImagePtr& image() const { return m_image; }

    // Where the screen's texts come from (set before it loads).
    void setStringsTable(const NSBundlePtr& bundle, const std::string& table);
    // The text of one of the four keys, as the screen shows it.
    std::string localizedText(const std::string& key) const;

    // The canvas and the bar (loading the view if needed).
    std::shared_ptr<CropView> cropView();
    std::shared_ptr<CropToolbar> toolbar();

    // What the bar's buttons do.
    void doneButtonTapped();
    void cancelButtonTapped();
    void rotateButtonTapped();
    void showAspectRatioDialog();
    // Locks the box to a preset, turned to the picture's shape.
    void setAspectRatioPreset(CropViewControllerAspectRatioPreset preset);
    // The dialog's choices as offered now: preset and text, in order.
    std::vector<std::pair<CropViewControllerAspectRatioPreset, std::string>> aspectRatioChoices() const;

    void loadView() override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return true; }
    UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyleLightContent; }
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskPortrait; }

private:
    CropViewCroppingStyle m_style;
    UIImagePtr m_image;
    std::weak_ptr<CropViewControllerDelegate> m_delegate;
    NSBundlePtr m_stringsBundle;
    std::string m_stringsTable;
    std::shared_ptr<CropView> m_cropView;
    std::shared_ptr<CropToolbar> m_toolbar;
};
