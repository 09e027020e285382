/*
 * Animates the six level bars. setLevels records, for each bar, the scale shown at that moment as
 * the start and the new level's scale as the target. heights and isAnimating evaluate the eased
 * curve at a given time.
 */
#include "presentation/LevelBars.h"

#include <algorithm>

namespace quonvera {
namespace {

// Level 0 maps to 0.25 and level 1 to 1.0; the resting 0.3 gives 0.475, which is 7.6 px of the 16
// px maximum.
double scaleOfLevel(double level) { return 0.25 + 0.75 * level; }

// Quadratic ease-out: fast at first, settling gently.
double easeOut(double progress) { return 1 - (1 - progress) * (1 - progress); }

}  // namespace

BarLevels normalizedLevels(const std::vector<double>& levels) {
    BarLevels result;
    result.fill(kRestingLevel);
    // Copies at most six values; any bars left over keep the resting level.
    std::copy_n(levels.begin(), std::min(levels.size(), result.size()), result.begin());
    return result;
}

void LevelBars::reset(double level) {
    for (Bar& bar : bars_) bar = {scaleOfLevel(level), scaleOfLevel(level), TimePoint{}};
}

void LevelBars::setLevels(const BarLevels& levels, TimePoint now) {
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const double target = scaleOfLevel(levels[i]);
        if (target == bars_[i].toScale) continue;  // unchanged levels do not restart the easing
        // The new ease starts from the scale shown at now, so an interrupted ease carries on
        // without a jump.
        bars_[i] = {scaleAt(bars_[i], now), target, now};
    }
}

BarLevels LevelBars::heights(TimePoint now) const {
    BarLevels result;
    for (std::size_t i = 0; i < bars_.size(); ++i) result[i] = kLevelBarMaxHeight * scaleAt(bars_[i], now);
    return result;
}

bool LevelBars::isAnimating(TimePoint now) const {
    return std::any_of(bars_.begin(), bars_.end(),
                       [now](const Bar& bar) { return bar.fromScale != bar.toScale && now - bar.start < kLevelBarEasing; });
}

double LevelBars::scaleAt(const Bar& bar, TimePoint now) {
    // A start that is still ahead of now holds the old scale.
    if (now <= bar.start) return bar.fromScale;
    // Example: 25 ms into the 50 ms ease gives progress 0.5 and easeOut 0.75, so a move from 0.25
    // to 1 shows 0.8125.
    const double progress = std::chrono::duration<double>(now - bar.start) / std::chrono::duration<double>(kLevelBarEasing);
    if (progress >= 1) return bar.toScale;
    return bar.fromScale + (bar.toScale - bar.fromScale) * easeOut(progress);
}

}  // namespace quonvera
