// A reply of the service, a model or the enhancement never presses keys for the user: what the
// coordinator inserts, remembers for paste-last and stores in the history is the same text,
// without control characters.

#include "support/CoordinatorFixture.h"
#include "support/TemporaryFolder.h"
#include "support/CaseName.h"

#include <fstream>

namespace quonvera::test {
namespace {

using namespace std::string_literals;

struct DeliveryCase {
    const char* name;
    std::string transcript;
    std::optional<std::string> enhanced;  // the enhancement's reply; none: enhancement off
    std::optional<std::string> delivered;  // inserted, remembered and stored; none: nothing is
};

// Prints only the case's name, so a failing case is reported by that name and not by its raw
// control bytes.
void PrintTo(const DeliveryCase& c, std::ostream* out) { *out << c.name; }

class AppCoordinatorTypedTextTest : public CoordinatorFixture, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(AppCoordinatorTypedTextTest, InsertsRemembersAndStoresTheSameTypeableText) {
    const DeliveryCase& c = GetParam();
    // The enhancement runs exactly when the case gives a reply for it, and smart corrections stay
    // off, so the reply is the only change to the transcript.
    settings->aiAutoFormat = c.enhanced.has_value();
    settings->aiSmartCorrections = false;
    if (c.enhanced) enhancement->improved = *c.enhanced;

    coordinator->hotkeyManagerDidPressHotkey();
    settle();
    coordinator->hotkeyManagerDidReleaseHotkey();
    coordinator->audioEngineDidFinishRecording("/tmp/brem_recording_1.wav");
    settle();
    // Drops the calls made while recording, so the expectation below sees only what the
    // transcript's delivery does.
    calls.clear();
    coordinator->transcriptionEngineDidComplete(c.transcript);
    settleBackgroundWork();

    // One text must reach all three places: the single insert call, the text remembered for
    // paste-last and the one history entry.
    if (c.delivered) {
        EXPECT_EQ(calls, std::vector<std::string>{"insert.insertText:" + *c.delivered});
        EXPECT_EQ(coordinator->lastTranscription(), *c.delivered);
        ASSERT_EQ(history->items.size(), 1u);
        EXPECT_EQ(history->items[0].text, *c.delivered);
    } else {
        // A transcript with nothing typeable left, such as ESC, BEL and DEL alone, inserts
        // nothing, remembers nothing and stores nothing.
        EXPECT_TRUE(calls.empty()) << testing::PrintToString(calls);
        EXPECT_FALSE(coordinator->lastTranscription().has_value());
        EXPECT_TRUE(history->items.empty());
    }
    // Whether or not text was delivered, the coordinator must end back in idle.
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AppCoordinatorTypedTextTest,
    ::testing::Values(
        DeliveryCase{"TranscriptEndingABracketedPaste", "\x1b[201~touch MARKER\r\n", std::nullopt,
                     "[201~touch MARKER\n"},
        DeliveryCase{"TranscriptWithNulKeepsBothHalves", "before\0after"s, std::nullopt, "beforeafter"},
        DeliveryCase{"TranscriptWithC1AndKeyBytes", "a\u009b" "1m\x03\x04\x1a" "b", std::nullopt, "a1mb"},
        DeliveryCase{"TranscriptOfControlsOnlyIsEmpty", "\x1b\x07\x7f", std::nullopt, std::nullopt},
        DeliveryCase{"EnhancedText", "hello", "\x1b]0;TITLE\x07Hello.\r", "]0;TITLEHello.\n"}),
    test::CaseName());

class AppCoordinatorStreamingTypedTextTest : public CoordinatorFixture {};

TEST_F(AppCoordinatorStreamingTypedTextTest, LiveFinalAndStoredTextsAreTypeable) {
    settings->streamingTranscription = true;
    // Streaming is switched on and the router reports a ready model, so the partial and revised
    // texts below go to the streaming insert calls.
    router->modelReady = true;
    TemporaryFolder folder;
    const auto file = folder / "brem_recording_9.wav";
    // The recording file has to exist; four bytes of "RIFF" are enough here.
    std::ofstream(file) << "RIFF";

    coordinator->hotkeyManagerDidPressHotkey();
    settle();
    calls.clear();
    coordinator->transcriptionEngineDidReceivePartialText("Hi\x1b[2J", "Hi\x1b[2J");
    coordinator->transcriptionEngineDidReceivePartialText("Hi\x1b[2J \x07", " \x07");  // nothing typeable
    // The typed "Hi[2J" is 5 characters long, which is the 5 in the expected handleRevision call;
    // the new text loses CR and EOT and becomes "Hi\nthere".
    coordinator->transcriptionEngineDidReviseText("Hi\x1b[2J", "Hi\r\nthere\x04");
    coordinator->hotkeyManagerDidReleaseHotkey();
    coordinator->audioEngineDidFinishRecording(file);
    settle();
    // The final text is the live text once its controls are gone: nothing more is typed.
    coordinator->transcriptionEngineDidComplete("Hi\nthere\x1b");
    settle();

    // Only the first two calls and the last are pinned; calls between them are not checked.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2),
              (std::vector<std::string>{"insert.insertStreamingText:Hi[2J", "insert.handleRevision:5:Hi\nthere"}));
    EXPECT_EQ(calls.back(), "insert.commitStreamingSession");
    EXPECT_EQ(coordinator->lastTranscription(), "Hi\nthere");
    ASSERT_EQ(history->items.size(), 1u);
    EXPECT_EQ(history->items[0].text, "Hi\nthere");
}

}  // namespace
}  // namespace quonvera::test
