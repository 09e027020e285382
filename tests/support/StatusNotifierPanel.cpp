/*
 * Lets tests act as a StatusNotifierItem panel by running Python scripts with the system
 * interpreter. The constructor starts the watcher script, which stays running as watcher_, and
 * waits for it to print "ready"; waitForItem then waits for it to print "registered ". list and
 * click each run tray_menu.py once, for up to 20 seconds, and return its exit status and captured
 * output. topLevelItems and submenuItems split such a listing on a leading two-space indent.
 */
#include "support/StatusNotifierPanel.h"

#include <sstream>
#include <stdexcept>

namespace quonvera::test {
namespace {

const char* const systemPython = "/usr/bin/python3";  // the one with python3-dbus

std::string supportScript(const std::string& name) { return std::string(QUONVERA_TEST_SUPPORT_DIR) + "/" + name; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

StatusNotifierPanel::Result trayMenu(std::vector<std::string> arguments) {
    // Prepends the interpreter and the script, so {"click", "Quit"} runs tray_menu.py click Quit.
    arguments.insert(arguments.begin(), {systemPython, supportScript("tray_menu.py")});
    SpawnedProcess command(arguments, SpawnOptions{.captureOutput = true});
    const auto status = command.waitForExit(std::chrono::seconds(20));
    return {status, command.output()};
}

}  // namespace

StatusNotifierPanel::StatusNotifierPanel(std::chrono::milliseconds timeout)
    : watcher_({systemPython, supportScript("status_notifier_watcher.py")}, SpawnOptions{.captureOutput = true}) {
    if (!watcher_.waitForOutput("ready", timeout))
        throw std::runtime_error("the StatusNotifierWatcher stand-in did not start: " + watcher_.output());
}

bool StatusNotifierPanel::waitForItem(std::chrono::milliseconds timeout) {
    return watcher_.waitForOutput("registered ", timeout);
}

StatusNotifierPanel::Result StatusNotifierPanel::list() { return trayMenu({"list"}); }

StatusNotifierPanel::Result StatusNotifierPanel::click(const std::string& title) { return trayMenu({"click", title}); }

std::vector<std::string> StatusNotifierPanel::topLevelItems(const std::string& listing) {
    std::vector<std::string> result;
    for (const auto& line : lines(listing))
        if (line.rfind("  ", 0) != 0) result.push_back(line);
    return result;
}

std::vector<std::string> StatusNotifierPanel::submenuItems(const std::string& listing) {
    std::vector<std::string> result;
    for (const auto& line : lines(listing))
        if (line.rfind("  ", 0) == 0) result.push_back(line.substr(2));
    return result;
}

}  // namespace quonvera::test
