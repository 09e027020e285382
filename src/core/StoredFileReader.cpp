/*
 * Reads a whole regular file into memory through a POSIX descriptor. The size limit is checked
 * twice: against the size fstat reports, then again while reading, in case the file grew. Failures
 * come back as StoredFileError, with a text naming the path and the system error, and missing set
 * only when open failed with ENOENT.
 */
#include "core/StoredFileReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quonvera {
namespace {

class FileDescriptor {
public:
    // Owns the descriptor and closes it on every return path; a negative value means there is
    // nothing to close.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

StoredFileError failure(const std::filesystem::path& path, const std::string& what, int code) {
    return StoredFileError{false, what + " " + path.string() + ": " + std::strerror(code)};
}

std::string tooLargeText(const std::filesystem::path& path, std::size_t sizeLimit) {
    return path.string() + " is larger than " + std::to_string(sizeLimit) + " bytes";
}

}  // namespace

Result<std::string, StoredFileError> readStoredFile(const std::filesystem::path& path, std::size_t sizeLimit) {
    // Without O_NONBLOCK, opening a FIFO waits until some other process opens it for writing.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        const int code = errno;
        StoredFileError error = failure(path, "cannot open", code);
        error.missing = code == ENOENT;
        return error;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return failure(path, "cannot inspect", errno);
    // Inspecting the opened descriptor, not the path, means the file checked is the one that gets
    // read.
    if (!S_ISREG(info.st_mode)) return StoredFileError{false, path.string() + " is not a regular file"};
    if (static_cast<std::uintmax_t>(info.st_size) > sizeLimit)
        return StoredFileError{false, tooLargeText(path, sizeLimit)};

    std::string contents;
    contents.reserve(static_cast<std::size_t>(info.st_size));
    std::array<char, 65536> buffer;
    for (;;) {
        // One byte beyond the limit is enough to tell that a growing file went past it.
        const std::size_t wanted = std::min(buffer.size(), sizeLimit + 1 - contents.size());
        const ssize_t got = ::read(file.get(), buffer.data(), wanted);
        if (got < 0) {
            // A read interrupted by a signal before any data arrived is simply retried.
            if (errno == EINTR) continue;
            return failure(path, "cannot read", errno);
        }
        if (got == 0) break;
        contents.append(buffer.data(), static_cast<std::size_t>(got));
        if (contents.size() > sizeLimit) return StoredFileError{false, tooLargeText(path, sizeLimit)};
    }
    return contents;
}

}  // namespace quonvera
