/*
 * Request counts are kept per route and status, and upstream latency histograms per upstream name,
 * over fixed bounds in seconds. Both maps sit behind one mutex. The rate-limited count, the
 * over-capacity count and the in-flight gauge are atomics that callers change directly.
 */
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace quonvera::service {

// The counters /metrics shows, in the Prometheus text format.
class Metrics {
public:
    static constexpr std::array<double, 12> latencyBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                              0.5,   1,    2.5,   5,    10,  30};

    // `route` is one of the service's routes or "other".
    void countRequest(const std::string& route, int status);
    void observeUpstream(const std::string& upstream, double seconds);
    void countRateLimited() { rateLimited_.fetch_add(1); }
    void countOverCapacity() { overCapacity_.fetch_add(1); }
    // Returns the atomic itself, so callers increment it on entry and decrement it on exit; render
    // only reads it.
    std::atomic<int>& inFlight() { return inFlight_; }

    std::string render() const;

private:
    struct Histogram {
        // One count per entry of latencyBuckets, already cumulative when recorded.
        std::array<long, latencyBuckets.size()> counts{};
        long count = 0;
        double sum = 0;
    };
    // Mutable so the const render can lock it.
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, long> requests_;
    std::map<std::string, Histogram> upstream_;
    std::atomic<long> rateLimited_{0};
    std::atomic<long> overCapacity_{0};
    std::atomic<int> inFlight_{0};
};

}  // namespace quonvera::service
