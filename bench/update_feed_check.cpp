// The cost of verifying the signed update feed next to fetching it over https: a feed server on
// 127.0.0.1 speaking TLS, a feed signed by the real minisign tool, the real HTTP client. Prints
// the median of 20 runs of each. Run through bench/update_feed_check.sh, which makes the
// server's certificate and lets the client trust it.
#include "core/MinisignSignature.h"
#include "core/Sha256.h"
#include "platform/linux/LibcurlHttpClient.h"
#include "services/UpdateFeed.h"
#include "services/UpdateTransfers.h"
#include "support/FileContents.h"
#include "support/ModelFileServer.h"
#include "support/SignedUpdateFeed.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace quonvera;

namespace {

constexpr int kRuns = 20;

double medianMicroseconds(const std::function<void()>& work) {
    work();  // warm up
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return (times[kRuns / 2 - 1] + times[kRuns / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CERTIFICATE.pem KEY.pem (see bench/update_feed_check.sh)\n", argv[0]);
        return 2;
    }
    test::ModelFileServer server(std::nullopt, test::ModelFileServer::Tls{argv[1], argv[2]});
    test::MinisignKey key("bench");
    if (server.baseUrl().empty() || key.publicKey().empty()) {
        std::fprintf(stderr, "%s%s\n", server.failure().c_str(), key.failure().c_str());
        return 1;
    }
    // A feed of typical size: a page of release notes.
    std::string notes;
    for (int i = 0; notes.size() < 2000; ++i) notes += "- Change number " + std::to_string(i) + " of this release.\n";
    const std::string feed =
        test::updateFeedJson("2.0.0", server.baseUrl() + "/quonvera_2.0.0_amd64.deb", std::string(64, 'a'), notes);
    const UpdateConfiguration configuration{server.baseUrl() + "/feed.json", key.publicKey(), "", "1.0.0"};
    const auto keys = trustedUpdateKeys(configuration);
    LibcurlHttpClient http;

    std::printf("update feed check, median of %d runs, feed %zu bytes, https on 127.0.0.1\n", kRuns, feed.size());
    for (const bool legacy : {false, true}) {
        if (!test::publishSignedFeed(server, key, feed, "2.0.0", legacy)) return 1;
        const std::string signature = test::readFile(server.root() / "feed.json.minisig");
        UpdateCheckResult result;
        const double verify = medianMicroseconds([&] { result = evaluateSignedFeed(feed, signature, keys, "1.0.0"); });
        if (result.kind != UpdateCheckResult::Kind::updateAvailable) {
            std::fprintf(stderr, "verification failed: %s\n", result.error.c_str());
            return 1;
        }
        const double whole =
            medianMicroseconds([&] { result = fetchUpdateFeed(http, configuration, keys, 64 * 1024, {}); });
        if (result.kind != UpdateCheckResult::Kind::updateAvailable) {
            std::fprintf(stderr, "fetch failed: %s\n", result.error.c_str());
            return 1;
        }
        const double fetch = whole - verify;
        std::printf("%s signature: verify %.1f us, https fetch of feed + signature %.1f us, "
                    "verify/fetch %.4f (%.2f %%)\n",
                    legacy ? "legacy (Ed)" : "prehashed (ED)", verify, fetch, verify / fetch, 100.0 * verify / fetch);
    }
    return 0;
}
