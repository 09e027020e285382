#pragma once

#include "presentation/FirstRunTexts.h"
#include "presentation/OnboardingPresenter.h"

#include <QPointer>
#include <functional>

namespace quonvera::ui {

class OnboardingWindow;

// Shows the onboarding and, once the user finished it, closes it and reports back.
class OnboardingWindowController {
public:
    OnboardingWindowController(OnboardingSources sources, FirstRunTexts texts);
    ~OnboardingWindowController();
    OnboardingWindowController(const OnboardingWindowController&) = delete;
    OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

    // Opens a fresh onboarding at its first step. `onComplete` runs after the onboarding stored
    // that it is finished and its window is gone.
    void show(std::function<void()> onComplete);
    // Brings the open onboarding forward (a closed one is shown again where the user left it).
    void showWindow();
    OnboardingWindow* window() const;

private:
    void complete();

    OnboardingSources sources_;
    FirstRunTexts texts_;
    std::function<void()> onComplete_;
    QPointer<OnboardingWindow> window_;
    QPointer<OnboardingWindow> closingWindow_;  // deleted once its button handler has returned
};

}  // namespace quonvera::ui
