#pragma once

#include "core/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quonvera {

// Replaces `path` with `contents` so that a crash leaves either the old file or the new one:
// a temporary file in the same folder is written, flushed to disk and renamed over `path`.
// When `path` is a symbolic link (dotfile managers make such links), the file it finally points
// to is replaced in its own folder and the link is kept; a dangling link gets its target
// created. Something other than a regular file at the target is left alone. The file gets
// `mode`. Returns an error text on failure; the old file is then untouched.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                               mode_t mode = 0600);

// Removes the file `path` stands for: through symbolic links the target goes and the links stay,
// so that the next write recreates the target. Returns an error text on failure; a file that
// is already gone is no failure.
std::optional<std::string> removeFileKeepingLinks(const std::filesystem::path& path);

// Removes the temporary files that a write of `path` interrupted by a crash or kill left behind
// (only names of the writer's own pattern, only regular files of this user). Returns their paths.
std::vector<std::filesystem::path> removeStaleTemporaryFiles(const std::filesystem::path& path);

// The file `path` finally names after following symbolic links (it need not exist). Fails on a
// link loop or a path that cannot be inspected.
Result<std::filesystem::path, std::string> followSymbolicLinks(const std::filesystem::path& path);

// Reads a whole stored file (see readStoredFile); nullopt when it does not exist or cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace quonvera
