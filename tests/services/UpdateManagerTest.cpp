/*
 * Runs UpdateManager end to end against a local HTTP server serving minisign-signed feeds, through
 * the real libcurl client. Covers comparing versions, refusing feeds that fail verification or
 * come from bad URLs, builds without a usable key, and automatic checks driven by Settings.
 * ManualMainQueue stands in for the clock: tests advance virtual time, then pump the queue until
 * callbacks or notifications arrive. Each case rewrites files under the server root before it
 * triggers a check.
 */
#include "services/UpdateManager.h"

#include "core/Log.h"
#include "core/Sha256.h"
#include "support/fakes/FakeUrlOpener.h"
#include "support/fakes/FakeUserNotifications.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "support/fakes/ManualMainQueue.h"
#include "models/Settings.h"
#include "platform/linux/LibcurlHttpClient.h"
#include "support/FileContents.h"
#include "support/ModelFileServer.h"
#include "support/SignedUpdateFeed.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

namespace quonvera {
namespace {

using Kind = UpdateCheckResult::Kind;
using std::chrono::hours;
using std::chrono::minutes;

// The version the manager believes is running. The "running 1.5.0" log text and every up-to-date
// case are measured against it.
constexpr const char* kRunningVersion = "1.5.0";

// A feed server on 127.0.0.1 with a release to download, two signing keys made by minisign, and
// an update manager on the virtual clock talking to it through the real HTTP client.
class UpdateManagerTest : public testing::Test {
protected:
    // Fails the test early, with each helper's own diagnostic, if the server or either minisign
    // key could not be set up. It then writes the 2.0.0 package and records its SHA-256, which
    // every feed built by feed() vouches for.
    void SetUp() override {
        ASSERT_FALSE(server.baseUrl().empty()) << server.failure();
        ASSERT_FALSE(key.publicKey().empty()) << key.failure();
        ASSERT_FALSE(otherKey.publicKey().empty()) << otherKey.failure();
        test::writeFile(server.root() / "quonvera_2.0.0_amd64.deb", "the new release");
        releaseSha256 = *sha256OfFile(server.root() / "quonvera_2.0.0_amd64.deb");
    }

    std::string feedUrl() const { return server.baseUrl() + "/feed.json"; }
    std::string downloadUrl() const { return server.baseUrl() + "/quonvera_2.0.0_amd64.deb"; }
    // Whatever version is named, the feed points at the 2.0.0 package and its hash. Later versions
    // therefore download the same bytes unless a test changes the file.
    std::string feed(const std::string& version) const { return test::updateFeedJson(version, downloadUrl(), releaseSha256); }
    // Signs the feed with the given key, with a trusted comment naming the version. Because the
    // helper returns void, a failed ASSERT ends only this helper, not the calling test.
    void publish(const std::string& version, const test::MinisignKey& signer) {
        ASSERT_TRUE(test::publishSignedFeed(server, signer, feed(version), version));
    }

    // Replaces and destroys any earlier manager. Every manager built here receives the same queue,
    // HTTP client, fakes, download folder and store, so whatever those hold carries over to the
    // new one.
    UpdateManager& makeManager(UpdateConfiguration configuration) {
        manager = std::make_unique<UpdateManager>(
            std::move(configuration),
            UpdateManager::Environment{queue, http, notifications, urlOpener, downloads.path(), &store});
        return *manager;
    }
    // The default build trusts only the "release" key and leaves the second key slot empty.
    UpdateManager& makeManager() { return makeManager({feedUrl(), key.publicKey(), "", kRunningVersion}); }

    // Starts a check, then pumps the queue until the callback sets the result. If the wait times
    // out, the EXPECT fails and a default result is returned so the caller can continue.
    UpdateCheckResult check() {
        std::optional<UpdateCheckResult> result;
        manager->checkForUpdates([&](const UpdateCheckResult& r) { result = r; });
        EXPECT_TRUE(queue.waitFor([&] { return result.has_value(); }));
        return result.value_or(UpdateCheckResult{});
    }

    // Counts only fetches of /feed.json in the server's request log. Signature, download and other
    // paths are excluded.
    std::size_t feedRequests() const {
        const auto lines = server.requests();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("GET /feed.json "); }));
    }

    LogCapture log;
    test::ModelFileServer server;
    test::MinisignKey key{"release"};
    test::MinisignKey otherKey{"other"};
    test::TemporaryFolder downloads;
    std::string releaseSha256;
    ManualMainQueue queue;
    LibcurlHttpClient http;
    FakeUserNotifications notifications;
    FakeUrlOpener urlOpener;
    InMemoryUserDefaults store;
    std::unique_ptr<UpdateManager> manager;
};

// All cases run on one manager, and each publish overwrites the previous feed. "1.10" counts as
// newer than 1.5.0 because parts compare as numbers, and "1.5" equals 1.5.0. The log is never
// cleared, so both expected lines may come from any case.
TEST_F(UpdateManagerTest, ComparesTheSignedReleaseWithTheRunningVersion) {
    struct Case {
        const char* feedVersion;
        bool legacySignature;
        Kind expected;
    };
    const Case cases[] = {
        {"2.0.0", false, Kind::updateAvailable},
        {"2.0.0", true, Kind::updateAvailable},  // minisign's older, not prehashed format
        {"1.10", false, Kind::updateAvailable},
        {"1.5.0", false, Kind::upToDate},
        {"1.5", false, Kind::upToDate},
        {"1.4.9", false, Kind::upToDate},
    };
    makeManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feedVersion);
        ASSERT_TRUE(test::publishSignedFeed(server, key, feed(c.feedVersion), c.feedVersion, c.legacySignature));
        const auto result = check();
        EXPECT_EQ(result.kind, c.expected) << result.error;
        if (c.expected == Kind::updateAvailable) {
            ASSERT_TRUE(result.update);
            EXPECT_EQ(result.update->version, c.feedVersion);
            EXPECT_EQ(result.update->downloadUrl, downloadUrl());
            EXPECT_EQ(result.update->notes, "Faster start.\nFixes the tray icon.");
            EXPECT_EQ(result.update->releaseDate, "2026-12-01");
        }
    }
    EXPECT_TRUE(log.contains("UpdateManager: Version 2.0.0 is available (running 1.5.0)"));
    EXPECT_TRUE(log.contains("UpdateManager: Up to date (version 1.5.0)"));
}

// Each case changes the served feed or signature in one way, and must then fail, offer no update,
// and log exactly one failure line.
TEST_F(UpdateManagerTest, AFeedThatFailsVerificationIsAnErrorAndLogged) {
    struct Case {
        const char* name;
        std::function<void()> serve;
        const char* errorPart;
    };
    const Case cases[] = {
        {"tampered feed",
         [&] {
             publish("2.0.0", key);
             auto text = test::readFile(server.root() / "feed.json");
             // "Faster" is replaced by "Slower", six characters each. The feed bytes change while
             // the signature still covers the old bytes.
             text.replace(text.find("Faster"), 6, "Slower");
             test::writeFile(server.root() / "feed.json", text);
         },
         "does not match the signed file"},
        {"signed by another key", [&] { publish("2.0.0", otherKey); }, "key that is not trusted"},
        {"old signature replayed beside a new feed",
         [&] {
             // The signature made for the 1.0.0 feed is kept and later served beside the 2.0.0
             // feed.
             publish("1.0.0", key);
             const auto oldSignature = test::readFile(server.root() / "feed.json.minisig");
             publish("2.0.0", key);
             test::writeFile(server.root() / "feed.json.minisig", oldSignature);
         },
         "does not match the signed file"},
        {"trusted comment names another version",
         [&] { ASSERT_TRUE(test::publishSignedFeed(server, key, feed("2.0.0"), "1.0.0")); },
         "trusted comment does not name version 2.0.0"},
        {"trusted comment altered",
         [&] {
             publish("2.0.0", key);
             auto text = test::readFile(server.root() / "feed.json.minisig");
             // 13 is the length of "version:2.0.0". The trusted comment is altered without
             // re-signing it, so its own signature no longer matches.
             text.replace(text.find("version:2.0.0"), 13, "version:2.0.1");
             test::writeFile(server.root() / "feed.json.minisig", text);
         },
         "trusted comment's signature is not valid"},
        {"no signature", [&] { test::writeFile(server.root() / "feed.json", feed("2.0.0")); }, "answered HTTP 404"},
        {"signature garbled",
         [&] {
             publish("2.0.0", key);
             test::writeFile(server.root() / "feed.json.minisig", "untrusted comment: x\nnot base64\n");
         },
         "not in minisign's format"},
    };
    makeManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the previous signature lets the "no signature" case leave the feed unsigned, so
        // the server answers 404 for the .minisig file.
        std::filesystem::remove(server.root() / "feed.json.minisig");
        c.serve();
        // The log is cleared after serve() so that publishing cannot add lines and the
        // one-failure-line count covers only the check.
        log.clear();
        const auto result = check();
        EXPECT_EQ(result.kind, Kind::failed);
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
        EXPECT_FALSE(result.update);
        EXPECT_EQ(log.linesStartingWith("UpdateManager: Update check failed - ").size(), 1u);
    }
}

TEST_F(UpdateManagerTest, TheSecondConfiguredKeyIsAccepted) {
    publish("2.0.0", otherKey);
    makeManager({feedUrl(), key.publicKey(), otherKey.publicKey(), kRunningVersion});
    EXPECT_EQ(check().kind, Kind::updateAvailable);
}

// The http URL is refused without a request. The oversized and endless bodies are both cut off at
// the 65536-byte limit, and the 302 is reported instead of followed. The final zero count shows
// that no case ended up fetching /feed.json.
TEST_F(UpdateManagerTest, FeedsFromUnsafeOrUnboundedSourcesAreRefused) {
    publish("2.0.0", key);
    // 200 KiB of leading spaces still makes valid JSON, so the refusal can only come from the size
    // limit.
    test::writeFile(server.root() / "big.json", std::string(200 * 1024, ' ') + feed("2.0.0"));
    struct Case {
        std::string feedUrl;
        const char* errorPart;
    };
    const Case cases[] = {
        {"http://updates.example.com/feed.json", "not an https URL"},
        {server.baseUrl() + "/big.json", "larger than 65536 bytes"},
        {server.baseUrl() + "/endless", "larger than 65536 bytes"},
        {server.baseUrl() + "/moved/feed.json", "answered HTTP 302"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feedUrl);
        makeManager({c.feedUrl, key.publicKey(), "", kRunningVersion});
        const auto result = check();
        EXPECT_EQ(result.kind, Kind::failed);
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
    }
    EXPECT_EQ(feedRequests(), 0u);
}

// With no key and no feed URL, construction logs the reason and a check fails without a request.
// Turning on automatic checks schedules no timer, and the server receives nothing at all.
TEST_F(UpdateManagerTest, UnconfiguredBuildLogsAndChecksNothing) {
    auto& unconfigured = makeManager({"", "", "", kRunningVersion});
    EXPECT_FALSE(unconfigured.isConfigured());
    EXPECT_TRUE(log.contains("UpdateManager: Update framework not configured - public signing key missing or invalid"));
    EXPECT_EQ(check().kind, Kind::failed);
    EXPECT_TRUE(log.contains("UpdateManager: Cannot check for updates - update framework not configured"));
    unconfigured.setChecksAutomatically(true);
    EXPECT_EQ(queue.pendingTimerCount(), 0u);
    EXPECT_TRUE(server.requests().empty());
}

// Automatic checks on the virtual clock, driven by the stored settings as the settings window
// changes them.
class AutomaticUpdateTest : public UpdateManagerTest {
protected:
    void SetUp() override {
        UpdateManagerTest::SetUp();
        // Settings reads and writes its own defaults store, which is separate from the store given
        // to the manager.
        settings = std::make_shared<Settings>(defaults);
    }
    // Moves the virtual clock on and lets any check it started finish.
    void advance(std::chrono::nanoseconds by) {
        queue.advance(by);
        // The predicate is never true, so this only pumps the queue for 300 ms of wall time,
        // letting network work started by the timer finish. The result is ignored.
        queue.waitFor([] { return false; }, std::chrono::milliseconds(300));
    }
    bool waitForNotifications(std::size_t count) {
        return queue.waitFor([&] { return notifications.shown.size() >= count; });
    }

    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings;
};

// No check happens at 4 minutes and the first happens at 5, then one check every 24 hours. A
// version is announced once, even across a new manager, whose first check again comes 5 minutes
// after it starts: that is the fourth fetch, with no new announcement. Nothing is downloaded
// because automatic download is left off.
TEST_F(AutomaticUpdateTest, ChecksAFewMinutesAfterStartThenDailyAndAnnouncesEachVersionOnce) {
    publish("2.0.0", key);
    makeManager().followSettings(*settings);
    advance(minutes(4));
    EXPECT_EQ(feedRequests(), 0u);
    // queue.advance is used here because waitForNotifications does the pumping.
    queue.advance(minutes(1));
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_EQ(feedRequests(), 1u);
    EXPECT_EQ(notifications.shown[0].title, "Quonvera 2.0.0 is available");
    EXPECT_TRUE(notifications.offered.empty());

    advance(hours(24));
    EXPECT_EQ(feedRequests(), 2u);
    EXPECT_EQ(notifications.shown.size(), 1u);  // the same version is not announced again

    publish("2.1.0", key);
    queue.advance(hours(24));
    ASSERT_TRUE(waitForNotifications(2));
    EXPECT_EQ(notifications.shown[1].title, "Quonvera 2.1.0 is available");
    EXPECT_TRUE(std::filesystem::is_empty(downloads.path()));  // nothing downloaded unless asked

    // After a restart the version already announced stays quiet.
    makeManager().followSettings(*settings);
    advance(minutes(5));
    EXPECT_EQ(feedRequests(), 4u);
    EXPECT_EQ(notifications.shown.size(), 2u);
}

TEST_F(AutomaticUpdateTest, TurningAutomaticChecksOffStopsThemAndOnStartsAgain) {
    publish("2.0.0", key);
    settings->checkForUpdatesAutomatically = false;
    // With the setting off from the start, 48 hours pass with no fetch. Switching it on leads to
    // one check within 5 minutes, and switching it off again stops further checks, so the total
    // stays at 1.
    makeManager().followSettings(*settings);  // the stored setting applies from the start
    advance(hours(48));
    EXPECT_EQ(feedRequests(), 0u);

    settings->checkForUpdatesAutomatically = true;
    queue.advance(minutes(5));
    ASSERT_TRUE(waitForNotifications(1));
    settings->checkForUpdatesAutomatically = false;
    advance(hours(48));
    EXPECT_EQ(feedRequests(), 1u);
}

TEST_F(AutomaticUpdateTest, AutomaticDownloadKeepsOnlyAFileWhoseSha256MatchesTheFeed) {
    settings->downloadUpdatesAutomatically = true;
    publish("2.0.0", key);
    makeManager().followSettings(*settings);
    queue.advance(minutes(5));
    ASSERT_TRUE(waitForNotifications(1));
    const auto kept = downloads.path() / "quonvera_2.0.0_amd64.deb";
    EXPECT_EQ(test::readFile(kept), "the new release");
    EXPECT_NE(notifications.shown[0].body.find(kept.string()), std::string::npos) << notifications.shown[0].body;
    ASSERT_EQ(notifications.offered.size(), 1u);
    EXPECT_EQ(notifications.offered[0].label, "Open");
    notifications.offered[0].run();
    EXPECT_EQ(urlOpener.opened, std::vector<std::string>{"file://" + kept.string()});

    // The next release's file on the server is not what its feed vouches for.
    test::writeFile(server.root() / "quonvera_2.1.0_amd64.deb", "tampered");
    // The feed is signed properly, so the checks pass and only the SHA-256 comparison after
    // download can reject it.
    ASSERT_TRUE(test::publishSignedFeed(
        server, key, test::updateFeedJson("2.1.0", server.baseUrl() + "/quonvera_2.1.0_amd64.deb", releaseSha256),
        "2.1.0"));
    queue.advance(hours(24));
    ASSERT_TRUE(waitForNotifications(2));
    EXPECT_FALSE(std::filesystem::exists(downloads.path() / "quonvera_2.1.0_amd64.deb"));
    EXPECT_FALSE(std::filesystem::exists(downloads.path() / "quonvera_2.1.0_amd64.deb.part"));
    EXPECT_EQ(notifications.shown[1].body.find(downloads.path().string()), std::string::npos);
    // Still one: this comes from the first announcement, since the failed download offers nothing
    // to open.
    EXPECT_EQ(notifications.offered.size(), 1u);  // nothing to open
    EXPECT_TRUE(log.contains("UpdateManager: Download of version 2.1.0 failed - the download's SHA-256 does not "
                             "match the feed; it was deleted"));
}

}  // namespace
}  // namespace quonvera
