/*
 * Builds the dialog texts for a check in progress and for each result kind; only an available
 * update fills the release notes and offers a download.
 */
#include "presentation/UpdateCheckTexts.h"

namespace quonvera {

UpdateCheckTexts checkingForUpdatesTexts() { return {"Checking for updates...", "", "", false}; }

UpdateCheckTexts updateCheckTexts(const UpdateCheckResult& result) {
    switch (result.kind) {
    case UpdateCheckResult::Kind::upToDate:
        return {"You're up to date!", "Quonvera " + result.currentVersion + " is the newest version available.", "",
                false};
    case UpdateCheckResult::Kind::updateAvailable: {
        // Requires result.update to be set for this kind, since it is dereferenced without a
        // check.
        const AvailableUpdate& update = *result.update;
        std::string message = "Quonvera " + update.version + " is available - you have " + result.currentVersion + ".";
        // An empty release date leaves out the Released sentence.
        if (!update.releaseDate.empty()) message += " Released " + update.releaseDate + ".";
        return {"A new version of Quonvera is available!", message, update.notes, true};
    }
    // failed breaks out to the shared return below, which also serves any kind not listed.
    case UpdateCheckResult::Kind::failed:
        break;
    }
    return {"Update check failed", "Quonvera could not check for updates: " + result.error + ".", "", false};
}

}  // namespace quonvera
