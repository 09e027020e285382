#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace quonvera {

// The folders that may hold the help pages, in the order they are searched: share/quonvera/help
// beside the bin folder of `programFile` (an installed or staged copy; the build tree keeps a
// copy beside its programs as well), then quonvera/help in each of `dataFolders`.
std::vector<std::filesystem::path> helpPageFolders(const std::filesystem::path& programFile,
                                                   const std::vector<std::filesystem::path>& dataFolders);

// `fileName` in the first of `folders` that has it; else where the first folder would have it.
std::filesystem::path findHelpPage(std::string_view fileName, const std::vector<std::filesystem::path>& folders);

// A help page for the running program, searched beside it and in the XDG data folders.
std::filesystem::path installedHelpPage(std::string_view fileName);

}  // namespace quonvera
