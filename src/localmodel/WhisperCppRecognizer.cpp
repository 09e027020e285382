/*
 * Runs whisper.cpp on the device. The factory finds a catalogued model file, downloads it when it
 * is missing and downloading is allowed, and loads it into a recognizer. Each recognizer owns one
 * whisper context and one decoder thread. transcribeFile and transcribeSamples hand a packaged job
 * to that thread through a mutex-guarded queue and block on its future, so decodes on one context
 * run one at a time. The caller's stop token reaches whisper.cpp's abort and encoder callbacks,
 * and a stopped decode returns a "Cancelled" error instead of text.
 */
#include "localmodel/WhisperCppRecognizer.h"

#include "core/Log.h"
#include "localmodel/WhisperModelCatalog.h"

#include <sndfile.h>
#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

namespace quonvera {
namespace {

constexpr int kSampleRate = WHISPER_SAMPLE_RATE;

// The user data is the stop token that decode passes, which lives for the whole whisper_full call.
bool stopRequested(void* data) { return static_cast<std::stop_token*>(data)->stop_requested(); }

// whisper.cpp skips encoding when this returns false, which it does once a stop is requested.
bool keepEncoding(whisper_context*, whisper_state*, void* data) { return !stopRequested(data); }

// hardware_concurrency may report 0, and the clamp keeps the count between 1 and 4. Example: 8
// cores give 4 threads.
int defaultThreadCount() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

// The recognizer's defaults: greedy decoding, English, no carried context between calls (each
// call is a whole recording or a whole streaming window), nothing printed.
whisper_full_params defaultParameters() {
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = defaultThreadCount();
    params.no_context = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.print_special = false;
    return params;
}

// `language` when whisper.cpp knows it (a code or an English name), else detection: a language
// setting it does not know must not make every local transcription fail.
std::string knownLanguageOrDetect(const std::string& language) {
    // whisper_lang_id returns a negative id for a language whisper.cpp does not know.
    if (language == kDetectLanguage || whisper_lang_id(language.c_str()) >= 0) return language;
    logLine("WhisperCppRecognizer: Unknown language '" + language + "', detecting the spoken language");
    return kDetectLanguage;
}

// How decoding options map onto whisper.cpp:
//   task                        -> translate (false for transcribe)
//   language / detect language  -> language ("en"), detect_language
//   verbose                     -> print_progress, print_realtime, print_timestamps
//   temperature, +0.2 per fallback, at most 5 fallbacks
//                               -> temperature 0, temperature_inc 0.2; whisper.cpp falls back
//                                  while the temperature stays at or below 1.0: 0.2 ... 1.0 are the
//                                  five fallbacks
//   top-k 5                     -> greedy.best_of (candidates sampled at temperatures above 0)
//   skip special tokens         -> print_special false; segment texts never hold special tokens
//   without timestamps          -> no_timestamps; word timestamps -> token_timestamps
//   maximum initial timestamp   -> max_initial_ts (none: 0, no limit)
//   the whole buffer            -> offset_ms 0 and duration_ms 0, one whisper_full call, no
//                                  prompt and no suppressed tokens
//   suppress blank              -> suppress_blank
//   compression ratio threshold -> entropy_thold (whisper.cpp's stand-in for the same check)
//   log-probability threshold   -> logprob_thold
//   no-speech threshold         -> no_speech_thold
//   concurrent workers          -> n_threads (0: the default, up to 4)
whisper_full_params parametersFor(const DecodingOptions& options) {
    whisper_full_params params = defaultParameters();
    params.translate = options.task == DecodingOptions::Task::translate;
    // decode later overwrites this pointer with the checked language.
    if (options.language) params.language = options.language->c_str();
    params.detect_language = options.detectLanguage;
    params.print_progress = options.verbose;
    params.print_realtime = false;
    params.print_timestamps = options.verbose;
    params.print_special = !options.skipSpecialTokens && options.verbose;
    params.temperature = options.temperature;
    // With no fallbacks the increment is 0, which turns temperature fallback off.
    params.temperature_inc = options.temperatureFallbackCount > 0 ? options.temperatureIncrementOnFallback : 0.0f;
    // A topK below 1 is raised to 1 candidate.
    params.greedy.best_of = std::max(1, options.topK);
    params.no_timestamps = options.withoutTimestamps;
    params.token_timestamps = options.wordTimestamps;
    params.max_initial_ts = options.maxInitialTimestamp.value_or(0.0f);
    params.offset_ms = 0;
    params.duration_ms = 0;
    params.initial_prompt = nullptr;
    params.prompt_tokens = nullptr;
    params.prompt_n_tokens = 0;
    params.suppress_regex = nullptr;
    params.suppress_blank = options.suppressBlank;
    // Thresholds left unset keep whisper.cpp's default values.
    if (options.compressionRatioThreshold) params.entropy_thold = *options.compressionRatioThreshold;
    if (options.logProbThreshold) params.logprob_thold = *options.logProbThreshold;
    if (options.noSpeechThreshold) params.no_speech_thold = *options.noSpeechThreshold;
    if (options.concurrentWorkerCount > 0) params.n_threads = options.concurrentWorkerCount;
    params.single_segment = false;
    return params;
}

// Reads a sound file as 16000 Hz mono samples (recordings already are; others are mixed down
// and resampled linearly).
Result<std::vector<float>, RecognizerError> readSamples(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (!sound) return RecognizerError::withMessage("Cannot read " + file.string() + ": " + sf_strerror(nullptr));
    // The buffer holds frames times channels interleaved values.
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t frames = sf_readf_float(sound, interleaved.data(), info.frames);
    sf_close(sound);
    // Fewer frames than announced may be read, and a negative count becomes none. Mixing averages
    // the channels: stereo values 0.2 and 0.4 give 0.3.
    std::vector<float> mono(static_cast<std::size_t>(std::max<sf_count_t>(frames, 0)));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += interleaved[i * static_cast<std::size_t>(info.channels) + static_cast<std::size_t>(c)];
        mono[i] = sum / static_cast<float>(info.channels);
    }
    // Audio already at 16000 Hz, and empty audio, are returned without resampling.
    if (info.samplerate == kSampleRate || mono.empty()) return mono;
    // step is the number of input samples per output sample, and the output length is truncated.
    // Example: at 44100 Hz the step is 2.75625, so output sample 1 blends mono[2] at 0.24375 and
    // mono[3] at 0.75625.
    const double step = static_cast<double>(info.samplerate) / kSampleRate;
    std::vector<float> resampled(static_cast<std::size_t>(static_cast<double>(mono.size()) / step));
    for (std::size_t i = 0; i < resampled.size(); ++i) {
        const double position = static_cast<double>(i) * step;
        const auto index = static_cast<std::size_t>(position);
        const double fraction = position - static_cast<double>(index);
        // The last input sample has no successor, so it blends with itself.
        const float next = index + 1 < mono.size() ? mono[index + 1] : mono[index];
        resampled[i] = static_cast<float>(mono[index] * (1.0 - fraction) + next * fraction);
    }
    return resampled;
}

RecognizerError cancelled() { return RecognizerError::withMessage("Cancelled"); }

}  // namespace

Result<std::shared_ptr<WhisperCppRecognizer>, RecognizerError> WhisperCppRecognizer::load(
    const std::filesystem::path& modelFile, bool prewarm, std::stop_token stopToken) {
    whisper_context_params contextParams = whisper_context_default_params();
    // whisper.cpp returns null when the model file cannot be loaded.
    whisper_context* context = whisper_init_from_file_with_params(modelFile.c_str(), contextParams);
    if (!context) {
        RecognizerError error = RecognizerError::withMessage("Cannot load the speech model " + modelFile.filename().string());
        error.details = "whisper.cpp could not load " + modelFile.string() + " (see its log above)";
        return error;
    }
    std::shared_ptr<WhisperCppRecognizer> recognizer(new WhisperCppRecognizer(context));
    if (prewarm) {
        // Decodes one second of silence in English. A failure, including a stop, abandons the
        // recognizer, and its destructor ends the thread and frees the context.
        auto warmUp = recognizer->run(std::vector<float>(kSampleRate, 0.0f), nullptr, "en", stopToken);
        if (!warmUp.ok()) return warmUp.error();
    }
    return recognizer;
}

// The decoder thread starts at once and waits for jobs.
WhisperCppRecognizer::WhisperCppRecognizer(whisper_context* context)
    : context_(context), decoder_([this](std::stop_token stopToken) { decodeJobs(stopToken); }) {}

// The thread is stopped and joined before whisper_free so that no job can still be using the
// context.
WhisperCppRecognizer::~WhisperCppRecognizer() {
    decoder_.request_stop();
    decoder_.join();
    whisper_free(context_);
}

// Waits until a job is queued; it returns once a stop is requested while it waits. Each job runs
// outside the lock so that other callers can queue jobs meanwhile.
void WhisperCppRecognizer::decodeJobs(std::stop_token stopToken) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            if (!jobAdded_.wait(lock, stopToken, [&] { return !jobs_.empty(); })) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

RecognitionResult WhisperCppRecognizer::transcribeFile(const std::filesystem::path& audioFile, const std::string& language,
                                                      std::stop_token stopToken) {
    auto samples = readSamples(audioFile);
    if (!samples.ok()) return samples.error();
    return run(samples.value(), nullptr, language, stopToken);
}

RecognitionResult WhisperCppRecognizer::transcribeSamples(const std::vector<float>& samples, const DecodingOptions& options,
                                                          std::stop_token stopToken) {
    return run(samples, &options, options.language.value_or("en"), stopToken);
}

RecognitionResult WhisperCppRecognizer::run(const std::vector<float>& samples, const DecodingOptions* options,
                                            const std::string& language, std::stop_token stopToken) {
    // Empty audio gives no segments without queuing any work.
    if (samples.empty()) return std::vector<RecognitionSegment>{};
    // The job captures locals by reference; they stay valid because run waits on the future until
    // the job has run.
    std::packaged_task<RecognitionResult()> job([&] { return decode(samples, options, language, stopToken); });
    auto result = job.get_future();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back([&job] { job(); });
    }
    jobAdded_.notify_one();
    return result.get();
}

RecognitionResult WhisperCppRecognizer::decode(const std::vector<float>& samples, const DecodingOptions* options,
                                               const std::string& language, std::stop_token stopToken) {
    // A stop requested before decoding starts skips whisper.cpp entirely.
    if (stopToken.stop_requested()) return cancelled();
    whisper_full_params params = options ? parametersFor(*options) : defaultParameters();
    const std::string whisperLanguage = knownLanguageOrDetect(language);
    // params holds only a pointer, so whisperLanguage must stay alive until whisper_full returns.
    params.language = whisperLanguage.c_str();
    params.abort_callback = &stopRequested;
    params.abort_callback_user_data = &stopToken;
    params.encoder_begin_callback = &keepEncoding;
    params.encoder_begin_callback_user_data = &stopToken;
    const int status = whisper_full(context_, params, samples.data(), static_cast<int>(samples.size()));
    // The stop is checked before the status, so an aborted decode reports "Cancelled" whatever
    // status whisper.cpp returned.
    if (stopToken.stop_requested()) return cancelled();
    if (status != 0) return RecognizerError::withMessage("whisper.cpp failed to transcribe (status " + std::to_string(status) + ")");
    std::vector<RecognitionSegment> segments;
    const int count = whisper_full_n_segments(context_);
    // Segments are kept in whisper.cpp's order, text only.
    for (int i = 0; i < count; ++i) segments.push_back({whisper_full_get_segment_text(context_, i)});
    return segments;
}

WhisperCppRecognizerFactory::WhisperCppRecognizerFactory(std::filesystem::path modelFolder, std::string repositoryBaseUrl,
                                                         std::shared_ptr<ModelDownloaderInterface> downloader)
    : modelFolder_(std::move(modelFolder)),
      repositoryBaseUrl_(std::move(repositoryBaseUrl)),
      downloader_(std::move(downloader)) {}

Result<std::shared_ptr<OnDeviceRecognizer>, RecognizerError> WhisperCppRecognizerFactory::create(
    const RecognizerConfiguration& configuration, std::stop_token stopToken) {
    // Creations are serialised, so two requests do not fetch or load the same model at once.
    std::lock_guard lock(mutex_);
    // An identifier missing from the catalogue fails before any file or network access.
    const auto file = ggmlModelFile(configuration.modelIdentifier);
    if (!file) return RecognizerError::withMessage("Unknown speech model " + configuration.modelIdentifier);
    const auto path = modelFolder_ / file->fileName;
    std::error_code error;
    // Only existence is checked here; an existing file is not checked for size or hash.
    if (!std::filesystem::is_regular_file(path, error)) {
        if (!configuration.downloadIfMissing) return RecognizerError::withMessage("The speech model " + file->fileName + " is not downloaded");
        // The catalogue's size and SHA-256 go with the request, so the downloader verifies the
        // file before moving it into place.
        const ModelDownload download{repositoryBaseUrl_ + "/" + file->fileName, path, file->size, file->sha256};
        auto downloaded = downloader_->download(download, stopToken);
        if (!downloaded.ok()) return RecognizerError::withMessage(downloaded.error());
    }
    if (stopToken.stop_requested()) return cancelled();
    // Replaces whisper.cpp's process-wide log callback with one that drops every message; nothing
    // here restores it.
    if (!configuration.verboseLogging) whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    auto recognizer = WhisperCppRecognizer::load(path, configuration.prewarm, stopToken);
    if (!recognizer.ok()) return recognizer.error();
    // The recognizer is returned through its OnDeviceRecognizer interface.
    return std::shared_ptr<OnDeviceRecognizer>(recognizer.value());
}

}  // namespace quonvera
