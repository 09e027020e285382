#pragma once

#include "core/Published.h"
#include "models/AudioDevice.h"
#include "models/Settings.h"
#include "models/WhisperModel.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "presentation/PermissionsPanel.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quonvera::ui {

// What the settings window reads and changes, handed over by the composition root.
struct SettingsWindowEnvironment {
    std::shared_ptr<Settings> settings;
    UserDefaults* userDefaults = nullptr;
    LoginItem* loginItem = nullptr;
    // The input devices, following device changes.
    Published<std::vector<AudioDevice>>* inputDevices = nullptr;
    PermissionChecks permissions;
    bool localModelsInBuild = true;
    std::function<std::string_view(WhisperModel)> downloadSizeText;
    std::string version;
    std::string build;
    // How the key standing in for fn is called ("Right Ctrl").
    std::string fnKeyName = "Right Ctrl";
    // Ends the application cleanly (after "Reset All App Data").
    std::function<void()> quitApplication;
    // The updater's check, once there is one; until then the tab says updates are not configured.
    std::function<void()> checkForUpdates;
};

}  // namespace quonvera::ui
