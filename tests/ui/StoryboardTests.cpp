// Storyboards and the class registry: scenes built from JSON with their outlets connected and
// actions wired, and every kind of mistake giving no storyboard or no controller with a log line
// that names it.

#include "StoryboardTestSupport.h"

#include "foundation/NSBundle.h"
#include "uikit/CALayer.h"
#include "uikit/ClassRegistry.h"
#include "uikit/UIButton.h"
#include "uikit/UIFont.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"
#include "uikit/UIStackView.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UITextField.h"
#include "uikit/UIViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Controller class for the scenes below; each action appends a line to `received`, so tests can
// check which actions fired, in what order and with which sender.
class ProbeController : public UIViewController {
public:
    // Weak outlets: they hold nothing alive, so they empty once the view tree built for the scene
    // is released.
    std::weak_ptr<UILabel> title;
    std::weak_ptr<UIButton> button;
    // A strong outlet: the controller itself keeps the slider alive, whatever happens to its view.
    std::shared_ptr<UISlider> slider;
    bool outletsConnectedAtLoad = false;
    std::vector<std::string> received;

    // Set only if all three outlets are non-null when viewDidLoad runs, so it is true only if the
    // storyboard connected the outlets before calling viewDidLoad.
    void viewDidLoad() override
    {
        UIViewController::viewDidLoad();
        outletsConnectedAtLoad = title.lock() && button.lock() && slider;
    }
    // Takes a sender, so it is registered as "buttonTapped:" with a colon; the button tagged 3
    // gives "button 3". Here the sender comes by value and in valueChanged by const reference, so
    // both forms reach the registry.
    void buttonTapped(std::shared_ptr<UIButton> sender) { received.push_back("button " + std::to_string(sender->tag())); }
    // The value is truncated to int, so 75 gives "slider 75" and 40.9 would give "slider 40".
    void valueChanged(const std::shared_ptr<UISlider>& sender) { received.push_back("slider " + std::to_string(int(sender->value()))); }
    // No sender, so its selector "plain" has no colon.
    void plain() { received.push_back("plain"); }
};

// Registered with ProbeController as its superclass, so its scenes may use the inherited outlets
// and actions as well as `extra`.
class ProbeSubController : public ProbeController {
public:
    std::weak_ptr<UIView> extra;
};

// A view with an outlet and an action of its own.
class CaptionView : public UIView {
public:
    std::weak_ptr<UILabel> caption;
    int pings = 0;
    // The sender parameter is a UIControl, so any control in the scene may send it; the button in
    // kScene does.
    void ping(std::shared_ptr<UIControl>) { ++pings; }
};

// Called from every fixture SetUp and directly by the ClassRegistryTest tests, so the once_flag
// makes the registration happen once per process, whichever test runs first.
void registerProbeClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = ClassRegistry::shared();
        // registerClass returns a builder whose outlet and action calls chain onto the same class;
        // ProbeController must be registered before ProbeSubController, since a class whose
        // superclass is not yet registered is refused.
        registry.registerClass<ProbeController, UIViewController>("ProbeController")
            .outlet("title", &ProbeController::title)
            .outlet("button", &ProbeController::button)
            .outlet("slider", &ProbeController::slider)
            .action("buttonTapped:", &ProbeController::buttonTapped)
            .action("valueChanged:", &ProbeController::valueChanged)
            .action("plain", &ProbeController::plain);
        // Its only outlet of its own is `extra`; the rest come through ProbeController.
        registry.registerClass<ProbeSubController, ProbeController>("ProbeSubController").outlet("extra", &ProbeSubController::extra);
        registry.registerClass<CaptionView, UIView>("CaptionView")
            .outlet("caption", &CaptionView::caption)
            .action("ping:", &CaptionView::ping);
    });
}

// Each test gets its own scratch folder; the storyboard files and images it writes there are found
// through a bundle rooted at that folder.
class StoryboardTest : public testing::Test {
protected:
    void SetUp() override { registerProbeClasses(); }

    // A new bundle on each call, pointing at the scratch folder, so files written before the call
    // are visible to it.
    NSBundlePtr bundle() const { return NSBundle::bundleWithPath(folder.path()); }
    // Writes "<name>.storyboard.json" and loads it by name; the default name "Test" is the one the
    // scene mistake log lines are checked for.
    UIStoryboardPtr load(const std::string& json, const std::string& name = "Test")
    {
        folder.write(name + ".storyboard.json", json);
        return UIStoryboard::storyboardWithName(name, bundle());
    }
    // A storyboard of one scene "s" of `controllerClass` with `view` as its root view.
    UIStoryboardPtr oneScene(const std::string& view, const std::string& outlets = "{}",
                             const std::string& controllerClass = "ProbeController")
    {
        // Splices `view` and `outlets` in as raw JSON, so both must be valid JSON fragments; a
        // view of {"class": "UIView"} gives {"initialViewController": "s", "scenes":
        // [{"identifier": "s", "class": "ProbeController", "view": {"class": "UIView"}, "outlets":
        // {}}]}.
        return load(R"({"initialViewController": "s", "scenes": [{"identifier": "s", "class": ")" + controllerClass +
                    R"(", "view": )" + view + R"(, "outlets": )" + outlets + "}]}");
    }

    // Scratch folder that both bundle() and load() use; tests also write to it directly.
    TempFolder folder;
};

// Two scenes. In "main", the outlets name views by their "id", and the tests reach the root's
// subviews by index: 3 is the scroll view and 4 is the CaptionView. The slider lists "value"
// before its range and the scroll view lists "contentOffset" before "contentSize", to check that
// the order of keys does not matter. "other" is a ProbeSubController whose one button has tag 9.
const char* const kScene = R"({
  "initialViewController": "main",
  "scenes": [
    {
      "identifier": "main",
      "class": "ProbeController",
      "outlets": {"title": "title", "button": "send", "slider": "level"},
      "view": {
        "class": "UIView", "id": "root", "frame": [0, 0, 200, 300], "backgroundColor": "#336699",
        "autoresizingMask": ["flexibleWidth", "flexibleHeight"],
        "subviews": [
          {"class": "UILabel", "id": "title", "frame": [10, 10, 180, 30], "text": "Hello", "tag": 7,
           "font": {"name": "Helvetica-Bold", "size": 20}, "textColor": {"white": 1, "alpha": 0.5},
           "textAlignment": "center", "numberOfLines": 2, "autoresizingMask": ["flexibleWidth"]},
          {"class": "UIButton", "id": "send", "buttonType": "system", "frame": [10, 50, 80, 40], "tag": 3,
           "title": {"normal": "Send", "disabled": "Wait"}, "titleColor": "black", "cornerRadius": 8, "borderWidth": 1,
           "actions": [{"selector": "buttonTapped:", "event": "touchUpInside"},
                       {"selector": "plain", "event": "touchDown"}]},
          {"class": "UISlider", "id": "level", "frame": [10, 100, 180, 30],
           "value": 40, "minimumValue": 0, "maximumValue": 100,
           "actions": [{"selector": "valueChanged:", "event": "valueChanged"}]},
          {"class": "UIScrollView", "frame": [0, 140, 100, 100], "contentOffset": [0, 300], "contentSize": [100, 1000],
           "subviews": [
             {"class": "UIStackView", "axis": "vertical", "spacing": 4, "frame": [0, 0, 100, 60],
              "subviews": [{"class": "UIView", "frame": [0, 0, 10, 10]}, {"class": "UITextField", "placeholder": "Name"}]}
           ]},
          {"class": "CaptionView", "id": "caption", "frame": [0, 250, 200, 50], "outlets": {"caption": "captionLabel"},
           "subviews": [
             {"class": "UILabel", "id": "captionLabel", "text": "Caption"},
             {"class": "UIButton", "id": "ping", "actions": [{"selector": "ping:", "event": "touchUpInside", "target": "caption"}]}
           ]}
        ]
      }
    },
    {"identifier": "other", "class": "ProbeSubController", "outlets": {"extra": "e"},
     "view": {"class": "UIView", "subviews": [{"class": "UIButton", "id": "e", "tag": 9,
              "actions": [{"selector": "buttonTapped:", "event": "touchUpInside"}]}]}}
  ]
})";

TEST_F(StoryboardTest, ASceneBuildsItsViewsWithTheirPropertiesWhenItsViewIsFirstAskedFor)
{
    auto storyboard = load(kScene);
    ASSERT_TRUE(storyboard);
    // Instantiation returns a UIViewController pointer; the cast checks that the storyboard made
    // the registered class named in the scene.
    auto controller = std::dynamic_pointer_cast<ProbeController>(storyboard->instantiateViewControllerWithIdentifier("main"));
    ASSERT_TRUE(controller);
    // As on the platform, nothing is built (and no outlet is set) before the view is asked for.
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_FALSE(controller->title.lock());

    // The first call to view() builds the scene's views, connects the outlets and calls
    // viewDidLoad.
    UIViewPtr root = controller->view();
    ASSERT_TRUE(root);
    EXPECT_TRUE(controller->outletsConnectedAtLoad) << "outlets are connected before viewDidLoad";
    EXPECT_EQ(root->frame(), CGRectMake(0, 0, 200, 300));
    // "#336699" is read as hex red, green and blue bytes over 255, with alpha 1.
    EXPECT_TRUE(root->backgroundColor()->isEqual(*UIColor::colorWithRed(0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1)));

    auto title = controller->title.lock();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Hello");
    EXPECT_EQ(title->tag(), 7);
    EXPECT_EQ(title->font()->fontName(), "Helvetica-Bold");
    EXPECT_EQ(title->font()->pointSize(), 20);
    EXPECT_TRUE(title->textColor()->isEqual(*UIColor::colorWithWhite(1, 0.5)));
    EXPECT_EQ(title->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(title->numberOfLines(), 2);
    // The autoresizing masks take effect when the root view is resized (by a window, say).
    root->setFrame(CGRectMake(0, 0, 300, 300));
    // The root grows by 100 (200 to 300); the label, 180 wide with 10 on each side and
    // flexibleWidth, takes all of it: 180 + 100 = 280.
    EXPECT_EQ(title->frame().size.width, 280);

    auto button = controller->button.lock();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->buttonType(), UIButtonTypeSystem);
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "Send");
    EXPECT_EQ(button->titleForState(UIControlStateDisabled), "Wait");
    EXPECT_EQ(button->layer()->cornerRadius(), 8);

    // The range is set before the value, and the content size before the offset, whatever the
    // order of the keys.
    EXPECT_EQ(controller->slider->value(), 40);
    // With the range 0 to 100 applied first, a value of 40 is kept as written.
    EXPECT_EQ(controller->slider->maximumValue(), 100);
    // Index 3 follows the order of the root's subviews in kScene: label, button, slider, scroll
    // view, caption view.
    auto scroll = std::dynamic_pointer_cast<UIScrollView>(root->subviews()[3]);
    ASSERT_TRUE(scroll);
    // Kept at 300 because the content size of 1000 was applied first.
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 300));

    // A stack view's subviews in the storyboard are its arranged subviews.
    auto stack = std::dynamic_pointer_cast<UIStackView>(scroll->subviews().at(0));
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->axis(), UILayoutConstraintAxisVertical);
    // The plain UIView and the UITextField, in storyboard order, so index 1 is the field.
    ASSERT_EQ(stack->arrangedSubviews().size(), 2u);
    auto field = std::dynamic_pointer_cast<UITextField>(stack->arrangedSubviews()[1]);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholder(), "Name");
}

TEST_F(StoryboardTest, OutletsAreConnectedAndActionsWiredOnTheControllerAndOnViews)
{
    auto storyboard = load(kScene);
    ASSERT_TRUE(storyboard);
    auto controller = std::dynamic_pointer_cast<ProbeController>(storyboard->instantiateViewControllerWithIdentifier("main"));
    ASSERT_TRUE(controller);
    UIViewPtr root = controller->view();

    auto button = controller->button.lock();
    // Each event calls only the actions wired to it: touchDown gives "plain" and touchUpInside
    // gives "button 3", in that order.
    button->sendActionsForControlEvents(UIControlEventTouchDown);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The value is set directly, and the event is then sent by hand; the action reads 75 from its
    // sender.
    controller->slider->setValue(75);
    controller->slider->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(controller->received, (std::vector<std::string>{"plain", "button 3", "slider 75"}));

    // A view's own outlet, and an action whose target is a view of the scene.
    auto caption = std::dynamic_pointer_cast<CaptionView>(root->subviews()[4]);
    ASSERT_TRUE(caption);
    ASSERT_TRUE(caption->caption.lock());
    EXPECT_EQ(caption->caption.lock()->text(), "Caption");
    // Subview 1 is the ping button; its action's "target" is the id "caption", so ping: is called
    // on the CaptionView and not on the controller.
    std::dynamic_pointer_cast<UIButton>(caption->subviews()[1])->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(caption->pings, 1);
    EXPECT_EQ(controller->received.size(), 3u) << "the view's action does not reach the controller";

    // Outlets are weak where the class says so: the views live as long as the controller's view.
    std::weak_ptr<UILabel> title = controller->title;
    // Drops the controller's reference to the view and then the test's own; the weak title outlet
    // may then empty.
    controller->setView(nullptr);
    root.reset();
    EXPECT_FALSE(title.lock());
}

// `first` comes through the initial view controller "main" and `second` by identifier; both are
// the same scene, but each must be a separate object with its own views.
TEST_F(StoryboardTest, EveryInstantiationMakesANewControllerWithNewViews)
{
    auto storyboard = load(kScene);
    ASSERT_TRUE(storyboard);
    auto first = std::dynamic_pointer_cast<ProbeController>(storyboard->instantiateInitialViewController());
    auto second = std::dynamic_pointer_cast<ProbeController>(storyboard->instantiateViewControllerWithIdentifier("main"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_NE(first->view(), second->view());
    // The button of the first controller's view is tapped; only the first controller's log may
    // grow.
    first->button.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(first->received.size(), 1u);
    EXPECT_TRUE(second->received.empty()) << "a scene's actions reach only their own controller";
}

// Scene "other": the outlet `extra` is ProbeSubController's own, while "buttonTapped:" is
// inherited from ProbeController's registration; the button's tag 9 shows up in the line.
TEST_F(StoryboardTest, ASubclassSceneUsesItsSuperclassesOutletsAndActions)
{
    auto storyboard = load(kScene);
    ASSERT_TRUE(storyboard);
    auto controller = std::dynamic_pointer_cast<ProbeSubController>(storyboard->instantiateViewControllerWithIdentifier("other"));
    ASSERT_TRUE(controller);
    // Builds the view without using it, so that the outlets are connected.
    controller->loadViewIfNeeded();
    auto extra = std::dynamic_pointer_cast<UIButton>(controller->extra.lock());
    ASSERT_TRUE(extra);
    extra->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(controller->received, (std::vector<std::string>{"button 9"}));
}

TEST_F(StoryboardTest, ImagesComeFromTheStoryboardsBundleByName)
{
    // Draws a 6 by 4 red opaque image at scale 1 and saves it as dot.png in the scratch folder;
    // the storyboard names it "dot", without the extension.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(6, 4), true, 1);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 0, 0, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 6, 4));
    UIImagePtr dot = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(UIImagePNGRepresentation(dot)->writeToFile(folder / "dot.png", false));

    // "missing" has no file in the folder; it is the button's highlighted image.
    auto storyboard = oneScene(R"({"class": "UIView", "subviews": [
        {"class": "UIImageView", "image": "dot", "contentMode": "scaleAspectFit"},
        {"class": "UIButton", "image": {"normal": "dot", "highlighted": "missing"}}]})");
    ASSERT_TRUE(storyboard);
    auto controller = storyboard->instantiateInitialViewController();
    ASSERT_TRUE(controller);
    UIViewPtr root;
    // A missing image leaves the view without one, with a log line; the scene still builds.
    const std::string log = capturedLog([&] { root = controller->view(); });
    ASSERT_TRUE(root);
    auto imageView = std::dynamic_pointer_cast<UIImageView>(root->subviews()[0]);
    auto button = std::dynamic_pointer_cast<UIButton>(root->subviews()[1]);
    ASSERT_TRUE(imageView && imageView->image());
    // At scale 1, the size in points equals the 6 by 4 pixels drawn.
    EXPECT_EQ(imageView->image()->size(), CGSizeMake(6, 4));
    EXPECT_EQ(imageView->contentMode(), UIViewContentModeScaleAspectFit);
    EXPECT_TRUE(button->imageForState(UIControlStateNormal));
    // The log line names the missing image in quotes.
    EXPECT_NE(log.find("\"missing\""), std::string::npos) << log;
}

// Mistakes in a scene: the storyboard loads, but the scene gives no controller and one log line
// that names what is wrong.
TEST_F(StoryboardTest, ASceneWithAMistakeGivesNoControllerAndALineThatNamesIt)
{
    // One mistake per case: the scene's view JSON, its outlets JSON, its controller class, and a
    // part of the log line it must produce.
    struct Case {
        const char* view;
        const char* outlets;
        const char* controllerClass;
        const char* named; // a part of the log line
    };
    // The property cases use values that cannot be taken: a color string too short, a negative or
    // enormous width, a font size of 0, and tags that are not integers or do not fit. The later
    // cases cover ids used twice, outlets of the wrong kind, and actions with the wrong sender,
    // event or target.
    const Case cases[] = {
        {R"({"class": "UINope"})", "{}", "ProbeController", "unknown class \"UINope\""},
        {R"({"class": "UIView"})", "{}", "NopeController", "unknown class \"NopeController\""},
        {R"({"class": "UIView"})", "{}", "UILabel", "UILabel is not a view controller"},
        {R"({"class": "ProbeController"})", "{}", "ProbeController", "ProbeController is not a view"},
        {R"({"class": "UILabel", "txt": "a"})", "{}", "ProbeController", "unknown property \"txt\" for class UILabel"},
        {R"({"class": "UIView", "text": "a"})", "{}", "ProbeController", "unknown property \"text\" for class UIView"},
        {R"({"class": "UIView", "backgroundColor": "#12"})", "{}", "ProbeController", "property \"backgroundColor\""},
        {R"({"class": "UIView", "frame": [0, 0, -5, 10]})", "{}", "ProbeController", "property \"frame\""},
        {R"({"class": "UIView", "frame": [0, 0, 1e300, 10]})", "{}", "ProbeController", "property \"frame\""},
        {R"({"class": "UILabel", "font": {"size": 0}})", "{}", "ProbeController", "property \"font\""},
        {R"({"class": "UIView", "tag": 1.5})", "{}", "ProbeController", "property \"tag\""},
        {R"({"class": "UIView", "tag": 18446744073709551615})", "{}", "ProbeController", "property \"tag\""},
        {R"({"class": "UIStackView", "axis": "diagonal"})", "{}", "ProbeController", "property \"axis\""},
        {R"({"class": "UILabel", "buttonType": "system"})", "{}", "ProbeController", "applies to UIButton only"},
        {R"({"class": "UIView", "id": "a", "subviews": [{"class": "UIView", "id": "a"}]})", "{}", "ProbeController", "used twice"},
        {R"({"class": "UIView"})", R"({"nope": "x"})", "ProbeController", "no outlet \"nope\""},
        {R"({"class": "UIView"})", R"({"title": "missing"})", "ProbeController", "names no view of the scene"},
        {R"({"class": "UIView", "subviews": [{"class": "UIButton", "id": "b"}]})", R"({"title": "b"})", "ProbeController",
         "holds a UILabel, but view \"b\" is a UIButton"},
        {R"({"class": "UIButton", "actions": [{"selector": "nope:", "event": "touchUpInside"}]})", "{}", "ProbeController",
         "no action \"nope:\""},
        {R"({"class": "UILabel", "actions": [{"selector": "plain", "event": "touchUpInside"}]})", "{}", "ProbeController",
         "only controls have actions"},
        {R"({"class": "UISlider", "actions": [{"selector": "buttonTapped:", "event": "valueChanged"}]})", "{}", "ProbeController",
         "takes a UIButton as its sender, but the view is a UISlider"},
        {R"({"class": "UIButton", "actions": [{"selector": "plain", "event": "touchUpSomewhere"}]})", "{}", "ProbeController",
         "unknown control event \"touchUpSomewhere\""},
        {R"({"class": "UIButton", "actions": [{"selector": "ping:", "event": "touchUpInside", "target": "gone"}]})", "{}",
         "ProbeController", "targets no view of the scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // A new storyboard per case, each written again over Test.storyboard.json.
        auto storyboard = oneScene(c.view, c.outlets, c.controllerClass);
        // The file itself is valid, so the storyboard loads; the mistake only shows when the scene
        // is instantiated.
        ASSERT_TRUE(storyboard);
        std::shared_ptr<UIViewController> controller;
        const std::string log = capturedLog([&] { controller = storyboard->instantiateInitialViewController(); });
        EXPECT_FALSE(controller);
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
        // Each line starts with the storyboard name ("Test", the default in load) and the scene
        // identifier ("s", from oneScene).
        EXPECT_NE(log.find("Storyboard \"Test\": scene \"s\""), std::string::npos) << log;
    }
}

TEST_F(StoryboardTest, ViewsNestedTooDeeplyAreRefusedRatherThanBuilt)
{
    // The innermost view; each of the 100 loops wraps it in one more UIView, so the result is 101
    // levels deep.
    std::string view = R"({"class": "UIView"})";
    for (int i = 0; i < 100; ++i)
        view = R"({"class": "UIView", "subviews": [)" + view + "]}";
    auto storyboard = oneScene(view);
    ASSERT_TRUE(storyboard);
    std::shared_ptr<UIViewController> controller;
    // The storyboard loads; the depth is refused when the scene is instantiated, and the scene is
    // not built.
    const std::string log = capturedLog([&] { controller = storyboard->instantiateInitialViewController(); });
    EXPECT_FALSE(controller);
    EXPECT_NE(log.find("nested deeper than"), std::string::npos) << log;
}

// A value nested 200,000 levels deep would overflow the stack of whatever walks it later (the
// property copy while a scene compiles did): it is refused while the file is read.
TEST_F(StoryboardTest, AValueNestedFarTooDeeplyIsRefusedWhileReading)
{
    // The "tag" value is 200,000 opening brackets followed by as many closing ones: a value nested
    // 200,000 arrays deep.
    const size_t depth = 200000;
    // Written directly, under its own name, so that only the call to storyboardWithName is
    // captured.
    folder.write("Deep.storyboard.json", R"({"scenes": [{"identifier": "s", "class": "UIViewController", "view": {"class": "UIView", "tag": )"
                                             + std::string(depth, '[') + std::string(depth, ']') + "}}]}");
    UIStoryboardPtr storyboard;
    const std::string log = capturedLog([&] { storyboard = UIStoryboard::storyboardWithName("Deep", bundle()); });
    EXPECT_FALSE(storyboard);
    // The limit is checked on the JSON value while the file is read, before any scene is compiled.
    EXPECT_NE(log.find("values nest deeper than 256 levels"), std::string::npos) << log;
}

// Mistakes in the file itself: no storyboard at all.
TEST_F(StoryboardTest, AFileThatIsMissingOrNotAStoryboardGivesNoneAndALineThatSaysWhy)
{
    struct Case {
        // For the null case no file is written, so the name is not found in the bundle.
        const char* contents; // null: no file
        const char* named;
    };
    const Case cases[] = {
        {nullptr, "was not found"},
        {"{\"scenes\": [", "is not valid JSON"},
        {"[]", "no JSON object"},
        {"{}", "no \"scenes\" list"},
        {R"({"scenes": [], "extra": 1})", "unknown key \"extra\""},
        {R"({"scenes": [{"identifier": "a", "class": "UIViewController", "view": {"class": "UIView"}},
                        {"identifier": "a", "class": "UIViewController", "view": {"class": "UIView"}}]})",
         "two scenes have the identifier \"a\""},
        {R"({"initialViewController": "b", "scenes": [{"identifier": "a", "class": "UIViewController", "view": {"class": "UIView"}}]})",
         "\"initialViewController\" names no scene"},
        {R"({"scenes": [{"identifier": "a", "class": "UIViewController"}]})", "scene \"a\" has no \"view\""},
        {R"({"scenes": [{"class": "UIViewController", "view": {}}]})", "has no \"identifier\""},
    };
    // Gives each case its own file name, Case0, Case1 and so on, so no case reads an earlier
    // case's file; Case0 is the one with no file.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const std::string name = "Case" + std::to_string(index++);
        if (c.contents)
            folder.write(name + ".storyboard.json", c.contents);
        UIStoryboardPtr storyboard;
        const std::string log = capturedLog([&] { storyboard = UIStoryboard::storyboardWithName(name, bundle()); });
        EXPECT_FALSE(storyboard);
        // Every line names the storyboard it came from.
        EXPECT_NE(log.find("Storyboard \"" + name + "\""), std::string::npos) << log;
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
    }

    // A file too large to be a storyboard is not read at all.
    folder.write("Huge.storyboard.json", "");
    // An empty file is resized to 64 << 20 bytes (64 MiB), which must make it too large to be
    // read.
    std::filesystem::resize_file(folder / "Huge.storyboard.json", 64u << 20);
    // The EXPECT runs inside the captured call, so the log holds only that call's output.
    const std::string log = capturedLog([&] { EXPECT_FALSE(UIStoryboard::storyboardWithName("Huge", bundle())); });
    EXPECT_NE(log.find("larger than"), std::string::npos) << log;
}

// The file has no "initialViewController", so only instantiating by identifier can work.
TEST_F(StoryboardTest, AMissingSceneOrInitialSceneGivesNoneAndALine)
{
    auto storyboard = load(R"({"scenes": [{"identifier": "a", "class": "UIViewController", "view": {"class": "UIView"}}]})");
    ASSERT_TRUE(storyboard);
    std::string log = capturedLog([&] { EXPECT_FALSE(storyboard->instantiateViewControllerWithIdentifier("b")); });
    EXPECT_NE(log.find("has no scene \"b\""), std::string::npos) << log;
    log = capturedLog([&] { EXPECT_FALSE(storyboard->instantiateInitialViewController()); });
    EXPECT_NE(log.find("names no initial view controller"), std::string::npos) << log;
    // The scene that is there still works.
    EXPECT_TRUE(storyboard->instantiateViewControllerWithIdentifier("a"));
}

// Not a fixture test, so it registers the probe classes itself.
TEST(ClassRegistryTest, ClassesAreFoundByNameAndNamesByClass)
{
    registerProbeClasses();
    // Looks a registered class up by name; an unknown name gives nullptr.
    const ClassRegistry::Class* label = NSClassFromString("UILabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->name(), "UILabel");
    EXPECT_TRUE(label->isSubclassOfClass(NSClassFromString("UIView")));
    // UILabel derives from UIView but not from UIControl.
    EXPECT_FALSE(label->isSubclassOfClass(NSClassFromString("UIControl")));
    EXPECT_EQ(NSStringFromClass<UILabel>(), "UILabel");
    EXPECT_EQ(NSStringFromClass<ProbeSubController>(), "ProbeSubController");
    EXPECT_EQ(NSClassFromString("Nope"), nullptr);
    // A type that was never registered has an empty name.
    EXPECT_EQ(NSStringFromClass<StoryboardTest>(), "");

    // Made by name, views through their initWithFrame, as the class they are.
    auto made = label->instantiateAs<UILabel>("UILabel");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->frame(), CGRectZero);
    std::shared_ptr<UIViewController> notOne;
    // Asking a class for a type it does not derive from gives null, with a line that names both.
    const std::string log = capturedLog([&] { notOne = label->instantiateAs<UIViewController>("UIViewController"); });
    EXPECT_FALSE(notOne);
    EXPECT_NE(log.find("UILabel is not a UIViewController"), std::string::npos) << log;
}

TEST(ClassRegistryTest, ANameOrATypeAlreadyTakenIsRefused)
{
    registerProbeClasses();
    auto& registry = ClassRegistry::shared();
    // Registering the same class again under its name only adds to it.
    EXPECT_EQ((registry.registerClass<CaptionView, UIView>("CaptionView").registeredClass()), NSClassFromString("CaptionView"));

    class Impostor : public UIView {};
    // A new type under a name another class already holds is refused.
    std::string log = capturedLog([&] { EXPECT_FALSE((registry.registerClass<Impostor, UIView>("UILabel").registeredClass())); });
    EXPECT_NE(log.find("UILabel is already taken"), std::string::npos) << log;
    // An already registered type under a second name is refused as well, and the new name is not
    // added.
    log = capturedLog([&] { EXPECT_FALSE((registry.registerClass<UILabel, UIView>("MyLabel").registeredClass())); });
    EXPECT_NE(log.find("already registered as UILabel"), std::string::npos) << log;
    EXPECT_EQ(NSClassFromString("MyLabel"), nullptr);

    // A class whose superclass is not registered is refused too.
    class Orphan : public CaptionView {};
    // Orphan is never registered, so OrphanChild has no registered superclass and is refused.
    class OrphanChild : public Orphan {};
    log = capturedLog([&] { EXPECT_FALSE((registry.registerClass<OrphanChild, Orphan>("OrphanChild").registeredClass())); });
    EXPECT_NE(log.find("before its superclass"), std::string::npos) << log;
}

} // namespace
