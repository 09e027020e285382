#pragma once

namespace quonvera {

struct LaunchOptions {
    bool background = false;  // started at login: no window at start
};

// Answers --version and --help and exits, before any connection to the display is made (so
// both work without a desktop). Call before the QApplication exists.
void answerInformationOptions(int argc, char** argv);

// Reads the options once the QApplication exists (it has removed Qt's own options by then).
// An unknown option prints the error and the usage, and exits with status 1.
LaunchOptions readLaunchOptions();

// "0.1.0 (123)": the version and the build number.
const char* versionText();

}  // namespace quonvera
