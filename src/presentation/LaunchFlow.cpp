/*
 * Decides what a launch shows and starts dictation exactly once. launch, completeFirstLaunch and
 * onboardingCompleted all reach dictation through startDictationOnce. Its started_ flag also makes
 * pendingWindow report that no first-run window is owed.
 */
#include "presentation/LaunchFlow.h"

namespace quonvera {

LaunchAction launchActionFor(bool hasCompletedFirstLaunch, bool hasCompletedOnboarding) {
    // The welcome check comes first, so a set onboarding flag without the first-launch flag still
    // shows the welcome window.
    if (!hasCompletedFirstLaunch) return LaunchAction::showWelcome;
    if (!hasCompletedOnboarding) return LaunchAction::showOnboarding;
    return LaunchAction::startDictation;
}

LaunchFlow::LaunchFlow(std::shared_ptr<Settings> settings, Actions actions)
    : settings_(std::move(settings)), actions_(std::move(actions)) {}

void LaunchFlow::launch() {
    switch (launchActionFor(settings_->hasCompletedFirstLaunch.get(), settings_->hasCompletedOnboarding.get())) {
    case LaunchAction::showWelcome:
        // Each action is optional; an empty one is skipped, and the branch still ends normally.
        if (actions_.showWelcome) actions_.showWelcome();
        break;
    case LaunchAction::showOnboarding:
        if (actions_.showOnboarding) actions_.showOnboarding();
        break;
    case LaunchAction::startDictation: startDictationOnce(); break;
    }
}

void LaunchFlow::completeFirstLaunch() {
    settings_->hasCompletedFirstLaunch = true;
    settings_->save();
    if (actions_.closeWelcome) actions_.closeWelcome();
    // The onboarding flag is read again here: when it is already set, "Get Started" leads straight
    // to dictation, otherwise to the onboarding.
    if (settings_->hasCompletedOnboarding.get()) {
        startDictationOnce();
    } else if (actions_.showOnboarding) {
        actions_.showOnboarding();
    }
}

void LaunchFlow::onboardingCompleted() { startDictationOnce(); }

PendingFirstRunWindow LaunchFlow::pendingWindow() const {
    // Once dictation has started, no window is owed, whatever the stored flags say.
    if (started_) return PendingFirstRunWindow::none;
    switch (launchActionFor(settings_->hasCompletedFirstLaunch.get(), settings_->hasCompletedOnboarding.get())) {
    case LaunchAction::showWelcome: return PendingFirstRunWindow::welcome;
    case LaunchAction::showOnboarding: return PendingFirstRunWindow::onboarding;
    case LaunchAction::startDictation: break;
    }
    return PendingFirstRunWindow::none;
}

void LaunchFlow::startDictationOnce() {
    // Guards against a second start, for example when launch has already started dictation and
    // onboardingCompleted arrives later.
    if (started_) return;
    started_ = true;
    if (actions_.startDictation) actions_.startDictation();
}

}  // namespace quonvera
