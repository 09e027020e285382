/*
 * Reads a whole sound file through libsndfile into interleaved float samples and measures their
 * root mean square.
 */
#include "support/WaveFile.h"

#include <cmath>

namespace quonvera::test {

double Wave::rms() const {
    double sum = 0;
    for (float s : samples) sum += double(s) * s;
    // No samples gives 0 instead of dividing by zero; samples 3 and -4 give sqrt(25/2), about
    // 3.54.
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

Wave readWave(const std::filesystem::path& file) {
    Wave wave;
    SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &wave.info);
    if (handle == nullptr) return wave;
    wave.samples.resize(static_cast<std::size_t>(wave.info.frames * wave.info.channels));
    sf_readf_float(handle, wave.samples.data(), wave.info.frames);
    sf_close(handle);
    return wave;
}

}  // namespace quonvera::test
