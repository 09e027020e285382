#pragma once

#include <vector>

namespace quonvera {

struct FlowSize {
    int width = 0;
    int height = 0;
    bool operator==(const FlowSize&) const = default;
};
struct FlowPoint {
    int x = 0;
    int y = 0;
    bool operator==(const FlowPoint&) const = default;
};

struct FlowPlacement {
    std::vector<FlowPoint> positions;  // top-left corner of each item, in order
    FlowSize size;                     // the given width, and the height of all rows
};

// Places items of the given sizes left to right in rows `width` wide, `spacing` apart both ways,
// starting a new row when an item would cross the right edge. The first item of a row never
// wraps, so an item wider than the row gets a row of its own.
FlowPlacement placeInRows(const std::vector<FlowSize>& sizes, int width, int spacing);

}  // namespace quonvera
