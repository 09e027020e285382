/*
 * Owns the run's HTTP client and update manager and the one update dialog. The manager is built
 * from the build's feed and keys and the current version, then follows the stored settings. A
 * check either shows the not-configured alert or reuses one dialog, which deletes itself when
 * finished and is tracked by a QPointer so late results are dropped.
 */
#include "app/UpdateChecking.h"

#include "platform/UrlOpener.h"
#include "platform/linux/LibcurlHttpClient.h"
#include "services/UpdateManager.h"
#include "ui/UpdateCheckDialog.h"
#include "ui/UpdatesNotConfigured.h"

#include <QuonveraVersion.h>

namespace quonvera {

// http_ is made in the initializer list so that *http_ exists before the manager, which is given a
// reference to it, is constructed in the body.
UpdateChecking::UpdateChecking(MainQueue& mainQueue, UserNotifications& notifications, UrlOpener& urlOpener,
                               const Settings& settings, SettingsStore& store,
                               const std::filesystem::path& downloadFolder)
    : urlOpener_(urlOpener), http_(std::make_unique<LibcurlHttpClient>()) {
    manager_ = std::make_unique<UpdateManager>(
        UpdateConfiguration{QUONVERA_UPDATE_FEED_URL, QUONVERA_UPDATE_PUBLIC_KEY, QUONVERA_UPDATE_SECOND_PUBLIC_KEY,
                            kVersion},
        UpdateManager::Environment{mainQueue, *http_, notifications, urlOpener, downloadFolder, &store});
    manager_->followSettings(settings);
}

UpdateChecking::~UpdateChecking() {
    manager_.reset();  // stops its transfers before the client goes
    // Null once the dialog has finished and deleted itself, in which case this is a no-op.
    delete dialog_.data();
}

bool UpdateChecking::isConfigured() const { return manager_->isConfigured(); }

void UpdateChecking::checkForUpdates() {
    // An unconfigured build still calls the manager, with an empty callback, before it shows the
    // alert.
    if (!manager_->isConfigured()) {
        manager_->checkForUpdates({});
        UpdatesNotConfigured::showAlert();
        return;
    }
    // While a dialog is open it is reused; after it is finished it deletes itself, the QPointer
    // becomes null, and the next check makes a new one.
    if (!dialog_) {
        dialog_ = new ui::UpdateCheckDialog([this](const std::string& url) { urlOpener_.open(url); });
        QObject::connect(dialog_, &QDialog::finished, dialog_, &QObject::deleteLater);
    }
    dialog_->showChecking();
    // The callback holds its own QPointer, so a result that arrives after the dialog is gone is
    // dropped.
    QPointer<ui::UpdateCheckDialog> dialog = dialog_;
    manager_->checkForUpdates([dialog](const UpdateCheckResult& result) {
        if (dialog) dialog->showResult(result);
    });
}

}  // namespace quonvera
