/*
 * Hotkey modes and their string conversions for stored settings.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quonvera {

// Which hotkey rule applies.
enum class HotkeyMode { fnKey, customModifiers };

// Iterated by hotkeyModeFromRawValue; a mode missing here cannot be read back.
inline constexpr std::array<HotkeyMode, 2> kAllHotkeyModes = {HotkeyMode::fnKey, HotkeyMode::customModifiers};

std::string_view rawValue(HotkeyMode mode);
std::optional<HotkeyMode> hotkeyModeFromRawValue(std::string_view raw);

}  // namespace quonvera
