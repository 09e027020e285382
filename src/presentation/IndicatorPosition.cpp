/*
 * Places the floating indicator: it picks a screen from the focused window or the pointer, then
 * puts the indicator at the bottom centre of that screen's usable area.
 */
#include "presentation/IndicatorPosition.h"

#include <algorithm>

namespace quonvera {
namespace {

// The width and height are taken as long long so that their product does not overflow int. For
// example, {0,0,100,100} and {50,50,100,100} give 50 * 50 = 2500, while touching or separate
// rectangles give 0.
long long overlapArea(const PixelRect& a, const PixelRect& b) {
    const long long width = std::min<long long>(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long height = std::min<long long>(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

// The right and bottom edges are excluded, so a point on the border between two side-by-side
// screens belongs only to the one on the right.
bool contains(const PixelRect& rect, const PixelPoint& point) {
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

}  // namespace

PixelPoint indicatorTopLeft(const PixelRect& screenGeometry, const PixelRect& availableGeometry, int indicatorWidth,
                            int indicatorHeight) {
    // Example: area {0,0,1920,1040} with a 200x40 indicator gives x = (1920-200)/2 = 860 and y =
    // 1040-20-40 = 980; odd differences round towards zero.
    const PixelRect& area = availableGeometry.isEmpty() ? screenGeometry : availableGeometry;
    return {area.x + (area.width - indicatorWidth) / 2,
            area.y + area.height - kIndicatorBottomMargin - indicatorHeight};
}

std::size_t indicatorScreenIndex(const std::vector<PixelRect>& screens, const std::optional<PixelRect>& focusedWindow,
                                 const std::optional<PixelPoint>& pointer) {
    if (focusedWindow) {
        std::size_t best = 0;
        long long bestArea = 0;
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const long long area = overlapArea(screens[i], *focusedWindow);
            // Only a strictly larger overlap replaces the best, so on a tie the earlier screen
            // wins.
            if (area > bestArea) {
                best = i;
                bestArea = area;
            }
        }
        // A focused window that lies on no screen falls through to the pointer test.
        if (bestArea > 0) return best;
    }
    if (pointer) {
        for (std::size_t i = 0; i < screens.size(); ++i)
            if (contains(screens[i], *pointer)) return i;
    }
    return 0;
}

}  // namespace quonvera
