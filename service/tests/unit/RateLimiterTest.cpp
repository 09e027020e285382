#include "RateLimiter.h"

#include <gtest/gtest.h>

namespace quonvera::service {
namespace {

using namespace std::chrono_literals;

TEST(LocalRateLimiterTest, BurstThenRefillPerKey) {
    LocalRateLimiter limiter(60, 3);  // one a second, three at once
    const auto start = LocalRateLimiter::Clock::time_point{} + 1000s;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.takeAt("a", start).allowed) << i;
    const auto refused = limiter.takeAt("a", start);
    EXPECT_FALSE(refused.allowed);
    EXPECT_EQ(refused.retryAfterSeconds, 1);
    EXPECT_TRUE(limiter.takeAt("b", start).allowed) << "another installation has its own bucket";

    EXPECT_FALSE(limiter.takeAt("a", start + 500ms).allowed);
    EXPECT_TRUE(limiter.takeAt("a", start + 1000ms).allowed);
    EXPECT_FALSE(limiter.takeAt("a", start + 1000ms).allowed);
    // A long pause refills no more than the burst.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.takeAt("a", start + 1h).allowed) << i;
    EXPECT_FALSE(limiter.takeAt("a", start + 1h).allowed);
}

TEST(LocalRateLimiterTest, RetryAfterCoversTheWholeWait) {
    LocalRateLimiter limiter(6, 1);  // one every ten seconds
    const auto start = LocalRateLimiter::Clock::time_point{} + 1000s;
    EXPECT_TRUE(limiter.takeAt("a", start).allowed);
    EXPECT_EQ(limiter.takeAt("a", start).retryAfterSeconds, 10);
    EXPECT_EQ(limiter.takeAt("a", start + 7500ms).retryAfterSeconds, 3);
}

TEST(LocalRateLimiterTest, ForgetsIdleBucketsWhenManyInstallationsCame) {
    LocalRateLimiter limiter(60, 2);
    const auto start = LocalRateLimiter::Clock::time_point{} + 1000s;
    for (int i = 0; i < 100000; ++i) limiter.takeAt(std::to_string(i), start);
    // Later all those buckets are full again and are dropped; the limit still holds.
    EXPECT_TRUE(limiter.takeAt("new", start + 10s).allowed);
    EXPECT_TRUE(limiter.takeAt("new", start + 10s).allowed);
    EXPECT_FALSE(limiter.takeAt("new", start + 10s).allowed);
}

}  // namespace
}  // namespace quonvera::service
