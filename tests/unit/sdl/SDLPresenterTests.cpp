// The presenter drawing into an off-screen software renderer: what reaches the picture, and that
// only what changed is copied.

#include "backends/sdl/SDLPresenter.h"
#include "uikit/ScreenRenderer.h"
#include "uikit/UIColor.h"
#include "uikit/UIView.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Compares colour channels and ignores alpha. operator<< lets gtest print the values when a check
// fails.
struct RGB {
    int r, g, b;
    bool operator==(const RGB&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RGB& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class SDLPresenterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // What the window would show: 300 x 300 pixels.
        output = SDL_CreateRGBSurfaceWithFormat(0, 300, 300, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(output, nullptr) << SDL_GetError();
        renderer = SDL_CreateSoftwareRenderer(output);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();

        // A 100 x 150 point screen at scale 2: red, with a blue square at (10, 10, 20, 20).
        root = UIView::make(CGRectMake(0, 0, 100, 150));
        root->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
        square = UIView::make(CGRectMake(10, 10, 20, 20));
        square->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
        root->addSubview(square);
        // A 100 x 150 point screen at scale 2 is a 200 x 300 pixel picture. Its first frame
        // reports a change.
        screen = std::make_unique<ScreenRenderer>(CGSizeMake(100, 150), 2);
        ASSERT_TRUE(screen->renderFrame(*root));
    }

    void TearDown() override
    {
        // The presenter is destroyed first, while the renderer it was given still exists.
        presenter.reset();
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (output)
            SDL_FreeSurface(output);
    }

    RGB pixel(int x, int y) const
    {
        // Rows are reached through the pitch because a row may be wider than 300 pixels. In
        // ARGB8888, red sits in bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to 7, and
        // alpha is dropped.
        const auto* row = static_cast<const uint8_t*>(output->pixels) + y * output->pitch;
        const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
        return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    }

    SDL_Surface* output = nullptr;
    SDL_Renderer* renderer = nullptr;
    UIViewPtr root;
    UIViewPtr square;
    std::unique_ptr<ScreenRenderer> screen;
    std::unique_ptr<SDLPresenter> presenter;
};

const RGB kRed{255, 0, 0};
const RGB kBlue{0, 0, 255};
const RGB kGreen{0, 255, 0};
const RGB kBlack{0, 0, 0};

TEST_F(SDLPresenterTest, ShowsTheScreenInItsRectangleWithBlackAround)
{
    presenter = std::make_unique<SDLPresenter>(renderer);
    ASSERT_TRUE(presenter->update(*screen));
    // The first update copies the whole 200 x 300 pixel picture.
    EXPECT_EQ(presenter->lastUploadPixels(), 200u * 300u);
    // The screen's 200 x 300 pixels at one to one, from x = 50.
    presenter->present(CGRectMake(50, 0, 200, 300));
    EXPECT_EQ(pixel(20, 150), kBlack);
    EXPECT_EQ(pixel(280, 150), kBlack);
    EXPECT_EQ(pixel(150, 150), kRed);
    // The square covers points 10 to 30, which are pixels 20 to 60, which are window x 70 to 110.
    // Window x 90 is the square's middle. Pixel (60, 10) is point (5, 5), which is red.
    EXPECT_EQ(pixel(50 + 40, 40), kBlue); // the square's middle: point (20, 20)
    EXPECT_EQ(pixel(50 + 10, 10), kRed);

    // Scaled down to half: point (20, 20) is now at (50 + 20, 20).
    presenter->present(CGRectMake(50, 0, 100, 150));
    EXPECT_EQ(pixel(70, 20), kBlue);
    EXPECT_EQ(pixel(120, 100), kRed);
    EXPECT_EQ(pixel(200, 100), kBlack);
}

TEST_F(SDLPresenterTest, CopiesOnlyWhatChangedAndEverythingAfterALostTexture)
{
    presenter = std::make_unique<SDLPresenter>(renderer);
    ASSERT_TRUE(presenter->update(*screen));

    // Nothing changed: nothing to copy.
    EXPECT_FALSE(screen->renderFrame(*root));
    ASSERT_TRUE(presenter->update(*screen));
    EXPECT_EQ(presenter->lastUploadPixels(), 0u);

    // The square turns green: its 40 x 40 pixels, and nothing else, are copied.
    square->setBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1));
    ASSERT_TRUE(screen->renderFrame(*root));
    ASSERT_TRUE(presenter->update(*screen));
    // The 20 x 20 point square at scale 2 is 40 x 40 pixels.
    EXPECT_EQ(presenter->lastUploadPixels(), 40u * 40u);
    presenter->present(CGRectMake(0, 0, 200, 300));
    EXPECT_EQ(pixel(40, 40), kGreen);
    EXPECT_EQ(pixel(150, 200), kRed);

    // Two frames before one update: both changes arrive.
    square->setCenter(CGPointMake(70, 120));
    ASSERT_TRUE(screen->renderFrame(*root));
    root->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 1));
    ASSERT_TRUE(screen->renderFrame(*root));
    ASSERT_TRUE(presenter->update(*screen));
    presenter->present(CGRectMake(0, 0, 200, 300));
    EXPECT_EQ(pixel(140, 240), kGreen);
    EXPECT_EQ(pixel(40, 40), kBlack);

    // After the texture is lost, the next update copies the whole picture again.
    presenter->textureLost();
    ASSERT_TRUE(presenter->update(*screen));
    EXPECT_EQ(presenter->lastUploadPixels(), 200u * 300u);
}

TEST_F(SDLPresenterTest, ANewScreenSizeMakesANewTexture)
{
    presenter = std::make_unique<SDLPresenter>(renderer);
    ASSERT_TRUE(presenter->update(*screen));
    // A 50 x 50 screen at scale 1 needs a texture of a new size, so the whole 50 x 50 picture is
    // copied. The square at points 10 to 30 covers (20, 20), while (45, 45) is red and (100, 100)
    // lies outside the picture.
    ScreenRenderer other(CGSizeMake(50, 50), 1);
    root->setFrame(CGRectMake(0, 0, 50, 50));
    ASSERT_TRUE(other.renderFrame(*root));
    ASSERT_TRUE(presenter->update(other));
    EXPECT_EQ(presenter->lastUploadPixels(), 50u * 50u);
    presenter->present(CGRectMake(0, 0, 50, 50));
    EXPECT_EQ(pixel(20, 20), kBlue);
    EXPECT_EQ(pixel(45, 45), kRed);
    EXPECT_EQ(pixel(100, 100), kBlack);
}

} // namespace
