#pragma once

class QWidget;

namespace quonvera {

// "Check for Updates..." while the build has no update feed to check: says so in the log when
// made and, on every check, in the log and in an alert.
class UpdatesNotConfigured {
public:
    UpdatesNotConfigured();

    // Logs the line and shows the "Updates Not Configured" alert (one per call), without waiting
    // for it to be closed.
    void checkForUpdates();

    // Shows the alert alone, without the log line (for a caller that logs for itself).
    static void showAlert();

    // The alert, for tests and screenshots: the one most recently shown and still open, else null.
    static QWidget* openAlert();
};

}  // namespace quonvera
