#pragma once

#include "models/Settings.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"

#include <functional>

namespace quonvera {

// "Reset First Launch": the welcome window shows again at the next launch.
void resetFirstLaunch(Settings& settings);

// "Reset All App Data": removes the stored defaults (settings, statistics, installation id) and
// the autostart entry, then quits, so that nothing still held in memory writes them back; the
// next launch starts from the defaults with the welcome window. History and recordings stay.
void resetAllAppData(UserDefaults& defaults, LoginItem& loginItem, Settings& settings,
                     const std::function<void()>& quitApplication);

inline constexpr const char* kResetAllAppDataTitle = "Reset All App Data?";
inline constexpr const char* kResetAllAppDataMessage =
    "All settings and preferences will be cleared. Quonvera will quit; start it again to begin afresh.";

}  // namespace quonvera
