// A small screen in a real window for the end-to-end tests: a red target that turns green when
// tapped and a text field. It reports what reaches it on standard output, one line each:
//     tap <x> <y>      a finger lifted on the target, at that point of the target
//     text <text>      the text field's text after typing or deleting
// Closing the window ends it with the backend's exit code.

#include "backends/sdl/SDLWindowBackend.h"
#include "uikit/UIColor.h"
#include "uikit/UIScreen.h"
#include "uikit/UITextField.h"
#include "uikit/UITouch.h"
#include "uikit/UIWindow.h"

#include <cstdio>
#include <string>

namespace {

void report(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class TapTarget : public UIView {
public:
    void touchesBegan(const UITouchSet& touches, const UIEventPtr& event) override {}
    void touchesMoved(const UITouchSet& touches, const UIEventPtr& event) override {}
    void touchesCancelled(const UITouchSet& touches, const UIEventPtr& event) override {}
    void touchesEnded(const UITouchSet& touches, const UIEventPtr& event) override
    {
        const UITouchPtr touch = touches.anyObject();
        if (!touch)
            return;
        const CGPoint p = touch->locationInView(shared_from_this());
        if (!CGRectContainsPoint(bounds(), p))
            return;
        setBackgroundColor(UIColor::colorWithRed(0.1, 0.8, 0.2, 1));
        char line[64];
        std::snprintf(line, sizeof line, "tap %.0f %.0f", p.x, p.y);
        report(line);
    }
};

class ReportingTextField : public UITextField {
public:
    void touchesEnded(const UITouchSet& touches, const UIEventPtr& event) override
    {
        UITextField::touchesEnded(touches, event);
        if (!isFirstResponder())
            becomeFirstResponder();
    }
    void insertText(const std::string& text) override
    {
        UITextField::insertText(text);
        report("text " + this->text());
    }
    void deleteBackward() override
    {
        UITextField::deleteBackward();
        report("text " + this->text());
    }
};

} // namespace

int main()
{
    UIScreen::setMainScreenSize(CGSizeMake(200, 300), 2);
    auto window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::colorWithRed(0.1, 0.2, 0.5, 1));

    auto target = UIView::make<TapTarget>(CGRectMake(20, 20, 160, 80));
    target->setBackgroundColor(UIColor::colorWithRed(0.9, 0.1, 0.1, 1));
    window->addSubview(target);

    auto field = UIView::make<ReportingTextField>(CGRectMake(20, 140, 160, 40));
    field->setBackgroundColor(UIColor::whiteColor());
    field->setTextColor(UIColor::blackColor());
    field->setFont(UIFont::systemFontOfSize(24));
    window->addSubview(field);

    window->makeKeyAndVisible();
    return SDLWindowBackend::run(window, "Zym-Editor window test");
}
