/*
 * Keeps the launchAtLogin setting in line with the real login registration. refresh copies the
 * registration into the setting, and set stores the user's wish first, then falls back to refresh
 * when registering fails.
 */
#include "presentation/LaunchAtLogin.h"

#include "core/Log.h"

namespace quonvera {

LaunchAtLogin::LaunchAtLogin(Settings& settings, LoginItem& loginItem) : settings_(settings), loginItem_(loginItem) {}

bool LaunchAtLogin::refresh() {
    const bool registered = loginItem_.isRegistered();
    if (settings_.launchAtLogin.get() != registered) {
        settings_.launchAtLogin = registered;
        settings_.save();
    }
    return registered;
}

bool LaunchAtLogin::set(bool on) {
    settings_.launchAtLogin = on;
    settings_.save();
    if (const auto error = loginItem_.setRegistered(on)) {
        logLine("Failed to update launch at login: " + *error);
        return refresh();
    }
    return on;
}

}  // namespace quonvera
