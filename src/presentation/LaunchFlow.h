#pragma once

#include "models/Settings.h"

#include <functional>
#include <memory>

namespace quonvera {

// What a launch leads to, from the two first-run flags.
enum class LaunchAction { showWelcome, showOnboarding, startDictation };

// A first run shows the welcome window (whatever the onboarding flag says); a run after
// "Get Started" whose onboarding was never finished shows the onboarding; every other run
// starts dictation at once.
LaunchAction launchActionFor(bool hasCompletedFirstLaunch, bool hasCompletedOnboarding);

// Which first-run window is still owed to the user.
enum class PendingFirstRunWindow { none, welcome, onboarding };

// The way from launch to a running dictation: the welcome window, the onboarding, and the one
// start of the dictation machinery. The windows themselves are the caller's; this object says
// when to show and close them and stores the welcome window's flag. Closing a window without
// finishing it stores nothing, so the next launch offers it again. Main thread only.
class LaunchFlow {
public:
    struct Actions {
        std::function<void()> showWelcome;
        std::function<void()> closeWelcome;
        std::function<void()> showOnboarding;
        std::function<void()> startDictation;  // runs at most once per process
    };

    LaunchFlow(std::shared_ptr<Settings> settings, Actions actions);

    // The launch decision; call once when the application has finished launching.
    void launch();
    // The welcome window's "Get Started".
    void completeFirstLaunch();
    // The onboarding has stored its own flag and closed; dictation starts now.
    void onboardingCompleted();

    bool hasStartedDictation() const { return started_; }
    // What a second launch of the program should bring forward: the window the first run is
    // still waiting on, or none once dictation has started.
    PendingFirstRunWindow pendingWindow() const;

private:
    void startDictationOnce();

    std::shared_ptr<Settings> settings_;
    Actions actions_;
    bool started_ = false;
};

}  // namespace quonvera
