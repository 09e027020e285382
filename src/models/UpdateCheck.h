#pragma once

#include <optional>
#include <string>

namespace quonvera {

// A newer release described by the signed update feed.
struct AvailableUpdate {
    std::string version;
    std::string releaseDate;  // as the feed gives it; may be empty
    std::string downloadUrl;
    std::string sha256;       // of the download, lower-case hex
    std::string notes;        // release notes, plain text
};

// The outcome of one update check.
struct UpdateCheckResult {
    enum class Kind { upToDate, updateAvailable, failed };
    Kind kind = Kind::failed;
    std::string currentVersion;
    std::optional<AvailableUpdate> update;  // with updateAvailable
    std::string error;                      // with failed: why, in a few words
};

}  // namespace quonvera
