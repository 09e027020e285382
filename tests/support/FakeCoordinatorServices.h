/*
 * Fakes for every service AppCoordinator takes, built by CoordinatorFixture around one CallLog
 * that several of them append to. Public fields are the test's controls: they set return values,
 * hooks and failure modes, and they expose what was received. Each `setDelegate` stores a weak
 * pointer so a test can lock it and play the service's callbacks into the coordinator.
 * FakeEnhancement is called off the main thread, so its gate uses a mutex and condition variable,
 * and its call count is atomic.
 */
#pragma once

// Test doubles of the services the coordinator drives. Each records what it was asked to do in
// one shared call log, so tests can check the order of effects across services.

#include "dictation/AppCoordinator.h"
#include "core/UnicodeText.h"
#include "support/FakePermissionManager.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace quonvera::test {

using CallLog = std::vector<std::string>;

class FakeHotkeyManager final : public HotkeyManagerInterface {
public:
    explicit FakeHotkeyManager(CallLog& log) : log_(log) {}
    // Logs the attempt whatever the outcome. `startSucceeds` decides the result.
    bool start() override {
        log_.push_back("hotkey.start");
        return startSucceeds;
    }
    void stop() override { log_.push_back("hotkey.stop"); }
    void setSettings(std::shared_ptr<Settings> s) override {
        log_.push_back("hotkey.setSettings");
        settings = std::move(s);
    }
    // Reads are not logged, only `setHotkeyPressed`. Tests may also set `pressed` directly without
    // leaving a trace.
    bool isHotkeyPressed() const override { return pressed; }
    void setHotkeyPressed(bool value) override {
        log_.push_back(std::string("hotkey.setHotkeyPressed:") + (value ? "true" : "false"));
        pressed = value;
    }
    void setDelegate(std::weak_ptr<HotkeyManagerDelegate> d) override { delegate = std::move(d); }

    bool startSucceeds = true;
    bool pressed = false;
    std::shared_ptr<Settings> settings;
    std::weak_ptr<HotkeyManagerDelegate> delegate;

private:
    CallLog& log_;
};

class FakeAudioEngine final : public AudioEngineInterface {
public:
    explicit FakeAudioEngine(CallLog& log) : log_(log) {}
    // With `startsLater` set, only the call is logged and recording stays off until `startNow`.
    // Otherwise `onStart` runs synchronously inside the coordinator's call.
    void startRecording() override {
        log_.push_back("audio.startRecording");
        if (startsLater) return;
        recording = true;
        if (onStart) onStart();
    }
    // Ends the wait of `startsLater`: the recorder starts and says so.
    void startNow() {
        recording = true;
        // `onStart` is not run on this path, and the delegate is told only if it still exists.
        if (auto target = delegate.lock()) target->audioEngineDidStartRecording();
    }
    void stopRecording() override {
        log_.push_back("audio.stopRecording");
        // `onStop` runs only when a recording was actually stopped, so a repeated stop has no
        // further effect.
        if (std::exchange(recording, false) && onStop) onStop();
    }
    void cancelRecording(std::function<void(std::optional<std::filesystem::path>)> completion) override {
        log_.push_back("audio.cancelRecording");
        const bool wasRecording = std::exchange(recording, false);
        // The completion runs synchronously, with `cancelFile` only if a recording was on and
        // nothing otherwise.
        completion(wasRecording ? cancelFile : std::nullopt);
    }
    void setInputDevice(std::optional<std::string> uid) override {
        log_.push_back("audio.setInputDevice:" + uid.value_or("default"));
    }
    void enableStreaming() override { log_.push_back("audio.enableStreaming"); }
    void disableStreaming() override { log_.push_back("audio.disableStreaming"); }
    bool isRecording() const override { return recording; }
    // Reports false no matter what `enableStreaming` was called with.
    bool isStreamingEnabled() const override { return false; }
    void setDelegate(std::weak_ptr<AudioEngineDelegate> d) override { delegate = std::move(d); }

    bool recording = false;
    std::optional<std::filesystem::path> cancelFile;  // what a cancel hands back
    std::function<void()> onStart;                    // e.g. fail at once
    std::function<void()> onStop;                     // e.g. report a recording too short to keep
    bool startsLater = false;                         // waits for the microphone until `startNow`
    std::weak_ptr<AudioEngineDelegate> delegate;

private:
    CallLog& log_;
};

class FakeTranscriptionEngine final : public TranscriptionEngineInterface {
public:
    explicit FakeTranscriptionEngine(CallLog& log) : log_(log) {}
    void transcribe(const std::filesystem::path& file) override {
        // Only the file name is logged, so expectations do not depend on a directory.
        log_.push_back("router.transcribe:" + file.filename().string());
    }
    void startBackgroundDownload() override { log_.push_back("router.startBackgroundDownload"); }
    void reloadModelIfNeeded() override { log_.push_back("router.reloadModelIfNeeded"); }
    void cancelTranscription() override { log_.push_back("router.cancelTranscription"); }
    void startStreamingSession() override { log_.push_back("router.startStreamingSession"); }
    void endStreamingSession() override { log_.push_back("router.endStreamingSession"); }
    // Only the fact of the call is logged. The samples and the second argument are ignored.
    void processStreamingSamples(const std::vector<float>&, double) override {
        log_.push_back("router.processStreamingSamples");
    }
    bool isModelReady() const override { return modelReady; }
    bool isUsingCloud() const override { return usingCloud; }
    std::optional<WhisperModel> currentModel() const override { return model; }
    void setDelegate(std::weak_ptr<TranscriptionEngineDelegate> d) override { delegate = std::move(d); }

    // By default the model is not ready and the cloud is used, so a plain press takes the
    // recording path, not streaming.
    bool modelReady = false;
    bool usingCloud = true;
    std::optional<WhisperModel> model;
    std::weak_ptr<TranscriptionEngineDelegate> delegate;

private:
    CallLog& log_;
};

class FakeTextInsertion final : public TextInsertionServiceInterface {
public:
    explicit FakeTextInsertion(CallLog& log) : log_(log) {}
    InsertionResult insertText(const std::string& text) override {
        log_.push_back("insert.insertText:" + text);
        return result;
    }
    bool simulatePaste() override {
        log_.push_back("insert.simulatePaste");
        return true;
    }
    // Streaming counts user-perceived characters as the real service does.
    void startStreamingSession() override {
        log_.push_back("insert.startStreamingSession");
        streamingCount = 0;
    }
    void commitStreamingSession() override {
        log_.push_back("insert.commitStreamingSession");
        streamingCount = 0;
    }
    void undoStreamingInsertion() override {
        // Logs the count before zeroing it, so a test can check how many characters the undo
        // covered.
        log_.push_back("insert.undoStreamingInsertion:" + std::to_string(streamingCount));
        streamingCount = 0;
    }
    InsertionResult insertStreamingText(const std::string& text) override {
        log_.push_back("insert.insertStreamingText:" + text);
        // Counts characters with `characterCount`, so multi-byte text adds fewer than its byte
        // length.
        streamingCount += static_cast<int>(characterCount(text));
        return result;
    }
    InsertionResult handleRevision(int deleteCount, const std::string& text) override {
        log_.push_back("insert.handleRevision:" + std::to_string(deleteCount) + ":" + text);
        // After a revision, the count is the new text's length alone. `deleteCount` is only
        // logged.
        streamingCount = static_cast<int>(characterCount(text));
        return result;
    }
    int streamingInsertedCount() const override { return streamingCount; }

    // Every insert call returns this value, so a test sets it once per scenario.
    InsertionResult result = InsertionResult::accessibility;
    int streamingCount = 0;

private:
    CallLog& log_;
};

class FakeHistory final : public TranscriptHistoryServiceInterface {
public:
    // Kept in `items` for tests to read directly.
    void addItem(const TranscriptItem& item) override { items.push_back(item); }
    const Published<std::vector<TranscriptItem>>& publishedItems() const override { return published_; }
    void deleteItem(const TranscriptItem&) override {}
    void clearAll() override {}
    std::vector<TranscriptItem> items;

private:
    Published<std::vector<TranscriptItem>> published_;
};

class FakeAnalytics final : public AnalyticsServiceInterface {
public:
    struct Tracked {
        AnalyticsEvent event;
        std::optional<AnalyticsMetadata> metadata;
        bool operator==(const Tracked&) const = default;
    };
    void track(AnalyticsEvent event, std::optional<AnalyticsMetadata> metadata) override {
        // Keeps the call order. `eventKinds` drops the metadata for tests that compare only the
        // sequence.
        events.push_back({event, std::move(metadata)});
    }
    // Stored apart from `events`, one entry per completion holding its cloud flag.
    void trackTranscriptionCompleted(bool usedCloud) override { completedWithCloud.push_back(usedCloud); }
    std::vector<AnalyticsEvent> eventKinds() const {
        std::vector<AnalyticsEvent> kinds;
        for (const auto& tracked : events) kinds.push_back(tracked.event);
        return kinds;
    }

    std::vector<Tracked> events;
    std::vector<bool> completedWithCloud;
};

class FakeEnhancement final : public EnhancementServiceInterface {
public:
    Result<std::string, EnhancementError> enhance(const std::string& text, bool autoFormat, bool smartCorrections,
                                                  const std::vector<std::string>& vocabulary,
                                                  std::stop_token) override {
        {
            // Waits before recording anything, so while the gate is closed, `calls` and the
            // `last*` fields still show the previous request.
            std::unique_lock lock(gateMutex_);
            gateChanged_.wait(lock, [this] { return gateOpen_; });
        }
        // `calls` is atomic because the test thread may poll it while the worker thread increments
        // it.
        ++calls;
        lastText = text;
        lastAutoFormat = autoFormat;
        lastSmartCorrections = smartCorrections;
        lastVocabulary = vocabulary;
        // `failure` takes precedence over `improved` when both are set.
        if (failure) return *failure;
        return improved;
    }

    // While closed, `enhance` waits: the request is "in flight".
    void setGateOpen(bool open) {
        {
            std::lock_guard lock(gateMutex_);
            gateOpen_ = open;
        }
        // Notifies after releasing the lock. Waiters recheck `gateOpen_` through the predicate, so
        // a spurious wakeup cannot let them through.
        gateChanged_.notify_all();
    }

    std::string improved = "Improved.";
    std::optional<EnhancementError> failure;
    std::atomic<int> calls{0};
    std::string lastText;
    bool lastAutoFormat = false;
    bool lastSmartCorrections = false;
    std::vector<std::string> lastVocabulary;

private:
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    // Starts open so `enhance` returns at once unless a test closes the gate.
    bool gateOpen_ = true;
};

class FakeSounds final : public SystemSounds {
public:
    explicit FakeSounds(CallLog& log) : log_(log) {}
    // Any sound other than `tink` is logged as Pop.
    void play(SystemSound sound) override { log_.push_back(sound == SystemSound::tink ? "sound.Tink" : "sound.Pop"); }

private:
    CallLog& log_;
};

class FakeClipboard final : public Clipboard {
public:
    void setText(const std::string& value) override { contents = value; }
    // Hands back exactly what was last set. An empty optional stands for a clipboard without text.
    std::optional<std::string> text() const override { return contents; }
    std::optional<std::string> contents;
};

}  // namespace quonvera::test
