/*
 * Checks the launch decision made from the two stored first-run flags and the window flow that
 * follows it. The fixture builds a LaunchFlow whose four actions only append their names to calls,
 * so each test compares the exact order of window and dictation calls. Settings wrap an in-memory
 * defaults store, which the tests reload through Settings::load to see what was actually saved
 * rather than what is only held in memory.
 */
#include "presentation/LaunchFlow.h"

#include "support/fakes/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quonvera {
namespace {

struct LaunchCase {
    bool firstLaunchDone;
    bool onboardingDone;
    LaunchAction action;
    PendingFirstRunWindow pending;
    std::vector<std::string> calls;
};

class LaunchFlowTest : public ::testing::Test {
protected:
    // The actions are given in this order: show welcome, close welcome, show onboarding, start
    // dictation. Each lambda captures this, so the flow must not outlive the fixture.
    std::unique_ptr<LaunchFlow> makeFlow() {
        return std::make_unique<LaunchFlow>(settings, LaunchFlow::Actions{
                                                          [this] { calls.push_back("showWelcome"); },
                                                          [this] { calls.push_back("closeWelcome"); },
                                                          [this] { calls.push_back("showOnboarding"); },
                                                          [this] { calls.push_back("startDictation"); },
                                                      });
    }

    InMemoryUserDefaults defaults;
    // Declared after defaults, so by member order the store exists when Settings is built on it.
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);
    std::vector<std::string> calls;
};

// The welcome wins whenever the first launch is not done, whatever the onboarding flag says, and
// dictation starts only with both flags set. Assigning the flags in memory writes nothing, and
// launch must not save either, so defaults.values stays empty.
TEST_F(LaunchFlowTest, DecidesFromTheTwoFirstRunFlags) {
    const std::vector<LaunchCase> cases = {
        {false, false, LaunchAction::showWelcome, PendingFirstRunWindow::welcome, {"showWelcome"}},
        {false, true, LaunchAction::showWelcome, PendingFirstRunWindow::welcome, {"showWelcome"}},
        {true, false, LaunchAction::showOnboarding, PendingFirstRunWindow::onboarding, {"showOnboarding"}},
        {true, true, LaunchAction::startDictation, PendingFirstRunWindow::none, {"startDictation"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first launch done " << c.firstLaunchDone << ", onboarding done "
                                        << c.onboardingDone);
        EXPECT_EQ(launchActionFor(c.firstLaunchDone, c.onboardingDone), c.action);
        settings->hasCompletedFirstLaunch = c.firstLaunchDone;
        settings->hasCompletedOnboarding = c.onboardingDone;
        // The same settings and calls serve every case, so calls is cleared and a fresh flow is
        // built each time.
        calls.clear();
        auto flow = makeFlow();
        flow->launch();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(flow->pendingWindow(), c.pending);
        EXPECT_EQ(flow->hasStartedDictation(), c.action == LaunchAction::startDictation);
        EXPECT_TRUE(defaults.values.empty()) << "deciding stores nothing";
    }
}

// completeFirstLaunch saves hasCompletedFirstLaunch, as the reload shows, and closes the welcome
// before showing the onboarding. The stored onboarding flag is still false at this point.
TEST_F(LaunchFlowTest, GetStartedStoresItsFlagThenShowsTheOnboarding) {
    auto flow = makeFlow();
    flow->launch();
    flow->completeFirstLaunch();
    EXPECT_EQ(calls, (std::vector<std::string>{"showWelcome", "closeWelcome", "showOnboarding"}));
    auto stored = Settings::load(defaults);
    EXPECT_TRUE(stored->hasCompletedFirstLaunch.get());
    EXPECT_FALSE(stored->hasCompletedOnboarding.get());
    EXPECT_EQ(flow->pendingWindow(), PendingFirstRunWindow::onboarding);

    flow->onboardingCompleted();
    EXPECT_EQ(calls.back(), "startDictation");
    EXPECT_EQ(flow->pendingWindow(), PendingFirstRunWindow::none);
}

// With the onboarding already done, Get Started goes straight from closing the welcome to starting
// dictation.
TEST_F(LaunchFlowTest, GetStartedStartsAtOnceWhenTheOnboardingWasDoneBefore) {
    settings->hasCompletedOnboarding = true;
    auto flow = makeFlow();
    flow->launch();
    flow->completeFirstLaunch();
    EXPECT_EQ(calls, (std::vector<std::string>{"showWelcome", "closeWelcome", "startDictation"}));
}

// Once dictation has started, neither onboardingCompleted, completeFirstLaunch nor a second launch
// starts it again.
TEST_F(LaunchFlowTest, DictationStartsExactlyOnce) {
    settings->hasCompletedFirstLaunch = true;
    settings->hasCompletedOnboarding = true;
    auto flow = makeFlow();
    flow->launch();
    flow->onboardingCompleted();
    flow->completeFirstLaunch();
    flow->launch();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "startDictation"), 1);
}

}  // namespace
}  // namespace quonvera
