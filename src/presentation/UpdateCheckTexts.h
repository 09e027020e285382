#pragma once

#include "models/UpdateCheck.h"

#include <string>

namespace quonvera {

// What the update-check dialog says: while the check runs, and about its result.
struct UpdateCheckTexts {
    std::string headline;
    std::string message;
    std::string releaseNotes;     // empty: no notes section
    bool offersDownload = false;  // a "Download" button for the new release
    bool operator==(const UpdateCheckTexts&) const = default;
};

UpdateCheckTexts checkingForUpdatesTexts();
UpdateCheckTexts updateCheckTexts(const UpdateCheckResult& result);

}  // namespace quonvera
