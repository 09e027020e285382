#pragma once

#include <string>

namespace quonvera::service {

// Writes one whole line to standard output, never interleaved with another thread's line.
void logLine(const std::string& line);

// A short stable digest of an installation identifier: logs and rate-limit keys carry this,
// never the identifier itself.
std::string installIdDigest(const std::string& installId);

}  // namespace quonvera::service
