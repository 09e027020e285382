/*
 * Exercises the local speech recognizer in two kinds of build. With whisper.cpp compiled in, the
 * tests load a ggml model named by an environment variable, transcribe a generated sine-tone WAV
 * and raw samples, and check that a stop token already triggered makes transcription fail. They
 * also check that the factory uses a model file already in its folder, while a missing one ends in
 * a failed download. Without whisper.cpp, a TranscriptionEngine built from
 * makeLocalRecognizerFactory must send a recording to a fake cloud service, log the cloud fallback
 * and start no model download.
 */
#include "localmodel/LocalRecognizerFactory.h"

#include "core/BackgroundTasks.h"
#include "core/Log.h"
#include "support/fakes/ManualMainQueue.h"
#include "models/Settings.h"
#include "platform/linux/LibcurlHttpClient.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "services/TranscriptionEngine.h"
#include "support/TemporaryFolder.h"

#ifdef QUONVERA_HAVE_WHISPER
#include "localmodel/WhisperCppRecognizer.h"
#include "localmodel/ModelDownloader.h"
#endif

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace quonvera {
namespace {

// Two seconds of a 16000 Hz mono 32-bit float recording, as the recorder writes them.
std::filesystem::path writeShortRecording(const std::filesystem::path& file) {
    // Value-initialised so the members not set below are zero; for writing, libsndfile takes the
    // rate, channel count and format from this struct.
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    // 32000 samples at 16000 Hz make the two seconds.
    std::vector<float> samples(32000);
    // Each sample is a 220 Hz sine at amplitude 0.3; 220 is a whole number of cycles per second,
    // so at i = 16000 the phase is back at 2π·220 and the sine is 0.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / 16000.0));
    // sf_writef_float counts frames, which equal samples with a single channel.
    sf_writef_float(sound, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Closing writes the final header sizes, so the file is complete before its path is returned.
    sf_close(sound);
    return file;
}

#ifdef QUONVERA_HAVE_WHISPER

// A small ggml model to run, e.g. whisper.cpp's models/for-tests-ggml-tiny.bin; the words it
// produces do not matter, only that loading and decoding run and return.
std::optional<std::filesystem::path> testModel() {
    const char* path = std::getenv("QUONVERA_TEST_WHISPER_MODEL");
    // An unset or empty variable yields nullopt, which makes the whisper tests skip rather than
    // fail.
    if (!path || !*path) return std::nullopt;
    return std::filesystem::path(path);
}

TEST(WhisperCppRecognizerTest, LoadsAModelAndTranscribesAShortRecording) {
    const auto model = testModel();
    if (!model) GTEST_SKIP() << "set QUONVERA_TEST_WHISPER_MODEL to a ggml model file to run whisper.cpp";
    test::TemporaryFolder folder;
    const auto recording = writeShortRecording(folder / "short.wav");
    const char* audio = std::getenv("QUONVERA_TEST_WHISPER_AUDIO");  // optionally a real speech file

    auto recognizer = WhisperCppRecognizer::load(*model, true, {});
    // On failure the error's details, not its message, are streamed, so the gtest output shows why
    // the load failed.
    ASSERT_TRUE(recognizer.ok()) << recognizer.error().details;
    // A non-empty QUONVERA_TEST_WHISPER_AUDIO replaces the generated tone; otherwise the
    // two-second WAV is transcribed.
    const auto fromFile = recognizer.value()->transcribeFile(audio && *audio ? audio : recording.c_str(), "en", {});
    ASSERT_TRUE(fromFile.ok()) << fromFile.error().details;
    // One second of silence (16000 zero samples) under the streaming decode options checks that
    // the sample path returns even when there is no speech.
    const auto fromSamples =
        recognizer.value()->transcribeSamples(std::vector<float>(16000, 0.0f), DecodingOptions::streaming("en"), {});
    ASSERT_TRUE(fromSamples.ok()) << fromSamples.error().details;

    std::stop_source stop;
    // The stop is requested before the call, so transcribeFile sees a stopped token from the start
    // and must return an error instead of text.
    stop.request_stop();
    const auto stopped = recognizer.value()->transcribeFile(recording, "en", stop.get_token());
    ASSERT_FALSE(stopped.ok());
}

TEST(WhisperCppRecognizerTest, FactoryLoadsAModelFileAlreadyInTheModelFolder) {
    const auto model = testModel();
    if (!model) GTEST_SKIP() << "set QUONVERA_TEST_WHISPER_MODEL to a ggml model file to run whisper.cpp";
    test::TemporaryFolder folder;
    // The copy is named ggml-tiny.bin because the factory resolves the openai_whisper-tiny
    // identifier below to that file name.
    std::filesystem::copy_file(*model, folder / "ggml-tiny.bin");
    // Any download attempt fails: nothing listens there.
    WhisperCppRecognizerFactory factory(folder.path(), "http://127.0.0.1:9", std::make_shared<ModelDownloader>(std::make_shared<LibcurlHttpClient>()));

    const auto created = factory.create({"openai_whisper-tiny"}, {});
    ASSERT_TRUE(created.ok()) << created.error().details;
    // openai_whisper-base resolves to ggml-base.bin, which is absent, so the factory tries the
    // unreachable URL; the expected message shows three attempts before it gives up.
    const auto missing = factory.create({"openai_whisper-base"}, {});
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().message.starts_with("Download of ggml-base.bin failed after 3 attempts"))
        << missing.error().message;
}

TEST(WhisperCppRecognizerTest, UnreadableModelFileFailsTheCreation) {
    test::TemporaryFolder folder;
    // Plain text that is not a ggml model drives the load failure; the expected message names only
    // the file, not the temporary folder.
    std::ofstream(folder / "ggml-tiny.bin") << "not a model";
    auto recognizer = WhisperCppRecognizer::load(folder / "ggml-tiny.bin", false, {});
    ASSERT_FALSE(recognizer.ok());
    EXPECT_EQ(recognizer.error().message, "Cannot load the speech model ggml-tiny.bin");
}

#else

// The same test name exists in both kinds of build and is reported as skipped here.
TEST(WhisperCppRecognizerTest, LoadsAModelAndTranscribesAShortRecording) {
    GTEST_SKIP() << "whisper.cpp is not part of this build (configure with -DQUONVERA_WHISPER=ON and a reachable "
                    "or local whisper.cpp, see FETCHCONTENT_SOURCE_DIR_WHISPER)";
}

// Without whisper.cpp the build is a cloud build: start-up says so once, no model load starts or
// fails, and the cloud carries every recording.
TEST(LocalRecognizerFactoryTest, BuildWithoutWhisperIsACloudBuild) {
    // Fake cloud service that answers every recording with a fixed text and reports itself
    // connected.
    class Cloud final : public CloudTranscriptionServiceInterface {
    public:
        Result<std::string, CloudTranscriptionError> transcribe(const std::filesystem::path&, std::stop_token) override {
            return std::string("from the cloud");
        }
        bool isConnected() const override { return true; }
    };
    // Records the completion text, the failure description and the number of download starts for
    // the checks at the end.
    class Delegate final : public TranscriptionEngineDelegate {
    public:
        void transcriptionEngineDidStartTranscription() override {}
        void transcriptionEngineDidComplete(const std::string& text) override { completed = text; }
        void transcriptionEngineDidFail(const TranscriptionError& error) override { failure = error.description(); }
        void transcriptionEngineDidStartModelDownload() override { ++downloads; }
        void transcriptionEngineDidFinishModelDownload() override {}
        void transcriptionEngineDidReceivePartialText(const std::string&, const std::string&) override {}
        void transcriptionEngineDidReviseText(const std::string&, const std::string&) override {}
        std::optional<std::string> completed;
        std::optional<std::string> failure;
        int downloads = 0;
    };
    LogCapture log;
    test::TemporaryFolder folder;
    ManualMainQueue queue;
    // The tasks and the engine share the manual queue, which the test drives with waitFor and
    // runUntilIdle.
    BackgroundTasks tasks(queue);
    InMemoryUserDefaults defaults;
    Settings settings(defaults);
    auto delegate = std::make_shared<Delegate>();
    TranscriptionEngine engine(settings, queue, tasks, std::make_shared<Cloud>(),
                               makeLocalRecognizerFactory(AppDirectories::under(folder.path()),
                                                          std::make_shared<LibcurlHttpClient>()));
    engine.setDelegate(delegate);

    // With no local recognizer in the build, starting the background download only logs the cloud
    // fallback; the download counter checked at the end stays zero.
    engine.startBackgroundDownload();
    EXPECT_TRUE(log.contains("TranscriptionEngine: Local transcription is not part of this build; using the cloud service"));

    engine.transcribe(writeShortRecording(folder / "one.wav"));
    // The assertion fails if the delegate never receives a completion.
    ASSERT_TRUE(queue.waitFor([&] { return delegate->completed.has_value(); }));
    EXPECT_EQ(*delegate->completed, "from the cloud");
    EXPECT_TRUE(engine.isUsingCloud());
    EXPECT_FALSE(engine.isModelReady());
    // Waiting for all tasks and then draining the queue lets any late failure or download callback
    // arrive before the last two checks.
    tasks.waitForAll();
    queue.runUntilIdle();
    // gtest evaluates the streamed message only when the check fails, so the dereference runs only
    // when failure holds a value.
    EXPECT_FALSE(delegate->failure.has_value()) << *delegate->failure;
    EXPECT_EQ(delegate->downloads, 0);
}

#endif

}  // namespace
}  // namespace quonvera
