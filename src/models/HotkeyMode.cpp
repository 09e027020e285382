/*
 * Converts hotkey modes to and from their stored strings, reading by lookup over every mode.
 */
#include "models/HotkeyMode.h"

namespace quonvera {

std::string_view rawValue(HotkeyMode mode) { return mode == HotkeyMode::fnKey ? "fn" : "modifiers"; }

std::optional<HotkeyMode> hotkeyModeFromRawValue(std::string_view raw) {
    for (HotkeyMode mode : kAllHotkeyModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

}  // namespace quonvera
