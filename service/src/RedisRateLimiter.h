#pragma once

#include "RateLimiter.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct redisContext;

namespace quonvera::service {

// Token buckets kept in Redis, so every copy of the service pointed at the same Redis shares
// them. The bucket arithmetic runs in one Lua script on the Redis server, with Redis's clock,
// so concurrent copies cannot both spend the last token. When Redis cannot be reached the
// request is let through (and a line is logged): a Redis outage must not take the service down.
class RedisRateLimiter final : public RateLimiter {
public:
    // `url`: "redis://host:port" or "unix:/path/to/socket".
    RedisRateLimiter(std::string url, double perMinute, double burst);
    ~RedisRateLimiter() override;
    RateDecision take(const std::string& key) override;

    // Whether `url` has one of the accepted forms.
    static bool validUrl(const std::string& url);

private:
    struct ContextDeleter {
        void operator()(redisContext* context) const;
    };
    using Context = std::unique_ptr<redisContext, ContextDeleter>;
    Context connect() const;

    std::string url_;
    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::vector<Context> idle_;  // connections not in use, reused by later requests
};

}  // namespace quonvera::service
