/*
 * Checks three pure rules of the update service, each as a table of cases whose name or inputs
 * label any failure: which configurations yield trusted minisign keys, how dotted release numbers
 * compare, and which feed JSON is refused and with what error text. None of these need a server or
 * a clock.
 */
#include "services/UpdateConfiguration.h"
#include "services/UpdateFeed.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

// A public key as `minisign -G` prints it.
constexpr const char* kKey = "RWR+toF1tpS/6tnY2v396IR3eHVFAV3GMIrXDl7kif5v97DzpCFkBGao";

// trustedUpdateKeys returns the keys a build will accept, and an empty list means the build is not
// configured. A whole .pub file with its comment line is accepted. A malformed second key empties
// the list, while the placeholder in the second slot is simply skipped. The feed URL check is
// case-sensitive: "OWNER" fails, "owner" passes.
TEST(UpdateConfigurationTest, OnlyARealKeyAndFeedUrlMakeTheBuildConfigured) {
    struct Case {
        const char* name;
        UpdateConfiguration configuration;
        std::size_t keys;
    };
    const Case cases[] = {
        {"configured", {"https://example.com/feed.json", kKey, "", "1.0"}, 1},
        {"whole .pub file", {"https://example.com/feed.json", std::string("untrusted comment: k\n") + kKey + "\n", "", "1.0"}, 1},
        {"second key", {"https://example.com/feed.json", kKey, kKey, "1.0"}, 2},
        {"no key", {"https://example.com/feed.json", "", "", "1.0"}, 0},
        {"placeholder key", {"https://example.com/feed.json", "PLACEHOLDER_PUBLIC_KEY", "", "1.0"}, 0},
        {"key not minisign's", {"https://example.com/feed.json", "c2hvcnQ=", "", "1.0"}, 0},
        {"second key not minisign's", {"https://example.com/feed.json", kKey, "c2hvcnQ=", "1.0"}, 0},
        {"placeholder second key ignored", {"https://example.com/feed.json", kKey, "PLACEHOLDER_PUBLIC_KEY", "1.0"}, 1},
        {"no feed", {"", kKey, "", "1.0"}, 0},
        {"OWNER in the feed URL", {"https://github.com/OWNER/quonvera/feed.json", kKey, "", "1.0"}, 0},
        {"owner in lower case passes", {"https://owner.example.com/feed.json", kKey, "", "1.0"}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(trustedUpdateKeys(c.configuration).size(), c.keys) << c.name;
}

// compareVersions gives 1, 0 or -1, or nullopt when either side does not parse. Parts compare as
// numbers: "1.10.0" beats "1.9.2" because 10 > 9, and "2" is below "10". Missing trailing parts
// count as zero, so "1.2" equals "1.2.0". Suffixes, empty input, empty or trailing parts and a
// 14-digit part are all unparsable.
TEST(UpdateFeedTest, ComparesDottedReleaseNumbers) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"1.10.0", "1.9.2", 1}, {"1.2", "1.2.0", 0}, {"0.9", "1.0", -1}, {"2", "10", -1},
        {"1.0-beta", "1.0", std::nullopt}, {"", "1.0", std::nullopt}, {"1..0", "1.0", std::nullopt},
        {"1.0.", "1.0", std::nullopt}, {"99999999999999", "1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(UpdateFeedTest, RejectsFeedsMissingWhatTheUpdateNeeds) {
    // 64 characters, the length of a hex SHA-256 digest.
    const std::string sha(64, 'a');
    struct Case {
        std::string json;
        const char* errorPart;
    };
    const Case cases[] = {
        {"[]", "not a JSON object"},
        {"{\"version\":\"x\",\"url\":\"https://e.com/q.deb\",\"sha256\":\"" + sha + "\"}", "version"},
        {"{\"version\":\"2.0\",\"url\":\"http://e.com/q.deb\",\"sha256\":\"" + sha + "\"}", "not https"},
        {"{\"version\":\"2.0\",\"url\":\"https://e.com/q.deb\",\"sha256\":\"ABC\"}", "SHA-256"},
    };
    // Every case must leave release empty and give an error that contains the expected fragment,
    // so the wording of those errors is part of the contract.
    for (const auto& c : cases) {
        const auto parsed = parseUpdateFeed(c.json);
        EXPECT_FALSE(parsed.release) << c.json;
        EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
    }
    // This feed has no notes field, which shows that notes are optional and default to empty.
    const auto parsed =
        parseUpdateFeed("{\"version\":\"2.0\",\"url\":\"https://e.com/q.deb\",\"sha256\":\"" + sha + "\"}");
    ASSERT_TRUE(parsed.release) << parsed.error;
    EXPECT_EQ(parsed.release->notes, "");
}

}  // namespace
}  // namespace quonvera
