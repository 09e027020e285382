/*
 * Checks that NotificationCenter delivers a typed payload only to observers of the same
 * NotificationName, and that cancelling the subscription stops delivery. Of the three posts, only
 * the first reaches the observer.
 */
#include "core/NotificationCenter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace quonvera {
namespace {

TEST(NotificationCenterTest, DeliversTypedPayloadsByNameUntilTheSubscriptionEnds) {
    NotificationCenter center;
    constexpr NotificationName<std::array<double, 2>> pair{"pair"};
    constexpr NotificationName<std::string> other{"other"};
    std::vector<std::array<double, 2>> received;
    auto subscription = center.addObserver(pair, [&](const std::array<double, 2>& value) { received.push_back(value); });
    center.post(pair, {0.25, 1.0});
    center.post(other, std::string("not for this observer"));
    subscription.cancel();
    center.post(pair, {0.5, 0.5});
    EXPECT_EQ(received, (std::vector<std::array<double, 2>>{{0.25, 1.0}}));
}

}  // namespace
}  // namespace quonvera
