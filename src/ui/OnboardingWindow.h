#pragma once

#include "presentation/FirstRunTexts.h"
#include "presentation/OnboardingPresenter.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;

namespace quonvera::ui {

class OnboardingProgressDots;

// The five-step onboarding window: progress dots, a divider, and the current step. The window
// owns its presenter, so both go together. Hiding or closing it stops the keyboard-access poll
// and stores nothing.
class OnboardingWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 420;

    OnboardingWindow(std::unique_ptr<OnboardingPresenter> presenter, const FirstRunTexts& texts,
                     QWidget* parent = nullptr);
    ~OnboardingWindow() override;

    OnboardingPresenter& presenter() { return *presenter_; }
    // Centred on the screen, above other windows, and given the focus.
    void showWindow();
    // The page of the current step (for tests and screenshots).
    QWidget* currentStepPage() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeWelcomeStep(const FirstRunTexts& texts);
    QWidget* makeMicrophoneStep();
    QWidget* makeKeyboardAccessStep();
    QWidget* makeMicrophoneChoiceStep();
    QWidget* makeCompletionStep(const FirstRunTexts& texts);
    void refresh();
    void refreshMicrophoneChoices();
    void focusMainAction();

    std::unique_ptr<OnboardingPresenter> presenter_;
    OnboardingProgressDots* dots_ = nullptr;
    QStackedWidget* steps_ = nullptr;

    QPushButton* getStarted_ = nullptr;
    QPushButton* openKeyboardHelp_ = nullptr;
    QPushButton* microphoneChoiceContinue_ = nullptr;
    QPushButton* startUsing_ = nullptr;
    QPushButton* focusedAction_ = nullptr;
    QLabel* microphoneIcon_ = nullptr;
    QWidget* microphoneGranted_ = nullptr;
    QPushButton* microphoneContinue_ = nullptr;
    QPushButton* grantMicrophone_ = nullptr;
    QLabel* microphoneProblem_ = nullptr;

    QVBoxLayout* keyboardLayout_ = nullptr;
    QSpacerItem* keyboardBottomGap_ = nullptr;
    QLabel* keyboardIcon_ = nullptr;
    QWidget* keyboardGranted_ = nullptr;
    QPushButton* keyboardContinue_ = nullptr;
    QWidget* keyboardMissing_ = nullptr;
    QLabel* keyboardHint_ = nullptr;
    QLabel* waitingForKeyboard_ = nullptr;
    QPushButton* continueWithoutKeyboard_ = nullptr;

    QComboBox* microphonePicker_ = nullptr;
    std::vector<MicrophoneChoice> shownChoices_;
    std::optional<std::string> shownSelection_;
};

}  // namespace quonvera::ui
