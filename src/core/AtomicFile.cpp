/*
 * Writes a file by writing a temporary file beside it, flushing it, and renaming it over the
 * target, after following symbolic links so that a link is kept and its final target is the one
 * replaced. The same link resolution is used to remove a file and to sweep away leftover temporary
 * files that match the naming pattern. Every failing step returns a message that includes the
 * system's error text, and each failure after mkstemp removes the temporary file.
 */
#include "core/AtomicFile.h"

#include "core/StoredFileReader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quonvera {
namespace fs = std::filesystem;
namespace {

// As many links as the kernel follows before it reports a loop.
constexpr int kMaxLinksFollowed = 40;
// mkstemp requires the pattern to end in exactly these six X's, which it replaces.
constexpr std::string_view kTemporarySuffix = "XXXXXX";

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Keeps writing after short writes and retries on EINTR; any other error returns false with errno
// left for errnoText.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A bare file name such as "defaults.json" yields ".", so the temporary file is made in the same
// folder as the target.
fs::path folderOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// ".defaults.json." followed by the six characters mkstemp puts in place of the X's.
std::string temporaryNamePrefix(const fs::path& file) { return "." + file.filename().string() + "."; }

// For "defaults.json" the prefix ".defaults.json." has 15 characters, so a match must have 21,
// with the last six all letters or digits.
bool isTemporaryNameOf(const std::string& name, const fs::path& file) {
    const std::string prefix = temporaryNamePrefix(file);
    if (name.size() != prefix.size() + kTemporarySuffix.size() || !name.starts_with(prefix)) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
    return true;
}

// Failures to open or sync the folder are ignored.
void syncFolder(const fs::path& folder) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace

// A missing path is returned as it is, so a dangling link resolves to the target to be created. A
// relative target is taken from the link's own folder: /a/x pointing at "y" gives /a/y. After 40
// links followed, it reports a loop.
Result<fs::path, std::string> followSymbolicLinks(const fs::path& path) {
    fs::path current = path;
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT) return current;
            return errnoText("cannot inspect " + current.string());
        }
        if (!S_ISLNK(info.st_mode)) return current;
        if (followed == kMaxLinksFollowed) return std::string("too many levels of symbolic links at " + path.string());
        std::error_code error;
        const fs::path target = fs::read_symlink(current, error);
        if (error) return "cannot read the link " + current.string() + ": " + error.message();
        current = target.is_absolute() ? target : folderOf(current) / target;
    }
}

std::optional<std::string> writeFileAtomically(const fs::path& requested, std::string_view contents, mode_t mode) {
    const auto resolved = followSymbolicLinks(requested);
    if (!resolved) return resolved.error();
    const fs::path& path = resolved.value();
    struct stat existing {};
    // A missing file is fine, but an existing directory, device or other non-regular file is
    // refused.
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return path.string() + " is not a regular file; it is left as it is";

    const fs::path folder = folderOf(path);
    // The temporary file sits in the target's own folder, so the rename stays within one
    // filesystem and replaces the target atomically.
    std::string pattern = (folder / (temporaryNamePrefix(path) + std::string(kTemporarySuffix))).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return errnoText("cannot create a temporary file in " + folder.string());
    // The error text is captured before close and unlink, which could change errno.
    auto fail = [&](const std::string& what) {
        std::string text = errnoText(what);
        ::close(fd);
        ::unlink(pattern.c_str());
        return text;
    };
    // fchmod sets the mode exactly, so the umask does not change it.
    if (::fchmod(fd, mode) != 0) return fail("cannot set the mode of " + pattern);
    if (!writeAll(fd, contents)) return fail("cannot write " + pattern);
    if (::fsync(fd) != 0) return fail("cannot flush " + pattern);
    // A failed close has already released the descriptor, so it is not closed again; only the
    // temporary file is removed.
    if (::close(fd) != 0) {
        std::string text = errnoText("cannot close " + pattern);
        ::unlink(pattern.c_str());
        return text;
    }
    // Readers see either the whole old file or the whole new one.
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        std::string text = errnoText("cannot rename " + pattern + " to " + path.string());
        ::unlink(pattern.c_str());
        return text;
    }
    // Make the rename itself durable.
    syncFolder(folder);
    return std::nullopt;
}

// The final target is unlinked and any link to it is left in place; a file that is already gone
// counts as success.
std::optional<std::string> removeFileKeepingLinks(const fs::path& requested) {
    const auto resolved = followSymbolicLinks(requested);
    if (!resolved) return resolved.error();
    if (::unlink(resolved.value().c_str()) != 0 && errno != ENOENT)
        return errnoText("cannot remove " + resolved.value().string());
    syncFolder(folderOf(resolved.value()));
    return std::nullopt;
}

// Only regular files owned by the effective user that match the temporary name pattern are
// removed. A folder that cannot be read ends the sweep quietly, and a path that cannot be resolved
// yields an empty list.
std::vector<fs::path> removeStaleTemporaryFiles(const fs::path& requested) {
    std::vector<fs::path> removed;
    const auto resolved = followSymbolicLinks(requested);
    if (!resolved) return removed;
    const fs::path& path = resolved.value();
    std::error_code error;
    for (fs::directory_iterator entry(folderOf(path), error), end; !error && entry != end; entry.increment(error)) {
        if (!isTemporaryNameOf(entry->path().filename().string(), path)) continue;
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (::unlink(entry->path().c_str()) == 0) removed.push_back(entry->path());
    }
    return removed;
}

// Any failure to read becomes nullopt; the reason is dropped.
std::optional<std::string> readWholeFile(const fs::path& path) {
    auto contents = readStoredFile(path);
    if (!contents) return std::nullopt;
    return std::move(contents.value());
}

}  // namespace quonvera
