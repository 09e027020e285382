/*
 * Keeps at most one onboarding window alive: show replaces any current window with a fresh one and
 * a new presenter, whose completion callback leads into complete. complete hides the window, parks
 * it in closingWindow_ for deferred deletion, then reports back. The QPointers turn null once Qt
 * deletes their window, so every delete here acts on a live window or on null.
 */
#include "ui/OnboardingWindowController.h"

#include "ui/OnboardingWindow.h"

namespace quonvera::ui {

OnboardingWindowController::OnboardingWindowController(OnboardingSources sources, FirstRunTexts texts)
    : sources_(std::move(sources)), texts_(std::move(texts)) {}

OnboardingWindowController::~OnboardingWindowController() {
    delete window_.data();
    delete closingWindow_.data();
}

void OnboardingWindowController::show(std::function<void()> onComplete) {
    onComplete_ = std::move(onComplete);
    delete window_.data();
    auto presenter = std::make_unique<OnboardingPresenter>(sources_, [this] { complete(); });
    window_ = new OnboardingWindow(std::move(presenter), texts_);
    window_->showWindow();
}

void OnboardingWindowController::showWindow() {
    if (window_) window_->showWindow();
}

// Runs inside the window's button handler, so the window is deleted once that has returned.
void OnboardingWindowController::complete() {
    if (window_) {
        window_->hide();
        closingWindow_ = window_;
        closingWindow_->deleteLater();
        window_ = nullptr;
    }
    // The callback is moved off the member before it runs, so a show() called from inside it can
    // store its own callback undisturbed.
    if (auto onComplete = std::move(onComplete_)) onComplete();
}

OnboardingWindow* OnboardingWindowController::window() const { return window_.data(); }

}  // namespace quonvera::ui
