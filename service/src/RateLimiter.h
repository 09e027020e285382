#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quonvera::service {

struct RateDecision {
    bool allowed = true;
    int retryAfterSeconds = 0;  // when not allowed: until the next request would be
};

// A token bucket per key: `burst` requests at once, refilled at `perMinute`.
class RateLimiter {
public:
    virtual ~RateLimiter() = default;
    virtual RateDecision take(const std::string& key) = 0;
};

// The buckets of this process only (one copy of the service).
class LocalRateLimiter final : public RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    LocalRateLimiter(double perMinute, double burst);
    RateDecision take(const std::string& key) override;
    RateDecision takeAt(const std::string& key, Clock::time_point now);

private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    void forgetFullBuckets(Clock::time_point now);

    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// Whole seconds until a bucket holding `tokens` has one again (at least 1).
int secondsUntilToken(double tokens, double perSecond);

}  // namespace quonvera::service
