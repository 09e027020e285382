// What the user loses at the start of a dictation: the audio between the hotkey press and the
// first sample in the recording file. Run under scripts/with-test-servers.sh (Xvfb and the
// PulseAudio server whose virtual microphone hears the speaker).
//
// The whole press path runs as in the application: Right Ctrl is pressed through XTEST, the
// keyboard monitor and the hotkey manager report it on the Qt main queue, and the press starts
// the recorder (microphone check, file, capture stream). At the moment the press is sent, a tone
// burst is played into the speaker; the release comes after the burst has ended.
//
// A reference capture of the same microphone runs all along and maps wall-clock time onto the
// microphone's audio: after each read it notes how many samples it has read and its latency
// (what was captured but not read yet), so the sample heard at the press is known. The burst's
// end, found both in the reference and in the file, places the file's first sample on the same
// timeline; the lead-in is the distance from the press to it. Median of 20 presses.
#include "core/Log.h"
#include "models/Settings.h"
#include "support/fakes/FakeDesktopNotifier.h"
#include "support/fakes/FakeDisplayAccessProbe.h"
#include "support/fakes/FakeUrlOpener.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "platform/linux/PulseAudioCaptureSource.h"
#include "platform/linux/PulseAudioDeviceCatalog.h"
#include "platform/linux/PulseSoundServerProbe.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/SharedPulseConnection.h"
#include "platform/linux/XInputKeyboardMonitor.h"
#include "services/AudioDeviceManager.h"
#include "services/AudioEngine.h"
#include "services/HotkeyManager.h"
#include "services/PermissionManager.h"

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <optional>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>
#include <thread>
#include <vector>

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace quonvera;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int rate = 16000;
constexpr int chunk = 80;                    // 5 ms: reads and writes of the reference and the player
constexpr int burstSamples = rate * 3 / 10;  // 300 ms of tone
constexpr auto holdFor = std::chrono::milliseconds(700);
constexpr float threshold = 0.1f;

pa_simple* openStream(pa_stream_direction_t direction, const char* device, const char* name) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate, 1};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = chunk * 2 * sizeof(float);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = chunk * sizeof(float);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Quonvera lead-in benchmark", direction, device, name, &format, nullptr,
                                      &attributes, &error);
    if (!stream) std::fprintf(stderr, "cannot open %s: %s\n", name, pa_strerror(error));
    return stream;
}

// Plays silence all along, and the burst when asked, so that no stream has to start at the press.
class Player {
public:
    Player() : stream_(openStream(PA_STREAM_PLAYBACK, "quonvera_speaker", "tone")) {
        if (stream_) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~Player() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
        if (stream_) pa_simple_free(stream_);
    }
    bool ok() const { return stream_ != nullptr; }
    void playBurst() { burst_ = true; }

private:
    void run(const std::stop_token& stop) {
        std::vector<float> buffer(chunk);
        int played = -1;  // samples of the burst written, -1 while none is due
        while (!stop.stop_requested()) {
            if (played < 0 && burst_.exchange(false)) played = 0;
            for (int i = 0; i < chunk; ++i) {
                // A cosine starts and, cut at a whole number of periods, ends at full amplitude: sharp edges.
                const bool inBurst = played >= 0 && played < burstSamples;
                const double phase = 2 * std::numbers::pi * 500.0 * played / rate;
                buffer[i] = inBurst ? 0.5f * static_cast<float>(std::cos(phase)) : 0.0f;
                if (played >= 0) ++played;
            }
            if (played >= burstSamples) played = -1;
            int error = 0;
            if (pa_simple_write(stream_, buffer.data(), buffer.size() * sizeof(float), &error) < 0) {
                std::fprintf(stderr, "the player failed: %s\n", pa_strerror(error));
                return;
            }
        }
    }

    pa_simple* stream_;
    std::atomic<bool> burst_{false};
    std::jthread thread_;
};

// Records the microphone all along, noting for each read the samples read so far, the latency
// and the wall-clock time.
class Reference {
public:
    struct Mark {
        Clock::time_point at;
        double heardSample;  // the sample being captured at `at`
    };

    Reference() : stream_(openStream(PA_STREAM_RECORD, "quonvera_mic", "reference")) {
        if (stream_) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~Reference() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
        if (stream_) pa_simple_free(stream_);
    }
    bool ok() const { return stream_ != nullptr; }

    // The sample of the reference being heard at `moment`, from the mark closest to it; none
    // before the first read.
    std::optional<double> sampleAt(Clock::time_point moment) {
        std::lock_guard lock(mutex_);
        if (marks_.empty()) return std::nullopt;
        const auto closest = std::ranges::min_element(marks_, {}, [&](const Mark& m) {
            return std::abs(std::chrono::duration<double>(m.at - moment).count());
        });
        return closest->heardSample + std::chrono::duration<double>(moment - closest->at).count() * rate;
    }
    std::vector<float> samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    void run(const std::stop_token& stop) {
        std::vector<float> buffer(chunk);
        while (!stop.stop_requested()) {
            int error = 0;
            if (pa_simple_read(stream_, buffer.data(), buffer.size() * sizeof(float), &error) < 0) {
                std::fprintf(stderr, "the reference capture failed: %s\n", pa_strerror(error));
                return;
            }
            const auto now = Clock::now();
            const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), buffer.begin(), buffer.end());
            marks_.push_back({now, static_cast<double>(samples_.size()) + static_cast<double>(latency) * rate / 1e6});
        }
    }

    pa_simple* stream_;
    std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<Mark> marks_;
    std::jthread thread_;
};

// The index after the last sample louder than the threshold at or after `from`, or none.
std::optional<std::size_t> endOfSound(const std::vector<float>& samples, std::size_t from = 0) {
    std::optional<std::size_t> end;
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) > threshold) end = i + 1;
    return end;
}

std::optional<std::size_t> startOfSound(const std::vector<float>& samples, std::size_t from = 0) {
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) > threshold) return i;
    return std::nullopt;
}

std::vector<float> readFile(const fs::path& file) {
    SF_INFO info{};
    SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &info);
    if (!handle) return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_readf_float(handle, samples.data(), info.frames);
    sf_close(handle);
    return samples;
}

class Delegate final : public HotkeyManagerDelegate, public AudioEngineDelegate {
public:
    explicit Delegate(AudioEngine& engine) : engine_(engine) {}
    void hotkeyManagerDidPressHotkey() override { engine_.startRecording(); }
    void hotkeyManagerDidReleaseHotkey() override { engine_.stopRecording(); }
    void hotkeyManagerDidPressEscape() override {}
    void hotkeyManagerDidPressPasteShortcut() override {}
    void audioEngineDidStartRecording() override {}
    void audioEngineDidFinishRecording(const fs::path& file) override { finished = file; }
    void audioEngineDidDiscardShortRecording() override {}
    void audioEngineDidFail(const AudioEngineError& error) override {
        std::fprintf(stderr, "recording failed: %s\n", error.description().c_str());
    }
    void audioEngineDidUpdateLevels(const AudioLevels&) override {}
    void audioEngineDidAccumulateSamples(const std::vector<float>&) override {}

    std::optional<fs::path> finished;

private:
    AudioEngine& engine_;
};

void pumpFor(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QObject context;
    QtMainQueue queue(&context);

    auto soundServer = std::make_shared<SharedPulseConnection>();
    PulseAudioCaptureSource capture(soundServer);
    PulseAudioDeviceCatalog catalog(soundServer);
    AudioDeviceManager devices(queue, catalog);
    PulseSoundServerProbe probe(soundServer);
    FakeDisplayAccessProbe display;
    FakeDesktopNotifier notifier;
    FakeUrlOpener opener;
    PermissionManager permissions(probe, display, notifier, opener, "/dev/null");
    const fs::path folder = fs::temp_directory_path() / "quonvera-lead-in";
    AudioEngine engine(queue, capture, devices, permissions, folder);

    XInputKeyboardMonitor keyboard("", std::string("Control_R"));
    HotkeyManager hotkeys(queue, keyboard, permissions);
    InMemoryUserDefaults defaults;
    hotkeys.setSettings(std::make_shared<Settings>(defaults));
    auto delegate = std::make_shared<Delegate>(engine);
    hotkeys.setDelegate(delegate);
    engine.setDelegate(delegate);
    if (!hotkeys.start()) {
        std::fprintf(stderr, "the keyboard cannot be watched: run under scripts/with-test-servers.sh\n");
        return 1;
    }
    Display* x = XOpenDisplay(nullptr);
    const KeyCode rightCtrl = XKeysymToKeycode(x, XK_Control_R);

    Player player;
    Reference reference;
    if (!player.ok() || !reference.ok()) return 1;
    // An idle null sink renders in long blocks at first; the figures mean something once the
    // reference has been receiving small fragments for a while.
    pumpFor(std::chrono::seconds(3));

    std::vector<double> leadIns;
    int burstMissing = 0;
    constexpr int warmUpPresses = 3;  // the first also connects to the server
    for (int press = 0; press < warmUpPresses + 20; ++press) {
        delegate->finished.reset();
        const auto pressed = Clock::now();
        XTestFakeKeyEvent(x, rightCtrl, True, CurrentTime);
        XFlush(x);
        player.playBurst();
        pumpFor(holdFor);
        XTestFakeKeyEvent(x, rightCtrl, False, CurrentTime);
        XFlush(x);
        pumpFor(std::chrono::milliseconds(200));  // the last fragments reach the reference too
        if (!delegate->finished) {
            std::fprintf(stderr, "press %d: no recording\n", press);
            continue;
        }
        const std::vector<float> file = readFile(*delegate->finished);
        fs::remove(*delegate->finished);
        const std::vector<float> heard = reference.samples();
        const auto pressHeard = reference.sampleAt(pressed);
        if (!pressHeard) {
            std::fprintf(stderr, "press %d: the reference capture has no audio\n", press);
            continue;
        }
        const double pressSample = *pressHeard;
        const auto burstStartHeard = startOfSound(heard, static_cast<std::size_t>(std::max(0.0, pressSample)));
        const auto burstEndHeard = burstStartHeard ? endOfSound(heard, *burstStartHeard) : std::nullopt;
        const auto burstEndInFile = endOfSound(file);
        if (!burstEndHeard || !burstEndInFile) {
            std::fprintf(stderr, "press %d: the burst was not found\n", press);
            continue;
        }
        const double fileStart = static_cast<double>(*burstEndHeard) - static_cast<double>(*burstEndInFile);
        const double leadInMs = (fileStart - pressSample) * 1000.0 / rate;
        const double burstArrivalMs = (static_cast<double>(*burstStartHeard) - pressSample) * 1000.0 / rate;
        const bool burstWhole = static_cast<double>(*burstStartHeard) >= fileStart;
        if (!burstWhole && press >= warmUpPresses) ++burstMissing;
        if (press < warmUpPresses) continue;
        leadIns.push_back(leadInMs);
        std::printf("press %2d: first sample in the file %.1f ms after the press; burst heard %.1f ms after it, %s\n",
                    press, leadInMs, burstArrivalMs, burstWhole ? "whole in the file" : "CLIPPED");
    }
    XCloseDisplay(x);
    hotkeys.stop();
    fs::remove_all(folder);
    if (leadIns.empty()) return 1;
    std::printf("median over %zu presses: clipped lead-in %.1f ms (min %.1f, max %.1f); bursts clipped: %d\n",
                leadIns.size(), median(leadIns), *std::ranges::min_element(leadIns), *std::ranges::max_element(leadIns),
                burstMissing);
    return 0;
}
