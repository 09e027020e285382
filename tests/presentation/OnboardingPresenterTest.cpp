/*
 * Checks the onboarding presenter's steps and buttons, its permission checks and what it saves.
 * The fixture wires permission callbacks that count their calls and return fixture fields, so
 * tests change those fields to set what the desktop reports. The microphone request keeps its
 * completion for answerMicrophoneRequest to fire later. Timers and deliveries run on a
 * ManualMainQueue that tests advance or drain by hand. Settings sit on in-memory defaults, whose
 * emptiness shows that nothing was saved.
 */
#include "presentation/OnboardingPresenter.h"

#include "support/fakes/InMemoryUserDefaults.h"
#include "support/fakes/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace quonvera {
namespace {

// The same text serves as the keyboard check's answer and as the expected message, so the
// presenter must pass it through unchanged.
constexpr const char* kWaylandProblem =
    "This is a Wayland session: the hotkey would only work in X11 windows. Log in with an X11 session to dictate.";

class OnboardingPresenterTest : public ::testing::Test {
protected:
    std::unique_ptr<OnboardingPresenter> makePresenter() {
        // The callbacks are, in order: the sound-server check, the microphone request, the
        // keyboard check (granted when keyboardProblem is empty), the keyboard problem text, and
        // the help page opener.
        OnboardingPermissions permissions{
            [this] {
                ++soundServerChecks;
                return soundServerAnswers;
            },
            [this](std::function<void(bool)> completion) {
                ++microphoneRequests;
                // The completion is held and not called, so the request stays open until the test
                // answers it.
                pendingAnswer = std::move(completion);
            },
            [this] {
                ++keyboardChecks;
                return !keyboardProblem.has_value();
            },
            [this] { return keyboardProblem; },
            [this] { ++helpPagesOpened; },
        };
        auto presenter = std::make_unique<OnboardingPresenter>(
            OnboardingSources{queue, settings, devices, std::move(permissions)}, [this] { ++completions; });
        presenter->setOnChange([this] { ++changes; });
        // Every presenter is made as if its window has just appeared, so the permission state the
        // fields describe is already reported when a test starts.
        presenter->windowAppeared();
        return presenter;
    }

    // A fresh Settings loaded from the defaults, so only saved values show and not ones held in
    // memory.
    std::shared_ptr<Settings> stored() { return Settings::load(defaults); }

    void answerMicrophoneRequest(bool granted) {
        // An ASSERT in a void helper only returns from the helper, so the calling test carries on.
        ASSERT_TRUE(pendingAnswer);
        // Calls the completion on another thread and joins it, so the answer arrives off the main
        // queue and the presenter has to hand it over through the queue.
        std::thread([answer = std::move(pendingAnswer), granted] { answer(granted); }).join();
        pendingAnswer = nullptr;
    }

    // Walks to the keyboard-access step with the microphone available.
    void walkToKeyboardAccess(OnboardingPresenter& presenter) {
        // With the fixture's default fields the sound server answers, so the microphone counts as
        // granted and Continue advances.
        presenter.getStarted();
        presenter.continueFromMicrophone();
        ASSERT_EQ(presenter.currentStep(), OnboardingStep::accessibility);
    }

    ManualMainQueue queue;
    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);
    Published<std::vector<AudioDevice>> devices{std::vector<AudioDevice>{{1, "usb-mic", "USB Microphone"}}};
    bool soundServerAnswers = true;
    std::optional<std::string> keyboardProblem;
    std::function<void(bool)> pendingAnswer;
    int microphoneRequests = 0;
    int keyboardChecks = 0;
    int soundServerChecks = 0;
    int helpPagesOpened = 0;
    int completions = 0;
    int changes = 0;
};

// Raw values run from 0 to 4, anything outside that gives nullopt, and the last step has no
// successor.
TEST(OnboardingStepTest, RawValuesAndOrder) {
    EXPECT_EQ(onboardingStepFromRawValue(0), OnboardingStep::welcome);
    EXPECT_EQ(onboardingStepFromRawValue(4), OnboardingStep::complete);
    EXPECT_EQ(onboardingStepFromRawValue(-1), std::nullopt);
    EXPECT_EQ(onboardingStepFromRawValue(5), std::nullopt);
    EXPECT_EQ(stepAfter(OnboardingStep::microphone), OnboardingStep::accessibility);
    EXPECT_EQ(stepAfter(OnboardingStep::complete), std::nullopt);
}

// Each step is left only by its own button, in order; buttons of other steps do nothing, and
// the progress dots fill up to the current step.
TEST_F(OnboardingPresenterTest, StepsFollowInOrderOnlyByTheirOwnButtons) {
    auto presenter = makePresenter();
    // Presses every button except the current step's own and requires the step to stay where it
    // was.
    const auto pressEveryOtherButton = [&] {
        const OnboardingStep before = presenter->currentStep();
        if (before != OnboardingStep::welcome) presenter->getStarted();
        if (before != OnboardingStep::microphone) presenter->continueFromMicrophone();
        if (before != OnboardingStep::accessibility) presenter->continueFromKeyboardAccess();
        if (before != OnboardingStep::microphoneDevice) presenter->continueFromMicrophoneChoice();
        if (before != OnboardingStep::complete) presenter->startUsingQuonvera();
        EXPECT_EQ(presenter->currentStep(), before);
    };
    const std::vector<std::pair<OnboardingStep, std::function<void()>>> path = {
        {OnboardingStep::welcome, [&] { presenter->getStarted(); }},
        {OnboardingStep::microphone, [&] { presenter->continueFromMicrophone(); }},
        {OnboardingStep::accessibility, [&] { presenter->continueFromKeyboardAccess(); }},
        {OnboardingStep::microphoneDevice, [&] { presenter->continueFromMicrophoneChoice(); }},
        {OnboardingStep::complete, [&] { presenter->startUsingQuonvera(); }},
    };
    for (const auto& [step, press] : path) {
        SCOPED_TRACE(rawValue(step));
        ASSERT_EQ(presenter->currentStep(), step);
        // Dot i is filled once the current step's raw value reaches i.
        for (int dot = 0; dot < kOnboardingStepCount; ++dot)
            EXPECT_EQ(presenter->progressDotFilled(dot), dot <= rawValue(step)) << "dot " << dot;
        pressEveryOtherButton();
        EXPECT_EQ(completions, 0);
        press();
    }
    // The completion fires only from Start Using on the complete step, and exactly once.
    EXPECT_EQ(completions, 1);
}

// Both permissions present from the start: the permission steps say so at once, but the user
// still passes each with its "Continue".
TEST_F(OnboardingPresenterTest, PermissionsAlreadyPresentAreShownButStillPassedByHand) {
    auto presenter = makePresenter();
    // Both permissions read as granted before Get Started, yet each Continue must still be
    // pressed. With keyboard access present, canContinueWithoutKeyboardAccess is false.
    EXPECT_TRUE(presenter->microphoneGranted());
    EXPECT_TRUE(presenter->keyboardAccessGranted());
    presenter->getStarted();
    EXPECT_EQ(presenter->currentStep(), OnboardingStep::microphone);
    presenter->continueFromMicrophone();
    EXPECT_EQ(presenter->currentStep(), OnboardingStep::accessibility);
    EXPECT_FALSE(presenter->canContinueWithoutKeyboardAccess());
}

TEST_F(OnboardingPresenterTest, SavesTheMicrophoneOnItsContinueAndTheFlagOnlyAtTheEnd) {
    auto presenter = makePresenter();
    walkToKeyboardAccess(*presenter);
    presenter->continueFromKeyboardAccess();
    EXPECT_TRUE(defaults.values.empty()) << "nothing is stored before the microphone choice";

    // selectMicrophone changes the in-memory settings only, and continueFromMicrophoneChoice saves
    // the choice. hasCompletedOnboarding is saved only by startUsingQuonvera, which also calls the
    // completion.
    presenter->selectMicrophone("usb-mic");
    EXPECT_EQ(settings->selectedMicrophoneID.get(), "usb-mic");
    EXPECT_EQ(presenter->selectedMicrophone(), "usb-mic");
    EXPECT_EQ(stored()->selectedMicrophoneID.get(), std::nullopt) << "picking changes memory only";

    presenter->continueFromMicrophoneChoice();
    EXPECT_EQ(stored()->selectedMicrophoneID.get(), "usb-mic");
    EXPECT_FALSE(stored()->hasCompletedOnboarding.get());

    presenter->startUsingQuonvera();
    EXPECT_TRUE(stored()->hasCompletedOnboarding.get());
    EXPECT_TRUE(settings->hasCompletedOnboarding.get());
    EXPECT_EQ(completions, 1);
}

TEST_F(OnboardingPresenterTest, ClosingTheWindowStoresNothing) {
    auto presenter = makePresenter();
    walkToKeyboardAccess(*presenter);
    presenter->continueFromKeyboardAccess();
    presenter->selectMicrophone("usb-mic");
    // Closing part-way and then destroying the presenter saves neither the chosen microphone nor
    // the flag, and the completion is never called.
    presenter->windowClosed();
    presenter.reset();
    EXPECT_TRUE(defaults.values.empty());
    EXPECT_EQ(completions, 0);
}

TEST_F(OnboardingPresenterTest, MicrophoneChoicesFollowTheDeviceList) {
    auto presenter = makePresenter();
    EXPECT_EQ(presenter->microphoneChoices(),
              (std::vector<MicrophoneChoice>{{std::nullopt, "System Default"}, {"usb-mic", "USB Microphone"}}));
    changes = 0;
    // Assigning the published device list refreshes the choices and notifies once without running
    // the queue; System Default stays first even with no devices.
    devices = std::vector<AudioDevice>{};
    EXPECT_EQ(presenter->microphoneChoices(), (std::vector<MicrophoneChoice>{{std::nullopt, "System Default"}}));
    EXPECT_EQ(changes, 1);
}

// The desktop grants every request; whether a sound server answers decides what the step shows.
TEST_F(OnboardingPresenterTest, MicrophoneRequestAsksTheSoundServerAgain) {
    struct Case {
        const char* name;
        bool serverAfterRequest;
        bool granted;
    };
    // Each case builds a new presenter with the sound server down. The request is answered true in
    // both cases, and whether it counts as granted then follows a fresh sound-server check.
    for (const Case c : {Case{"server came up", true, true}, Case{"still no server", false, false}}) {
        SCOPED_TRACE(c.name);
        soundServerAnswers = false;
        auto presenter = makePresenter();
        presenter->getStarted();
        EXPECT_FALSE(presenter->microphoneGranted());

        presenter->requestMicrophoneAccess();
        EXPECT_TRUE(presenter->isRequestingMicrophone());
        // A second request while one is open is ignored, so the request counter stays at 1.
        presenter->requestMicrophoneAccess();
        EXPECT_EQ(microphoneRequests, 1) << "the button is disabled while a request is open";

        soundServerAnswers = c.serverAfterRequest;
        // The answer takes effect only when the queue runs, so isRequestingMicrophone stays true
        // until then.
        answerMicrophoneRequest(true);
        EXPECT_TRUE(presenter->isRequestingMicrophone()) << "the answer is applied on the main queue";
        queue.runUntilIdle();
        EXPECT_FALSE(presenter->isRequestingMicrophone());
        EXPECT_EQ(presenter->microphoneGranted(), c.granted);
        EXPECT_EQ(presenter->microphoneRequestFailed(), !c.granted);
        EXPECT_EQ(presenter->currentStep(), OnboardingStep::microphone) << "the step waits for Continue";
        // Continue advances only when the microphone ended up granted; a failed request leaves the
        // step in place.
        presenter->continueFromMicrophone();
        EXPECT_EQ(presenter->currentStep(), c.granted ? OnboardingStep::accessibility : OnboardingStep::microphone);
        // Reset for the next case, since the counter belongs to the shared fixture.
        microphoneRequests = 0;
    }
}

// The presenter is destroyed while a request is open. The late answer and the queue run must then
// leave it untouched, so the test passes by not crashing.
TEST_F(OnboardingPresenterTest, AnAnswerAfterTheWindowIsGoneIsIgnored) {
    soundServerAnswers = false;
    auto presenter = makePresenter();
    presenter->getStarted();
    presenter->requestMicrophoneAccess();
    presenter.reset();
    answerMicrophoneRequest(true);
    queue.runUntilIdle();  // must not touch the destroyed presenter
}

TEST_F(OnboardingPresenterTest, KeyboardAccessIsPolledEverySecondUntilItArrives) {
    keyboardProblem = "The X server lacks XInput 2.2, which is needed to watch the hotkey.";
    soundServerAnswers = true;
    auto presenter = makePresenter();
    walkToKeyboardAccess(*presenter);
    EXPECT_FALSE(presenter->isWaitingForKeyboardAccess());

    // Each help press opens the page, but polling starts only once, so the second press still
    // leaves a single pending timer.
    presenter->openKeyboardAccessHelp();
    presenter->openKeyboardAccessHelp();
    EXPECT_EQ(helpPagesOpened, 2);
    EXPECT_EQ(queue.pendingTimerCount(), 1u) << "a second press leaves one poll";
    EXPECT_TRUE(presenter->isWaitingForKeyboardAccess());

    keyboardChecks = 0;
    soundServerChecks = 0;
    // The poll runs every second, so 3.5 s gives ticks at 1, 2 and 3 s and three keyboard checks.
    // The sound server is not checked at all by the poll.
    queue.advance(std::chrono::milliseconds(3500));
    EXPECT_EQ(keyboardChecks, 3);
    EXPECT_EQ(soundServerChecks, 0) << "a missing sound server may take a second to answer";
    EXPECT_FALSE(presenter->keyboardAccessGranted());

    keyboardProblem.reset();
    // Once the problem clears, the next tick grants access, stops the waiting and leaves no timer,
    // but the step still waits for Continue.
    queue.advance(std::chrono::seconds(1));
    EXPECT_TRUE(presenter->keyboardAccessGranted());
    EXPECT_FALSE(presenter->isWaitingForKeyboardAccess());
    EXPECT_EQ(queue.pendingTimerCount(), 0u);
    EXPECT_EQ(presenter->currentStep(), OnboardingStep::accessibility) << "the step waits for Continue";
}

TEST_F(OnboardingPresenterTest, PollingStopsWhenTheWindowCloses) {
    keyboardProblem = kWaylandProblem;
    auto presenter = makePresenter();
    walkToKeyboardAccess(*presenter);
    presenter->openKeyboardAccessHelp();
    queue.advance(std::chrono::seconds(2));

    // Closing the window cancels the poll: no timer remains, and ten more seconds run no checks.
    presenter->windowClosed();
    EXPECT_FALSE(presenter->isWaitingForKeyboardAccess());
    EXPECT_EQ(queue.pendingTimerCount(), 0u);
    keyboardChecks = 0;
    queue.advance(std::chrono::seconds(10));
    EXPECT_EQ(keyboardChecks, 0);
}

TEST_F(OnboardingPresenterTest, PollingStopsWithThePresenter) {
    keyboardProblem = kWaylandProblem;
    auto presenter = makePresenter();
    walkToKeyboardAccess(*presenter);
    presenter->openKeyboardAccessHelp();
    // Destroying the presenter also removes its pending timer from the queue.
    presenter.reset();
    EXPECT_EQ(queue.pendingTimerCount(), 0u);
}

// In a Wayland session keyboard access cannot be had without logging in again: the step says
// why and how, and lets the user go on, so the onboarding is finished and not offered again.
TEST_F(OnboardingPresenterTest, WaylandSessionExplainsAndLetsTheUserContinue) {
    // With a problem reported, the step shows its text and allows Continue without access. Leaving
    // the step ends the poll, and finishing still saves hasCompletedOnboarding and calls the
    // completion.
    keyboardProblem = kWaylandProblem;
    auto presenter = makePresenter();
    walkToKeyboardAccess(*presenter);
    EXPECT_FALSE(presenter->keyboardAccessGranted());
    EXPECT_EQ(presenter->keyboardAccessProblem(), kWaylandProblem);
    EXPECT_TRUE(presenter->canContinueWithoutKeyboardAccess());

    presenter->openKeyboardAccessHelp();
    presenter->continueFromKeyboardAccess();
    EXPECT_EQ(presenter->currentStep(), OnboardingStep::microphoneDevice);
    EXPECT_EQ(queue.pendingTimerCount(), 0u) << "leaving the step ends its poll";

    presenter->continueFromMicrophoneChoice();
    presenter->startUsingQuonvera();
    EXPECT_TRUE(stored()->hasCompletedOnboarding.get());
    EXPECT_EQ(completions, 1);
}

}  // namespace
}  // namespace quonvera
