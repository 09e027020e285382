// Retrying a failed dictation through the real router, cloud client and history store: the
// cloud-service stand-in fails the first dictation, the recording is kept, and the retry types
// the text, stores it and lets the router remove the recording. The recorder, keyboard and
// insertion are stand-ins that record what they are asked; the main queue runs on virtual time
// while the requests run for real.
#include "dictation/AppCoordinator.h"
#include "core/AtomicFile.h"
#include "core/Log.h"
#include "support/fakes/ManualMainQueue.h"
#include "support/fakes/FakeNetworkMonitor.h"
#include "support/fakes/FakeOnDeviceRecognizer.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "platform/linux/LibcurlHttpClient.h"
#include "services/CloudTranscriptionService.h"
#include "services/TranscriptHistoryService.h"
#include "services/TranscriptionEngine.h"
#include "support/CloudServiceStandInTest.h"
#include "support/FakeCoordinatorServices.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quonvera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::StandInResponse;

// The log line expected once the three 503 answers have used up the cloud client's attempts on the
// first dictation. It names the status code, so it only matches when the failure came from these
// scripted replies.
const std::string kFailure =
    "AppCoordinator: Transcription failed: Cloud transcription failed: Server error (code 503). Please try again.";

class RetryLastDictationTest : public test::CloudServiceStandInTest {
protected:
    void SetUp() override {
        CloudServiceStandInTest::SetUp();
        settings->aiAutoFormat = false;
        settings->aiSmartCorrections = false;
        // The local model never finishes loading here, so every transcription goes to the cloud.
        recognizers->gate.hold();
        // The recording is 32000 bytes of 0x01. The test later searches the fourth request's body
        // for these same bytes to show that the retry resent this file.
        std::ofstream(recording, std::ios::binary) << std::string(32000, '\x01');
    }
    // Releases the gate held in SetUp so nothing is left blocked on it when the fixture goes away.
    void TearDown() override { recognizers->gate.release(); }

    // Waits on the manual queue for at most 20 s until the coordinator's state has the given kind.
    // It returns false on timeout, so callers can ASSERT on it.
    bool waitForState(AppState::Kind kind) {
        return queue.waitFor([&] { return coordinator->appState().get().is(kind); }, 20s);
    }
    std::size_t transcribeRequests() const {
        std::size_t count = 0;
        for (const auto& request : standIn->requests()) count += request.path == "/api/transcribe";
        return count;
    }

    // Members are built in declaration order, and later ones use earlier ones: recording needs
    // folder, tasks needs queue, router needs settings and cloud, and coordinator needs nearly all
    // of them. Reordering them would pass unbuilt objects.
    test::TemporaryFolder folder;
    const fs::path recording = folder / "brem_recording_1765400000.wav";
    ManualMainQueue queue;
    BackgroundTasks tasks{queue};
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = Settings::load(defaults);
    std::shared_ptr<FakeOnDeviceRecognizerFactory> recognizers = std::make_shared<FakeOnDeviceRecognizerFactory>();
    // The back-off wait returns true at once, so the three attempts on the first dictation run
    // without real delays.
    std::shared_ptr<CloudTranscriptionService> cloud = std::make_shared<CloudTranscriptionService>(
        http, std::make_unique<FakeNetworkMonitor>(), "3B2C7A4E-9F1D-4E8B-A6C5-0D1E2F3A4B5C", standIn_baseUrl(),
        [](Duration, std::stop_token) { return true; });  // no real back-off waits
    std::shared_ptr<TranscriptionEngine> router =
        std::make_shared<TranscriptionEngine>(*settings, queue, tasks, cloud, recognizers);
    // History is kept under the temporary folder, so the test can read its file and the file goes
    // away with the folder.
    std::shared_ptr<TranscriptHistoryService> history =
        std::make_shared<TranscriptHistoryService>(queue, AppDirectories::under(folder.path()));
    test::CallLog calls;
    std::shared_ptr<test::FakeTextInsertion> insertion = std::make_shared<test::FakeTextInsertion>(calls);
    std::shared_ptr<AppCoordinator> coordinator = AppCoordinator::create(AppCoordinatorServices{
        queue, tasks, notifications, settings, std::make_shared<test::FakeHotkeyManager>(calls),
        std::make_shared<test::FakeAudioEngine>(calls), router, insertion, history,
        std::make_shared<test::FakeAnalytics>(), std::make_shared<test::FakeEnhancement>(),
        std::make_shared<test::FakePermissionManager>(), std::make_shared<test::FakeSounds>(calls),
        std::make_shared<test::FakeClipboard>()});

private:
    // Static, so the cloud member's initializer can call it while the fixture is still being
    // constructed.
    static std::string standIn_baseUrl() { return test::sharedCloudServiceStandIn().baseUrl(); }
};

TEST_F(RetryLastDictationTest, TheKeptRecordingIsTranscribedTypedAndStoredOnRetry) {
    // The three 503 replies are used by the first dictation's three attempts, which the test
    // counts. The retry's request, the fourth, gets the 200 reply with the text.
    const StandInResponse unavailable{503, "unavailable", {}, 0, false};
    standIn->script("/api/transcribe", {unavailable, unavailable, unavailable},
                    StandInResponse{200, R"({"text":"Second time lucky."})", {}, 0, false});
    LogCapture log;

    coordinator->hotkeyManagerDidPressHotkey();
    // Runs the work posted by the press before the release arrives, so the coordinator sees press,
    // then release, then the finished recording, in that order.
    queue.runUntilIdle();
    coordinator->hotkeyManagerDidReleaseHotkey();
    coordinator->audioEngineDidFinishRecording(recording);
    ASSERT_TRUE(waitForState(AppState::Kind::error)) << describe(coordinator->appState().get());
    EXPECT_TRUE(log.contains(kFailure));
    EXPECT_EQ(transcribeRequests(), 3u);
    // After the failure the coordinator keeps the file and its path, and this is what makes a
    // retry possible.
    EXPECT_EQ(coordinator->failedRecording(), recording);
    EXPECT_TRUE(coordinator->canRetryLastDictation());
    EXPECT_TRUE(fs::exists(recording));

    // Virtual time moves past the error display so the state returns to idle, the state from which
    // the retry is started.
    queue.advance(AppCoordinator::kErrorDisplayDuration);
    ASSERT_EQ(coordinator->appState().get(), AppState::idle());
    coordinator->retryLastDictation();
    ASSERT_TRUE(queue.waitFor([&] { return !calls.empty() && calls.back() == "insert.insertText:Second time lucky."; },
                              20s))
        << testing::PrintToString(log.lines());
    // Runs what was posted after the insertion, such as the return to idle and the history update.
    queue.runUntilIdle();
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());

    const auto requests = standIn->requests();
    // Four requests: three failures, then the one retry.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests.back().body.find(std::string(32000, '\x01')), std::string::npos) << "the same recording again";
    EXPECT_FALSE(fs::exists(recording)) << "the router removes a transcribed recording";
    EXPECT_FALSE(coordinator->canRetryLastDictation());
    EXPECT_EQ(coordinator->lastTranscription(), "Second time lucky.");

    // The flush's write completes on the queue before the file is read. If the file is missing,
    // "null" parses to a value whose size is 0, so the assertion fails with its dump.
    history->flush();
    queue.runUntilIdle();
    const auto stored = nlohmann::json::parse(readWholeFile(history->historyFile()).value_or("null"));
    ASSERT_EQ(stored.size(), 1u) << stored.dump();
    EXPECT_EQ(stored[0].at("text"), "Second time lucky.");
    // Matched by prefix, since the cloud-completed line goes on with a duration that varies from
    // run to run.
    for (const std::string& line : {"AppCoordinator: Keeping the failed recording for a retry: " + recording.string(),
                                   std::string("AppCoordinator: Retrying the last failed dictation, transcribing..."),
                                   std::string("TranscriptionEngine: Cloud transcription completed in "),
                                   std::string("AppCoordinator: Transcription complete: Second time lucky.")})
        EXPECT_FALSE(log.linesStartingWith(line).empty()) << line;
}

}  // namespace
}  // namespace quonvera
