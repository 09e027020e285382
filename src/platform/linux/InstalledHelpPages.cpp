/*
 * Builds the ordered list of help-page folders and returns the first one that holds the requested
 * page.
 */
#include "platform/linux/InstalledHelpPages.h"

#include "platform/linux/XdgAppDirectories.h"

namespace quonvera {
namespace fs = std::filesystem;

std::vector<fs::path> helpPageFolders(const fs::path& programFile, const std::vector<fs::path>& dataFolders) {
    std::vector<fs::path> folders;
    if (!programFile.empty())
        folders.push_back(programFile.parent_path().parent_path() / "share" / "quonvera" / "help");
    for (const auto& data : dataFolders) folders.push_back(data / "quonvera" / "help");
    return folders;
}

fs::path findHelpPage(std::string_view fileName, const std::vector<fs::path>& folders) {
    for (const auto& folder : folders) {
        std::error_code error;
        // The error is ignored, so a folder that cannot be examined counts as not holding the
        // page.
        if (fs::is_regular_file(folder / fileName, error)) return folder / fileName;
    }
    // With no match, the page's path in the first folder is still returned; with no folders at
    // all, the bare file name is returned.
    return folders.empty() ? fs::path(fileName) : folders.front() / fileName;
}

fs::path installedHelpPage(std::string_view fileName) {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    // Without a readable program link, the folder beside the program is left out and only the data
    // folders are searched.
    if (error) program.clear();
    return findHelpPage(fileName, helpPageFolders(program, xdgDataFolders()));
}

}  // namespace quonvera
