/*
 * Rate limiting across copies of the service, with the buckets kept in Redis. A Lua script read,
 * refills and writes each bucket in one EVAL, using the Redis server's clock, and gives the hash
 * an expiry of the full-refill time plus one second. Connections are reused from an idle pool
 * under a mutex, while the command itself runs outside the lock. When Redis cannot be reached or
 * answers in an unexpected shape, the request is allowed and the reason is printed.
 */
#include "RedisRateLimiter.h"

#include <hiredis/hiredis.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

namespace quonvera::service {
namespace {

// KEYS[1] the bucket; ARGV: refill per second, burst. Returns {allowed, tokens left}.
const char* const takeScript = R"lua(
local rate = tonumber(ARGV[1])
local burst = tonumber(ARGV[2])
local clock = redis.call('TIME')
local now = tonumber(clock[1]) + tonumber(clock[2]) / 1000000
local stored = redis.call('HMGET', KEYS[1], 'tokens', 'at')
local tokens = tonumber(stored[1]) or burst
local at = tonumber(stored[2]) or now
if now > at then tokens = math.min(burst, tokens + (now - at) * rate) end
local allowed = 0
if tokens >= 1 then
  tokens = tokens - 1
  allowed = 1
end
redis.call('HSET', KEYS[1], 'tokens', tostring(tokens), 'at', tostring(now))
redis.call('EXPIRE', KEYS[1], math.ceil(burst / rate) + 1)
return {allowed, tostring(tokens)}
)lua";

// Frees hiredis reply objects through unique_ptr.
struct ReplyDeleter {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};

}  // namespace

void RedisRateLimiter::ContextDeleter::operator()(redisContext* context) const { redisFree(context); }

bool RedisRateLimiter::validUrl(const std::string& url) {
    // A unix: URL must be followed by a socket path.
    if (url.starts_with("unix:")) return url.size() > 5;
    if (!url.starts_with("redis://")) return false;
    const auto colon = url.rfind(':');
    return colon > 8 && colon + 1 < url.size() && url.find_first_not_of("0123456789", colon + 1) == std::string::npos;
}

RedisRateLimiter::RedisRateLimiter(std::string url, double perMinute, double burst)
    : url_(std::move(url)), perSecond_(perMinute / 60.0), burst_(burst) {}

RedisRateLimiter::~RedisRateLimiter() = default;

RedisRateLimiter::Context RedisRateLimiter::connect() const {
    // One second applies both to connecting and, through redisSetTimeout, to each command
    // afterwards.
    const timeval timeout{1, 0};
    redisContext* context = nullptr;
    if (url_.starts_with("unix:")) {
        context = redisConnectUnixWithTimeout(url_.substr(5).c_str(), timeout);
    } else {
        const auto colon = url_.rfind(':');
        const std::string host = url_.substr(8, colon - 8);
        context = redisConnectWithTimeout(host.c_str(), std::stoi(url_.substr(colon + 1)), timeout);
    }
    Context owned(context);
    if (!owned || owned->err) {
        std::cout << "RedisRateLimiter: Redis unavailable, not limiting: "
                  << (owned ? owned->errstr : "cannot allocate a connection") << std::endl;
        return nullptr;
    }
    redisSetTimeout(owned.get(), timeout);
    return owned;
}

RateDecision RedisRateLimiter::take(const std::string& key) {
    Context context;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            context = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    // A new connection is opened only when the pool is empty, so the pool grows to the peak number
    // of concurrent requests.
    if (!context) context = connect();
    if (!context) return {true, 0};

    const std::string bucket = "quonvera:rate:" + key;
    char rate[32], burst[32];
    // The rate and burst are sent as text with nine significant digits; 30 a minute becomes 0.5.
    std::snprintf(rate, sizeof rate, "%.9g", perSecond_);
    std::snprintf(burst, sizeof burst, "%.9g", burst_);
    std::unique_ptr<redisReply, ReplyDeleter> reply(static_cast<redisReply*>(
        redisCommand(context.get(), "EVAL %s 1 %s %s %s", takeScript, bucket.c_str(), rate, burst)));
    // The script must return exactly an integer flag and a string token count. Any other reply, or
    // no reply, counts as Redis being unavailable.
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements != 2 ||
        reply->element[0]->type != REDIS_REPLY_INTEGER || reply->element[1]->type != REDIS_REPLY_STRING) {
        std::cout << "RedisRateLimiter: Redis unavailable, not limiting: "
                  << (reply && reply->type == REDIS_REPLY_ERROR ? reply->str : context->errstr) << std::endl;
        return {true, 0};  // the connection is dropped; the next request opens a new one
    }
    const bool allowed = reply->element[0]->integer == 1;
    const double tokens = std::strtod(reply->element[1]->str, nullptr);
    {
        std::lock_guard lock(mutex_);
        // Only a connection that produced a well-formed reply goes back to the pool.
        idle_.push_back(std::move(context));
    }
    if (allowed) return {true, 0};
    // The wait is computed from the tokens the script left. For example, 0.2 tokens at 0.5 per
    // second gives 2 seconds.
    return {false, secondsUntilToken(tokens, perSecond_)};
}

}  // namespace quonvera::service
