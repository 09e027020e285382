/*
 * Keeps usage counters and a bounded event log in the user defaults. Each track call stamps the
 * event with the injected clock, bumps the matching counter, writes all counters back, then reads,
 * extends and rewrites the stored log, so both stores are updated on every event.
 */
#include "services/AnalyticsService.h"

#include "platform/UserDefaults.h"

#include <utility>

namespace quonvera {

AnalyticsService::AnalyticsService(UserDefaults& defaults, Clock clock)
    : defaults_(defaults), clock_(std::move(clock)) {
    loadStats();
}

void AnalyticsService::loadStats() {
    // Missing or undecodable stored counters leave the AnalyticsStats defaults in place.
    if (auto stored = defaults_.stringForKey(kStatsUserDefaultsKey))
        if (auto decoded = AnalyticsStats::decode(*stored)) stats_ = *decoded;
}

void AnalyticsService::track(AnalyticsEvent event, std::optional<AnalyticsMetadata> metadata) {
    const WallTime now = clock_();
    apply(event, now);
    saveStats();
    appendRecord(AnalyticsRecord{event, now, std::move(metadata)});
}

void AnalyticsService::trackTranscriptionCompleted(bool usedCloud) {
    // Two events are recorded, each with its own clock reading, counter save and log entry.
    track(usedCloud ? AnalyticsEvent::cloudTranscriptionUsed : AnalyticsEvent::localTranscriptionUsed);
    track(AnalyticsEvent::transcriptionCompleted);
}

void AnalyticsService::apply(AnalyticsEvent event, WallTime now) {
    switch (event) {
        case AnalyticsEvent::appLaunched:
            ++stats_.totalLaunches;
            stats_.lastLaunchDate = now;
            break;
        case AnalyticsEvent::transcriptionCompleted: ++stats_.totalTranscriptions; break;
        case AnalyticsEvent::cloudTranscriptionUsed: ++stats_.cloudTranscriptions; break;
        case AnalyticsEvent::localTranscriptionUsed: ++stats_.localTranscriptions; break;
        case AnalyticsEvent::aiEnhancementUsed: ++stats_.aiEnhancementsUsed; break;
        // Other events change no counter but still reach the log.
        default: break;
    }
}

void AnalyticsService::saveStats() { defaults_.setString(kStatsUserDefaultsKey, stats_.encode()); }

std::vector<AnalyticsRecord> AnalyticsService::loadRecords() const {
    // An absent or undecodable log counts as empty, so the next append replaces it with the new
    // record alone.
    if (auto stored = defaults_.stringForKey(kUserDefaultsKey))
        if (auto records = decodeAnalyticsRecords(*stored)) return std::move(*records);
    return {};
}

void AnalyticsService::appendRecord(AnalyticsRecord record) {
    std::vector<AnalyticsRecord> records = loadRecords();
    records.push_back(std::move(record));
    // Drops the oldest records: with 1000 stored, appending makes 1001 and erases the first one.
    if (records.size() > kMaxStoredEvents)
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(records.size() - kMaxStoredEvents));
    defaults_.setString(kUserDefaultsKey, encodeAnalyticsRecords(records));
}

}  // namespace quonvera
