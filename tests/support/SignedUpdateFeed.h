#pragma once

#include "support/ModelFileServer.h"
#include "support/TemporaryFolder.h"

#include <string>

namespace quonvera::test {

// A minisign key pair made for the test by the real `minisign` tool (no password).
class MinisignKey {
public:
    explicit MinisignKey(const std::string& name);
    // Empty when the key could not be made; `failure()` says why.
    const std::string& publicKey() const { return publicKey_; }
    const std::string& failure() const { return failure_; }
    // Signs `file` into `signatureFile` with this trusted comment; legacy uses the "Ed" format
    // instead of the prehashed default.
    bool sign(const std::filesystem::path& file, const std::filesystem::path& signatureFile,
              const std::string& trustedComment, bool legacy = false) const;

private:
    TemporaryFolder folder_;
    std::filesystem::path secretFile_;
    std::string publicKey_;
    std::string failure_;
};

// The update feed's JSON for a release whose download is `downloadUrl` with this SHA-256.
std::string updateFeedJson(const std::string& version, const std::string& downloadUrl, const std::string& sha256,
                           const std::string& notes = "Faster start.\nFixes the tray icon.");

// Writes `feed` as <server root>/feed.json and its signature, made by `key` with the trusted
// comment "version:<signedVersion>", as feed.json.minisig.
bool publishSignedFeed(const ModelFileServer& server, const MinisignKey& key, const std::string& feed,
                       const std::string& signedVersion, bool legacy = false);

}  // namespace quonvera::test
