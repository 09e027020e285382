#pragma once

#include "core/Lifetime.h"
#include "core/MainQueue.h"
#include "core/Published.h"
#include "core/Subscription.h"
#include "models/AudioDevice.h"
#include "models/Settings.h"
#include "presentation/MicrophoneChoice.h"
#include "presentation/OnboardingStep.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quonvera {

// How the onboarding asks about the microphone and keyboard access.
struct OnboardingPermissions {
    std::function<bool()> microphoneAuthorized;
    // The completion may run on any thread.
    std::function<void(std::function<void(bool granted)>)> requestMicrophoneAccess;
    std::function<bool()> keyboardAccessAvailable;  // never prompts
    // Why keyboard access is missing, with what to do about it; none when it is available.
    std::function<std::optional<std::string>()> keyboardAccessProblem;
    std::function<void()> openKeyboardAccessHelp;
};

struct OnboardingSources {
    MainQueue& mainQueue;
    std::shared_ptr<Settings> settings;
    const Published<std::vector<AudioDevice>>& inputDevices;
    OnboardingPermissions permissions;
};

// The five-step onboarding without its widgets: which step is shown, the two permission checks
// (keyboard access polled every second once the user opened the help page, until it is there or
// the window goes), the microphone choice, and what is stored when. Only the microphone step's
// "Continue" and the final "Start Using Quonvera" save the settings; closing the window stores
// nothing. Keyboard access that cannot be had in this session (a Wayland session, an X server
// without the needed extensions) is explained and the user may go on without it, so nobody is
// kept in the onboarding at every launch. Main thread only.
class OnboardingPresenter {
public:
    static constexpr Duration kKeyboardAccessPollInterval = std::chrono::seconds(1);

    static constexpr const char* kWindowTitle = "Welcome to Quonvera";
    static constexpr const char* kMicrophoneTitle = "Microphone Access";
    static constexpr const char* kMicrophoneMessage =
        "Quonvera needs microphone access to record your voice for transcription.";
    static constexpr const char* kGrantMicrophoneAction = "Grant Microphone Access";
    static constexpr const char* kNoSoundServerMessage =
        "No sound server answered. Start PulseAudio or PipeWire, then try again.";
    static constexpr const char* kPermissionGranted = "Permission Granted";
    static constexpr const char* kKeyboardAccessTitle = "Keyboard Access";
    static constexpr const char* kKeyboardAccessMessage =
        "Quonvera needs keyboard access for the global hotkey and to insert text into any application.";
    static constexpr const char* kKeyboardAccessHint = "Click the button below to read how Quonvera gets keyboard access.";
    static constexpr const char* kOpenKeyboardAccessHelpAction = "Open Keyboard Access Help";
    static constexpr const char* kWaitingForPermission = "Waiting for permission...";
    static constexpr const char* kContinueWithoutKeyboardAccessAction = "Continue Anyway";
    static constexpr const char* kChooseMicrophoneTitle = "Choose Your Microphone";
    static constexpr const char* kChooseMicrophoneMessage =
        "Select which microphone to use for recording.\nYou can change this later in Settings or from the tray menu.";
    static constexpr const char* kSystemDefault = "System Default";
    static constexpr const char* kCompletionTitle = "You're All Set!";
    static constexpr const char* kCompletionInsertLine = "Release to transcribe and insert text";
    static constexpr const char* kCompletionTrayLine = "Access history and settings from the tray icon";
    static constexpr const char* kStartUsingAction = "Start Using Quonvera";

    // `onComplete` runs after "Start Using Quonvera" has stored the finished onboarding.
    OnboardingPresenter(OnboardingSources sources, std::function<void()> onComplete);
    ~OnboardingPresenter();
    OnboardingPresenter(const OnboardingPresenter&) = delete;
    OnboardingPresenter& operator=(const OnboardingPresenter&) = delete;

    // Called after every change of anything below.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    OnboardingStep currentStep() const { return step_; }
    // The progress dots fill from the left up to the current step.
    bool progressDotFilled(int index) const { return index <= rawValue(step_); }

    bool microphoneGranted() const { return microphoneGranted_; }
    bool isRequestingMicrophone() const { return requestingMicrophone_; }
    // Set after a request that found no sound server.
    bool microphoneRequestFailed() const { return microphoneRequestFailed_; }

    bool keyboardAccessGranted() const { return keyboardAccessGranted_; }
    const std::optional<std::string>& keyboardAccessProblem() const { return keyboardAccessProblem_; }
    bool isWaitingForKeyboardAccess() const { return pollTimer_ != nullptr; }
    bool canContinueWithoutKeyboardAccess() const { return !keyboardAccessGranted_ && keyboardAccessProblem_.has_value(); }

    std::vector<MicrophoneChoice> microphoneChoices() const;
    const std::optional<std::string>& selectedMicrophone() const { return selectedMicrophone_; }

    // The window appeared: both permissions are checked (never prompting).
    void windowAppeared();
    // The window closed without finishing: the poll stops, nothing is stored.
    void windowClosed();
    void checkPermissions();

    // Each step's own buttons. A button of a step that is not the current one does nothing.
    void getStarted();
    void requestMicrophoneAccess();
    void continueFromMicrophone();
    void openKeyboardAccessHelp();
    void continueFromKeyboardAccess();
    // Changes the setting in memory; it is stored by the step's "Continue".
    void selectMicrophone(std::optional<std::string> uid);
    void continueFromMicrophoneChoice();
    void startUsingQuonvera();

private:
    void checkKeyboardAccess();
    void moveTo(OnboardingStep step);
    void stopPolling();
    void changed();

    OnboardingSources sources_;
    std::function<void()> onComplete_;
    std::function<void()> onChange_;
    OnboardingStep step_ = OnboardingStep::welcome;
    bool microphoneGranted_ = false;
    bool requestingMicrophone_ = false;
    bool microphoneRequestFailed_ = false;
    bool keyboardAccessGranted_ = false;
    std::optional<std::string> keyboardAccessProblem_;
    std::vector<AudioDevice> devices_;
    std::optional<std::string> selectedMicrophone_;
    std::shared_ptr<Timer> pollTimer_;
    SubscriptionSet subscriptions_;
    Lifetime lifetime_;
};

}  // namespace quonvera
