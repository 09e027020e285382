#pragma once

#include "support/SpawnedProcess.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace quonvera::test {

// What the text field last reported: offsets count code points.
struct FieldState {
    std::string text;
    int cursor = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool focused = false;
};

struct GtkTextFieldOptions {
    std::string text = {};                                  // in the field at the start
    std::optional<std::pair<int, int>> selection = {};      // selected once focused; default: caret at the end
    bool accessible = true;                                 // false: not on the accessibility bus
    bool password = false;                                  // hides its text, as a password field does
};

// A GTK 3 window with one text entry (tests/support/gtk_text_field.py), started by a test and
// ended with it. It reports its state to `stateFile` whenever the state changes. Without
// accessibility text can only reach it through the clipboard and key presses.
class GtkTextField {
public:
    explicit GtkTextField(std::filesystem::path stateFile, const GtkTextFieldOptions& options = {});

    std::optional<FieldState> state() const;
    // The text, or "<no state>" before the first report.
    std::string text() const;
    bool isFocused() const;
    bool isRunning() { return process_.isRunning(); }

private:
    std::filesystem::path stateFile_;
    SpawnedProcess process_;
};

}  // namespace quonvera::test
