#pragma once

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>

namespace quonvera {

class MainQueue;
class Settings;
class SettingsStore;
class UpdateManager;
class UrlOpener;
class UserNotifications;
class LibcurlHttpClient;
namespace ui {
class UpdateCheckDialog;
}

// The run's one update manager, configured by the build, following the stored settings, and the
// "Check for Updates..." that the tray menu and the settings window share: it shows the result
// in the update dialog, or the "Updates Not Configured" alert in a build without a feed.
class UpdateChecking {
public:
    UpdateChecking(MainQueue& mainQueue, UserNotifications& notifications, UrlOpener& urlOpener,
                   const Settings& settings, SettingsStore& store, const std::filesystem::path& downloadFolder);
    ~UpdateChecking();

    bool isConfigured() const;
    void checkForUpdates();

private:
    UrlOpener& urlOpener_;
    std::unique_ptr<LibcurlHttpClient> http_;
    std::unique_ptr<UpdateManager> manager_;
    QPointer<ui::UpdateCheckDialog> dialog_;
};

}  // namespace quonvera
