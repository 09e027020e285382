/*
 * In-process token buckets keyed by string, guarded by one mutex. Each bucket refills continuously
 * at perMinute / 60 tokens a second, up to burst, and a request takes one whole token.
 */
#include "RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace quonvera::service {

int secondsUntilToken(double tokens, double perSecond) {
    // For example, 0.4 tokens at 0.5 per second (30 a minute) gives ceil(0.6 / 0.5) = 2 seconds.
    // The floor of 1 means a refusal never says 0.
    return std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / perSecond)));
}

LocalRateLimiter::LocalRateLimiter(double perMinute, double burst) : perSecond_(perMinute / 60.0), burst_(burst) {}

RateDecision LocalRateLimiter::take(const std::string& key) { return takeAt(key, Clock::now()); }

RateDecision LocalRateLimiter::takeAt(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // The sweep runs only once the map reaches 100000 keys, so a normal request costs no scan.
    if (buckets_.size() >= 100000) forgetFullBuckets(now);
    // A key seen for the first time starts with a full bucket, dated now.
    auto [entry, created] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& bucket = entry->second;
    const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
    // Refill happens only when time has moved forward, so updated never goes backwards.
    if (elapsed > 0) {
        bucket.tokens = std::min(burst_, bucket.tokens + elapsed * perSecond_);
        bucket.updated = now;
    }
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return {true, 0};
    }
    return {false, secondsUntilToken(bucket.tokens, perSecond_)};
}

// A full bucket is the same as no bucket, so the map never holds more than the active keys.
void LocalRateLimiter::forgetFullBuckets(Clock::time_point now) {
    std::erase_if(buckets_, [&](const auto& entry) {
        const double elapsed = std::chrono::duration<double>(now - entry.second.updated).count();
        // A bucket that would have refilled to burst by now is dropped; if its key returns,
        // try_emplace recreates it full.
        return entry.second.tokens + elapsed * perSecond_ >= burst_;
    });
}

}  // namespace quonvera::service
