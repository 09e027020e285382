// Streaming dictation end to end: the application, built around a scripted recognizer, types live
// words into a real GTK text field while the key standing in for fn is held through XTEST,
// completes them with the final transcript on release, and removes them on Esc. Runs under
// scripts/with-test-servers.sh, with openbox managing the windows and the AT-SPI accessibility bus
// started once for the program.

#include "support/ApplicationEnvironment.h"
#include "support/CaseName.h"
#include "support/FileContents.h"
#include "support/GtkTextField.h"
#include "support/QtEventLoop.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestDesktop.h"
#include "support/Waiting.h"
#include "support/XTestKeyboard.h"
#include "platform/linux/AtspiFocusedText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

// Last: Xlib's macros (None, Bool, True, ...) clash with names in the headers above.
#include <X11/X.h>
#include <X11/keysym.h>

namespace quonvera {
namespace {

using namespace std::chrono_literals;
using test::GtkTextField;
using test::readFile;
using test::SpawnedProcess;
using test::SpawnOptions;
using test::TemporaryFolder;
using test::TestDesktop;
using test::waitUntilServingQt;
using test::writeFile;
using test::XTestKeyboard;

// Generous: the machine may be loaded, and the sanitizer build is several times slower.
constexpr auto startTimeout = 60s;
constexpr auto stepTimeout = 30s;

// Which key stands in for fn, the text already in the field before the caret, and whether the
// field can be edited through the accessibility bus (else the text is pasted).
struct HotkeyCase {
    std::string name;
    std::string fnKeyName;  // QUONVERA_FN_KEY; empty: the default, Right Ctrl
    KeySym fnKey;
    std::string before;
    bool accessibleField = true;
};

void PrintTo(const HotkeyCase& c, std::ostream* out) { *out << c.name; }

class StreamingEndToEndTest : public testing::TestWithParam<HotkeyCase> {
protected:
    // The window manager and the accessibility bus are started once and kept until the program
    // ends: this process's accessibility connection stays bound to the first bus.
    static void SetUpTestSuite() {
        if (focusedText_) return;
        suiteError_.clear();
        if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS") || !std::getenv("PULSE_RUNTIME_PATH")) {
            suiteError_ = "no X display, session bus or sound server: run the tests under scripts/with-test-servers.sh";
            return;
        }
        try {
            test::ensureQtGuiApplication();
            desktop_ = std::make_unique<TestDesktop>(stepTimeout);
            focusedText_ = std::make_unique<AtspiFocusedText>();
        } catch (const std::exception& error) {
            suiteError_ = error.what();
        }
    }

    void SetUp() override {
        ASSERT_TRUE(suiteError_.empty()) << suiteError_;
        // Streaming on, AI enhancement off, the fn stand-in as the hotkey.
        std::filesystem::create_directories(home_ / "config" / "quonvera");
        const nlohmann::json settings = {{"language", "en"},         {"launchAtLogin", false},
                                         {"whisperModel", "tiny"},   {"hotkeyMode", "fn"},
                                         {"aiAutoFormat", false},    {"aiSmartCorrections", false},
                                         {"streamingTranscription", true}, {"hasCompletedOnboarding", true},
                                         {"hasCompletedFirstLaunch", true}};
        writeFile(home_ / "config" / "quonvera" / "defaults.json",
                  nlohmann::json{{"com.quonvera.settings", settings.dump()}}.dump());
        std::filesystem::create_directories(home_ / "runtime");
        std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
        writeFile(partials_, "");
        writeFile(final_, "");

        field_ = std::make_unique<GtkTextField>(
            home_ / "field.json", test::GtkTextFieldOptions{.text = before_, .accessible = GetParam().accessibleField});
        ASSERT_TRUE(waitUntilServingQt([&] { return field_->isFocused(); }, stepTimeout))
            << "the GTK text field did not come up focused (it needs python3-gi and gir1.2-gtk-3.0)";
        if (GetParam().accessibleField) {
            ASSERT_TRUE(waitUntilServingQt(
                [&] {
                    auto element = focusedText_->focusedElement();
                    return element && element->value() == before_;
                },
                stepTimeout))
                << "the GTK text field did not appear on the accessibility bus";
        }

        const auto environment =
            test::applicationEnvironment(home_.path(), {{"QUONVERA_SERVICE_URL", "http://127.0.0.1:9"},
                                                        {"QUONVERA_SCRIPTED_PARTIALS", partials_.string()},
                                                        {"QUONVERA_SCRIPTED_FINAL", final_.string()},
                                                        {"QUONVERA_FN_KEY", GetParam().fnKeyName}});
        app_ = std::make_unique<SpawnedProcess>(std::vector<std::string>{QUONVERA_SCRIPTED_RECOGNIZER_BINARY},
                                                SpawnOptions{.environment = environment, .captureOutput = true});
        ASSERT_TRUE(app_->waitForOutput("TranscriptionEngine: Model initialized in", startTimeout)) << app_->output();
        ASSERT_TRUE(app_->waitForOutput("AppCoordinator: Hotkey manager started successfully", startTimeout))
            << app_->output();
    }

    void TearDown() override {
        if (app_) stopApplication();
    }

    void stopApplication() {
        app_->sendSignal(SIGTERM);
        EXPECT_EQ(app_->waitForExit(stepTimeout), 0) << app_->output();
        if (HasFailure()) std::cout << "The application's log:\n" << app_->output();
    }

    // The next streaming pass answers with `text`.
    void scriptNextPartial(const std::string& text) { writeFile(partials_, text + "\n", test::WriteMode::append); }

    bool waitForLog(const std::string& line) { return app_->waitForOutput(line, stepTimeout); }

    // Reads the application's output meanwhile, so that its pipe never fills.
    bool waitForField(const std::string& text) {
        return waitUntilServingQt([&] { return field_->text() == text; }, stepTimeout, [&] { app_->output(); });
    }

    // Plays speech into the virtual microphone while the key is held (the recorder hears the
    // sound server's silence otherwise).
    void speak() {
        const auto speech = home_ / "speech.wav";
        SpawnedProcess synthesis({"espeak-ng", "-w", speech.string(), "Hello, world"});
        ASSERT_TRUE(waitUntilServingQt([&] { return !synthesis.isRunning(); }, stepTimeout));
        ASSERT_EQ(synthesis.exitCode(), 0) << "espeak-ng could not make the speech";
        player_ = std::make_unique<SpawnedProcess>(
            std::vector<std::string>{"paplay", "-d", "quonvera_speaker", speech.string()});
    }

    std::vector<std::string> historyTexts() {
        const auto file = home_ / "data" / "Quonvera" / "transcript_history.json";
        if (!std::filesystem::exists(file)) return {};
        std::vector<std::string> texts;
        for (const auto& item : nlohmann::json::parse(readFile(file))) texts.push_back(item.at("text"));
        return texts;
    }

    std::vector<std::string> recordingsLeft() {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_ / "runtime"))
            if (entry.path().extension() == ".wav") files.push_back(entry.path().string());
        return files;
    }

    bool hotkeyReleaseSeen() { return app_->output().find("AppCoordinator: hotkey released") != std::string::npos; }

    static inline std::string suiteError_;
    static inline std::unique_ptr<TestDesktop> desktop_;
    static inline std::unique_ptr<AtspiFocusedText> focusedText_;

    const std::string before_ = GetParam().before;
    TemporaryFolder home_;
    std::filesystem::path partials_ = home_ / "partials.txt";
    std::filesystem::path final_ = home_ / "final.txt";
    std::unique_ptr<GtkTextField> field_;
    std::unique_ptr<SpawnedProcess> app_;
    std::unique_ptr<SpawnedProcess> player_;
};

// Holds the hotkey and waits until the live words "Hello world" are in the field.
#define SPEAK_HELLO_WORLD_WHILE_HOLDING()                                                                \
    ASSERT_TRUE(waitForLog("AppCoordinator: Starting streaming transcription")) << app_->output();        \
    speak();                                                                                              \
    ASSERT_TRUE(waitForLog("AppCoordinator: Streaming partial update - delta: 'Hello'")) << app_->output(); \
    ASSERT_TRUE(waitForField(before_ + "Hello")) << field_->text();                                       \
    scriptNextPartial("Hello world");                                                                     \
    ASSERT_TRUE(waitForLog("AppCoordinator: Streaming partial update - delta: ' world'")) << app_->output(); \
    ASSERT_TRUE(waitForField(before_ + "Hello world")) << field_->text()

TEST_P(StreamingEndToEndTest, LiveWordsAppearWhileHeldAndTheFinalTextCompletesThem) {
    writeFile(final_, "Hello world.\n");
    scriptNextPartial("Hello");
    {
        XTestKeyboard hotkey(GetParam().fnKey);
        hotkey.press();
        SPEAK_HELLO_WORLD_WHILE_HOLDING();
        EXPECT_FALSE(hotkeyReleaseSeen()) << "the live text must appear while the hotkey is held";
    }

    ASSERT_TRUE(waitForLog("AppCoordinator: Final text: 'Hello world.'")) << app_->output();
    ASSERT_TRUE(waitForLog("AppCoordinator: Appending remainder: '.'")) << app_->output();
    EXPECT_TRUE(waitForField(before_ + "Hello world.")) << field_->text();
    ASSERT_TRUE(waitForLog("TextInsertionService: Committed streaming session")) << app_->output();

    stopApplication();
    EXPECT_EQ(field_->text(), before_ + "Hello world.");
    EXPECT_EQ(historyTexts(), std::vector<std::string>{"Hello world."});
    EXPECT_EQ(recordingsLeft(), std::vector<std::string>{});
    app_.reset();
}

// In an accessible field the revision edits the text itself: Backspace presses could be handled
// after the write of the revised text and delete part of it ("Note: HelHello, wor" was seen).
TEST_P(StreamingEndToEndTest, ARevisionCorrectsTheLiveWordsAndTheFinalTextReconciles) {
    writeFile(final_, "Hello, world.\n");
    scriptNextPartial("Hello");
    {
        XTestKeyboard hotkey(GetParam().fnKey);
        hotkey.press();
        SPEAK_HELLO_WORLD_WHILE_HOLDING();

        // The revision deletes exactly the live text, not the words that were there before.
        scriptNextPartial("Hello, world");
        ASSERT_TRUE(waitForLog("AppCoordinator: Streaming revision - 'Hello world' -> 'Hello, world'"))
            << app_->output();
        ASSERT_TRUE(waitForField(before_ + "Hello, world")) << field_->text();
        EXPECT_FALSE(hotkeyReleaseSeen()) << "the revision must come while the hotkey is held";
    }

    ASSERT_TRUE(waitForLog("AppCoordinator: Appending remainder: '.'")) << app_->output();
    EXPECT_TRUE(waitForField(before_ + "Hello, world.")) << field_->text();
    ASSERT_TRUE(waitForLog("TextInsertionService: Committed streaming session")) << app_->output();

    stopApplication();
    EXPECT_EQ(field_->text(), before_ + "Hello, world.");
    EXPECT_EQ(historyTexts(), std::vector<std::string>{"Hello, world."});
    app_.reset();
}

TEST_P(StreamingEndToEndTest, EscWhileHoldingRemovesTheLiveTextAndKeepsNothing) {
    writeFile(final_, "Never delivered.\n");
    scriptNextPartial("Hello");
    {
        XTestKeyboard hotkey(GetParam().fnKey);
        hotkey.press();
        SPEAK_HELLO_WORLD_WHILE_HOLDING();

        hotkey.tapOther(XK_Escape);
        ASSERT_TRUE(waitForLog("AppCoordinator: Streaming session cancelled - undoing inserted text")) << app_->output();
        EXPECT_TRUE(waitForField(before_)) << field_->text();
    }
    // The cancel ended the hotkey's press: letting the key go later starts and ends nothing.
    ASSERT_TRUE(waitForLog("TranscriptionEngine: Ended streaming session")) << app_->output();

    stopApplication();
    EXPECT_EQ(field_->text(), before_);
    EXPECT_EQ(app_->output().find("AppCoordinator: Final text:"), std::string::npos) << app_->output();
    EXPECT_EQ(historyTexts(), std::vector<std::string>{});
    EXPECT_EQ(recordingsLeft(), std::vector<std::string>{});
    app_.reset();
}

// A revision and then Esc, all while the hotkey is held: only the live text goes, in an accessible
// field by editing it, elsewhere by Backspace presses that must not arrive as Ctrl+BackSpace.
TEST_P(StreamingEndToEndTest, ARevisionAndThenEscRemoveOnlyTheLiveText) {
    writeFile(final_, "Never delivered.\n");
    scriptNextPartial("Hello");
    {
        XTestKeyboard hotkey(GetParam().fnKey);
        hotkey.press();
        SPEAK_HELLO_WORLD_WHILE_HOLDING();

        scriptNextPartial("Hello, world");
        ASSERT_TRUE(waitForLog("AppCoordinator: Streaming revision - 'Hello world' -> 'Hello, world'"))
            << app_->output();
        ASSERT_TRUE(waitForField(before_ + "Hello, world")) << field_->text();

        hotkey.tapOther(XK_Escape);
        ASSERT_TRUE(waitForLog("AppCoordinator: Streaming session cancelled - undoing inserted text"))
            << app_->output();
        ASSERT_TRUE(waitForLog("TextInsertionService: Undo complete")) << app_->output();
        EXPECT_TRUE(waitForField(before_)) << field_->text();
        EXPECT_FALSE(hotkeyReleaseSeen()) << "our own keys were taken for the user letting go of the hotkey";
    }
    ASSERT_TRUE(waitForLog("TranscriptionEngine: Ended streaming session")) << app_->output();

    stopApplication();
    EXPECT_EQ(field_->text(), before_);
    EXPECT_EQ(historyTexts(), std::vector<std::string>{});
    app_.reset();
}

INSTANTIATE_TEST_SUITE_P(Hotkeys, StreamingEndToEndTest,
                         testing::Values(HotkeyCase{"PauseStandsInForFn", "Pause", XK_Pause, "Note: "}),
                         test::CaseName());

// Right Ctrl, the default fn stand-in, is held while live text is revised or removed: synthetic
// Backspace presses would arrive as Ctrl+BackSpace and delete whole words, including the text
// that was there before. Without accessibility every edit goes through the clipboard and keys.
INSTANTIATE_TEST_SUITE_P(HeldModifier, StreamingEndToEndTest,
                         testing::Values(HotkeyCase{"RightCtrl", "", XK_Control_R, "Note: "},
                                         HotkeyCase{"RightCtrlInAFieldWithoutAccessibility", "", XK_Control_R,
                                                    "Keep these words. ", false}),
                         test::CaseName());

}  // namespace
}  // namespace quonvera
