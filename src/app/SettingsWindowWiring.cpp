/*
 * Builds the settings window's environment from the application's real services, wrapping the
 * permission manager in lambdas and filling in the build's version, its build number and whether
 * local models are part of it. It also makes the login item that starts this program from the
 * desktop's autostart folder.
 */
#include "app/SettingsWindowWiring.h"

#include "app/AppDelegateServices.h"
#include "localmodel/WhisperModelCatalog.h"
#include "platform/OnDeviceRecognizer.h"
#include "platform/linux/XdgAppDirectories.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "services/AudioDeviceManager.h"
#include "services/PermissionManager.h"

#include <QCoreApplication>
#include <QuonveraVersion.h>

namespace quonvera {

std::unique_ptr<LoginItem> makeLoginItem() {
    // The autostart entry names the executable's path as Qt reports it for this run.
    return std::make_unique<XdgAutostartLoginItem>(xdgAutostartFolder(),
                                                   QCoreApplication::applicationFilePath().toStdString());
}

std::unique_ptr<ui::SettingsWindowController> makeSettingsWindowController(
    DesktopServices& services, UserDefaults& userDefaults, std::shared_ptr<Settings> settings, LoginItem& loginItem,
    const OnDeviceRecognizerFactory& recognizerFactory, std::string fnStandInName,
    std::function<void()> checkForUpdates) {
    // The lambdas below capture this reference, and inputDevices, userDefaults and loginItem are
    // stored as raw pointers, so DesktopServices, the defaults and the login item must all outlive
    // the returned controller.
    PermissionManager& permissions = services.permissions();
    ui::SettingsWindowEnvironment environment;
    environment.settings = std::move(settings);
    environment.userDefaults = &userDefaults;
    environment.loginItem = &loginItem;
    environment.inputDevices = &services.devices().inputDevices();
    environment.permissions = PermissionChecks{
        [&permissions] { return permissions.currentStatus(); },
        [&permissions] { return permissions.accessibilityProblem(); },
        [&permissions] { permissions.openAccessibilitySettings(); },
        [&permissions](std::function<void(bool)> answer) { permissions.requestMicrophoneAccess(std::move(answer)); },
    };
    // Asked once, here; the window keeps this answer for its lifetime.
    environment.localModelsInBuild = recognizerFactory.isPartOfThisBuild();
    environment.downloadSizeText = [](WhisperModel model) { return downloadSizeText(model); };
    environment.version = kVersion;
    environment.build = kBuildNumber;
    environment.fnKeyName = std::move(fnStandInName);
    // Quitting ends QApplication::exec, after which runApplication calls applicationWillTerminate.
    environment.quitApplication = [] { QCoreApplication::quit(); };
    // May be empty, which is the default in the declaration.
    environment.checkForUpdates = std::move(checkForUpdates);
    return std::make_unique<ui::SettingsWindowController>(std::move(environment));
}

}  // namespace quonvera
