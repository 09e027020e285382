/*
 * Checks microphoneMenuEntries, which puts a System Default entry with no UID before one entry per
 * device in list order, and checks only the entry whose UID equals the selection.
 */
#include "presentation/MicrophoneMenu.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

// A nullopt selection checks System Default. A UID matching no device checks nothing instead of
// falling back to the default. Matching is exact, so Built-In does not select built-in. An empty
// device list still yields the System Default entry.
TEST(MicrophoneMenuEntriesTest, ChecksOnlyTheSelectedDevice) {
    const std::vector<AudioDevice> devices = {{1, "usb-headset", "USB Headset"}, {2, "built-in", "Built-in Audio"}};
    using Entries = std::vector<MicrophoneMenuEntry>;
    struct Case {
        const char* name;
        std::vector<AudioDevice> devices;
        std::optional<std::string> selected;
        Entries entries;
    } cases[] = {
        {"device selected", devices, "built-in",
         Entries{{"System Default", std::nullopt, false}, {"USB Headset", "usb-headset", false},
                 {"Built-in Audio", "built-in", true}}},
        {"none selected is the system default", devices, std::nullopt,
         Entries{{"System Default", std::nullopt, true}, {"USB Headset", "usb-headset", false},
                 {"Built-in Audio", "built-in", false}}},
        {"unknown UID checks nothing", devices, "unplugged",
         Entries{{"System Default", std::nullopt, false}, {"USB Headset", "usb-headset", false},
                 {"Built-in Audio", "built-in", false}}},
        {"UID compared exactly", devices, "Built-In",
         Entries{{"System Default", std::nullopt, false}, {"USB Headset", "usb-headset", false},
                 {"Built-in Audio", "built-in", false}}},
        {"empty device list", {}, std::nullopt, Entries{{"System Default", std::nullopt, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(microphoneMenuEntries(c.devices, c.selected), c.entries);
    }
}

}  // namespace
}  // namespace quonvera
