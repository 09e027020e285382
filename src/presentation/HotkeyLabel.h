#pragma once

#include "models/HotkeyConfig.h"
#include "models/HotkeyMode.h"

#include <optional>
#include <string>
#include <string_view>

namespace quonvera {

// The key that stands in for fn on a PC keyboard unless the user chose another one.
inline constexpr std::string_view kDefaultFnStandInName = "Right Ctrl";

// How to call the key named by an X keysym name as the keyboard monitor takes it from
// QUONVERA_FN_KEY ("Control_R" is "Right Ctrl"; empty is the default, Right Ctrl). None for
// "none", which leaves fn without a stand-in.
std::optional<std::string> fnStandInDisplayName(std::string_view keysymName);

// A custom combination in the form Linux desktops print shortcuts, e.g. "Ctrl+Alt+K"
// (Command is the Super key; fn is its stand-in). "None" when the combination is empty.
std::string linuxHotkeyLabel(const HotkeyConfig& config, std::string_view fnStandInName);

// The menu's hint naming the hotkey the user actually holds, e.g. "Hold Right Ctrl to record".
std::string hotkeyHint(HotkeyMode mode, const HotkeyConfig& config, std::string_view fnStandInName);

}  // namespace quonvera
