#pragma once

#include "core/BackgroundTasks.h"
#include "core/MainQueue.h"
#include "core/MinisignSignature.h"
#include "core/Subscription.h"
#include "models/UpdateCheck.h"
#include "services/UpdateConfiguration.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quonvera {

class HttpClient;
class Settings;
class SettingsStore;
class UrlOpener;
class UserNotifications;

// Learns from the signed update feed whether a newer release exists. One for the whole run,
// shared by the tray menu and the settings window. It never installs anything: a user check
// reports its result, an automatic check announces a newer release once with a desktop
// notification and, when automatic downloads are on, first downloads it into the cache folder and
// keeps it only if its SHA-256 matches the feed; the notification then offers to open it.
// Main thread only; the network runs on workers.
class UpdateManager {
public:
    struct Environment {
        MainQueue& mainQueue;
        HttpClient& http;
        UserNotifications& notifications;
        UrlOpener& urlOpener;  // opens a downloaded release from its notification
        std::filesystem::path downloadFolder;
        // Remembers the last version announced, so a restart does not announce it again.
        SettingsStore* store = nullptr;
        Duration firstAutomaticCheckDelay = std::chrono::minutes(5);
        Duration automaticCheckInterval = std::chrono::hours(24);
        std::size_t maxFeedBytes = 64 * 1024;
    };

    static constexpr const char* kAnnouncedVersionKey = "lastAnnouncedUpdateVersion";

    UpdateManager(UpdateConfiguration configuration, Environment environment);
    ~UpdateManager();
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // Whether the build names a feed and a valid key; fixed for the run.
    bool isConfigured() const { return !trustedKeys_.empty(); }

    // A check the user asked for. `completion` runs on the main queue with the result; a check
    // already under way is joined rather than repeated. Unconfigured: logs and completes at once
    // with a failure.
    void checkForUpdates(std::function<void(const UpdateCheckResult&)> completion);

    // Automatic checks: the first a few minutes after they are turned on, then daily.
    void setChecksAutomatically(bool on);
    void setDownloadsAutomatically(bool on);
    // Applies the two stored settings now and whenever they change, until destroyed.
    void followSettings(const Settings& settings);

private:
    using Completion = std::function<void(const UpdateCheckResult&)>;
    void startCheck();
    void finishCheck(const UpdateCheckResult& result);
    void automaticCheck();
    void handleAutomaticResult(const UpdateCheckResult& result);
    void download(const AvailableUpdate& update);
    void announce(const AvailableUpdate& update, const std::optional<std::filesystem::path>& file);

    UpdateConfiguration configuration_;
    Environment environment_;
    std::vector<MinisignPublicKey> trustedKeys_;
    bool checksAutomatically_ = false;
    bool downloadsAutomatically_ = false;
    bool checking_ = false;
    bool automaticCheckPending_ = false;
    std::vector<Completion> waiting_;
    std::string announcedVersion_;
    std::string downloadingVersion_;
    std::shared_ptr<Timer> firstCheck_;
    std::shared_ptr<Timer> dailyCheck_;
    SubscriptionSet settingsSubscriptions_;
    // Last: destroyed first, so running work is stopped and joined while the rest still exists.
    std::unique_ptr<BackgroundTasks> tasks_;
};

}  // namespace quonvera
