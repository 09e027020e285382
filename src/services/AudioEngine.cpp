/*
 * Records the microphone into a WAV file in a private temporary folder and reports progress to a
 * weakly held delegate. startRecording checks or requests microphone permission, then creates the
 * file and starts the capture. The capture thread writes each buffer, posts level updates and,
 * while streaming is on, periodically posts the accumulated samples, all through the main queue
 * and guarded by the engine's lifetime. stopRecording hands the file on or deletes one that is too
 * short, and cancelRecording keeps the file and gives its path to the caller. Streaming state is
 * shared with the capture thread under its mutex.
 */
#include "services/AudioEngine.h"

#include "core/Log.h"
#include "services/AudioLevels.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace quonvera {
namespace fs = std::filesystem;

namespace {

// Seconds since 1970 in their shortest exact decimal form, always with a fraction ("1765450000.5").
std::string secondsSince1970Text() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, seconds).ptr;
    std::string result(text, end);
    // to_chars writes the shortest exact form, which for a whole number has no point, so
    // 1765450000 becomes "1765450000.0"; exponent forms are kept as written.
    if (result.find_first_of(".e") == std::string::npos) result += ".0";
    return result;
}

std::string oneDecimal(double value) {
    char text[32];
    // Rounds to one decimal for the log, for example 1.26 seconds reads "1.3".
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

AudioEngine::AudioEngine(MainQueue& mainQueue, AudioCaptureSource& captureSource, AudioDeviceManager& devices,
                         PermissionManagerInterface& permissions, fs::path temporaryFolder,
                         FolderPreparer prepareFolder)
    : mainQueue_(mainQueue),
      captureSource_(captureSource),
      devices_(devices),
      permissions_(permissions),
      temporaryFolder_(std::move(temporaryFolder)),
      prepareFolder_(std::move(prepareFolder)) {}

// A recording still running at destruction is stopped the usual way, so the delegate still gets
// the file or the discard notice.
AudioEngine::~AudioEngine() { stopRecording(); }

// Creates the whole path, then replaces its mode with owner read, write and execute only; returns
// false when the path is not a directory afterwards or the mode cannot be set.
bool AudioEngine::createPrivateFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error)) return false;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    return !error;
}

void AudioEngine::startRecording() {
    // A second start while recording is ignored and nothing is reported.
    if (isRecording_) return;
    if (permissions_.microphoneAuthorized()) {
        startAfterPermission();
        return;
    }
    // The answer may come on another thread; it is handled on the main queue, like every
    // report to the delegate.
    Lifetime::Observer alive = lifetime_.observer();
    MainQueue* queue = &mainQueue_;
    permissions_.requestMicrophoneAccess([this, alive, queue](bool granted) {
        queue->post([this, alive, granted] {
            if (!alive.isAlive()) return;
            if (!granted) {
                if (auto delegate = delegate_.lock())
                    delegate->audioEngineDidFail(AudioEngineError{AudioEngineError::Kind::microphonePermissionDenied, {}});
                return;
            }
            // Straight to the capture: where granting does not change the status (no sound server
            // on Linux), checking again would ask again forever; the capture then reports the error.
            if (!isRecording_) startAfterPermission();
        });
    });
}

void AudioEngine::startAfterPermission() {
    // The file exists before the capture starts, because the capture callback writes into it from
    // the first buffer.
    auto file = createRecordingFile();
    if (!file) {
        failToStart(file.error());
        return;
    }
    audioFile_ = std::move(file.value());

    // A selected device that is no longer listed records from the default input.
    std::optional<std::string> device;
    // The selected UID is used only while deviceForUID still finds it; otherwise device stays
    // empty and the default input is used.
    if (selectedDeviceUID_ && devices_.deviceForUID(*selectedDeviceUID_)) device = selectedDeviceUID_;

    // The callback keeps a raw pointer to the writer; endCapture stops the capture before
    // releasing the writer, which keeps that pointer valid for every call.
    WavFileWriter* writer = audioFile_.get();
    auto capture = captureSource_.start(device, [this, writer](std::span<const float> samples) {
        processBuffer(*writer, samples);
    });
    if (!capture) {
        const AudioCaptureFailure& failure = capture.error();
        // The file holds no audio: remove it rather than leave it behind.
        audioFile_.reset();
        std::error_code ignored;
        if (recordingFile_) fs::remove(*recordingFile_, ignored);
        recordingFile_.reset();
        // An unavailable device counts as a selection failure only when a specific device was
        // requested; every other failure carries the capture's message as a system error.
        if (failure.kind == AudioCaptureFailure::Kind::deviceUnavailable && device) {
            logLine("AudioEngine: Failed to set input device, status: " + std::to_string(failure.status));
            failToStart(AudioEngineError{AudioEngineError::Kind::deviceSelectionFailed, {}});
        } else {
            failToStart(AudioEngineError{AudioEngineError::Kind::system, failure.message});
        }
        return;
    }
    if (device) logLine("AudioEngine: Successfully set input device to " + *device);
    capture_ = std::move(capture.value());
    isRecording_ = true;
    // The start time comes from the main queue's clock, the same clock endCapture reads for the
    // duration.
    recordingStartTime_ = mainQueue_.now();
    if (auto delegate = delegate_.lock()) delegate->audioEngineDidStartRecording();
    logLine("AudioEngine: Recording started");
}

void AudioEngine::failToStart(const AudioEngineError& error) {
    logLine("AudioEngine: Failed to start recording: " + error.description());
    if (auto delegate = delegate_.lock()) delegate->audioEngineDidFail(error);
}

Result<std::unique_ptr<WavFileWriter>, AudioEngineError> AudioEngine::createRecordingFile() {
    // A folder that cannot be prepared fails before any file name is chosen.
    if (!prepareFolder_(temporaryFolder_)) return AudioEngineError{AudioEngineError::Kind::fileCreationFailed, {}};
    // The name carries the current time with its fraction, so successive recordings get distinct
    // files.
    recordingFile_ = temporaryFolder_ / ("brem_recording_" + secondsSince1970Text() + ".wav");
    auto writer = WavFileWriter::create(*recordingFile_);
    if (!writer) return AudioEngineError{AudioEngineError::Kind::system, writer.error()};
    return std::move(writer.value());
}

template <typename Call>
void AudioEngine::postToDelegate(Call call) {
    // Delegate calls from the capture thread run later on the main queue; the lifetime guard drops
    // them once the engine is gone, and a released delegate is skipped.
    mainQueue_.post(lifetime_.guard([this, call = std::move(call)]() mutable {
        if (auto delegate = delegate_.lock()) call(*delegate);
    }));
}

// Capture thread.
void AudioEngine::processBuffer(WavFileWriter& file, std::span<const float> samples) {
    // A failed write drops the buffer entirely: no level update and no streaming for it.
    if (auto error = file.write(samples)) {
        logLine("AudioEngine: Error writing audio buffer: " + *error);
        return;
    }
    postToDelegate([levels = calculateLevels(samples)](AudioEngineDelegate& delegate) {
        delegate.audioEngineDidUpdateLevels(levels);
    });

    std::optional<std::vector<float>> window;
    {
        std::lock_guard lock(streaming_->mutex);
        // While streaming is off, samples are not accumulated.
        if (!streaming_->enabled) return;
        streaming_->samples.append(samples);
        const TimePoint now = mainQueue_.now();
        // The first buffer after enabling has no last time and posts at once; later ones post only
        // after kStreamingInterval seconds, each time with all samples accumulated so far.
        if (!streaming_->lastStreamTime || now - *streaming_->lastStreamTime >= seconds(kStreamingInterval)) {
            streaming_->lastStreamTime = now;
            window = streaming_->samples.copy();
        }
    }
    // The copy is posted after the lock is released, so the delegate is never reached while the
    // mutex is held.
    if (window) {
        postToDelegate([samples = std::move(*window)](AudioEngineDelegate& delegate) {
            delegate.audioEngineDidAccumulateSamples(samples);
        });
    }
}

double AudioEngine::endCapture() {
    // Zero when no start time was recorded.
    const double duration =
        recordingStartTime_ ? std::chrono::duration<double>(mainQueue_.now() - *recordingStartTime_).count() : 0.0;
    capture_.reset();  // no buffer is being processed once this returns
    audioFile_.reset();
    isRecording_ = false;
    recordingStartTime_.reset();
    return duration;
}

void AudioEngine::stopRecording() {
    // When not recording there is nothing to stop and nothing is reported.
    if (!isRecording_) return;
    const double duration = endCapture();
    // Without a file path nothing is reported.
    if (!recordingFile_) return;
    const fs::path file = *recordingFile_;
    // A recording of at least kMinimumRecordingDuration seconds goes to the delegate; a shorter
    // one is deleted and only the discard is reported.
    if (duration >= kMinimumRecordingDuration) {
        logLine("AudioEngine: Recording stopped (" + oneDecimal(duration) + "s), file at: file://" + file.string());
        if (auto delegate = delegate_.lock()) delegate->audioEngineDidFinishRecording(file);
        return;
    }
    logLine("AudioEngine: Recording too short (" + oneDecimal(duration) + "s), discarding");
    std::error_code ignored;
    fs::remove(file, ignored);
    if (auto delegate = delegate_.lock()) delegate->audioEngineDidDiscardShortRecording();
}

// Unlike stopRecording, the file is kept whatever the duration, and recordingFile_ is cleared so
// the path is handed over only once; the completion gets none when nothing was recording.
void AudioEngine::cancelRecording(std::function<void(std::optional<fs::path>)> completion) {
    if (!isRecording_) {
        if (completion) completion(std::nullopt);
        return;
    }
    endCapture();
    std::optional<fs::path> file = std::exchange(recordingFile_, std::nullopt);
    logLine("AudioEngine: Recording cancelled, file preserved at: " + (file ? file->string() : std::string("nil")));
    if (completion) completion(file);
}

void AudioEngine::setInputDevice(std::optional<std::string> deviceUID) {
    // Takes effect at the next start; none means the default input.
    selectedDeviceUID_ = std::move(deviceUID);
    logLine("AudioEngine: Input device set to " + selectedDeviceUID_.value_or("system default"));
}

void AudioEngine::enableStreaming() {
    // Locks because processBuffer reads these fields on the capture thread.
    std::lock_guard lock(streaming_->mutex);
    streaming_->enabled = true;
}

void AudioEngine::disableStreaming() {
    std::lock_guard lock(streaming_->mutex);
    streaming_->enabled = false;
    // Clearing the samples and the last time makes a later enable start a fresh window that posts
    // at its first buffer.
    streaming_->samples.clear();
    streaming_->lastStreamTime.reset();
}

bool AudioEngine::isStreamingEnabled() const {
    std::lock_guard lock(streaming_->mutex);
    return streaming_->enabled;
}

}  // namespace quonvera
