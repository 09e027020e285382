/*
 * Builds a fixed-size, stay-on-top first-run window: a row of progress dots above a stack of five
 * step pages, all made once in the constructor. The buttons only forward to the
 * OnboardingPresenter. The presenter's change callback runs refresh, which picks the page and dot
 * from the current step, shows or hides each permission step's controls, refills the microphone
 * picker when its data changed and moves focus to the step's main button. Showing and hiding the
 * window are reported to the presenter.
 */
#include "ui/OnboardingWindow.h"

#include "ui/OnboardingProgressDots.h"
#include "ui/Style.h"
#include "ui/WindowParts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quonvera::ui {
namespace {

using Presenter = OnboardingPresenter;

// The room a step has below its button; with the step's spacing and padding the tallest step
// (the completion, with three lines) still fits the window.
constexpr int kBottomGap = 24;
// refresh restores these two values on the keyboard step after shrinking them there, so they must
// stay equal to what stepLayout applied.
constexpr int kStepSpacing = 16;
constexpr int kStepVerticalPadding = 28;

// A step page: a centred column; the caller fills it.
QVBoxLayout* stepLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    // The 40 px side margins are fixed; only the vertical padding is ever changed later.
    layout->setContentsMargins(40, kStepVerticalPadding, 40, kStepVerticalPadding);
    layout->setSpacing(kStepSpacing);
    return layout;
}

QLabel* stepTitle(const QString& text) { return textLabel(text, ui::font(TextStyle::title, QFont::DemiBold), labelColor()); }

QLabel* secondaryText(const QString& text) { return textLabel(text, ui::font(TextStyle::body), secondaryLabelColor()); }

QLabel* caption(const QString& text) { return textLabel(text, ui::font(TextStyle::caption), secondaryLabelColor()); }

// Each call makes a new widget, because the microphone step and the keyboard step each need their
// own.
QWidget* grantedLabel() {
    return symbolTextRow("checkmark.circle.fill", Presenter::kPermissionGranted, ui::font(TextStyle::body), colors::green);
}

void keepPlaceWhenHidden(QWidget* widget) {
    // The layout keeps the widget's space while it is hidden, so the buttons above it do not jump
    // when the waiting caption comes and goes.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

}  // namespace

// CustomizeWindowHint drops the default title-bar hints, leaving only the title and close button
// named here.
OnboardingWindow::OnboardingWindow(std::unique_ptr<OnboardingPresenter> presenter, const FirstRunTexts& texts,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      presenter_(std::move(presenter)) {
    setWindowTitle(Presenter::kWindowTitle);
    setAccessibleName(Presenter::kWindowTitle);
    setFixedSize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    dots_ = new OnboardingProgressDots(kOnboardingStepCount);
    auto* dotsRow = new QHBoxLayout;
    dotsRow->setContentsMargins(12, 12, 12, 12);
    dotsRow->addWidget(dots_, 0, Qt::AlignCenter);
    layout->addLayout(dotsRow);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // Pages are added in step order: refresh uses the step's raw value both as the page index and
    // as the dot index, so this order has to match those values.
    steps_ = new QStackedWidget;
    steps_->addWidget(makeWelcomeStep(texts));
    steps_->addWidget(makeMicrophoneStep());
    steps_->addWidget(makeKeyboardAccessStep());
    steps_->addWidget(makeMicrophoneChoiceStep());
    steps_->addWidget(makeCompletionStep(texts));
    layout->addWidget(steps_, 1);

    // The callback is installed only after every page exists, because refresh touches widgets on
    // all of them; the direct call then fills the pages.
    presenter_->setOnChange([this] { refresh(); });
    refresh();
}

// Clears the callback so the presenter, which this window owns, cannot call refresh on a
// half-destroyed window.
OnboardingWindow::~OnboardingWindow() { presenter_->setOnChange(nullptr); }

QWidget* OnboardingWindow::makeWelcomeStep(const FirstRunTexts& texts) {
    auto* page = new QWidget;
    auto* layout = stepLayout(page);
    layout->addStretch(1);
    layout->addWidget(symbolLabel("waveform", 60, accentColor()));
    layout->addWidget(textLabel("Welcome to Quonvera", ui::font(TextStyle::largeTitle, QFont::Bold), labelColor()));
    layout->addWidget(secondaryText(QString::fromStdString(texts.welcomeStepMessage())));
    layout->addStretch(1);
    getStarted_ = prominentButton("Get Started");
    connect(getStarted_, &QPushButton::clicked, this, [this] { presenter_->getStarted(); });
    layout->addWidget(getStarted_, 0, Qt::AlignHCenter);
    layout->addSpacing(kBottomGap);
    return page;
}

QWidget* OnboardingWindow::makeMicrophoneStep() {
    auto* page = new QWidget;
    auto* layout = stepLayout(page);
    layout->addStretch(1);
    microphoneIcon_ = symbolLabel("mic.fill", 50, colors::orange);
    layout->addWidget(microphoneIcon_);
    layout->addWidget(stepTitle(Presenter::kMicrophoneTitle));
    layout->addWidget(secondaryText(Presenter::kMicrophoneMessage));
    layout->addStretch(1);

    // The granted label and Continue form one alternative; the grant button and the problem
    // caption form the other, and refresh shows one pair or the other.
    microphoneGranted_ = grantedLabel();
    layout->addWidget(microphoneGranted_, 0, Qt::AlignHCenter);
    microphoneContinue_ = prominentButton("Continue");
    connect(microphoneContinue_, &QPushButton::clicked, this, [this] { presenter_->continueFromMicrophone(); });
    layout->addWidget(microphoneContinue_, 0, Qt::AlignHCenter);

    // refresh shows this caption only while access is missing and the last request failed.
    microphoneProblem_ = caption(Presenter::kNoSoundServerMessage);
    setTextColor(microphoneProblem_, colors::orange);
    layout->addWidget(microphoneProblem_);
    grantMicrophone_ = prominentButton(Presenter::kGrantMicrophoneAction);
    connect(grantMicrophone_, &QPushButton::clicked, this, [this] { presenter_->requestMicrophoneAccess(); });
    layout->addWidget(grantMicrophone_, 0, Qt::AlignHCenter);
    layout->addSpacing(kBottomGap);
    return page;
}

QWidget* OnboardingWindow::makeKeyboardAccessStep() {
    auto* page = new QWidget;
    auto* layout = stepLayout(page);
    layout->addStretch(1);
    keyboardIcon_ = symbolLabel("hand.raised.fill", 50, colors::orange);
    layout->addWidget(keyboardIcon_);
    layout->addWidget(stepTitle(Presenter::kKeyboardAccessTitle));
    layout->addWidget(secondaryText(Presenter::kKeyboardAccessMessage));
    layout->addStretch(1);

    keyboardGranted_ = grantedLabel();
    layout->addWidget(keyboardGranted_, 0, Qt::AlignHCenter);
    keyboardContinue_ = prominentButton("Continue");
    connect(keyboardContinue_, &QPushButton::clicked, this, [this] { presenter_->continueFromKeyboardAccess(); });
    layout->addWidget(keyboardContinue_, 0, Qt::AlignHCenter);

    // One container for everything shown while keyboard access is missing, so refresh can hide it
    // in one step once access is granted.
    keyboardMissing_ = new QWidget;
    auto* missing = new QVBoxLayout(keyboardMissing_);
    missing->setContentsMargins(0, 0, 0, 0);
    missing->setSpacing(12);
    keyboardHint_ = caption(Presenter::kKeyboardAccessHint);
    missing->addWidget(keyboardHint_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    openKeyboardHelp_ = borderedButton(Presenter::kOpenKeyboardAccessHelpAction);
    connect(openKeyboardHelp_, &QPushButton::clicked, this, [this] { presenter_->openKeyboardAccessHelp(); });
    buttons->addWidget(openKeyboardHelp_);
    continueWithoutKeyboard_ = borderedButton(Presenter::kContinueWithoutKeyboardAccessAction);
    // Goes on through the same presenter call as Continue; refresh shows this button only when the
    // presenter allows going on without access.
    connect(continueWithoutKeyboard_, &QPushButton::clicked, this, [this] { presenter_->continueFromKeyboardAccess(); });
    buttons->addWidget(continueWithoutKeyboard_);
    buttons->addStretch(1);
    missing->addLayout(buttons);
    waitingForKeyboard_ = caption(Presenter::kWaitingForPermission);
    keepPlaceWhenHidden(waitingForKeyboard_);
    missing->addWidget(waitingForKeyboard_);
    layout->addWidget(keyboardMissing_);
    // The layout and the spacer are kept so refresh can shrink this step; a spacer item is used
    // instead of addSpacing so its height can be changed later.
    keyboardLayout_ = layout;
    keyboardBottomGap_ = new QSpacerItem(0, kBottomGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addSpacerItem(keyboardBottomGap_);
    return page;
}

QWidget* OnboardingWindow::makeMicrophoneChoiceStep() {
    auto* page = new QWidget;
    auto* layout = stepLayout(page);
    layout->addStretch(1);
    layout->addWidget(symbolLabel("mic.badge.plus", 50, accentColor()));
    layout->addWidget(stepTitle(Presenter::kChooseMicrophoneTitle));
    layout->addWidget(secondaryText(Presenter::kChooseMicrophoneMessage));

    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(8);
    pickerRow->addStretch(1);
    auto* pickerLabel = textLabel("Microphone", ui::font(TextStyle::body), labelColor(), Qt::AlignRight | Qt::AlignVCenter, false);
    pickerRow->addWidget(pickerLabel);
    microphonePicker_ = new QComboBox;
    microphonePicker_->setAccessibleName("Microphone");
    // Caps the label and picker together at 300 px: with a label 80 wide and spacing 8, the picker
    // may grow to at most 212.
    microphonePicker_->setMaximumWidth(300 - pickerLabel->sizeHint().width() - pickerRow->spacing());
    microphonePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerLabel->setBuddy(microphonePicker_);
    // An item added without data gives an invalid QVariant, which selects std::nullopt instead of
    // a device id.
    connect(microphonePicker_, &QComboBox::activated, this, [this](int index) {
        const QVariant uid = microphonePicker_->itemData(index);
        presenter_->selectMicrophone(uid.isValid() ? std::optional<std::string>(uid.toString().toStdString())
                                                   : std::nullopt);
    });
    pickerRow->addWidget(microphonePicker_);
    pickerRow->addStretch(1);
    layout->addLayout(pickerRow);
    layout->addStretch(1);

    microphoneChoiceContinue_ = prominentButton("Continue");
    connect(microphoneChoiceContinue_, &QPushButton::clicked, this, [this] { presenter_->continueFromMicrophoneChoice(); });
    layout->addWidget(microphoneChoiceContinue_, 0, Qt::AlignHCenter);
    layout->addSpacing(kBottomGap);
    return page;
}

QWidget* OnboardingWindow::makeCompletionStep(const FirstRunTexts& texts) {
    auto* page = new QWidget;
    auto* layout = stepLayout(page);
    layout->addStretch(1);
    layout->addWidget(symbolLabel("checkmark.circle.fill", 60, colors::green));
    layout->addWidget(textLabel(Presenter::kCompletionTitle, ui::font(TextStyle::largeTitle, QFont::Bold), labelColor()));

    // The lines start at one edge, as a block in the middle of the step.
    auto* linesBlock = new QWidget;
    auto* lines = new QVBoxLayout(linesBlock);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);
    // Each line pairs its text with the symbol drawn beside it.
    const std::pair<QString, QString> items[] = {
        {QString::fromStdString(texts.completionHotkeyLine()), "keyboard"},
        {Presenter::kCompletionInsertLine, "text.cursor"},
        {Presenter::kCompletionTrayLine, "menubar.rectangle"},
    };
    for (const auto& [text, symbolName] : items)
        lines->addWidget(symbolTextRow(symbolName, text, ui::font(TextStyle::body), secondaryLabelColor()), 0, Qt::AlignLeft);
    // A fixed size keeps the block at its content width, so AlignHCenter centres the block while
    // its rows stay left-aligned inside it.
    linesBlock->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(linesBlock, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    startUsing_ = prominentButton(Presenter::kStartUsingAction);
    connect(startUsing_, &QPushButton::clicked, this, [this] { presenter_->startUsingQuonvera(); });
    layout->addWidget(startUsing_, 0, Qt::AlignHCenter);
    layout->addSpacing(kBottomGap);
    return page;
}

void OnboardingWindow::refresh() {
    const auto& p = *presenter_;
    // Dot and page follow the same step value, so they always move together.
    dots_->setCurrent(rawValue(p.currentStep()));
    steps_->setCurrentIndex(rawValue(p.currentStep()));

    const bool microphone = p.microphoneGranted();
    // The icon is rendered again on each refresh, turning from orange to green once access is
    // granted.
    microphoneIcon_->setPixmap(ui::symbol("mic.fill", 50, microphone ? colors::green : colors::orange));
    microphoneGranted_->setVisible(microphone);
    microphoneContinue_->setVisible(microphone);
    grantMicrophone_->setVisible(!microphone);
    // Stays visible but disabled while a request is in progress, so it cannot be pressed twice.
    grantMicrophone_->setEnabled(!p.isRequestingMicrophone());
    microphoneProblem_->setVisible(!microphone && p.microphoneRequestFailed());

    const bool keyboard = p.keyboardAccessGranted();
    keyboardIcon_->setPixmap(ui::symbol("hand.raised.fill", 50, keyboard ? colors::green : colors::orange));
    keyboardGranted_->setVisible(keyboard);
    keyboardContinue_->setVisible(keyboard);
    keyboardMissing_->setVisible(!keyboard);
    // A reported problem replaces the standard hint; without one, the hint text comes back.
    keyboardHint_->setText(p.keyboardAccessProblem() ? QString::fromStdString(*p.keyboardAccessProblem())
                                                     : QString(Presenter::kKeyboardAccessHint));
    waitingForKeyboard_->setVisible(p.isWaitingForKeyboardAccess());
    continueWithoutKeyboard_->setVisible(p.canContinueWithoutKeyboardAccess());
    // The reason takes a few lines more than the step was drawn for; the step closes up to fit.
    const bool explaining = !keyboard && p.keyboardAccessProblem();
    // While a problem is explained the step shrinks: padding goes from 28 to 20 on each side,
    // spacing from 16 to 12 and the bottom gap from 24 to 0.
    const int padding = explaining ? 20 : kStepVerticalPadding;
    keyboardLayout_->setContentsMargins(40, padding, 40, padding);
    keyboardLayout_->setSpacing(explaining ? 12 : kStepSpacing);
    keyboardBottomGap_->changeSize(0, explaining ? 0 : kBottomGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Changing the spacer's size does not update the layout on its own; invalidate makes it
    // recompute.
    keyboardLayout_->invalidate();

    // Focus is set last, after the buttons' visibility has been settled for the current state.
    refreshMicrophoneChoices();
    focusMainAction();
}

// The step's way on holds the keyboard focus, so Space or Enter goes on; it moves only when
// that way changes (a new step, a permission that arrived), never under the user's hands.
void OnboardingWindow::focusMainAction() {
    const auto& p = *presenter_;
    QPushButton* main = nullptr;
    switch (p.currentStep()) {
    case OnboardingStep::welcome: main = getStarted_; break;
    case OnboardingStep::microphone: main = p.microphoneGranted() ? microphoneContinue_ : grantMicrophone_; break;
    case OnboardingStep::accessibility: main = p.keyboardAccessGranted() ? keyboardContinue_ : openKeyboardHelp_; break;
    case OnboardingStep::microphoneDevice: main = microphoneChoiceContinue_; break;
    case OnboardingStep::complete: main = startUsing_; break;
    }
    // Returning here keeps repeated refreshes for the same state from pulling focus back from
    // wherever the user has moved it.
    if (main == focusedAction_) return;
    focusedAction_ = main;
    main->setFocus(Qt::OtherFocusReason);
}

void OnboardingWindow::refreshMicrophoneChoices() {
    const auto choices = presenter_->microphoneChoices();
    const auto& selected = presenter_->selectedMicrophone();
    // Rebuilt only when something changed: a rebuild would close an open pop-up.
    if (choices == shownChoices_ && selected == shownSelection_) return;
    shownChoices_ = choices;
    shownSelection_ = selected;
    // Signals are blocked while the picker is cleared and refilled, so the index changes made here
    // are not reported as a choice.
    QSignalBlocker blocker(microphonePicker_);
    microphonePicker_->clear();
    int selectedIndex = 0;
    for (const auto& choice : choices) {
        if (choice.uid) {
            // count() before addItem is the index the new item will get. With choices [no id, x,
            // y] and y selected, this gives 2; when nothing matches, index 0 is used.
            if (choice.uid == selected) selectedIndex = microphonePicker_->count();
            microphonePicker_->addItem(QString::fromStdString(choice.name), QString::fromStdString(*choice.uid));
        } else {
            microphonePicker_->addItem(QString::fromStdString(choice.name));
        }
    }
    microphonePicker_->setCurrentIndex(selectedIndex);
}

QWidget* OnboardingWindow::currentStepPage() const { return steps_->currentWidget(); }

void OnboardingWindow::showWindow() {
    // Centres only a window that is not shown yet, so an open window the user has moved stays
    // where it is.
    if (!isVisible()) centerOnScreen(*this);
    // A minimized window is restored first, so show, raise and activateWindow act on a normal
    // window.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void OnboardingWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The presenter hears about every show, including a reopen after the window was closed.
    presenter_->windowAppeared();
}

void OnboardingWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closing the window hides it, so this also reports a close from the title bar.
    presenter_->windowClosed();
}

}  // namespace quonvera::ui
