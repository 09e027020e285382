#pragma once

#include <array>

namespace quonvera {

// Six level values, each 0...1, computed from one captured buffer.
using AudioLevels = std::array<double, 6>;

}  // namespace quonvera
