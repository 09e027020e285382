#pragma once

#include "core/ReferenceDate.h"

#include <string>

namespace quonvera {

// How long ago `then` was, seen at `now`, in words: "Just now", "1 minute ago", "3 hours ago",
// "5 days ago", "2 weeks ago", "4 months ago", "1 year ago". A time in the
// future (a clock set back) counts as just now.
std::string relativeTimeText(WallTime then, WallTime now);

}  // namespace quonvera
