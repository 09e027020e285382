#pragma once

#include "models/Settings.h"
#include "platform/LoginItem.h"

namespace quonvera {

// The "Launch at Login" toggle: it shows whether the application is registered, and a change
// registers or unregisters it. When that fails, the setting goes back to what is really in
// place and the failure is logged ("Failed to update launch at login: {error}").
class LaunchAtLogin {
public:
    LaunchAtLogin(Settings& settings, LoginItem& loginItem);

    // What the toggle shows; brings the setting in line with it (saving when it differed).
    bool refresh();
    // The user switched the toggle; returns what it now shows.
    bool set(bool on);

private:
    Settings& settings_;
    LoginItem& loginItem_;
};

}  // namespace quonvera
