/*
 * Runs the onboarding from button calls: each handler checks its step, updates state, and calls
 * changed so the widget redraws through onChange. The device list and the selected microphone are
 * mirrored from published sources. The microphone request completes through the main queue. A
 * repeating keyboard-access poll is stopped by moveTo, windowClosed, destruction or a check that
 * finds access granted.
 */
#include "presentation/OnboardingPresenter.h"

#include "core/Log.h"

namespace quonvera {

OnboardingPresenter::OnboardingPresenter(OnboardingSources sources, std::function<void()> onComplete)
    : sources_(std::move(sources)),
      onComplete_(std::move(onComplete)),
      devices_(sources_.inputDevices.get()),
      selectedMicrophone_(sources_.settings->selectedMicrophoneID.get()) {
    // The initial values were read in the initializer list, so both subscriptions skip the current
    // value to avoid a duplicate first update.
    subscriptions_.push_back(sources_.inputDevices.subscribe(
        [this](const std::vector<AudioDevice>& devices) {
            devices_ = devices;
            changed();
        },
        Delivery::skipCurrent));
    subscriptions_.push_back(sources_.settings->selectedMicrophoneID.subscribe(
        [this](const std::optional<std::string>& uid) {
            selectedMicrophone_ = uid;
            changed();
        },
        Delivery::skipCurrent));
}

// Invalidates any running poll timer before the members go away.
OnboardingPresenter::~OnboardingPresenter() { stopPolling(); }

std::vector<MicrophoneChoice> OnboardingPresenter::microphoneChoices() const {
    return quonvera::microphoneChoices(devices_);
}

void OnboardingPresenter::windowAppeared() { checkPermissions(); }

void OnboardingPresenter::windowClosed() {
    stopPolling();
    changed();
}

void OnboardingPresenter::checkPermissions() {
    microphoneGranted_ = sources_.permissions.microphoneAuthorized();
    checkKeyboardAccess();
}

void OnboardingPresenter::checkKeyboardAccess() {
    keyboardAccessGranted_ = sources_.permissions.keyboardAccessAvailable();
    // The problem text is asked for only while access is missing, and it is cleared once access is
    // granted.
    keyboardAccessProblem_ = keyboardAccessGranted_ ? std::nullopt : sources_.permissions.keyboardAccessProblem();
    // A granted check ends the poll, so the timer stops on the tick that finds access.
    if (keyboardAccessGranted_) stopPolling();
    changed();
}

void OnboardingPresenter::getStarted() {
    if (step_ == OnboardingStep::welcome) moveTo(OnboardingStep::microphone);
}

void OnboardingPresenter::requestMicrophoneAccess() {
    // A second press while a request is still pending is ignored.
    if (step_ != OnboardingStep::microphone || requestingMicrophone_) return;
    requestingMicrophone_ = true;
    changed();
    auto answered = lifetime_.guard([this] {
        // The desktop grants every request, so whether a sound server answers is asked again:
        // without one, recording cannot work and the step must not say it is granted.
        requestingMicrophone_ = false;
        microphoneGranted_ = sources_.permissions.microphoneAuthorized();
        microphoneRequestFailed_ = !microphoneGranted_;
        changed();
    });
    // The completion's flag is discarded and the guarded closure is posted instead, because the
    // completion may run on any thread.
    sources_.permissions.requestMicrophoneAccess([answered, &queue = sources_.mainQueue](bool) { queue.post(answered); });
}

void OnboardingPresenter::continueFromMicrophone() {
    // Continue needs a granted microphone; otherwise it does nothing.
    if (step_ == OnboardingStep::microphone && microphoneGranted_) moveTo(OnboardingStep::accessibility);
}

void OnboardingPresenter::openKeyboardAccessHelp() {
    if (step_ != OnboardingStep::accessibility) return;
    sources_.permissions.openKeyboardAccessHelp();
    // Any earlier poll is stopped first, so repeated clicks keep a single timer.
    stopPolling();
    // Only keyboard access is asked each second: asking for a sound server that is not there
    // can take up to a second, which would stall the window at every tick.
    pollTimer_ = sources_.mainQueue.scheduleRepeating(kKeyboardAccessPollInterval, lifetime_.guard([this] {
        checkKeyboardAccess();
    }));
    changed();
}

void OnboardingPresenter::continueFromKeyboardAccess() {
    if (step_ != OnboardingStep::accessibility) return;
    // Without access, continuing needs a known problem; access that is merely not yet granted
    // keeps the user on this step.
    if (!keyboardAccessGranted_ && !canContinueWithoutKeyboardAccess()) return;
    // keyboardAccessProblem_ holds a value here, because the check above required one whenever
    // access is missing.
    if (!keyboardAccessGranted_) logLine("OnboardingPresenter: Continuing without keyboard access: " + *keyboardAccessProblem_);
    moveTo(OnboardingStep::microphoneDevice);
}

void OnboardingPresenter::selectMicrophone(std::optional<std::string> uid) {
    if (step_ != OnboardingStep::microphoneDevice) return;
    // The choice is changed only in memory; continueFromMicrophoneChoice saves it.
    sources_.settings->selectedMicrophoneID = std::move(uid);
}

void OnboardingPresenter::continueFromMicrophoneChoice() {
    if (step_ != OnboardingStep::microphoneDevice) return;
    sources_.settings->save();
    moveTo(OnboardingStep::complete);
}

void OnboardingPresenter::startUsingQuonvera() {
    if (step_ != OnboardingStep::complete) return;
    // The finished flag is saved before onComplete runs.
    sources_.settings->hasCompletedOnboarding = true;
    sources_.settings->save();
    logLine("OnboardingPresenter: Onboarding completed");
    if (onComplete_) onComplete_();
}

void OnboardingPresenter::moveTo(OnboardingStep step) {
    // The poll belongs to the keyboard-access step and ends when the user leaves it.
    stopPolling();
    step_ = step;
    logLine(std::string("OnboardingPresenter: Showing step ") + describe(step));
    changed();
}

void OnboardingPresenter::stopPolling() {
    // Returns at once when there is no timer, so every path can call it unconditionally.
    if (!pollTimer_) return;
    pollTimer_->invalidate();
    pollTimer_.reset();
}

void OnboardingPresenter::changed() {
    if (onChange_) onChange_();
}

}  // namespace quonvera
