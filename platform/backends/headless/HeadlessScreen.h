#pragma once
// The screen of the tests: a window of the main screen's size painted into memory instead of a
// display. Making one switches media time to the manual clock, so the run loop's timers, frames
// and animations advance only as far as the test runs it. The screen counts the frames it paints:
// one that changes nothing paints none.

#include "coregraphics/CGImage.h"
#include "uikit/UIWindow.h"

#include <cstdint>
#include <memory>
#include <string>

class HeadlessScreen {
public:
    // A window covering UIScreen::mainScreen(), key and visible, on the manual clock.
    HeadlessScreen();
    // Puts the system clock back.
    ~HeadlessScreen();
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;

    const std::shared_ptr<UIWindow>& window() const { return m_window; }

    // Runs the main run loop for `seconds` of media time (timers, main-queue blocks, frames).
    // Negative or non-finite times run nothing.
    void runForSeconds(double seconds);
    // Runs what is ready at the present media time, without moving the clock.
    void runUntilIdle();

    // Frames painted so far (the first one paints the whole screen).
    uint64_t framesRendered() const;
    // The pixels as last painted: the screen's size at its scale. Null if they cannot be had.
    CGImageRef screenshot() const;
    // The screenshot as a PNG file; false (with a log line) when it cannot be written.
    bool writePNG(const std::string& path) const;

private:
    std::shared_ptr<UIWindow> m_window;
};
