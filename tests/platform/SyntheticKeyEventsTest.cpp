/*
 * Checks SyntheticKeyEvents. expect notes a key event the program sends itself, by keycode,
 * direction and time. claim consumes one matching note, so that event can be told apart from the
 * user's. Notes older than kLifetime can no longer be claimed.
 */
#include "platform/linux/SyntheticKeyEvents.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

using namespace std::chrono_literals;
using Clock = SyntheticKeyEvents::Clock;

// Raw keycodes, as the claims below pass them.
constexpr unsigned rightCtrl = 105, backspace = 22;

TEST(SyntheticKeyEventsTest, EachNotedEventIsClaimedOnceByKeyAndDirection) {
    SyntheticKeyEvents events;
    const auto t = Clock::now();
    // The notes are taken in a different order from the claims, so matching goes by key and
    // direction, not by order.
    events.expect(rightCtrl, false, t);
    events.expect(backspace, true, t);
    events.expect(backspace, false, t);
    events.expect(rightCtrl, true, t);

    EXPECT_TRUE(events.claim(rightCtrl, true, t + 1ms));
    EXPECT_FALSE(events.claim(rightCtrl, true, t + 1ms)) << "one note, one claim";
    EXPECT_TRUE(events.claim(rightCtrl, false, t + 1ms));
    EXPECT_FALSE(events.claim(rightCtrl, false, t + 1ms)) << "the user letting go later is the user's";
    // 36 was never noted, so it is never claimed.
    EXPECT_FALSE(events.claim(36, true, t + 1ms)) << "a key we did not send is the user's";
    EXPECT_TRUE(events.claim(backspace, true, t + 1ms));
    EXPECT_TRUE(events.claim(backspace, false, t + 1ms));
}

TEST(SyntheticKeyEventsTest, NotesThatNeverComeBackLapse) {
    SyntheticKeyEvents events;
    const auto t = Clock::now();
    events.expect(rightCtrl, false, t);
    events.expect(backspace, true, t + SyntheticKeyEvents::kLifetime);
    // The right Ctrl note is kLifetime plus 1 ms old and has lapsed. The backspace note is only 1
    // ms old and can still be claimed.
    EXPECT_FALSE(events.claim(rightCtrl, false, t + SyntheticKeyEvents::kLifetime + 1ms));
    EXPECT_TRUE(events.claim(backspace, true, t + SyntheticKeyEvents::kLifetime + 1ms));
}

}  // namespace
}  // namespace quonvera
