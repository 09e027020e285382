// The recording of a failed dictation, kept so that the dictation can be tried again.

#include "dictation/AppCoordinator.h"

#include "core/Log.h"

#include <system_error>
#include <utility>

namespace quonvera {

// Remembers the file the router now has, so completion or failure can tell which recording it was;
// a later call replaces it.
void AppCoordinator::transcribeDictation(const std::filesystem::path& file) {
    dictationRecordingFile_ = file;
    services_.transcriptionEngine->transcribe(file);
}

// The router deletes a recording once it has its text.
void AppCoordinator::dictationTranscribed() {
    // Always clears the file with the router; when it was the kept failed recording, a successful
    // retry, the retry offer goes too.
    const auto file = std::exchange(dictationRecordingFile_, std::nullopt);
    if (file && file == failedRecording_) {
        failedRecording_.reset();
        canRetryLastDictation_ = false;
    }
}

void AppCoordinator::keepFailedRecording() {
    // Nothing is kept when no plain dictation's file was with the router.
    if (const auto file = std::exchange(dictationRecordingFile_, std::nullopt)) keepFailedRecording(*file);
}

void AppCoordinator::keepFailedRecording(const std::filesystem::path& file) {
    // Only one failed recording is kept: a different older one is deleted, while the same file
    // failing again on a retry stays.
    if (failedRecording_ && *failedRecording_ != file) {
        std::error_code ignored;
        std::filesystem::remove(*failedRecording_, ignored);
    }
    logLine("AppCoordinator: Keeping the failed recording for a retry: " + file.string());
    failedRecording_ = file;
    canRetryLastDictation_ = true;
}

void AppCoordinator::retryLastDictation() {
    // A retry is allowed only while idle or downloading, the same phases in which a new dictation
    // may begin.
    if (!failedRecording_ || !(isIn(AppState::Kind::idle) || isIn(AppState::Kind::downloadingModel))) return;
    std::error_code error;
    // A file removed meanwhile withdraws the offer instead of going to the router; an error from
    // the check counts as gone.
    if (!std::filesystem::is_regular_file(*failedRecording_, error)) {
        logLine("AppCoordinator: The failed recording is gone: " + failedRecording_->string());
        failedRecording_.reset();
        canRetryLastDictation_ = false;
        return;
    }
    logLine("AppCoordinator: Retrying the last failed dictation, transcribing...");
    services_.analytics->track(AnalyticsEvent::transcriptionStarted);
    // failedRecording_ stays set while it transcribes: dictationTranscribed clears it on success,
    // and keepFailedRecording keeps it on failure.
    postState(AppState::transcribing());
    transcribeDictation(*failedRecording_);
}

}  // namespace quonvera
