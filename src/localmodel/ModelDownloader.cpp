/*
 * Fetches one model file into a ".partial" sibling, resumes from the bytes that file already holds
 * with a Range request, and retries cut transfers and server errors. Only after the size and
 * SHA-256 checks pass is the file renamed onto the destination. PartialFileReceiver writes each
 * HTTP response into the open partial file, starts over when the server ignores the range, and
 * logs progress at most once per second. A mutex serialises calls so that two transfers never
 * append to the same partial file.
 */
#include "localmodel/ModelDownloader.h"

#include "core/Log.h"
#include "core/Sha256.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <unistd.h>

namespace quonvera {
namespace {

constexpr const char* kDefaultBaseUrl = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main";

// Decimal megabytes with one decimal place: 1500000 bytes give "1.5 MB".
std::string megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// One HTTP transfer into the partial file.
class PartialFileReceiver final : public HttpBodyReceiver {
public:
    PartialFileReceiver(std::FILE* file, std::filesystem::path partial, std::string fileName, std::uint64_t offset,
                        std::uint64_t expectedSize)
        : file_(file), partial_(std::move(partial)), fileName_(std::move(fileName)), offset_(offset),
          expectedSize_(expectedSize) {}

    // Returning false ends the transfer. The response's Content-Length becomes remaining_, and a
    // non-numeric value parses as 0, meaning unknown.
    bool receiveHead(int statusCode, const HttpHeaders& headers) override {
        status_ = statusCode;
        if (statusCode >= 400) return false;  // the caller reports the status
        if (const auto length = findHeader(headers, "Content-Length")) {
            char* end = nullptr;
            remaining_ = std::strtoull(length->c_str(), &end, 10);
        }
        // A 200 answer to a Range request carries the whole file. Reopening with "wb" truncates
        // the kept bytes so the body is not appended after them.
        if (offset_ > 0 && statusCode != 206) {
            // The server ignored the range and sends the whole file: start over.
            file_ = std::freopen(partial_.c_str(), "wb", file_);
            offset_ = 0;
            if (!file_) {
                writeFailed_ = true;
                return false;
            }
        }
        return true;
    }

    // A short write marks the failure and stops the transfer; close() reports it afterwards.
    bool receiveBody(std::string_view piece) override {
        if (std::fwrite(piece.data(), 1, piece.size(), file_) != piece.size()) {
            writeFailed_ = true;
            return false;
        }
        received_ += piece.size();
        reportProgress();
        return true;
    }

    // Flushes the partial file to disk and closes it; false when anything could not be written.
    bool close() {
        bool closed = true;
        if (file_) {
            // fsync follows fflush so the bytes are on disk before the size check, the checksum
            // and the rename. A failing fclose also counts as failure.
            closed = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
            closed = std::fclose(file_) == 0 && closed;
            file_ = nullptr;
        }
        return closed && !writeFailed_;
    }

    // Closes the file only when close() was never reached.
    ~PartialFileReceiver() override {
        if (file_) std::fclose(file_);
    }

    int status() const { return status_; }

private:
    // lastProgressLog_ starts at the clock's epoch, so the first piece is logged. The whole size
    // is expectedSize, or else the offset plus this response's Content-Length. Example: offset 40
    // MB, Content-Length 60 MB and 30 MB received log 70% (70.0 MB of 100.0 MB).
    void reportProgress() {
        const auto clock = std::chrono::steady_clock::now();
        if (clock - lastProgressLog_ < std::chrono::seconds(1)) return;
        lastProgressLog_ = clock;
        const std::uint64_t done = offset_ + received_;
        std::uint64_t whole = expectedSize_;
        if (whole == 0 && remaining_ > 0) whole = offset_ + remaining_;
        if (whole > 0) {
            char percent[16];
            std::snprintf(percent, sizeof percent, "%.0f%%", 100.0 * static_cast<double>(done) / static_cast<double>(whole));
            logLine("ModelDownloader: Downloading " + fileName_ + ": " + percent + " (" + megabytes(done) + " of " +
                    megabytes(whole) + ")");
        } else {
            logLine("ModelDownloader: Downloading " + fileName_ + ": " + megabytes(done));
        }
    }

    std::FILE* file_;
    std::filesystem::path partial_;
    std::string fileName_;
    std::uint64_t offset_;        // bytes already in the partial file when the transfer began
    std::uint64_t expectedSize_;  // 0: unknown
    std::uint64_t remaining_ = 0;  // the response's Content-Length; 0: unknown
    std::uint64_t received_ = 0;
    int status_ = 0;
    bool writeFailed_ = false;
    std::chrono::steady_clock::time_point lastProgressLog_{};
};

// A missing or unreadable file counts as 0 bytes, so an absent partial means starting from the
// first byte.
std::uint64_t fileSize(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

}  // namespace

ModelDownloader::ModelDownloader(std::shared_ptr<HttpClient> http) : http_(std::move(http)) {}

std::filesystem::path ModelDownloader::partialPath(const std::filesystem::path& destination) {
    auto partial = destination;
    partial += ".partial";
    return partial;
}

// An existing destination is accepted when no size is expected or its size matches; its checksum
// is not checked again, and it is reported as already present.
Result<ModelDownloadOutcome, std::string> ModelDownloader::download(const ModelDownload& request, std::stop_token stopToken) {
    std::lock_guard lock(mutex_);
    const std::string fileName = request.destination.filename().string();
    std::error_code error;
    if (std::filesystem::is_regular_file(request.destination, error) &&
        (request.expectedSize == 0 || fileSize(request.destination) == request.expectedSize))
        return ModelDownloadOutcome{true, 0};

    std::filesystem::create_directories(request.destination.parent_path(), error);
    if (error) return std::string("Cannot create the model folder " + request.destination.parent_path().string() + ": " + error.message());
    const auto partial = partialPath(request.destination);
    // A partial file longer than the expected size cannot be a prefix of the file, so it is
    // discarded.
    if (request.expectedSize > 0 && fileSize(partial) > request.expectedSize) std::filesystem::remove(partial, error);

    ModelDownloadOutcome outcome;
    // resumedFrom records the kept bytes before any attempt can truncate or remove them.
    outcome.resumedFrom = fileSize(partial);
    std::string lastFailure;
    // Each attempt measures the partial file again, so bytes that arrived before a cut are kept
    // and the next attempt resumes after them.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (stopToken.stop_requested()) return std::string("Download of " + fileName + " cancelled");
        const std::uint64_t offset = fileSize(partial);
        // The partial file already has the full size, so no transfer is needed; the size and
        // checksum are checked after the loop.
        if (request.expectedSize > 0 && offset == request.expectedSize) break;  // complete, not yet verified
        // "ab" creates the file when it is absent and otherwise appends after the kept bytes.
        std::FILE* file = std::fopen(partial.c_str(), "ab");
        if (!file) return std::string("Cannot write " + partial.string());
        PartialFileReceiver receiver(file, partial, fileName, offset, request.expectedSize);
        logLine(offset > 0 ? "ModelDownloader: Resuming " + fileName + " at byte " + std::to_string(offset)
                           : "ModelDownloader: Downloading " + request.url);
        HttpRequest transfer;
        transfer.url = request.url;
        if (offset > 0) transfer.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
        transfer.followRedirects = true;
        // A transfer slower than 1 kB/s for a minute has stalled; a large file may take long.
        transfer.idleTimeout = seconds(60);
        transfer.idleBytesPerSecond = 1024;
        // No overall limit applies; only the stall rule above ends a slow transfer.
        transfer.totalTimeout.reset();
        const auto result = http_->receive(transfer, receiver, stopToken);
        const int status = receiver.status();
        // The file is closed before the status is checked so that every outcome flushes the bytes;
        // a write failure ends all attempts.
        if (!receiver.close()) return std::string("Cannot write " + partial.string());

        if (stopToken.stop_requested()) return std::string("Download of " + fileName + " cancelled");
        if (status == 404) return std::string("Model file not found: " + request.url + " (HTTP 404)");
        // The partial file is deleted, so the next attempt measures 0 bytes and downloads from the
        // start.
        if (status == 416 && offset > 0) {
            // The kept bytes do not fit the file on the server: start over.
            std::filesystem::remove(partial, error);
            lastFailure = "the server rejected the resume request (HTTP 416)";
            continue;
        }
        if (status >= 400) {
            lastFailure = "HTTP " + std::to_string(status) + " from " + request.url;
            // Server errors (5xx) are retried, and any other 4xx status fails at once.
            if (status >= 500) continue;
            return std::string("Model download failed: " + lastFailure);
        }
        // A transport failure after a good status is retried, keeping what arrived.
        if (!result.ok()) {
            lastFailure = result.error().message;
            logLine("ModelDownloader: Download of " + fileName + " interrupted after " + std::to_string(fileSize(partial)) +
                    " bytes: " + lastFailure);
            continue;
        }
        // Clearing the failure text marks a successful transfer, even after earlier failed
        // attempts.
        lastFailure.clear();
        break;
    }
    // Failure text survives the loop when the last attempt ended in a retryable failure. Example:
    // with kAttempts 3, three cut transfers end here with the bytes kept.
    if (!lastFailure.empty())
        return std::string("Download of " + fileName + " failed after " + std::to_string(kAttempts) + " attempts: " +
                           lastFailure + " (" + std::to_string(fileSize(partial)) + " bytes kept to resume)");

    const std::uint64_t size = fileSize(partial);
    // A file that is too short is kept so the next call can resume it, and a file that is too long
    // is removed.
    if (request.expectedSize > 0 && size != request.expectedSize) {
        if (size > request.expectedSize) std::filesystem::remove(partial, error);
        return std::string("Downloaded " + fileName + " has " + std::to_string(size) + " bytes, expected " +
                           std::to_string(request.expectedSize));
    }
    // On a mismatch, or an unreadable file, the partial file is deleted so that the next call
    // starts over.
    if (!request.sha256.empty()) {
        const auto digest = sha256OfFile(partial);
        if (!digest || *digest != request.sha256) {
            std::filesystem::remove(partial, error);
            return std::string("Checksum mismatch for " + fileName + ": expected SHA-256 " + request.sha256 + ", got " +
                               digest.value_or("an unreadable file"));
        }
    }
    // The partial file sits in the destination's folder, so the rename puts the finished file at
    // the destination in one step.
    std::filesystem::rename(partial, request.destination, error);
    if (error) return std::string("Cannot move " + fileName + " into place: " + error.message());
    logLine("ModelDownloader: Downloaded " + fileName + " (" + megabytes(size) + ")");
    return outcome;
}

// An unset or empty variable selects the default repository. Trailing slashes are trimmed because
// the factory appends "/" and the file name; "base//" becomes "base".
std::string modelRepositoryBaseUrl() {
    const char* override = std::getenv("QUONVERA_MODEL_BASE_URL");
    std::string base = override && *override ? override : kDefaultBaseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace quonvera
