/*
 * Works out the application's folders from the XDG base directory variables. An unset, empty or
 * relative variable counts as absent, and the built-in default below the home folder is used
 * instead. The home folder in turn falls back to the system temporary folder when $HOME is
 * unusable. ensurePrivateFolder is separate and creates one such folder with owner-only rights.
 */
#include "platform/linux/XdgAppDirectories.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quonvera {
namespace fs = std::filesystem;

namespace {

fs::path environmentPath(const char* name) {
    const char* value = std::getenv(name);
    // The base directory rules ignore relative paths.
    if (value == nullptr || value[0] != '/') return {};
    return fs::path(value);
}

fs::path homeFolder() {
    if (auto home = environmentPath("HOME"); !home.empty()) return home;
    // Without an absolute $HOME, the defaults land below the system temporary folder, e.g.
    // "/tmp/.local/share".
    return fs::temp_directory_path();
}

fs::path baseOr(const char* variable, const char* fallbackBelowHome) {
    if (auto path = environmentPath(variable); !path.empty()) return path;
    return homeFolder() / fallbackBelowHome;
}

}  // namespace

std::vector<fs::path> xdgDataFolders() {
    std::vector<fs::path> folders{baseOr("XDG_DATA_HOME", ".local/share")};
    const char* value = std::getenv("XDG_DATA_DIRS");
    // An unset or empty $XDG_DATA_DIRS gives the two default folders.
    const std::string list = value != nullptr && value[0] != '\0' ? value : "/usr/local/share/:/usr/share/";
    std::size_t start = 0;
    // Example "/a:/b" (size 5): the first pass takes "/a" and moves start to 3. Find then returns
    // npos, clamped to 5, giving "/b", and start becomes 6, which ends the loop. With "<= size", a
    // trailing ':' yields one more, empty entry, which is then skipped.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, end - start);
        if (!entry.empty() && entry[0] == '/') folders.emplace_back(entry);  // relative entries are ignored
        start = end + 1;
    }
    return folders;
}

std::filesystem::path xdgAutostartFolder() { return baseOr("XDG_CONFIG_HOME", ".config") / "autostart"; }

AppDirectories xdgAppDirectories() {
    AppDirectories directories;
    directories.userDefaultsFile = baseOr("XDG_CONFIG_HOME", ".config") / "quonvera" / "defaults.json";
    const fs::path data = baseOr("XDG_DATA_HOME", ".local/share");
    directories.applicationSupport = data / "Quonvera";
    directories.legacyApplicationSupport = data / "Brem";
    fs::path runtime = environmentPath("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        directories.temporary = runtime / "quonvera";
    } else {
        fs::path temp = environmentPath("TMPDIR");
        if (temp.empty()) temp = "/tmp";
        // Without a runtime folder, the name carries the user id, e.g. "/tmp/quonvera-1000" for
        // uid 1000, so users sharing /tmp get separate folders.
        directories.temporary = temp / ("quonvera-" + std::to_string(::getuid()));
    }
    directories.modelCache = baseOr("XDG_CACHE_HOME", ".cache") / "quonvera" / "models";
    return directories;
}

bool ensurePrivateFolder(const fs::path& folder) {
    std::error_code error;
    // The error is not looked at: the lstat check below fails on its own when the folder does not
    // exist.
    fs::create_directories(folder, error);
    struct stat info {};
    // Refuse a folder another user owns or a link planted in a shared temporary folder.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    // The mode is set on an existing folder too, so one made earlier with wider rights is narrowed
    // to 0700.
    return ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace quonvera
