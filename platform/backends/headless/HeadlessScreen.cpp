/*
 * Tests drive a window painted in memory: the constructor switches media time to the manual clock
 * and shows a key window of the main screen's size, the run methods hand time to the main run
 * loop, and frames and pixels come from that window's renderer.
 */
#include "backends/headless/HeadlessScreen.h"

#include "backends/headless/HeadlessImageFile.h"
#include "foundation/MediaClock.h"
#include "foundation/NSRunLoop.h"
#include "uikit/ScreenRenderer.h"
#include "uikit/UIScreen.h"

#include <cmath>

HeadlessScreen::HeadlessScreen()
{
    MediaClock::useManualClock();
    m_window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
    m_window->makeKeyAndVisible();
}

HeadlessScreen::~HeadlessScreen()
{
    MediaClock::useSystemClock();
}

void HeadlessScreen::runForSeconds(double seconds)
{
    // NaN fails isfinite, so it is refused along with the infinities.
    if (!std::isfinite(seconds) || seconds < 0)
        return;
    NSRunLoop::mainRunLoop()->runForSeconds(seconds);
}

void HeadlessScreen::runUntilIdle()
{
    NSRunLoop::mainRunLoop()->runUntilIdle();
}

uint64_t HeadlessScreen::framesRendered() const
{
    return m_window->renderer().framesRendered();
}

CGImageRef HeadlessScreen::screenshot() const
{
    return m_window->renderer().snapshot();
}

bool HeadlessScreen::writePNG(const std::string& path) const
{
    return HeadlessImageFile::writePNG(screenshot(), path);
}
