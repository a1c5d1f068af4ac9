#pragma once
// Shared pieces of the input tests: a small headless screen with its input driver, a view that
// records the touches it gets, and a recorder of a recogniser's actions.

#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "foundation/MediaClock.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIScreen.h"
#include "uikit/UITouch.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// A 400 x 700 point screen at scale 1 (cheap frames); screen points equal window points.
class HeadlessEventTest : public testing::Test {
public:
    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }
    const std::shared_ptr<UIWindow>& window() { return m_screen->window(); }

protected:
    void SetUp() override
    {
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(CGSizeMake(400, 700), 1);
        m_screen.emplace();
        m_input.emplace(*m_screen);
    }
    void TearDown() override
    {
        // No finger may stay down into the next test.
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        if (UIResponder* r = UIResponder::currentFirstResponder())
            r->resignFirstResponder();
        m_input.reset();
        m_screen.reset();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }

private:
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

inline std::string describePoint(CGPoint p)
{
    // Whole points print without decimals; others with what they have.
    std::ostringstream out;
    out << p.x << "," << p.y;
    return out.str();
}

// Records "began x,y" (the first touch's location in the view's own coordinates) for each call;
// passes the touches on to the superview only when asked to.
class RecordingView : public UIView {
public:
    std::vector<std::string> log;
    bool passesTouchesOn = false;

    // The calls without their locations.
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const auto& entry : log)
            out.push_back(entry.substr(0, entry.find(' ')));
        return out;
    }

    void touchesBegan(const UITouchSet& t, const UIEventPtr& e) override
    {
        record("began", t);
        if (passesTouchesOn)
            UIView::touchesBegan(t, e);
    }
    void touchesMoved(const UITouchSet& t, const UIEventPtr& e) override
    {
        record("moved", t);
        if (passesTouchesOn)
            UIView::touchesMoved(t, e);
    }
    void touchesEnded(const UITouchSet& t, const UIEventPtr& e) override
    {
        record("ended", t);
        if (passesTouchesOn)
            UIView::touchesEnded(t, e);
    }
    void touchesCancelled(const UITouchSet& t, const UIEventPtr& e) override
    {
        record("cancelled", t);
        if (passesTouchesOn)
            UIView::touchesCancelled(t, e);
    }

private:
    void record(const char* what, const UITouchSet& touches)
    {
        log.push_back(std::string(what) + " " + describePoint(touches.anyObject()->locationInView(shared_from_this())));
    }
};

// The states, locations (in `view`) and, for a pan, translations (in `view`) seen by the actions.
struct GestureRecorder {
    std::vector<UIGestureRecognizerState> states;
    std::vector<CGPoint> locations;
    std::vector<CGPoint> translations;

    static std::shared_ptr<GestureRecorder> attach(const UIGestureRecognizerPtr& recognizer, const UIViewPtr& view)
    {
        auto recorder = std::make_shared<GestureRecorder>();
        std::weak_ptr<UIView> weakView = view;
        recognizer->addTarget(recorder, [r = recorder.get(), weakView](const UIGestureRecognizerPtr& g) {
            auto v = weakView.lock();
            r->states.push_back(g->state());
            r->locations.push_back(g->locationInView(v));
            if (auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(g))
                r->translations.push_back(pan->translationInView(v));
        });
        return recorder;
    }
};
