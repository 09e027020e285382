#pragma once

#include "core/Result.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace quonvera {

// The largest stored file that is read: far above any real settings or history file (a hundred
// long dictations are a few megabytes), low enough that a wrong file cannot exhaust memory.
inline constexpr std::size_t kStoredFileSizeLimit = 64u * 1024 * 1024;

struct StoredFileError {
    bool missing = false;  // nothing at the path, or a symbolic link to nothing
    std::string text;      // what went wrong, for the log
};

// Reads a file the application stores. Only a regular file (also one reached through symbolic
// links) of at most `sizeLimit` bytes is read; a FIFO, device, folder or larger file is an error
// at once, never a wait for a writer or an endless read.
Result<std::string, StoredFileError> readStoredFile(const std::filesystem::path& path,
                                                    std::size_t sizeLimit = kStoredFileSizeLimit);

}  // namespace quonvera
