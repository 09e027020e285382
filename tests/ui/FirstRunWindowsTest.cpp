#include "ui/OnboardingProgressDots.h"
#include "ui/OnboardingWindow.h"
#include "ui/OnboardingWindowController.h"
#include "ui/Style.h"
#include "ui/WelcomeWindow.h"
#include "WidgetAccess.h"

#include "support/fakes/InMemoryUserDefaults.h"
#include "support/fakes/ManualMainQueue.h"

#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

namespace quonvera::ui {
namespace {

using test::press;
using test::saveScreenshot;
using test::visibleNamed;

QStringList visibleTexts(QWidget& root) {
    QStringList texts;
    for (auto* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty()) texts << label->text();
    return texts;
}

TEST(WelcomeWindowTest, ShowsTheConfiguredHotkeyAndGetsStarted) {
    int started = 0;
    WelcomeWindow window(FirstRunTexts("Ctrl+Alt+K", false), [&] { ++started; });
    window.showWindow();
    EXPECT_EQ(window.size(), QSize(440, 480));
    EXPECT_EQ(window.windowTitle(), "Welcome");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    const QStringList texts = visibleTexts(window);
    EXPECT_TRUE(texts.contains("Welcome to Quonvera"));
    EXPECT_TRUE(texts.contains("Hold Ctrl+Alt+K to record"));
    EXPECT_TRUE(texts.contains("Audio is sent to the Quonvera cloud service for transcription"));
    saveScreenshot(window, "welcome");

    ASSERT_TRUE(press(window, "Get Started"));
    EXPECT_EQ(started, 1);

    window.close();  // the close button only hides it
    EXPECT_FALSE(window.isVisible());
    window.showWindow();
    EXPECT_TRUE(window.isVisible());
}

class OnboardingWindowTest : public ::testing::Test {
protected:
    OnboardingSources sources() {
        return OnboardingSources{queue, settings, devices,
                                 OnboardingPermissions{
                                     [this] { return soundServerAnswers; },
                                     [](std::function<void(bool)> completion) { completion(true); },
                                     [this] { return !keyboardProblem.has_value(); },
                                     [this] { return keyboardProblem; },
                                     [this] { ++helpPagesOpened; },
                                 }};
    }

    std::unique_ptr<OnboardingWindow> makeWindow() {
        auto window = std::make_unique<OnboardingWindow>(
            std::make_unique<OnboardingPresenter>(sources(), [this] { ++completions; }), FirstRunTexts("Right Ctrl", true));
        window->showWindow();
        QApplication::processEvents();
        return window;
    }

    ManualMainQueue queue;
    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);
    Published<std::vector<AudioDevice>> devices{
        std::vector<AudioDevice>{{1, "usb-mic", "USB Microphone"}, {2, "dock", "Dock & Headset"}}};
    bool soundServerAnswers = true;
    std::optional<std::string> keyboardProblem;
    int helpPagesOpened = 0;
    int completions = 0;
};

TEST_F(OnboardingWindowTest, WalksThroughTheFiveStepsByTheirButtons) {
    auto window = makeWindow();
    EXPECT_EQ(window->size(), QSize(500, 420));
    EXPECT_EQ(window->windowTitle(), "Welcome to Quonvera");
    auto* dots = window->findChild<OnboardingProgressDots*>();
    ASSERT_NE(dots, nullptr);

    const struct {
        OnboardingStep step;
        const char* screenshot;
        const char* expectedText;
        const char* button;
    } path[] = {
        {OnboardingStep::welcome, "onboarding-1-welcome",
         "Voice-to-text transcription that lives in your system tray.\nHold Right Ctrl to record, release to transcribe.",
         "Get Started"},
        {OnboardingStep::microphone, "onboarding-2-microphone", "Permission Granted", "Continue"},
        {OnboardingStep::accessibility, "onboarding-3-keyboard-access", "Permission Granted", "Continue"},
        {OnboardingStep::microphoneDevice, "onboarding-4-microphone-choice", "Choose Your Microphone", "Continue"},
        {OnboardingStep::complete, "onboarding-5-complete", "Hold Right Ctrl to start recording", "Start Using Quonvera"},
    };
    for (const auto& stage : path) {
        SCOPED_TRACE(stage.screenshot);
        ASSERT_EQ(window->presenter().currentStep(), stage.step);
        for (int i = 0; i < kOnboardingStepCount; ++i)
            EXPECT_EQ(dots->dotColor(i), i <= rawValue(stage.step) ? accentColor() : withAlpha(colors::gray, 0.3));
        EXPECT_TRUE(visibleTexts(*window->currentStepPage()).contains(stage.expectedText));
        saveScreenshot(*window, stage.screenshot);
        ASSERT_TRUE(press(*window->currentStepPage(), stage.button));
    }
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(Settings::load(defaults)->hasCompletedOnboarding.get());
}

TEST_F(OnboardingWindowTest, MicrophoneChoiceIsSavedOnContinue) {
    auto window = makeWindow();
    for (const char* button : {"Get Started", "Continue", "Continue"}) ASSERT_TRUE(press(*window->currentStepPage(), button));
    auto* picker = visibleNamed<QComboBox>(*window, "Microphone");
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), "System Default");
    EXPECT_EQ(picker->itemText(2), "Dock & Headset");
    EXPECT_LE(picker->maximumWidth(), 300);

    picker->setCurrentIndex(2);
    emit picker->activated(2);
    EXPECT_EQ(settings->selectedMicrophoneID.get(), "dock");
    EXPECT_TRUE(defaults.values.empty()) << "choosing alone stores nothing";

    devices = std::vector<AudioDevice>{{2, "dock", "Dock & Headset"}};
    EXPECT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentText(), "Dock & Headset");

    ASSERT_TRUE(press(*window->currentStepPage(), "Continue"));
    EXPECT_EQ(Settings::load(defaults)->selectedMicrophoneID.get(), "dock");
    EXPECT_FALSE(Settings::load(defaults)->hasCompletedOnboarding.get());
}

TEST_F(OnboardingWindowTest, MissingSoundServerIsNotShownAsGranted) {
    soundServerAnswers = false;
    auto window = makeWindow();
    ASSERT_TRUE(press(*window->currentStepPage(), "Get Started"));
    ASSERT_TRUE(press(*window->currentStepPage(), "Grant Microphone Access"));
    queue.runUntilIdle();
    QApplication::processEvents();
    EXPECT_EQ(visibleNamed(*window, "Continue"), nullptr);
    EXPECT_TRUE(visibleTexts(*window->currentStepPage()).contains(OnboardingPresenter::kNoSoundServerMessage));
    saveScreenshot(*window, "onboarding-2-microphone-no-sound-server");

    soundServerAnswers = true;
    ASSERT_TRUE(press(*window->currentStepPage(), "Grant Microphone Access"));
    queue.runUntilIdle();
    EXPECT_TRUE(press(*window->currentStepPage(), "Continue"));
    EXPECT_EQ(window->presenter().currentStep(), OnboardingStep::accessibility);
}

TEST_F(OnboardingWindowTest, WaylandSessionSaysWhyAndLetsTheUserGoOn) {
    keyboardProblem =
        "This is a Wayland session: the hotkey would only work in X11 windows and typing into native Wayland "
        "applications is not possible. Log in with an X11 session (often \"on Xorg\") to dictate.";
    auto window = makeWindow();
    for (const char* button : {"Get Started", "Continue"}) ASSERT_TRUE(press(*window->currentStepPage(), button));
    auto& page = *window->currentStepPage();
    EXPECT_TRUE(visibleTexts(page).contains(QString::fromStdString(*keyboardProblem)));
    EXPECT_EQ(visibleNamed(page, "Continue"), nullptr);

    ASSERT_TRUE(press(page, "Open Keyboard Access Help"));
    EXPECT_EQ(helpPagesOpened, 1);
    EXPECT_TRUE(visibleTexts(page).contains("Waiting for permission..."));
    saveScreenshot(*window, "onboarding-3-keyboard-access-wayland");

    window->close();
    EXPECT_FALSE(window->presenter().isWaitingForKeyboardAccess()) << "closing stops the poll";
    EXPECT_EQ(queue.pendingTimerCount(), 0u);
    EXPECT_TRUE(defaults.values.empty()) << "closing stores nothing";

    window->showWindow();
    ASSERT_TRUE(press(*window->currentStepPage(), "Continue Anyway"));
    EXPECT_EQ(window->presenter().currentStep(), OnboardingStep::microphoneDevice);
}

TEST_F(OnboardingWindowTest, ControllerClosesTheWindowThenReportsCompletion) {
    OnboardingWindowController controller(sources(), FirstRunTexts("Right Ctrl", true));
    bool windowGoneWhenCompleted = false;
    controller.show([&] { windowGoneWhenCompleted = controller.window() == nullptr; });
    QPointer<OnboardingWindow> window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    for (const char* button : {"Get Started", "Continue", "Continue", "Continue", "Start Using Quonvera"})
        ASSERT_TRUE(press(*window->currentStepPage(), button)) << button;
    EXPECT_TRUE(windowGoneWhenCompleted);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

}  // namespace
}  // namespace quonvera::ui
