/*
 * Tests the text that names the user's hotkey. hotkeyHint builds the "Hold ... to record" line
 * from the mode, the stored combination and the name of the key standing in for fn.
 * fnStandInDisplayName turns an X keysym name into that display name, or into no name.
 */
#include "presentation/HotkeyLabel.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

// Virtual key codes of the stored hotkey.
constexpr std::uint16_t kKeyK = 40, kSpace = 49, kReturn = 36, kLeftArrow = 123, kF5 = 96, kFn = 63;

TEST(HotkeyHintTest, NamesTheKeyTheUserHolds) {
    struct Case {
        const char* name;
        HotkeyMode mode;
        HotkeyConfig config;
        std::string_view fnStandIn;
        const char* hint;
    } cases[] = {
        {"fn stand-in by default", HotkeyMode::fnKey, {}, kDefaultFnStandInName, "Hold Right Ctrl to record"},
        {"another fn stand-in", HotkeyMode::fnKey, {}, "Right Alt", "Hold Right Alt to record"},
        {"fn mode ignores a stored combination", HotkeyMode::fnKey, {.useControl = true, .keyCode = kKeyK},
         kDefaultFnStandInName, "Hold Right Ctrl to record"},
        {"control option key", HotkeyMode::customModifiers, {.useControl = true, .useOption = true, .keyCode = kKeyK},
         kDefaultFnStandInName, "Hold Ctrl+Alt+K to record"},
        {"all modifiers in desktop order", HotkeyMode::customModifiers,
         {.useControl = true, .useOption = true, .useCommand = true, .useShift = true, .keyCode = kSpace},
         kDefaultFnStandInName, "Hold Ctrl+Alt+Shift+Super+Space to record"},
        {"fn flag is its stand-in", HotkeyMode::customModifiers, {.useShift = true, .useFn = true, .keyCode = std::nullopt},
         kDefaultFnStandInName, "Hold Shift+Right Ctrl to record"},
        {"fn key code is its stand-in", HotkeyMode::customModifiers, {.keyCode = kFn}, "Menu", "Hold Menu to record"},
        {"symbol keys in words", HotkeyMode::customModifiers, {.useCommand = true, .keyCode = kReturn},
         kDefaultFnStandInName, "Hold Super+Enter to record"},
        {"arrow key", HotkeyMode::customModifiers, {.useOption = true, .keyCode = kLeftArrow}, kDefaultFnStandInName,
         "Hold Alt+Left to record"},
        {"function key", HotkeyMode::customModifiers, {.keyCode = kF5}, kDefaultFnStandInName, "Hold F5 to record"},
        {"empty combination", HotkeyMode::customModifiers, {}, kDefaultFnStandInName, "Hold None to record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hotkeyHint(c.mode, c.config, c.fnStandIn), c.hint);
    }
}

TEST(FnStandInDisplayNameTest, NamesTheKeysymInWords) {
    struct Case {
        const char* keysym;
        std::optional<std::string> name;
    } cases[] = {
        {"", "Right Ctrl"},           {"Control_R", "Right Ctrl"}, {"Alt_R", "Right Alt"},
        {"ISO_Level3_Shift", "AltGr"}, {"Menu", "Menu"},            {"Hyper_R", "Hyper R"},
        {"F13", "F13"},               {"none", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        // Some keysyms map to fixed words, such as AltGr for ISO_Level3_Shift. Others are shown
        // readably, as Hyper_R becomes "Hyper R". "none" gives no name at all.
        EXPECT_EQ(fnStandInDisplayName(c.keysym), c.name);
    }
}

}  // namespace
}  // namespace quonvera
