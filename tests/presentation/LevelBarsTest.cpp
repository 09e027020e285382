/*
 * Checks the six-bar audio level display. normalizedLevels fixes any input to six values, and
 * LevelBars turns levels into bar heights that ease from the height shown at the moment of a
 * change to the new target. Time is passed in explicitly, so heights are sampled at chosen
 * instants.
 */
#include "presentation/LevelBars.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

// Missing levels are filled with the 0.3 rest value, extra ones are dropped from the end, and
// values outside 0 to 1 pass through unclamped.
TEST(NormalizedLevelsTest, AlwaysSixLevels) {
    struct Case {
        const char* name;
        std::vector<double> levels;
        BarLevels normalized;
    } cases[] = {
        {"empty rests at 0.3", {}, {0.3, 0.3, 0.3, 0.3, 0.3, 0.3}},
        {"short is padded", {0.1, 0.9}, {0.1, 0.9, 0.3, 0.3, 0.3, 0.3}},
        {"six kept", {0, 0.2, 0.4, 0.6, 0.8, 1}, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {"eight keep the first six", {1, 1, 1, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 1, 1}},
        {"out of range kept as is", {-0.5, 1.5}, {-0.5, 1.5, 0.3, 0.3, 0.3, 0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizedLevels(c.levels), c.normalized);
    }
}

TEST(LevelBarsTest, HeightsEaseOutToTheNewLevel) {
    const TimePoint start{std::chrono::seconds(100)};
    LevelBars bars;
    // Height is 16 * (0.25 + 0.75 * level), so level 0 gives 4 px and level 1 gives 16 px.
    EXPECT_DOUBLE_EQ(bars.heights(start)[0], 16 * (0.25 + 0.75 * 0.3));  // 7.6 px at rest

    bars.setLevels({1, 0, 0.3, 0.3, 0.3, 0.3}, start);
    // The ease lasts 50 ms and is quadratic, 1 - (1 - t)^2, so at t = 0.5 the bars are three
    // quarters of the way. Bar 0 then reads 7.6 + 8.4 * 0.75 = 13.9 and bar 1 reads 7.6 - 3.6 *
    // 0.75 = 4.9. From 50 ms on, the bars hold their targets and isAnimating is false.
    struct Case {
        int afterMs;
        double bar0;  // from 7.6 to 16
        double bar1;  // from 7.6 to 4
        bool animating;
    } cases[] = {
        {0, 7.6, 7.6, true},
        {25, 7.6 + 8.4 * 0.75, 7.6 - 3.6 * 0.75, true},  // quadratic ease-out: 3/4 of the way at half time
        {50, 16, 4, false},
        {500, 16, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.afterMs);
        const TimePoint now = start + std::chrono::milliseconds(c.afterMs);
        EXPECT_NEAR(bars.heights(now)[0], c.bar0, 1e-9);
        EXPECT_NEAR(bars.heights(now)[1], c.bar1, 1e-9);
        EXPECT_NEAR(bars.heights(now)[2], 7.6, 1e-9);
        EXPECT_EQ(bars.isAnimating(now), c.animating);
    }
}

TEST(LevelBarsTest, NewLevelStartsFromTheHeightShownThen) {
    const TimePoint start{std::chrono::seconds(100)};
    LevelBars bars;
    bars.setLevels({1, 1, 1, 1, 1, 1}, start);
    const TimePoint midway = start + std::chrono::milliseconds(25);
    const double shown = bars.heights(midway)[0];

    // Retargeting mid-ease starts the new ease from the height shown at that moment, and the bars
    // reach 4 px one full easing span later.
    bars.setLevels({0, 0, 0, 0, 0, 0}, midway);
    EXPECT_NEAR(bars.heights(midway)[0], shown, 1e-9);  // no jump
    EXPECT_NEAR(bars.heights(midway + kLevelBarEasing)[0], 4, 1e-9);

    // reset returns the bars to their rest heights at once, with no animation.
    bars.reset();
    EXPECT_NEAR(bars.heights(midway)[0], 7.6, 1e-9);
    EXPECT_FALSE(bars.isAnimating(midway));
}

}  // namespace
}  // namespace quonvera
