/*
 * Brings up openbox and then the AT-SPI bus launcher, and checks each one with a command-line
 * probe. The probe's output goes to a file in the scratch folder, which is searched for a marker.
 * The bus is started only after the window manager answers, and each wait gets the full timeout.
 */
#include "support/TestDesktop.h"

#include "support/FileContents.h"
#include "support/Waiting.h"

#include <stdexcept>

namespace quonvera::test {

TestDesktop::TestDesktop(std::chrono::milliseconds timeout) : windowManager_({"openbox", "--sm-disable"}) {
    if (!waitUntil([&] { return windowManagerAnswers(); }, timeout)) {
        throw std::runtime_error("openbox did not start");
    }
    // Emplacing into an optional delays the bus process until openbox has answered, instead of
    // starting it at member construction.
    accessibilityBus_.emplace(std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    if (!waitUntil([&] { return accessibilityBusAnswers(); }, timeout)) {
        throw std::runtime_error("the AT-SPI accessibility bus (at-spi-bus-launcher) did not start");
    }
}

bool TestDesktop::windowManagerAnswers() {
    const auto answer = scratch_ / "xprop.txt";
    SpawnedProcess::runToEnd({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {.standardOutput = answer});
    return readFile(answer).find("window id") != std::string::npos;
}

bool TestDesktop::accessibilityBusAnswers() {
    const auto answer = scratch_ / "dbus-send.txt";
    SpawnedProcess::runToEnd({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"},
                             {.standardOutput = answer});
    return readFile(answer).find("boolean true") != std::string::npos;
}

}  // namespace quonvera::test
