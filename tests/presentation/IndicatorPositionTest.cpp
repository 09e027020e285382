/*
 * Checks two placement rules for the recording indicator through table-driven cases.
 * indicatorTopLeft centres an indicator of a given size horizontally in a screen's available area
 * and sets it just above that area's bottom. indicatorScreenIndex chooses the screen, preferring
 * the focused window and then the pointer. Each row runs under SCOPED_TRACE, so a failure names
 * its case.
 */
#include "presentation/IndicatorPosition.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

// With a 150 x 40 indicator, x is the available left plus half the spare width, and y leaves 20 px
// between the indicator and the available bottom. With no panel that gives (1920 - 150) / 2 = 885
// and 1080 - 40 - 20 = 1020. A 64 px left panel gives 64 + (1856 - 150) / 2 = 917. A top panel
// moves nothing, since the bottom stays at 32 + 1048 = 1080. An empty available rect gives the
// same place as the whole screen.
TEST(IndicatorTopLeftTest, CentresAboveTheBottomOfTheAvailableArea) {
    // A 150 x 40 indicator on a 1920 x 1080 screen, and on a second screen to its right.
    const PixelRect screen{0, 0, 1920, 1080};
    // On the second screen the origin shifts both coordinates: 1920 + (1280 - 150) / 2 = 2485 and
    // 984 - 40 - 20 = 924.
    const PixelRect rightScreen{1920, 0, 1280, 1024};
    struct Case {
        const char* name;
        PixelRect screen;
        PixelRect available;
        PixelPoint topLeft;
    } cases[] = {
        {"no panel", screen, screen, {885, 1020}},
        {"panel at the bottom", screen, {0, 0, 1920, 1040}, {885, 980}},
        {"panel at the top", screen, {0, 32, 1920, 1048}, {885, 1020}},
        {"panel on the left", screen, {64, 0, 1856, 1080}, {917, 1020}},
        {"panel on the right", screen, {0, 0, 1856, 1080}, {853, 1020}},
        {"second screen with a bottom panel", rightScreen, {1920, 0, 1280, 984}, {2485, 924}},
        {"no available area reported", screen, {}, {885, 1020}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(indicatorTopLeft(c.screen, c.available, 150, 40), c.topLeft);
    }
}

// The window goes to the screen holding most of its width. Spanning 1500 to 2300 leaves 420 px
// left of 1920 and 380 px right of it, so screen 0. Spanning 1800 to 2600 splits 120 and 680, so
// screen 1. The pointer decides only when there is no window or the window lies on no screen.
TEST(IndicatorScreenIndexTest, FollowsTheFocusedWindowThenThePointer) {
    // Two screens side by side, the right one taller.
    const std::vector<PixelRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* name;
        std::optional<PixelRect> focusedWindow;
        std::optional<PixelPoint> pointer;
        std::size_t screen;
    } cases[] = {
        {"window on the right screen, pointer on the left", PixelRect{2000, 100, 800, 600}, PixelPoint{10, 10}, 1},
        {"window across both, mostly on the left", PixelRect{1500, 100, 800, 600}, PixelPoint{3000, 10}, 0},
        {"window across both, mostly on the right", PixelRect{1800, 100, 800, 600}, PixelPoint{10, 10}, 1},
        {"window off every screen: the pointer's", PixelRect{-900, -900, 100, 100}, PixelPoint{2500, 500}, 1},
        {"no focused window: the pointer's", std::nullopt, PixelPoint{2500, 500}, 1},
        {"pointer on no screen: the first", std::nullopt, PixelPoint{2500, 1050}, 0},
        {"nothing known: the first", std::nullopt, std::nullopt, 0},
    };
    // The pointer at (2500, 1050) is below the right screen's 1024 px height and outside the left
    // screen's x range, so it is on no screen and the answer falls to index 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(indicatorScreenIndex(screens, c.focusedWindow, c.pointer), c.screen);
    }
}

}  // namespace
}  // namespace quonvera
