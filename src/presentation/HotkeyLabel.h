#pragma once

#include "models/HotkeyConfig.h"
#include "models/HotkeyMode.h"

#include <string>
#include <string_view>

namespace quonvera {

// The key that stands in for fn on a PC keyboard unless the user chose another one.
inline constexpr std::string_view kDefaultFnStandInName = "Right Ctrl";

// A custom combination in the form Linux desktops print shortcuts, e.g. "Ctrl+Alt+K"
// (Command is the Super key; fn is its stand-in). "None" when the combination is empty.
std::string linuxHotkeyLabel(const HotkeyConfig& config, std::string_view fnStandInName);

// The menu's hint naming the hotkey the user actually holds, e.g. "Hold Right Ctrl to record".
std::string hotkeyHint(HotkeyMode mode, const HotkeyConfig& config, std::string_view fnStandInName);

}  // namespace quonvera
