/*
 * Checks how chooseFnStandInKey picks its key: an explicit name wins over the QUONVERA_FN_KEY
 * variable, which wins over right Ctrl, returned with an empty name. The name "none" gives keysym
 * 0 without being flagged unknown, while an unrecognised name gives keysym 0 with unknownName set.
 */
#include "platform/linux/FnStandInKey.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quonvera {
namespace {

// The monitor and the shortcut recorder both take the fn stand-in from here.
TEST(FnStandInKeyTest, ExplicitNameThenEnvironmentThenRightCtrl) {
    // The variable is saved so that the loop's setenv and unsetenv calls do not leak into later
    // tests.
    const char* saved = std::getenv("QUONVERA_FN_KEY");
    // Copied into a string because a later setenv may invalidate the pointer getenv returned.
    const std::string previous = saved ? saved : "";
    struct Case {
        std::optional<std::string> explicitName;
        const char* environment;  // null: unset
        std::string name;
        unsigned long keysym;
        bool unknown;
    } cases[] = {
        {std::nullopt, nullptr, "", XK_Control_R, false},
        {std::nullopt, "Menu", "Menu", XK_Menu, false},
        {std::string("Super_R"), "Menu", "Super_R", XK_Super_R, false},
        {std::nullopt, "none", "none", 0, false},
        {std::nullopt, "NoSuchKey", "NoSuchKey", 0, true},
    };
    for (const Case& c : cases) {
        // The first case has an empty name, so its trace line is blank.
        SCOPED_TRACE(c.name);
        if (c.environment) ::setenv("QUONVERA_FN_KEY", c.environment, 1);
        else ::unsetenv("QUONVERA_FN_KEY");
        const FnStandInKey key = chooseFnStandInKey(c.explicitName);
        EXPECT_EQ(key.name, c.name);
        EXPECT_EQ(key.keysym, c.keysym);
        EXPECT_EQ(key.unknownName, c.unknown);
    }
    if (saved) ::setenv("QUONVERA_FN_KEY", previous.c_str(), 1);
    else ::unsetenv("QUONVERA_FN_KEY");
}

}  // namespace
}  // namespace quonvera
