/*
 * Checks placeOnScreens, which takes a saved window rectangle and the current screens and returns
 * the top-left corner to show the window at. A window that fits on a screen keeps its corner.
 * Otherwise it goes onto the screen it overlaps most, or else the nearest one, and is pushed in
 * until it fits, with its top-left kept on the screen when it is too big. With no screens the
 * saved corner comes back unchanged.
 */
#include "core/ScreenPlacement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sayo;

namespace {

// A 200 x 100 window with its top-left corner at (x, y).
Rect window(int x, int y, int w = 200, int h = 100)
{
    return {x, y, x + w, y + h};
}

TEST(ScreenPlacement, SavedPositionsComeBackOntoAVisibleScreen)
{
    const Rect laptop{0, 0, 1920, 1080};
    const Rect right{1920, 0, 3200, 1024}; // a second monitor to the right
    struct Case {
        const char* name;
        Rect saved;
        std::vector<Rect> screens;
        Point expected;
    };
    // Worked cases: a window at x 2500 on the laptop alone moves to 1920 - 200 = 1720. A window at
    // 1850 covers 70 pixels of the laptop and 130 of the right monitor, so it goes to x 1920.
    // Below the 1024-high monitor it lands at 1024 - 100 = 924.
    const Case cases[] = {
        {"wholly on the screen", window(100, 200), {laptop}, {100, 200}},
        {"touching the bottom-right corner", window(1720, 980), {laptop}, {1720, 980}},
        {"off the right edge", window(2500, 300), {laptop}, {1720, 300}},
        {"partly off the right edge", window(1800, 300), {laptop}, {1720, 300}},
        {"off the bottom", window(300, 5000), {laptop}, {300, 980}},
        {"negative", window(-500, -40), {laptop}, {0, 0}},
        {"far off both ways", window(-100000, 100000), {laptop}, {0, 980}},
        {"bigger than the screen", window(300, 300, 2500, 1500), {laptop}, {0, 0}},
        {"on the second screen", window(2500, 300), {laptop, right}, {2500, 300}},
        {"second screen gone", window(2500, 900), {laptop}, {1720, 900}},
        {"across both screens: onto the one it covers most", window(1850, 100), {laptop, right}, {1920, 100}},
        {"below the shorter screen: onto the nearest", window(3000, 1050), {laptop, right}, {3000, 924}},
        {"no screens known", window(-7, 9000), {}, {-7, 9000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeOnScreens(c.saved, c.screens), c.expected) << c.name;
}

} // namespace
