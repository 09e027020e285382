#pragma once

#include "core/MainQueue.h"

#include <array>
#include <vector>

namespace quonvera {

inline constexpr std::size_t kLevelBarCount = 6;
inline constexpr double kRestingLevel = 0.3;
inline constexpr double kLevelBarMaxHeight = 16;
// Each change of a bar's level eases out over this time, so that consecutive updates blend.
inline constexpr Duration kLevelBarEasing = std::chrono::milliseconds(50);

using BarLevels = std::array<double, kLevelBarCount>;

// Exactly six levels: missing ones rest at 0.3, extra ones are dropped. Values outside 0...1
// are kept as they are.
BarLevels normalizedLevels(const std::vector<double>& levels);

// The heights of the six level bars over time: a level of 0 is a quarter of the full height,
// 1 the full height; a new level is reached from the height shown at that moment, easing out.
class LevelBars {
public:
    LevelBars() { reset(); }

    // All bars at `level` at once, without easing (a new dictation).
    void reset(double level = kRestingLevel);
    // New target levels from `now`.
    void setLevels(const BarLevels& levels, TimePoint now);
    // Heights in pixels at `now`.
    BarLevels heights(TimePoint now) const;
    // Whether any bar is still moving at `now` (the widget repaints until it is not).
    bool isAnimating(TimePoint now) const;

private:
    struct Bar {
        double fromScale;
        double toScale;
        TimePoint start;
    };
    static double scaleAt(const Bar& bar, TimePoint now);
    std::array<Bar, kLevelBarCount> bars_{};
};

}  // namespace quonvera
