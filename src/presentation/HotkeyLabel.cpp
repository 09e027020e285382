#include "presentation/HotkeyLabel.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace quonvera {
namespace {

// Keys whose stored label is a Mac symbol get the word a PC keyboard prints on them.
std::string linuxKeyName(std::uint16_t keyCode, std::string_view fnStandInName) {
    static const std::unordered_map<std::string, std::string> words = {
        {"↩", "Enter"}, {"⌅", "Enter"},    {"⇥", "Tab"},    {"⌫", "Backspace"}, {"⎋", "Esc"},
        {"←", "Left"},  {"→", "Right"},    {"↓", "Down"},   {"↑", "Up"},        {"↖", "Home"},
        {"↘", "End"},   {"⇞", "Page Up"},  {"⇟", "Page Down"}, {"⌦", "Delete"},
    };
    const std::string name = keyName(keyCode);
    if (name == "fn") return std::string(fnStandInName);
    if (auto it = words.find(name); it != words.end()) return it->second;
    return name;
}

}  // namespace

std::optional<std::string> fnStandInDisplayName(std::string_view keysymName) {
    static const std::unordered_map<std::string_view, std::string> names = {
        {"", std::string(kDefaultFnStandInName)},
        {"Control_R", "Right Ctrl"}, {"Control_L", "Left Ctrl"},   {"Alt_R", "Right Alt"},
        {"Alt_L", "Left Alt"},       {"Super_R", "Right Super"},   {"Super_L", "Left Super"},
        {"Shift_R", "Right Shift"},  {"Shift_L", "Left Shift"},    {"ISO_Level3_Shift", "AltGr"},
        {"Caps_Lock", "Caps Lock"},  {"Scroll_Lock", "Scroll Lock"},
    };
    // "none" is checked before the table, so it yields no name rather than a converted "none".
    if (keysymName == "none") return std::nullopt;
    if (auto it = names.find(keysymName); it != names.end()) return it->second;
    std::string name(keysymName);
    // An unlisted keysym keeps its text with underscores turned into spaces, e.g. "Hyper_R"
    // becomes "Hyper R".
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

std::string linuxHotkeyLabel(const HotkeyConfig& config, std::string_view fnStandInName) {
    std::vector<std::string> parts;
    if (config.useControl) parts.emplace_back("Ctrl");
    if (config.useOption) parts.emplace_back("Alt");
    if (config.useShift) parts.emplace_back("Shift");
    if (config.useCommand) parts.emplace_back("Super");
    if (config.useFn) parts.emplace_back(fnStandInName);
    if (config.keyCode) parts.push_back(linuxKeyName(*config.keyCode, fnStandInName));
    if (parts.empty()) return "None";
    std::string label = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) label += "+" + parts[i];
    return label;
}

std::string hotkeyHint(HotkeyMode mode, const HotkeyConfig& config, std::string_view fnStandInName) {
    const std::string key =
        mode == HotkeyMode::fnKey ? std::string(fnStandInName) : linuxHotkeyLabel(config, fnStandInName);
    return "Hold " + key + " to record";
}

}  // namespace quonvera
