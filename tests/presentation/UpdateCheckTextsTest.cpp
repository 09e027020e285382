/*
 * Checks the headline, body, release notes and update flag that the update dialog shows for each
 * result of an update check: up to date, update available and failed.
 */
#include "presentation/UpdateCheckTexts.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

TEST(UpdateCheckTextsTest, SaysWhatTheCheckFound) {
    using Kind = UpdateCheckResult::Kind;
    // The release's version, date and notes appear in the expected texts; the fields in between
    // are only carried along.
    const AvailableUpdate release{"2.0.0", "2026-12-01", "https://example.com/q.deb", std::string(64, 'a'), "Faster."};
    struct Case {
        UpdateCheckResult result;
        UpdateCheckTexts texts;
    };
    const Case cases[] = {
        {{Kind::upToDate, "1.5.0", std::nullopt, ""},
         {"You're up to date!", "Quonvera 1.5.0 is the newest version available.", "", false}},
        {{Kind::updateAvailable, "1.5.0", release, ""},
         {"A new version of Quonvera is available!",
          "Quonvera 2.0.0 is available - you have 1.5.0. Released 2026-12-01.", "Faster.", true}},
        {{Kind::failed, "1.5.0", std::nullopt, "feed signature rejected: the signature was made with a key that is not trusted"},
         {"Update check failed",
          "Quonvera could not check for updates: feed signature rejected: the signature was made with a key that is "
          "not trusted.",
          "", false}},
    };
    // The headline is streamed into the failure message so a failing row can be told apart from
    // the others.
    for (const auto& c : cases) EXPECT_EQ(updateCheckTexts(c.result), c.texts) << c.texts.headline;
}

}  // namespace
}  // namespace quonvera
