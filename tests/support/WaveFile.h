#pragma once

#include <sndfile.h>

#include <filesystem>
#include <vector>

namespace quonvera::test {

// A sound file as read back: its format and its samples (all channels interleaved, as floats).
struct Wave {
    SF_INFO info{};
    std::vector<float> samples;
    double rms() const;
};

// Reads `file`; a Wave without samples when it cannot be opened.
Wave readWave(const std::filesystem::path& file);

}  // namespace quonvera::test
