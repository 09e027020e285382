#pragma once

#include "core/ReferenceDate.h"

#include <string>

namespace quonvera::ui {

// The moment in the user's own short date and time format ("12/12/26 14:30", "12.12.26 14:30"),
// in local time.
std::string shortDateTime(WallTime time);

}  // namespace quonvera::ui
