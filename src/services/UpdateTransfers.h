#pragma once

#include "core/MinisignSignature.h"
#include "models/UpdateCheck.h"
#include "services/UpdateConfiguration.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quonvera {

class HttpClient;

// Fetches the feed and its signature (the feed URL + ".minisig") over https (plain http only to
// this machine), without following redirects and ending any answer larger than `maxFeedBytes`,
// then verifies and evaluates them. Blocks; for a worker thread.
UpdateCheckResult fetchUpdateFeed(HttpClient& http, const UpdateConfiguration& configuration,
                                  const std::vector<MinisignPublicKey>& trustedKeys, std::size_t maxFeedBytes,
                                  std::stop_token stopToken);

struct UpdateDownload {
    std::optional<std::filesystem::path> file;  // the verified download
    std::string error;                          // why there is none
};

// Downloads the release into `folder` and keeps it only when its SHA-256 is the feed's; a partial
// or mismatching file is deleted. Blocks; for a worker thread.
UpdateDownload downloadUpdate(HttpClient& http, const AvailableUpdate& update, const std::filesystem::path& folder,
                              std::stop_token stopToken);

// The name the download is kept under: the URL's last path segment when it is a plain file name,
// otherwise "quonvera-<version>".
std::string updateFileName(const AvailableUpdate& update);

}  // namespace quonvera
