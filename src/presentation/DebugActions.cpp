/*
 * Two debug actions on stored settings: one clears the first-launch flag and saves it, the other
 * wipes all defaults, unregisters autostart and quits.
 */
#include "presentation/DebugActions.h"

#include "core/Log.h"

namespace quonvera {

void resetFirstLaunch(Settings& settings) {
    settings.hasCompletedFirstLaunch = false;
    settings.save();
}

void resetAllAppData(UserDefaults& defaults, LoginItem& loginItem, Settings& settings,
                     const std::function<void()>& quitApplication) {
    logLine("SettingsWindow: Resetting all app data");
    defaults.removeAll();
    // A failure to unregister is only logged; the reset and the quit go ahead regardless.
    if (const auto error = loginItem.setRegistered(false)) logLine("SettingsWindow: Could not remove the autostart entry: " + *error);
    settings.hasCompletedFirstLaunch = false;
    settings.launchAtLogin = false;
    quitApplication();
}

}  // namespace quonvera
