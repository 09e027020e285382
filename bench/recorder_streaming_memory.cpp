// Peak memory of a 30-second streaming recording against the running PulseAudio server (run
// under scripts/with-test-servers.sh): the process's peak resident size before and after, with
// the main queue driven by Qt's event loop in real time and a delegate that keeps the latest
// window, as the streaming transcription does.
#include "support/fakes/FakeDesktopNotifier.h"
#include "support/fakes/FakeDisplayAccessProbe.h"
#include "support/fakes/FakeSoundServerProbe.h"
#include "support/fakes/FakeUrlOpener.h"
#include "platform/linux/PulseAudioCaptureSource.h"
#include "platform/linux/PulseAudioDeviceCatalog.h"
#include "platform/linux/PulseSoundServerProbe.h"
#include "platform/linux/QtMainQueue.h"
#include "services/AudioDeviceManager.h"
#include "services/AudioEngine.h"
#include "services/PermissionManager.h"

#include <QCoreApplication>
#include <QObject>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace quonvera;
namespace fs = std::filesystem;

namespace {

// Finds the line that starts with the field name and a colon, such as "VmHWM:   123456 kB". stol
// skips the spaces and stops at " kB", which gives 123456. It returns -1 if no line matches.
long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Each window replaces the previous copy, so only the latest one is held, and the counters show
// how many deliveries arrived.
class KeepLatest final : public AudioEngineDelegate {
public:
    void audioEngineDidStartRecording() override {}
    void audioEngineDidFinishRecording(const fs::path& file) override { finished = file; }
    void audioEngineDidDiscardShortRecording() override {}
    void audioEngineDidFail(const AudioEngineError& error) override {
        std::fprintf(stderr, "failed: %s\n", error.description().c_str());
    }
    void audioEngineDidUpdateLevels(const AudioLevels&) override { ++levelReports; }
    void audioEngineDidAccumulateSamples(const std::vector<float>& samples) override {
        latest = samples;
        ++windows;
    }
    std::vector<float> latest;
    std::optional<fs::path> finished;
    int levelReports = 0;
    int windows = 0;
};

// Queued main-queue work runs only inside processEvents, so the engine's deliveries happen only
// while this loop pumps, each call waiting up to 20 ms.
void pump(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // An optional first argument gives the recording length in seconds, and the default is 30.
    const int recordSeconds = argc > 1 ? std::stoi(argv[1]) : 30;
    QObject context;
    QtMainQueue queue(&context);
    PulseAudioCaptureSource capture;
    PulseAudioDeviceCatalog catalog;
    AudioDeviceManager devices(queue, catalog);
    PulseSoundServerProbe soundServer;
    FakeDisplayAccessProbe display;
    FakeDesktopNotifier notifier;
    FakeUrlOpener opener;
    PermissionManager permissions(soundServer, display, notifier, opener, "/dev/null");
    const fs::path folder = fs::temp_directory_path() / ("quonvera-memory-" + std::to_string(::getpid()));
    auto delegate = std::make_shared<KeepLatest>();
    {
        // The engine lives in this scope so that it is destroyed before its folder is removed.
        AudioEngine engine(queue, capture, devices, permissions, folder);
        engine.setDelegate(delegate);
        // A short recording first, so that connections and libraries are in place.
        engine.startRecording();
        pump(std::chrono::milliseconds(2000));
        engine.cancelRecording([](std::optional<fs::path> file) {
            if (file) fs::remove(*file);
        });
        // VmHWM is the peak resident size since the process started, so it already includes the
        // warm-up. The printed growth therefore counts only what the streaming recording adds
        // beyond that peak. VmRSS is the current resident size.
        const long before = statusKilobytes("VmHWM");
        const long rssBefore = statusKilobytes("VmRSS");

        engine.enableStreaming();
        engine.startRecording();
        pump(std::chrono::seconds(recordSeconds));
        engine.stopRecording();
        // Gives the stop's final deliveries and the finished callback time to arrive through the
        // event loop.
        pump(std::chrono::milliseconds(100));
        engine.disableStreaming();

        const long after = statusKilobytes("VmHWM");
        // The window's kB figure is whole kilobytes of floats: 16000 samples × 4 bytes / 1024
        // prints 62.
        std::printf("%d s streaming recording: peak resident %ld kB (before the recording: peak %ld kB, resident %ld kB; "
                    "growth of the peak %ld kB); window %zu samples (%zu kB), %d windows, %d level reports\n",
                    recordSeconds, after, before, rssBefore, after - before, delegate->latest.size(),
                    delegate->latest.size() * sizeof(float) / 1024, delegate->windows, delegate->levelReports);
    }
    // Runs after the engine has been destroyed, removing the file of the measured recording along
    // with the folder.
    fs::remove_all(folder);
}
