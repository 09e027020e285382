#include "presentation/HotkeyLabel.h"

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
