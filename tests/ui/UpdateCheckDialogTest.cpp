/*
 * Exercises UpdateCheckDialog the way a user meets it: showChecking or showResult fills the
 * dialog, then the tests look for its visible labels and for controls by accessible name through
 * WidgetAccess.h. The dialog is built with a callback that records each URL it is asked to open in
 * `opened`. Screenshots are saved only when the screenshot folder variable is set.
 */
#include "ui/UpdateCheckDialog.h"

#include "WidgetAccess.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace quonvera::ui {
namespace {

using Kind = UpdateCheckResult::Kind;

class UpdateCheckDialogTest : public testing::Test {
protected:
    // Only exact matches among labels visible within the dialog count, so a headline left hidden
    // from an earlier state does not pass.
    bool showsText(const QString& text) {
        for (auto* label : dialog.findChildren<QLabel*>())
            if (label->isVisibleTo(&dialog) && label->text() == text) return true;
        return false;
    }

    // Declared before `dialog` so that it is constructed first and outlives the dialog that
    // captures `this`.
    std::vector<std::string> opened;
    UpdateCheckDialog dialog{[this](const std::string& url) { opened.push_back(url); }};
};

TEST_F(UpdateCheckDialogTest, NewVersionShowsItsNotesAndDownloadOpensItsUrl) {
    dialog.showResult({Kind::updateAvailable, "0.1.0",
                       AvailableUpdate{"0.2.0", "2026-12-01", "https://downloads.example.com/quonvera_0.2.0_amd64.deb",
                                       std::string(64, 'a'), "Faster start.\nThe tray icon follows the theme."},
                       ""});
    test::saveScreenshot(dialog, "update-available");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(showsText("A new version of Quonvera is available!"));
    auto* notes = test::visibleNamed<QPlainTextEdit>(dialog, "Release Notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->toPlainText(), "Faster start.\nThe tray icon follows the theme.");
    // Pressing goes through the accessibility action and waits for the click, so the URL and the
    // closed dialog are checked after it lands.
    ASSERT_TRUE(test::press(dialog, "Download"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://downloads.example.com/quonvera_0.2.0_amd64.deb"});
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(UpdateCheckDialogTest, UpToDateAndFailureOfferNoDownload) {
    struct Case {
        UpdateCheckResult result;
        QString headline;
        const char* screenshot;
    };
    const Case cases[] = {
        {{Kind::upToDate, "0.1.0", std::nullopt, ""}, "You're up to date!", "update-up-to-date"},
        {{Kind::failed, "0.1.0", std::nullopt, "feed signature rejected: the signature does not match the signed file"},
         "Update check failed", "update-failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headline.toStdString());
        // The same dialog is reused for both cases, so each one first proves the checking state
        // has no Download button.
        dialog.showChecking();
        EXPECT_TRUE(showsText("Checking for updates..."));
        EXPECT_EQ(test::visibleNamed(dialog, "Download"), nullptr);
        dialog.showResult(c.result);
        test::saveScreenshot(dialog, c.screenshot);
        EXPECT_TRUE(showsText(c.headline));
        EXPECT_EQ(test::visibleNamed(dialog, "Download"), nullptr);
        EXPECT_EQ(test::visibleNamed<QPlainTextEdit>(dialog, "Release Notes"), nullptr);
        ASSERT_TRUE(test::press(dialog, "OK"));
        EXPECT_FALSE(dialog.isVisible());
    }
    // Neither an up-to-date nor a failed result may reach the open-URL callback.
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace quonvera::ui
