// Text insertion into real X clients under the test servers (scripts/with-test-servers.sh): a
// GTK 3 text entry, xfce4-terminal, with openbox managing the windows and the AT-SPI
// accessibility bus started by the suite.
#include "services/TextInsertionService.h"

#include "support/CaseName.h"
#include "support/FileContents.h"
#include "support/GtkTextField.h"
#include "support/QtEventLoop.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestDesktop.h"
#include "support/Waiting.h"
#include "support/XTestKeyboard.h"
#include "core/Log.h"
#include "support/fakes/FakeFocusedText.h"
#include "support/fakes/FakeKeystrokeSender.h"
#include "platform/linux/AtspiFocusedText.h"
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/QtClipboard.h"
#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/XTestKeystrokeSender.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace quonvera {
namespace {

using namespace std::chrono_literals;
using test::GtkTextField;
using test::GtkTextFieldOptions;
using test::readFile;
using test::SpawnedProcess;
using test::TemporaryFolder;
using test::TestDesktop;
using test::writeFile;

// Folder of the helper scripts the tests start (the GTK field, the TTY recorder and the
// notification server). It is set at build time.
const std::filesystem::path supportFolder = QUONVERA_TEST_SUPPORT_DIR;
// Default wait for X clients to appear or react. It is also handed to the test desktop.
constexpr auto clientTimeout = 15s;
const char* const systemPython = "/usr/bin/python3";  // the one with the GTK bindings

// This process serves the clipboard it owns: Qt's event loop runs while a test waits.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = clientTimeout) {
    // Qt's event loop must keep running while the test waits, or other clients asking for the
    // clipboard this process owns would get no answer.
    return test::waitUntilServingQt(done, timeout);
}

// Runs a short command to its end, serving the clipboard meanwhile; its standard output.
std::string runToEnd(std::vector<std::string> command, const std::filesystem::path& output) {
    // Output goes to a file that is read after the process ends. If the process is still running
    // after 10 s, a failure is recorded and whatever the file holds by then is returned.
    SpawnedProcess process(std::move(command), {.standardOutput = output});
    if (!waitUntil([&] { return !process.isRunning(); }, 10s)) {
        ADD_FAILURE() << "command did not finish";
    }
    return readFile(output);
}

bool waitForText(const GtkTextField& field, const std::string& expected) {
    return waitUntil([&] { return field.text() == expected; });
}

// Sets the keyboard layout for one test and puts US back afterwards.
class KeyboardLayout {
public:
    // The layout is set for the object's lifetime. The destructor always goes back to plain US,
    // whatever layout was active before.
    KeyboardLayout(const std::string& layout, const std::string& variant) { set(layout, variant); }
    ~KeyboardLayout() { set("us", ""); }

private:
    // The variant arguments are added only when the variant is non-empty, so ("us", "") becomes
    // "setxkbmap -layout us".
    static void set(const std::string& layout, const std::string& variant) {
        std::vector<std::string> command{"setxkbmap", "-layout", layout};
        if (!variant.empty()) {
            command.insert(command.end(), {"-variant", variant});
        }
        SpawnedProcess process(command);
        waitUntil([&] { return !process.isRunning(); }, 10s);
        if (process.exitCode() != 0) {
            ADD_FAILURE() << "setxkbmap could not set " << layout << " " << variant;
        }
    }
};

class TextInsertionDesktopTest : public testing::Test {
protected:
    // Shared by the suite: the window manager and the accessibility bus, whose connection in this
    // process lives as long as the process.
    static void SetUpTestSuite() {
        // gtest calls this once for each suite using the fixture, including the two parameterized
        // suites derived from it. Clearing the error keeps an earlier suite's failure from marking
        // this one, and the desktop and AT-SPI objects are built anew each time.
        suiteError_.clear();
        // Without these variables nothing is started. Every test then fails in SetUp with this
        // message.
        if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            suiteError_ = "no X display or session bus: run the tests under scripts/with-test-servers.sh";
            return;
        }
        // An exception from starting Qt, the desktop or the AT-SPI connection becomes the suite's
        // error, so each test reports it instead of the whole run aborting.
        try {
            test::ensureQtGuiApplication();
            desktop_ = std::make_unique<TestDesktop>(clientTimeout);
            focusedText_ = std::make_unique<AtspiFocusedText>();
        } catch (const std::exception& error) {
            suiteError_ = error.what();
        }
    }

    static void TearDownTestSuite() {
        desktop_.reset();
        focusedText_.reset();
    }

    // A fatal failure in SetUp skips the test body, so no test runs without the shared desktop.
    void SetUp() override { ASSERT_TRUE(suiteError_.empty()) << suiteError_; }

    // Real platform parts, created fresh for each test because they are a plain member of the
    // fixture.
    struct Parts {
        X11ActiveWindow activeWindow;
        XTestKeystrokeSender keystrokes;
        QtClipboard clipboard;
        DBusNotifications notifications;
    };

    // The real parts plus the suite's shared AT-SPI object. The two notification tests build their
    // own service from fakes instead.
    TextInsertionService realService() {
        return TextInsertionService({parts_.activeWindow, *focusedText_, parts_.keystrokes, parts_.clipboard,
                                     parts_.notifications});
    }

    // Starts the GTK field helper, which writes its state to field.json. It waits until the field
    // is focused with the requested selection. For an accessible field it then also waits until
    // AT-SPI reports it as focused. The value is compared only for non-password fields, because a
    // password field shows bullets. On any failure it returns nullptr, so the caller's ASSERT_TRUE
    // stops the test.
    std::unique_ptr<GtkTextField> startField(const std::string& text, std::pair<int, int> selection,
                                             bool accessible, bool password = false) {
        auto field = std::make_unique<GtkTextField>(
            folder_ / "field.json",
            GtkTextFieldOptions{.text = text, .selection = selection, .accessible = accessible, .password = password});
        if (!waitUntil([&] {
                const auto current = field->state();
                return current && current->focused && current->selectionStart == selection.first &&
                       current->selectionEnd == selection.second;
            })) {
            ADD_FAILURE() << "the GTK text field did not come up focused (it needs python3-gi and gir1.2-gtk-3.0)";
            return nullptr;
        }
        if (accessible && !waitUntil([&] {
                auto element = focusedText_->focusedElement();
                return element && (password || element->value() == text);
            })) {
            ADD_FAILURE() << "the GTK text field did not appear on the accessibility bus";
            return nullptr;
        }
        return field;
    }

    // What another X client gets when it pastes the clipboard now.
    std::string clipboardAsOthersSeeIt() {
        return runToEnd({"xclip", "-selection", "clipboard", "-o"}, folder_ / "clipboard-read.txt");
    }

    // Gives the clipboard to another X client holding `text`, which keeps it until the test ends.
    void giveClipboardToAnotherClient(const std::string& text) {
        // xclip with -quiet stays running and serves the selection. Keeping it in clipboardOwner_
        // makes it own the clipboard until the fixture is destroyed. The wait ensures the
        // ownership has moved before the test goes on.
        writeFile(folder_ / "clipboard-source.txt", text);
        clipboardOwner_ = std::make_unique<SpawnedProcess>(std::vector<std::string>{
            "xclip", "-selection", "clipboard", "-quiet", "-i", (folder_ / "clipboard-source.txt").string()});
        ASSERT_TRUE(waitUntil([&] { return clipboardAsOthersSeeIt() == text; }));
    }

    // Static, so the suite's desktop and AT-SPI connection are shared by every test of a suite and
    // outlive each fixture object.
    static inline std::string suiteError_;
    static inline std::unique_ptr<TestDesktop> desktop_;
    static inline std::unique_ptr<AtspiFocusedText> focusedText_;

    TemporaryFolder folder_;
    LogCapture log_;
    Parts parts_;
    // Declared last, so it is destroyed first: the clipboard owner stops before the folder holding
    // its source file is removed.
    std::unique_ptr<SpawnedProcess> clipboardOwner_;
};

TEST_F(TextInsertionDesktopTest, AccessibilityReplacesTheSelectionAndLeavesTheClipboardAlone) {
    giveClipboardToAnotherClient("earlier clipboard");
    // "Hello " is 6 characters, so the selection 6–11 is "world". Replacing it with the 5-letter
    // "there" gives "Hello there!" with the caret at 6 + 5 = 11.
    auto field = startField("Hello world!", {6, 11}, true);
    ASSERT_TRUE(field);
    auto service = realService();

    EXPECT_EQ(service.insertText("there"), InsertionResult::accessibility);

    ASSERT_TRUE(waitForText(*field, "Hello there!")) << field->text();
    EXPECT_TRUE(waitUntil([&] {
        const auto state = field->state();
        return state && state->cursor == 11 && state->selectionStart == 11 && state->selectionEnd == 11;
    })) << "the caret did not end after the text with nothing selected";
    EXPECT_TRUE(log_.contains("TextInsertionService: Inserted via Accessibility API (clipboard preserved)"));
    // The other client still owns the clipboard, so nothing touched it.
    EXPECT_EQ(clipboardAsOthersSeeIt(), "earlier clipboard");
}

// A password field shows its value as bullets; writing it back would replace the password.
TEST_F(TextInsertionDesktopTest, PasswordFieldIsNeverRewrittenAndGetsThePaste) {
    // The caret is at 7, the end of "hunter2". The pasted text is appended, which gives
    // "hunter2secret".
    auto field = startField("hunter2", {7, 7}, true, true);
    ASSERT_TRUE(field);
    auto service = realService();

    EXPECT_EQ(service.insertText("secret"), InsertionResult::clipboardPaste);
    EXPECT_TRUE(waitForText(*field, "hunter2secret")) << field->text();
}

// The paste route into a field that is not on the accessibility bus, in several keyboard layouts:
// the V and BackSpace keys are where each layout puts them.
struct LayoutCase {
    std::string name;
    std::string layout;
    std::string variant;
};

// gtest uses this to print the parameter in failure messages.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class TextInsertionPasteTest : public TextInsertionDesktopTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(TextInsertionPasteTest, PastesLeavesTheTextOnTheClipboardAndUndoes) {
    // Set before the field starts and restored to US when the test ends, even after a failed
    // assertion.
    KeyboardLayout layout(GetParam().layout, GetParam().variant);
    // The field is not on the accessibility bus, so the service finds no focused element and falls
    // back to pasting.
    auto field = startField("Hello ", {6, 6}, false);
    ASSERT_TRUE(field);
    auto service = realService();

    service.startStreamingSession();
    // The combining diaeresis and the check mark are not ASCII. The field, the clipboard and other
    // clients must all see the same UTF-8.
    EXPECT_EQ(service.insertStreamingText("wo\u0308rld \u2713"), InsertionResult::clipboardPaste);
    ASSERT_TRUE(waitForText(*field, "Hello wo\u0308rld \u2713")) << field->text();
    EXPECT_EQ(clipboardAsOthersSeeIt(), "wo\u0308rld \u2713");
    EXPECT_TRUE(log_.contains("TextInsertionService: Could not get focused element"));
    EXPECT_TRUE(log_.contains("TextInsertionService: Inserted via Cmd+V simulation"));

    // In this field the undo can only work through keystrokes, and it must remove exactly the
    // pasted text to leave "Hello ".
    service.undoStreamingInsertion();
    EXPECT_TRUE(waitForText(*field, "Hello ")) << field->text();
}

INSTANTIATE_TEST_SUITE_P(Layouts, TextInsertionPasteTest,
                         testing::Values(LayoutCase{"UsQwerty", "us", ""}, LayoutCase{"UsDvorak", "us", "dvorak"},
                                         LayoutCase{"FrenchAzerty", "fr", ""}, LayoutCase{"GermanQwertz", "de", ""}),
                         test::CaseName());

TEST_F(TextInsertionDesktopTest, TerminalGetsThePasteRouteWithControlShiftV) {
    const auto typed = folder_ / "typed.bin";
    // The helper writes every byte it reads from the terminal's TTY to typed.bin, so the file's
    // contents are exactly what the terminal delivered.
    SpawnedProcess terminal({"xfce4-terminal", "--disable-server", "--hide-menubar", "-x", systemPython,
                             (supportFolder / "record_tty_input.py").string(), typed.string()});
    // The file's existence shows the helper has started, and the window class shows the terminal
    // is in front.
    ASSERT_TRUE(waitUntil([&] {
        return std::filesystem::exists(typed) && parts_.activeWindow.applicationClass() == "Xfce4-terminal";
    })) << "xfce4-terminal did not come up in front; its class: "
        << parts_.activeWindow.applicationClass().value_or("<none>");
    // In front is not yet ready for keys on a busy machine: a typed key that arrives says it is.
    test::XTestKeyboard probe("x");
    // The probe's "x" stays in the file. This is why the expected text below begins with "x".
    probe.tap();
    ASSERT_TRUE(waitUntil([&] { return readFile(typed) == "x"; })) << "the terminal takes no keys: " << readFile(typed);
    auto service = realService();

    EXPECT_EQ(service.insertText("echo h\u00E9 \u2713"), InsertionResult::clipboardPaste);

    // Control+V alone would have sent the byte 0x16 to the program in the terminal.
    EXPECT_TRUE(waitUntil([&] { return readFile(typed) == "xecho h\u00E9 \u2713"; })) << readFile(typed);
    EXPECT_TRUE(log_.contains("TextInsertionService: Terminal detected, using clipboard + paste"));
    EXPECT_EQ(clipboardAsOthersSeeIt(), "echo h\u00E9 \u2713");
}

// When no paste keystroke can be made, the text stays on the clipboard and the desktop's
// notification server is told.
struct NotificationCase {
    std::string name;
    bool serverReadsMarkup;
    std::string expectedBody;
};

void PrintTo(const NotificationCase& c, std::ostream* out) { *out << c.name; }

class TextInsertionNotificationTest : public TextInsertionDesktopTest,
                                      public testing::WithParamInterface<NotificationCase> {};

TEST_P(TextInsertionNotificationTest, ClipboardOnlyNotifiesOnTheSessionBus) {
    const auto record = folder_ / "notifications.jsonl";
    std::vector<std::string> command{systemPython, (supportFolder / "notification_server.py").string(), record.string()};
    if (GetParam().serverReadsMarkup) {
        command.push_back("--markup");
    }
    // The server prints "ready" once it is on the session bus. Waiting for it keeps the
    // notification from being sent before anyone listens.
    SpawnedProcess server(command, {.standardOutput = folder_ / "server.out"});
    ASSERT_TRUE(waitUntil([&] { return readFile(folder_ / "server.out") == "ready\n"; }))
        << "the notification server stand-in did not start";
    // No focused element and no keystroke events leave clipboard-only as the one route. The
    // window, clipboard and notification parts stay real.
    FakeFocusedText noAccessibility;
    noAccessibility.available = false;
    FakeKeystrokeSender noKeys;
    noKeys.canCreateEvents = false;
    TextInsertionService service(
        {parts_.activeWindow, noAccessibility, noKeys, parts_.clipboard, parts_.notifications});

    // "<", "&" and quotes make the difference between the plain body and the markup body visible.
    EXPECT_EQ(service.insertText("a < b & \"c\""), InsertionResult::clipboardOnly);

    ASSERT_TRUE(waitUntil([&] { return !readFile(record).empty(); })) << "no notification reached the bus";
    // The whole record is parsed as one JSON value, which holds while it contains the single
    // notification this test causes.
    const auto notification = nlohmann::json::parse(readFile(record));
    EXPECT_EQ(notification.at("app_name"), "Quonvera");
    EXPECT_EQ(notification.at("summary"), "Copied to Clipboard");
    EXPECT_EQ(notification.at("body"), GetParam().expectedBody);
    EXPECT_EQ(notification.at("hints").at("suppress-sound"), true);
    EXPECT_EQ(clipboardAsOthersSeeIt(), "a < b & \"c\"");
    EXPECT_TRUE(log_.contains("TextInsertionService: All insertion methods failed, text is in clipboard"));
}

INSTANTIATE_TEST_SUITE_P(Servers, TextInsertionNotificationTest,
                         testing::Values(NotificationCase{"PlainBody", false, "a < b & \"c\""},
                                         NotificationCase{"MarkupBody", true, "a &lt; b &amp; &quot;c&quot;"}),
                         test::CaseName());

// This test starts no notification server, so the notification fails and is only logged, while the
// text still reaches the clipboard.
TEST_F(TextInsertionDesktopTest, NotificationWithoutAServerIsOnlyLogged) {
    FakeFocusedText noAccessibility;
    noAccessibility.available = false;
    FakeKeystrokeSender noKeys;
    noKeys.canCreateEvents = false;
    TextInsertionService service(
        {parts_.activeWindow, noAccessibility, noKeys, parts_.clipboard, parts_.notifications});

    EXPECT_EQ(service.insertText("lost?"), InsertionResult::clipboardOnly);
    EXPECT_TRUE(waitUntil([&] {
        return !log_.linesStartingWith("TextInsertionService: Failed to show notification: ").empty();
    }));
    EXPECT_EQ(clipboardAsOthersSeeIt(), "lost?");
}

TEST_F(TextInsertionDesktopTest, RevisionAndUndoRemoveExactlyTheCountedCharacters) {
    auto field = startField("Start: ", {7, 7}, true);
    ASSERT_TRUE(field);
    auto service = realService();

    service.startStreamingSession();
    EXPECT_EQ(service.insertStreamingText("Cafe\u0301 "), InsertionResult::accessibility);
    EXPECT_EQ(service.insertStreamingText("\U0001F44D\U0001F3FD"), InsertionResult::accessibility);
    ASSERT_TRUE(waitForText(*field, "Start: Cafe\u0301 \U0001F44D\U0001F3FD")) << field->text();
    // The count is in user-perceived characters: "Cafe" plus the combining accent plus a space is
    // 5, and the thumbs-up with its skin tone is 1, so the count is 6 (8 code points, 10 UTF-16
    // units).
    EXPECT_EQ(service.streamingInsertedCount(), 6);

    // The revision replaces the 6 counted characters. "Noël " is 5 characters and the family emoji
    // joined by zero-width joiners is 1, so the count stays 6.
    EXPECT_EQ(service.handleRevision(service.streamingInsertedCount(), "No\u00EBl \U0001F468\u200D\U0001F469\u200D\U0001F467"),
              InsertionResult::accessibility);
    ASSERT_TRUE(waitForText(*field, "Start: No\u00EBl \U0001F468\u200D\U0001F469\u200D\U0001F467")) << field->text();
    EXPECT_EQ(service.streamingInsertedCount(), 6);

    // Removes the 6 counted characters, leaving the field's original "Start: ".
    service.undoStreamingInsertion();
    EXPECT_TRUE(waitForText(*field, "Start: ")) << field->text();
}

// Without a window manager nobody sets _NET_ACTIVE_WINDOW; the X input focus tells the window.
TEST(ActiveWindowWithoutWindowManagerTest, FallsBackToTheInputFocus) {
    // This test has no fixture, so it checks the display itself and needs neither the desktop nor
    // the accessibility bus.
    ASSERT_TRUE(std::getenv("DISPLAY")) << "no X display: run the tests under scripts/with-test-servers.sh";
    TemporaryFolder folder;
    // What a window manager that ran before may have left.
    runToEnd({"xprop", "-root", "-remove", "_NET_ACTIVE_WINDOW"}, folder / "xprop.txt");
    X11ActiveWindow activeWindow;
    // NO_AT_BRIDGE=1 keeps the GTK field off the accessibility bus. Only the X side is involved.
    SpawnedProcess field({systemPython, (supportFolder / "gtk_text_field.py").string(), (folder / "state.json").string()},
                         {.environment = {{"NO_AT_BRIDGE", "1"}}});
    // xdotool waits until the helper's window exists, gives it the input focus, and waits until
    // the focus has been applied.
    runToEnd({"xdotool", "search", "--sync", "--name", "Quonvera test field", "windowfocus", "--sync"},
             folder / "xdotool.txt");

    // Expects the class the helper window gets from its script name, found through the input focus
    // alone.
    EXPECT_TRUE(waitUntil([&] { return activeWindow.applicationClass() == "Gtk_text_field.py"; }))
        << activeWindow.applicationClass().value_or("<none>");
}

}  // namespace
}  // namespace quonvera
