/*
 * Performs the blocking network work behind update checks and downloads. fetchUpdateFeed gets the
 * feed and its signature through fetchSmall, which caps size, refuses redirects and sets timeouts,
 * then leaves judgment to evaluateSignedFeed. downloadUpdate streams the release through
 * FileReceiver into a ".part" file, hashes it, and only then renames it to the name from
 * updateFileName. Each failure after the request removes the partial file.
 */
#include "services/UpdateTransfers.h"

#include "core/Sha256.h"
#include "platform/HttpClient.h"
#include "services/ServiceUrl.h"
#include "services/UpdateFeed.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace quonvera {
namespace {

constexpr std::size_t kMaxSignatureBytes = 4096;
// That is 4294967296 bytes, the most a download may send.
constexpr std::uint64_t kMaxDownloadBytes = 4ull << 30;

struct Fetched {
    std::optional<std::string> body;
    std::string error;
};

Fetched fetchSmall(HttpClient& http, const std::string& url, std::size_t maxBytes, std::stop_token stopToken) {
    HttpRequest request;
    request.url = url;
    request.followRedirects = false;
    request.maxResponseBytes = maxBytes;
    // Twenty seconds without data, or sixty in all, end the request.
    request.idleTimeout = seconds(20);
    request.totalTimeout = seconds(60);
    auto response = http.send(request, stopToken);
    if (!response) {
        if (response.error().kind == HttpError::Kind::responseTooLarge)
            return {std::nullopt, url + " is larger than " + std::to_string(maxBytes) + " bytes"};
        return {std::nullopt, url + " could not be fetched: " + response.error().message};
    }
    if (response.value().statusCode != 200)
        return {std::nullopt, url + " answered HTTP " + std::to_string(response.value().statusCode)};
    return {std::move(response.value().body), {}};
}

UpdateCheckResult failed(const UpdateConfiguration& configuration, std::string error) {
    return {UpdateCheckResult::Kind::failed, configuration.currentVersion, std::nullopt, std::move(error)};
}

class FileReceiver final : public HttpBodyReceiver {
public:
    explicit FileReceiver(const std::filesystem::path& file) : out_(file, std::ios::binary | std::ios::trunc) {}
    // Returning false ends the transfer. A status other than 200, or a file that could not be
    // opened, writes nothing.
    bool receiveHead(int statusCode, const HttpHeaders&) override {
        status_ = statusCode;
        return statusCode == 200 && out_.good();
    }
    bool receiveBody(std::string_view piece) override {
        // Bytes are counted before writing, so a piece that would pass the cap is refused whole.
        received_ += piece.size();
        if (received_ > kMaxDownloadBytes) return false;
        out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return out_.good();
    }
    // Closing flushes buffered data, and a failed flush or earlier write shows up as fail().
    bool finish() {
        out_.close();
        return !out_.fail();
    }
    int status() const { return status_; }

private:
    std::ofstream out_;
    int status_ = 0;
    std::uint64_t received_ = 0;
};

}  // namespace

UpdateCheckResult fetchUpdateFeed(HttpClient& http, const UpdateConfiguration& configuration,
                                  const std::vector<MinisignPublicKey>& trustedKeys, std::size_t maxFeedBytes,
                                  std::stop_token stopToken) {
    if (!isPermittedServiceUrl(configuration.feedUrl))
        return failed(configuration, "the feed URL is not an https URL: " + configuration.feedUrl);
    const auto feed = fetchSmall(http, configuration.feedUrl, maxFeedBytes, stopToken);
    if (!feed.body) return failed(configuration, feed.error);
    // The signature is the feed URL with ".minisig" appended, capped at 4096 bytes.
    const auto signature = fetchSmall(http, configuration.feedUrl + ".minisig", kMaxSignatureBytes, stopToken);
    if (!signature.body) return failed(configuration, signature.error);
    return evaluateSignedFeed(*feed.body, *signature.body, trustedKeys, configuration.currentVersion);
}

std::string updateFileName(const AvailableUpdate& update) {
    std::string_view url = update.downloadUrl;
    // Query and fragment are cut first. A path ending in /dl/App-1.2.0.tar.gz?x=1 gives
    // App-1.2.0.tar.gz; one ending in /dl/ gives the version-based name. '/' and '\' are not
    // allowed and a leading dot is refused, so the name is one entry in the folder.
    url = url.substr(0, url.find_first_of("?#"));
    const auto slash = url.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? std::string_view{} : url.substr(slash + 1);
    const bool plain = !last.empty() && last.size() <= 128 && last.front() != '.' &&
                       std::all_of(last.begin(), last.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                  c == '.' || c == '_' || c == '-' || c == '+';
                       });
    return plain ? std::string(last) : "quonvera-" + update.version;
}

UpdateDownload downloadUpdate(HttpClient& http, const AvailableUpdate& update, const std::filesystem::path& folder,
                              std::stop_token stopToken) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return {std::nullopt, "cannot create " + folder.string() + ": " + error.message()};
    const auto file = folder / updateFileName(update);
    const auto partial = folder / (file.filename().string() + ".part");
    HttpRequest request;
    request.url = update.downloadUrl;
    // Unlike the feed, the release may redirect, and it has no total timeout because a large file
    // can take long.
    request.followRedirects = true;
    request.totalTimeout = std::nullopt;
    FileReceiver receiver(partial);
    const auto response = http.receive(request, receiver, stopToken);
    // Closed before any check, so the partial file is complete for hashing or can be removed.
    const bool written = receiver.finish();
    if (!response || !written || receiver.status() != 200) {
        std::filesystem::remove(partial, error);
        // Status 0 means no head arrived. An HTTP status is reported first, then a transport
        // error, then a write failure.
        if (receiver.status() != 0 && receiver.status() != 200)
            return {std::nullopt, "the download answered HTTP " + std::to_string(receiver.status())};
        if (!response) return {std::nullopt, "the download failed: " + response.error().message};
        return {std::nullopt, "the download could not be written to " + partial.string()};
    }
    const auto digest = sha256OfFile(partial);
    if (!digest || *digest != update.sha256) {
        std::filesystem::remove(partial, error);
        return {std::nullopt, "the download's SHA-256 does not match the feed; it was deleted"};
    }
    // The file keeps its .part name until the hash matches, so the final name only ever holds a
    // matching download.
    std::filesystem::rename(partial, file, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return {std::nullopt, "the download could not be kept as " + file.string()};
    }
    return {file, {}};
}

}  // namespace quonvera
