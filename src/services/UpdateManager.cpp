/*
 * Runs update checks on the main thread and hands network work to BackgroundTasks workers. User
 * checks and timer-driven automatic checks both go through startCheck, which keeps at most one
 * fetch running. finishCheck answers every waiting caller and, when an automatic check was
 * pending, handleAutomaticResult downloads or announces the release. announcedVersion_ is shared
 * by these paths and persisted so a release is announced once. Timers, subscriptions and worker
 * completions all capture this, so the destructor tears them down first.
 */
#include "services/UpdateManager.h"

#include "core/Log.h"
#include "models/Settings.h"
#include "models/SettingsStore.h"
#include "platform/UrlOpener.h"
#include "platform/UserNotifications.h"
#include "services/UpdateTransfers.h"

namespace quonvera {

namespace {

// A file:// URL for an absolute path, with everything but unreserved characters and "/" escaped.
std::string fileUrl(const std::filesystem::path& file) {
    // Each byte outside the kept set becomes %XX in uppercase hex. The space in /tmp/a b becomes
    // %20, and a multi-byte UTF-8 character becomes one escape per byte.
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : file.string()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            url += '%';
            url += kHexDigits[byte >> 4];
            url += kHexDigits[byte & 0xF];
        }
    }
    return url;
}

}  // namespace

// trustedKeys_ is computed from configuration_, which is already set because it is declared
// earlier. announcedVersion_ is restored from the store when there is one; otherwise it starts
// empty.
UpdateManager::UpdateManager(UpdateConfiguration configuration, Environment environment)
    : configuration_(std::move(configuration)),
      environment_(std::move(environment)),
      trustedKeys_(trustedUpdateKeys(configuration_)),
      tasks_(std::make_unique<BackgroundTasks>(environment_.mainQueue)) {
    if (environment_.store) announcedVersion_ = environment_.store->stringForKey(kAnnouncedVersionKey).value_or("");
    if (isConfigured()) {
        logLine("UpdateManager: Update framework initialized successfully");
    } else {
        logLine("UpdateManager: Update framework not configured - public signing key missing or invalid");
    }
}

UpdateManager::~UpdateManager() {
    // Subscriptions go first so a settings change can no longer reach this. tasks_ is then reset
    // while every other member still exists, because its work and completions use them.
    settingsSubscriptions_.clear();
    if (firstCheck_) firstCheck_->invalidate();
    if (dailyCheck_) dailyCheck_->invalidate();
    tasks_.reset();
}

void UpdateManager::checkForUpdates(std::function<void(const UpdateCheckResult&)> completion) {
    if (!isConfigured()) {
        logLine("UpdateManager: Cannot check for updates - update framework not configured");
        if (completion)
            completion({UpdateCheckResult::Kind::failed, configuration_.currentVersion, std::nullopt,
                        "updates are not configured for this build"});
        return;
    }
    if (completion) waiting_.push_back(std::move(completion));
    startCheck();
}

void UpdateManager::startCheck() {
    // A check already in flight is joined: the caller is already queued in waiting_ and gets the
    // same result.
    if (checking_) return;
    checking_ = true;
    logLine("UpdateManager: Checking for updates at " + configuration_.feedUrl);
    HttpClient* http = &environment_.http;
    // The worker gets copies of the configuration and keys plus a pointer to the HTTP client,
    // never this. Only the completion, run on the main queue, touches members.
    tasks_->run<UpdateCheckResult>(
        [http, configuration = configuration_, keys = trustedKeys_,
         maxBytes = environment_.maxFeedBytes](std::stop_token stopToken) {
            return fetchUpdateFeed(*http, configuration, keys, maxBytes, stopToken);
        },
        [this](UpdateCheckResult result) { finishCheck(result); });
}

void UpdateManager::finishCheck(const UpdateCheckResult& result) {
    // Cleared first so a completion that asks for another check starts a fresh one.
    checking_ = false;
    switch (result.kind) {
    case UpdateCheckResult::Kind::failed:
        logLine("UpdateManager: Update check failed - " + result.error);
        break;
    case UpdateCheckResult::Kind::upToDate:
        logLine("UpdateManager: Up to date (version " + result.currentVersion + ")");
        break;
    case UpdateCheckResult::Kind::updateAvailable:
        logLine("UpdateManager: Version " + result.update->version + " is available (running " +
                result.currentVersion + ")");
        break;
    }
    // Moved out and reset before the callbacks run, so a callback calling checkForUpdates queues
    // into a new list, not the one being iterated.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    // The user saw this release in the result; the automatic check need not announce it again.
    if (!waiting.empty() && result.update) announcedVersion_ = result.update->version;
    // Runs once per automatic check, including one that joined a running user check. The
    // announcedVersion_ update above keeps a release the user just saw from being announced again.
    if (std::exchange(automaticCheckPending_, false)) handleAutomaticResult(result);
    for (auto& completion : waiting) completion(result);
}

void UpdateManager::setChecksAutomatically(bool on) {
    // Repeating the current value does nothing, so an initial call with false creates no timers.
    if (on == checksAutomatically_) return;
    checksAutomatically_ = on;
    if (firstCheck_) firstCheck_->invalidate();
    if (dailyCheck_) dailyCheck_->invalidate();
    firstCheck_.reset();
    dailyCheck_.reset();
    if (!on || !isConfigured()) return;
    // With the defaults, the first check runs five minutes after this call. It then schedules the
    // 24-hour repeat and checks at once.
    firstCheck_ = environment_.mainQueue.postAfter(environment_.firstAutomaticCheckDelay, [this] {
        firstCheck_.reset();
        dailyCheck_ = environment_.mainQueue.scheduleRepeating(environment_.automaticCheckInterval,
                                                               [this] { automaticCheck(); });
        automaticCheck();
    });
}

void UpdateManager::setDownloadsAutomatically(bool on) { downloadsAutomatically_ = on; }

void UpdateManager::followSettings(const Settings& settings) {
    settingsSubscriptions_.push_back(
        settings.checkForUpdatesAutomatically.subscribe([this](const bool& on) { setChecksAutomatically(on); }));
    settingsSubscriptions_.push_back(
        settings.downloadUpdatesAutomatically.subscribe([this](const bool& on) { setDownloadsAutomatically(on); }));
}

void UpdateManager::automaticCheck() {
    if (!checksAutomatically_) return;
    automaticCheckPending_ = true;
    startCheck();
}

void UpdateManager::handleAutomaticResult(const UpdateCheckResult& result) {
    if (result.kind != UpdateCheckResult::Kind::updateAvailable) return;
    const AvailableUpdate& update = *result.update;
    // For example, if the daily check finds 1.3.0 while 1.3.0 is still downloading or was already
    // announced, nothing happens.
    if (update.version == announcedVersion_ || update.version == downloadingVersion_) return;
    if (downloadsAutomatically_) {
        download(update);
    } else {
        announce(update, std::nullopt);
    }
}

void UpdateManager::download(const AvailableUpdate& update) {
    downloadingVersion_ = update.version;
    logLine("UpdateManager: Downloading version " + update.version + " from " + update.downloadUrl);
    HttpClient* http = &environment_.http;
    tasks_->run<UpdateDownload>(
        [http, update, folder = environment_.downloadFolder](std::stop_token stopToken) {
            return downloadUpdate(*http, update, folder, stopToken);
        },
        [this, update](UpdateDownload outcome) {
            // Success and failure both announce. Without a file, the notification points to the
            // menu instead.
            downloadingVersion_.clear();
            if (outcome.file) {
                logLine("UpdateManager: Downloaded version " + update.version + " to " + outcome.file->string());
            } else {
                logLine("UpdateManager: Download of version " + update.version + " failed - " + outcome.error);
            }
            announce(update, outcome.file);
        });
}

void UpdateManager::announce(const AvailableUpdate& update, const std::optional<std::filesystem::path>& file) {
    // The version is also written to the store, so it is not announced again after a restart.
    if (update.version == announcedVersion_) return;
    announcedVersion_ = update.version;
    if (environment_.store) environment_.store->setString(kAnnouncedVersionKey, announcedVersion_);
    UserNotification notification;
    notification.title = "Quonvera " + update.version + " is available";
    notification.body = file ? "Downloaded to " + file->string() + ". Open it to install the new version."
                             : "Choose Check for Updates... in the Quonvera menu to download it.";
    auto completion = [](std::optional<std::string> error) {
        if (error) logLine("UpdateManager: Could not show the update notification - " + *error);
    };
    if (!file) {
        environment_.notifications.show(notification, completion);
        return;
    }
    // With a file, the notification offers Open, which passes the file URL to the URL opener.
    environment_.notifications.showOffering(
        notification,
        {"Open", [opener = &environment_.urlOpener, url = fileUrl(*file)] { opener->open(url); }}, completion);
}

}  // namespace quonvera
