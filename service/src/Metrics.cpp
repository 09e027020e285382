/*
 * A single mutex guards the request counts and the per-upstream histograms, while the other
 * counters are atomics updated without it. render takes the same mutex, so it writes a consistent
 * snapshot of both maps in Prometheus text.
 */
#include "Metrics.h"

#include <sstream>

namespace quonvera::service {

void Metrics::countRequest(const std::string& route, int status) {
    std::lock_guard lock(mutex_);
    ++requests_[{route, status}];
}

void Metrics::observeUpstream(const std::string& upstream, double seconds) {
    std::lock_guard lock(mutex_);
    Histogram& histogram = upstream_[upstream];
    // The buckets are cumulative: each bound at or above the value is incremented. For 0.3 s, that
    // is the six buckets 0.5 through 30. Values above 30 s land only in count, which render prints
    // as the +Inf bucket.
    for (size_t i = 0; i < latencyBuckets.size(); ++i)
        if (seconds <= latencyBuckets[i]) ++histogram.counts[i];
    ++histogram.count;
    histogram.sum += seconds;
}

std::string Metrics::render() const {
    std::ostringstream out;
    std::lock_guard lock(mutex_);
    out << "# HELP quonvera_requests_total Requests answered, by route and status.\n"
           "# TYPE quonvera_requests_total counter\n";
    // std::map iterates in key order, so lines come out sorted by route and then by status.
    for (const auto& [key, count] : requests_)
        out << "quonvera_requests_total{route=\"" << key.first << "\",status=\"" << key.second << "\"} " << count << "\n";
    out << "# HELP quonvera_upstream_latency_seconds Time the provider took to answer.\n"
           "# TYPE quonvera_upstream_latency_seconds histogram\n";
    for (const auto& [upstream, histogram] : upstream_) {
        for (size_t i = 0; i < latencyBuckets.size(); ++i)
            out << "quonvera_upstream_latency_seconds_bucket{upstream=\"" << upstream << "\",le=\"" << latencyBuckets[i]
                << "\"} " << histogram.counts[i] << "\n";
        // The +Inf bucket is the total observation count, as the histogram format requires.
        out << "quonvera_upstream_latency_seconds_bucket{upstream=\"" << upstream << "\",le=\"+Inf\"} "
            << histogram.count << "\n";
        out << "quonvera_upstream_latency_seconds_sum{upstream=\"" << upstream << "\"} " << histogram.sum << "\n";
        out << "quonvera_upstream_latency_seconds_count{upstream=\"" << upstream << "\"} " << histogram.count << "\n";
    }
    out << "# HELP quonvera_in_flight_requests Requests being worked on now.\n"
           "# TYPE quonvera_in_flight_requests gauge\n"
           "quonvera_in_flight_requests " << inFlight_.load() << "\n"
           "# HELP quonvera_rate_limited_total Requests refused with 429 by the per-installation limit.\n"
           "# TYPE quonvera_rate_limited_total counter\n"
           "quonvera_rate_limited_total " << rateLimited_.load() << "\n"
           "# HELP quonvera_over_capacity_total Requests refused with 503 because the concurrency limit was reached.\n"
           "# TYPE quonvera_over_capacity_total counter\n"
           "quonvera_over_capacity_total " << overCapacity_.load() << "\n";
    return out.str();
}

}  // namespace quonvera::service
