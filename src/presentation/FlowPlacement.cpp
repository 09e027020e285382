/*
 * Flow layout in one pass, each row as tall as its tallest item; e.g. width 100, spacing 10, sizes
 * 60x20 then 50x30: the second wraps to (0,30) and the total height is 60.
 */
#include "presentation/FlowPlacement.h"

#include <algorithm>

namespace quonvera {

FlowPlacement placeInRows(const std::vector<FlowSize>& sizes, int width, int spacing) {
    FlowPlacement placement;
    int x = 0, y = 0, rowHeight = 0;
    for (const FlowSize& size : sizes) {
        if (x > 0 && x + size.width > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        placement.positions.push_back({x, y});
        rowHeight = std::max(rowHeight, size.height);
        x += size.width + spacing;
    }
    placement.size = {width, y + rowHeight};
    return placement;
}

}  // namespace quonvera
