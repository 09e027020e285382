// Dictation with AI editing through the real `quonvera` program and the real `quonvera-service`
// (scripts/with-test-servers.sh): the application's service URL points at quonvera-service on
// loopback, which forwards to provider stand-ins (an OpenAI-style transcription endpoint and the
// Anthropic Messages API). Speech from espeak-ng is played into the virtual microphone while the
// fn stand-in key is held; the edited text must arrive in a focused GTK text entry.
#include "support/ApplicationEnvironment.h"
#include "support/CloudServiceStandIn.h"
#include "support/FileContents.h"
#include "support/GtkTextField.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestDesktop.h"
#include "support/Waiting.h"
#include "support/XTestKeyboard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace quonvera::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kSlow = 30s;

class ServiceEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* variable : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_RUNTIME_PATH"})
            ASSERT_TRUE(std::getenv(variable)) << variable << " is not set: run under scripts/with-test-servers.sh";
        try {
            desktop_ = std::make_unique<TestDesktop>(kSlow);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        speech_ = home_ / "speech.wav";
        ASSERT_EQ(SpawnedProcess::runToEnd({"espeak-ng", "-w", speech_.string(), "hello from the service"}), 0);

        providers_ = &sharedCloudServiceStandIn();
        providers_->reset();
        startService();
    }

    void TearDown() override {
        if (app_) {
            app_->sendSignal(SIGTERM);
            EXPECT_EQ(app_->waitForExit(kSlow), 0) << app_->output();
        }
    }

    void startService() {
        const nlohmann::json config = {{"listen_host", "127.0.0.1"},
                                       {"listen_port", 0},
                                       {"transcription_url", providers_->baseUrl() + "/v1/audio/transcriptions"},
                                       {"enhancement_api", "anthropic"},
                                       {"enhancement_url", providers_->baseUrl() + "/v1/messages"},
                                       {"enhancement_model", "claude-test"}};
        std::ofstream(home_ / "service.json") << config.dump();
        service_ = std::make_unique<SpawnedProcess>(
            std::vector<std::string>{QUONVERA_SERVICE_BINARY, "--config", (home_ / "service.json").string()},
            SpawnOptions{.environment = {{"QUONVERA_SERVICE_ENHANCEMENT_API_KEY", "sk-ant-e2e"}},
                         .standardOutput = home_ / "service.log"});
        const std::string marker = "ServiceServer: Listening on ";
        ASSERT_TRUE(waitUntil([&] { return readFile(home_ / "service.log").find(marker) != std::string::npos; }, kSlow))
            << readFile(home_ / "service.log");
        const auto log = readFile(home_ / "service.log");
        const auto at = log.find(marker) + marker.size();
        serviceUrl_ = log.substr(at, log.find('\n', at) - at);
    }

    TemporaryFolder home_;
    std::unique_ptr<TestDesktop> desktop_;
    std::unique_ptr<SpawnedProcess> service_;
    std::unique_ptr<GtkTextField> field_;
    std::unique_ptr<SpawnedProcess> app_;
    CloudServiceStandIn* providers_ = nullptr;
    fs::path speech_;
    std::string serviceUrl_;
};

TEST_F(ServiceEndToEndTest, DictationIsTranscribedAndEditedThroughTheService) {
    providers_->script("/v1/audio/transcriptions", {},
                       StandInResponse{200, R"({"text":"hello from the service"})", {{"Content-Type", "application/json"}}, 0, false});
    providers_->script("/v1/messages", {},
                       StandInResponse{200, R"({"content":[{"type":"text","text":"Hello from the service."}]})",
                                       {{"Content-Type", "application/json"}}, 0, false});
    for (const char* folder : {"config/quonvera", "data", "cache", "runtime"}) fs::create_directories(home_ / folder);
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(home_ / "config" / "quonvera" / "defaults.json")
        << R"({"com.quonvera.settings":"{\"language\":\"en\",\"launchAtLogin\":false,)"
           R"(\"aiAutoFormat\":true,\"aiSmartCorrections\":false,)"
           R"(\"hasCompletedFirstLaunch\":true,\"hasCompletedOnboarding\":true}"})";

    field_ = std::make_unique<GtkTextField>(home_ / "field.json");
    ASSERT_TRUE(waitUntil([&] { return field_->isFocused(); }, kSlow)) << "the GTK text field did not come up focused";

    // The model download meets a closed port, so every recording goes to the service.
    const auto environment = applicationEnvironment(home_.path(), {{"QUONVERA_SERVICE_URL", serviceUrl_},
                                                                   {"QUONVERA_MODEL_BASE_URL", "http://127.0.0.1:9/"},
                                                                   {"QUONVERA_FN_KEY", "Control_R"}});
    app_ = std::make_unique<SpawnedProcess>(std::vector<std::string>{QUONVERA_BINARY},
                                            SpawnOptions{.environment = environment, .captureOutput = true});
    ASSERT_TRUE(app_->waitForOutput("AppCoordinator: Hotkey manager started successfully", kSlow)) << app_->output();
    // Without whisper.cpp in the build the router says so; with it, the model download meets a
    // closed port and the failure is shown for 3 s, during which presses are ignored.
    const std::string modelFailed = "TranscriptionEngine: Model initialization failed after";
    const std::string cloudBuild = "TranscriptionEngine: Local transcription is not part of this build";
    ASSERT_TRUE(waitUntil([&] {
        return app_->output().find(modelFailed) != std::string::npos || app_->output().find(cloudBuild) != std::string::npos;
    }, kSlow)) << app_->output();
    if (app_->output().find(modelFailed) != std::string::npos) std::this_thread::sleep_for(3500ms);

    XTestKeyboard keyboard("Control_R");
    keyboard.press();
    ASSERT_TRUE(app_->waitForOutput("AppCoordinator: Recording started", 10s)) << app_->output();
    EXPECT_EQ(SpawnedProcess::runToEnd({"paplay", "-d", "quonvera_speaker", speech_.string()}), 0);
    keyboard.release();

    ASSERT_TRUE(waitUntil([&] { return field_->text() == "Hello from the service."; }, kSlow))
        << "field: " << field_->text() << "\n" << app_->output() << "\n" << readFile(home_ / "service.log");
    EXPECT_TRUE(app_->waitForOutput("AppCoordinator: AI enhancement complete: Hello from the service.", 5s)) << app_->output();

    // The providers got the recording and the editing prompt, the transcript as user content only.
    const auto requests = providers_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/v1/audio/transcriptions");
    EXPECT_NE(requests[0].body.find("filename=\"audio.wav\"\r\nContent-Type: audio/wav\r\n\r\nRIFF"), std::string::npos);
    EXPECT_GT(requests[0].body.size(), 16000u) << "a recording of the spoken sentence";
    EXPECT_EQ(requests[1].path, "/v1/messages");
    EXPECT_EQ(requests[1].header("x-api-key"), "sk-ant-e2e");
    const auto message = nlohmann::json::parse(requests[1].body);
    ASSERT_EQ(message["messages"].size(), 1u);
    EXPECT_EQ(message["messages"][0]["role"], "user");
    EXPECT_TRUE(message["messages"][0]["content"].get<std::string>().ends_with("Transcription:\nhello from the service"));
    EXPECT_EQ(message["system"].get<std::string>().find("hello from the service"), std::string::npos);

    const auto serviceLog = readFile(home_ / "service.log");
    EXPECT_NE(serviceLog.find("ServiceServer: POST /api/transcribe status=200"), std::string::npos) << serviceLog;
    EXPECT_NE(serviceLog.find("ServiceServer: POST /api/enhance status=200"), std::string::npos) << serviceLog;
    EXPECT_EQ(serviceLog.find("hello from the service"), std::string::npos) << "no transcript in the service's log";
}

}  // namespace
}  // namespace quonvera::test
