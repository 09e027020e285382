/*
 * Records each delegate callback: names in `events` keep the order, the counters say how often,
 * and the vectors below keep the data each call carried, so a test can check both sequence and
 * content.
 */
#pragma once

#include "dictation/contract/AudioEngineInterface.h"

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quonvera::test {

// Notes everything the recorder tells its delegate: the events by name in order ("started",
// "finished", "discarded", "failed: <description>"), and what came with them.
class RecordingAudioDelegate final : public AudioEngineDelegate {
public:
    void audioEngineDidStartRecording() override {
        events.push_back("started");
        ++started;
    }
    void audioEngineDidFinishRecording(const std::filesystem::path& file) override {
        events.push_back("finished");
        // Only the latest finished file is kept; a second finish overwrites the first.
        finishedFile = file;
    }
    void audioEngineDidDiscardShortRecording() override {
        events.push_back("discarded");
        ++discarded;
    }
    void audioEngineDidFail(const AudioEngineError& error) override {
        events.push_back("failed: " + error.description());
        errors.push_back(error);
    }
    void audioEngineDidUpdateLevels(const AudioLevels& l) override {
        levels.push_back(l);
        // Kept in step with `levels`, one entry per call, so a test can tell which thread
        // delivered each update.
        levelThreads.push_back(std::this_thread::get_id());
    }
    // Each window is kept as a whole vector, one per call, in arrival order.
    void audioEngineDidAccumulateSamples(const std::vector<float>& samples) override { windows.push_back(samples); }

    std::vector<std::string> events;
    int started = 0;
    int discarded = 0;
    std::optional<std::filesystem::path> finishedFile;
    std::vector<AudioEngineError> errors;
    std::vector<AudioLevels> levels;
    std::vector<std::thread::id> levelThreads;
    std::vector<std::vector<float>> windows;
};

}  // namespace quonvera::test
