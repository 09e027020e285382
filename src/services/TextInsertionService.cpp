/*
 * Puts dictated text into the focused application and, during a streaming dictation, counts and
 * removes what it put there. insert filters the text, then tries a terminal paste with
 * Ctrl+Shift+V, then a direct edit of the focused field, then Ctrl+V, and leaves the text on the
 * clipboard when no paste can be sent. streamingInsertedCount_ holds the characters successfully
 * inserted since startStreamingSession; handleRevision and undoStreamingInsertion delete that many
 * before the caret. commitStreamingSession and undoStreamingInsertion end the session. All waits
 * go through the injected wait_.
 */
#include "services/TextInsertionService.h"

#include "core/Log.h"
#include "core/TextCharacters.h"
#include "core/TypeableText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>

namespace quonvera {
namespace {

// Class names (WM_CLASS) of the terminal emulators, lower case. Some name themselves by program,
// some by reverse domain.
constexpr std::array<std::string_view, 16> kTerminalClasses = {
    "gnome-terminal", "konsole", "xterm", "kitty", "alacritty", "wezterm", "org.wezfurlong.wezterm",
    "ghostty", "com.mitchellh.ghostty", "foot", "tilix", "com.gexperts.tilix", "xfce4-terminal",
    "terminator", "urxvt", "rxvt-unicode",
};

// clipboardOnly counts as a failure, so such text is not added to the streaming count.
bool succeeded(InsertionResult result) {
    return result == InsertionResult::accessibility || result == InsertionResult::clipboardPaste;
}

}  // namespace

TextInsertionService::TextInsertionService(Platform platform, Wait wait)
    : platform_(platform), wait_(std::move(wait)) {}

void TextInsertionService::sleepFor(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

// Exact match after lower-casing: "XTerm" matches, "xterm-256color" does not.
bool TextInsertionService::isTerminalClass(std::string_view applicationClass) {
    std::string lower(applicationClass);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kTerminalClasses.begin(), kTerminalClasses.end(), lower) != kTerminalClasses.end();
}

bool TextInsertionService::isTerminalFrontmost() {
    // A window with no known class counts as not a terminal.
    const auto applicationClass = platform_.activeWindow.applicationClass();
    return applicationClass && isTerminalClass(*applicationClass);
}

InsertionResult TextInsertionService::insertText(const std::string& text) {
    std::string typed;
    return insert(text, typed);
}

// Whoever calls, no control character reaches the application; into a terminal, where a line
// break is Enter, the text goes as one line.
InsertionResult TextInsertionService::insert(const std::string& text, std::string& typed) {
    // typed is filled before any path is taken, so the caller learns what was actually sent,
    // including any terminal rewrite.
    typed = typeableText(text);
    if (isTerminalFrontmost()) {
        logLine("TextInsertionService: Terminal detected, using clipboard + paste");
        typed = terminalLine(typed);
        platform_.clipboard.setText(typed);
        // A terminal never gets the direct edit or the clipboard notification; a failed paste
        // there returns clipboardOnly without the notification.
        return paste(PasteKeys::controlShiftV) ? InsertionResult::clipboardPaste : InsertionResult::clipboardOnly;
    }
    if (insertViaAccessibility(typed)) {
        logLine("TextInsertionService: Inserted via Accessibility API (clipboard preserved)");
        return InsertionResult::accessibility;
    }
    logLine("TextInsertionService: Accessibility failed, trying clipboard + Cmd+V");
    // The clipboard is overwritten only after the direct edit failed, so it stays intact on the
    // accessibility path.
    platform_.clipboard.setText(typed);
    if (paste(PasteKeys::controlV)) {
        logLine("TextInsertionService: Inserted via Cmd+V simulation");
        return InsertionResult::clipboardPaste;
    }
    logLine("TextInsertionService: All insertion methods failed, text is in clipboard");
    showClipboardNotification(typed);
    return InsertionResult::clipboardOnly;
}

bool TextInsertionService::insertViaAccessibility(const std::string& text) {
    if (!platform_.focusedText.isAvailable()) {
        return false;
    }
    auto element = platform_.focusedText.focusedElement();
    if (!element) {
        logLine("TextInsertionService: Could not get focused element");
        return false;
    }
    const auto current = element->value();
    if (!current) {
        return false;
    }
    const auto range = element->selectedRange();
    if (!range) {
        return false;
    }
    // Offsets are code points; past the end of the value they mean the end.
    const std::size_t start = byteOffsetOfCodePoint(*current, std::max<std::int64_t>(range->location, 0));
    const std::size_t end =
        start + byteOffsetOfCodePoint(std::string_view(*current).substr(start), std::max<std::int64_t>(range->length, 0));
    const std::string updated = current->substr(0, start) + text + current->substr(end);

    if (element->setValue(updated)) {
        // The caret goes just after the inserted text, counted in code points like the range.
        element->setCaret(codePointCount(std::string_view(*current).substr(0, start)) + codePointCount(text));
        return true;
    }
    // A reported failure still counts as success when the value reads back as intended.
    const auto readBack = element->value();
    return readBack && *readBack == updated;
}

bool TextInsertionService::simulatePaste() {
    // Outside a terminal, the clipboard is pasted unchanged.
    if (!isTerminalFrontmost()) return paste(PasteKeys::controlV);
    // What the caller put on the clipboard goes into the terminal as one line, as insertText does.
    if (const auto text = platform_.clipboard.text()) {
        const std::string line = terminalLine(typeableText(*text));
        // Rewritten only when filtering changed the text, so an unchanged clipboard is not set
        // again.
        if (line != *text) platform_.clipboard.setText(line);
    }
    return paste(PasteKeys::controlShiftV);
}

bool TextInsertionService::paste(PasteKeys keys) {
    wait_(kPasteDelay);  // lets the clipboard change settle before the application asks for it
    if (!platform_.keystrokes.sendPaste(keys)) {
        logLine("TextInsertionService: Failed to create keyboard events");
        return false;
    }
    logLine("TextInsertionService: Simulated Cmd+V paste");
    return true;
}

// Keys typed while the user holds a modifier (Right Ctrl stands in for fn) would become
// Ctrl+BackSpace, and the application may handle them after a later write; where the field can
// be edited directly, the characters before the caret are removed in one write instead.
bool TextInsertionService::deleteViaAccessibility(std::int64_t count) {
    if (isTerminalFrontmost() || !platform_.focusedText.isAvailable()) return false;
    auto element = platform_.focusedText.focusedElement();
    if (!element) return false;
    const auto current = element->value();
    const auto range = element->selectedRange();
    // Works only with an empty selection; a selection makes this return false, so backspaces are
    // used instead.
    if (!current || !range || range->length != 0) return false;
    const std::size_t caret = byteOffsetOfCodePoint(*current, std::max<std::int64_t>(range->location, 0));
    const std::string_view before = std::string_view(*current).substr(0, caret);
    // Counts in characters and clamps at zero: with "abc" before the caret and count 5, nothing is
    // kept, so all text before the caret is removed but nothing after it.
    const std::string kept = firstCharacters(before, std::max<std::int64_t>(characterCount(before) - count, 0));
    const std::string updated = kept + current->substr(caret);
    if (!element->setValue(updated)) {
        const auto readBack = element->value();
        if (!readBack || *readBack != updated) return false;
    }
    // The caret is set in code points, so kept is measured with codePointCount.
    element->setCaret(codePointCount(kept));
    return true;
}

void TextInsertionService::deleteBeforeCaret(std::int64_t count, bool settle) {
    // A count of zero never tries the direct edit and posts no backspaces, but settle still waits.
    if (count > 0 && deleteViaAccessibility(count)) return;
    postBackspaces(count);
    // The wait lets the posted deletions land before the following text is inserted.
    if (settle) wait_(kRevisionDelay);
}

void TextInsertionService::postBackspaces(std::int64_t count) {
    // A count of zero or less posts nothing.
    for (std::int64_t i = 0; i < count; ++i) {
        platform_.keystrokes.sendBackspace();  // a press that cannot be made is skipped
    }
}

std::string TextInsertionService::notificationBody(const std::string& text) {
    // The limit counts characters; longer text keeps its first kNotificationBodyLimit characters
    // plus "...".
    if (characterCount(text) <= kNotificationBodyLimit) {
        return text;
    }
    return firstCharacters(text, kNotificationBodyLimit) + "...";
}

void TextInsertionService::showClipboardNotification(const std::string& text) {
    platform_.notifications.show(
        UserNotification{"Copied to Clipboard", notificationBody(text), true},
        [](std::optional<std::string> error) {
            if (error) {
                logLine("TextInsertionService: Failed to show notification: " + *error);
            }
        });
}

void TextInsertionService::startStreamingSession() {
    isStreaming_ = true;
    streamingInsertedCount_ = 0;
    logLine("TextInsertionService: Started streaming session");
}

InsertionResult TextInsertionService::insertStreamingText(const std::string& text) {
    // Outside a session this behaves like insertText apart from the log and count.
    const bool streaming = isStreaming_;
    std::string typed;
    const InsertionResult result = insert(text, typed);
    if (!streaming) {
        return result;
    }
    // The count is of typed, after filtering and any terminal rewrite, not of the text passed in;
    // a failed insert is logged but not added.
    const std::int64_t count = characterCount(typed);
    if (succeeded(result)) {
        streamingInsertedCount_ += count;
    }
    logLine("TextInsertionService: Inserted " + std::to_string(count) + " chars (total: " +
            std::to_string(streamingInsertedCount_) + ")");
    return result;
}

InsertionResult TextInsertionService::handleRevision(int deleteCount, const std::string& newText) {
    if (!isStreaming_) {
        return insertText(newText);
    }
    logLine("TextInsertionService: Handling revision - deleting " + std::to_string(deleteCount) +
            " chars, inserting '" + newText + "'");
    // A negative count deletes nothing; settle waits before the new text is typed.
    deleteBeforeCaret(std::max(deleteCount, 0), /*settle=*/true);
    std::string typed;
    const InsertionResult result = insert(newText, typed);
    if (succeeded(result)) {
        // The caller deletes everything typed so far and sends the whole revised text.
        streamingInsertedCount_ = characterCount(typed);
    }
    logLine("TextInsertionService: Revision complete, new count: " + std::to_string(streamingInsertedCount_));
    return result;
}

void TextInsertionService::commitStreamingSession() {
    logLine("TextInsertionService: Committed streaming session (" + std::to_string(streamingInsertedCount_) +
            " chars)");
    isStreaming_ = false;
    streamingInsertedCount_ = 0;
}

void TextInsertionService::undoStreamingInsertion() {
    // With nothing counted, the session just ends and no keys are sent.
    if (streamingInsertedCount_ < 1) {
        logLine("TextInsertionService: Nothing to undo");
        isStreaming_ = false;
        return;
    }
    logLine("TextInsertionService: Undoing " + std::to_string(streamingInsertedCount_) + " chars");
    // No settle wait, since nothing is typed after the deletion.
    deleteBeforeCaret(streamingInsertedCount_, /*settle=*/false);
    streamingInsertedCount_ = 0;
    isStreaming_ = false;
    logLine("TextInsertionService: Undo complete");
}

}  // namespace quonvera
