/*
 * Turns the gap between two wall times into English text, choosing the largest unit that fits
 * through a chain of thresholds and truncating the count.
 */
#include "presentation/RelativeTime.h"

namespace quonvera {
namespace {

std::string count(long long n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s") + " ago";
}

}  // namespace

std::string relativeTimeText(WallTime then, WallTime now) {
    const long long s = std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
    constexpr long long kMinute = 60, kHour = 60 * kMinute, kDay = 24 * kHour, kWeek = 7 * kDay;
    constexpr long long kMonth = 30 * kDay, kYear = 365 * kDay;
    // Negative gaps also land here.
    if (s < kMinute) return "Just now";
    if (s < kHour) return count(s / kMinute, "minute");
    if (s < kDay) return count(s / kHour, "hour");
    if (s < kWeek) return count(s / kDay, "day");
    if (s < kMonth) return count(s / kWeek, "week");
    // Months count as 30 days, so 364 days gives 364 / 30 = 12, "12 months ago", until 365 days
    // switches to years.
    if (s < kYear) return count(s / kMonth, "month");
    return count(s / kYear, "year");
}

}  // namespace quonvera
