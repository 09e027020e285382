/*
 * Drives the minisign command-line tool through the shell to make a key pair and sign files, and
 * writes a signed update feed into a ModelFileServer's root. Every path and comment passes through
 * quoted before it reaches the shell.
 */
#include "support/SignedUpdateFeed.h"

#include "support/FileContents.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

namespace quonvera::test {
namespace {

// Single-quotes for a POSIX shell: an embedded quote closes the string, adds an escaped quote and
// reopens it, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        if (c == '\'') {
            result += "'\\''";
        } else {
            result += c;
        }
    }
    return result + "'";
}

// All output is discarded; the result is true only when the command's exit status is zero.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

MinisignKey::MinisignKey(const std::string& name) {
    const auto publicFile = folder_ / (name + ".pub");
    secretFile_ = folder_ / (name + ".key");
    // -G makes the pair, -W leaves the secret key without a password, and -f overwrites files
    // already there.
    if (!run("minisign -G -W -f -p " + quoted(publicFile.string()) + " -s " + quoted(secretFile_.string()))) {
        failure_ = "minisign -G failed (is the minisign package installed?)";
        return;
    }
    std::istringstream lines(readFile(publicFile));
    std::string line;
    // The last non-empty line that is not the untrusted comment is taken as the key.
    while (std::getline(lines, line))
        if (!line.empty() && !line.starts_with("untrusted comment:")) publicKey_ = line;
    if (publicKey_.empty()) failure_ = "minisign wrote no public key";
}

bool MinisignKey::sign(const std::filesystem::path& file, const std::filesystem::path& signatureFile,
                       const std::string& trustedComment, bool legacy) const {
    return run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(secretFile_.string()) + " -m " +
               quoted(file.string()) + " -x " + quoted(signatureFile.string()) + " -t " + quoted(trustedComment));
}

std::string updateFeedJson(const std::string& version, const std::string& downloadUrl, const std::string& sha256,
                           const std::string& notes) {
    // The object's keys come out sorted by name, indented by two spaces.
    return nlohmann::json{{"version", version},
                          {"releaseDate", "2026-12-01"},
                          {"url", downloadUrl},
                          {"sha256", sha256},
                          {"notes", notes}}
        .dump(2);
}

bool publishSignedFeed(const ModelFileServer& server, const MinisignKey& key, const std::string& feed,
                       const std::string& signedVersion, bool legacy) {
    writeFile(server.root() / "feed.json", feed);
    // The signed version goes only into the trusted comment, so it need not match the version
    // inside `feed`.
    return key.sign(server.root() / "feed.json", server.root() / "feed.json.minisig", "version:" + signedVersion,
                    legacy);
}

}  // namespace quonvera::test
