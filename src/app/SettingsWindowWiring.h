#pragma once

#include "ui/SettingsWindowController.h"

#include <functional>
#include <memory>

namespace quonvera {

class DesktopServices;
class LoginItem;
class OnDeviceRecognizerFactory;

// The settings window over the application's real services.
std::unique_ptr<ui::SettingsWindowController> makeSettingsWindowController(
    DesktopServices& services, UserDefaults& userDefaults, std::shared_ptr<Settings> settings, LoginItem& loginItem,
    const OnDeviceRecognizerFactory& recognizerFactory, std::string fnStandInName,
    std::function<void()> checkForUpdates = {});

// Start at login through the desktop's autostart folder, starting this program.
std::unique_ptr<LoginItem> makeLoginItem();

}  // namespace quonvera
