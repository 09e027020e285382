#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace quonvera {

// A rectangle in desktop pixels, y growing downwards (as X11 and Qt count).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

inline constexpr int kIndicatorBottomMargin = 20;

// Where the indicator's top-left corner goes: centred horizontally in the screen's available
// area (the screen minus its panels, on whichever side they are), its bottom edge 20 px above
// the available area's bottom edge. A screen reporting no available area uses the whole screen.
PixelPoint indicatorTopLeft(const PixelRect& screenGeometry, const PixelRect& availableGeometry, int indicatorWidth,
                            int indicatorHeight);

// Which of `screens` the indicator goes on: the one holding most of the focused window (the
// application the user dictates into), else the one under the pointer, else the first.
// `screens` must not be empty.
std::size_t indicatorScreenIndex(const std::vector<PixelRect>& screens, const std::optional<PixelRect>& focusedWindow,
                                 const std::optional<PixelPoint>& pointer);

}  // namespace quonvera
