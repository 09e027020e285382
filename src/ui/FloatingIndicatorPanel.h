#pragma once

#include "presentation/IndicatorMode.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QPropertyAnimation;

namespace quonvera {
class FloatingIndicatorPresenter;
}

namespace quonvera::ui {

class FloatingIndicatorView;

// The floating indicator's window: shows the presenter's mode at the bottom centre of the screen
// the user works on, 20 px above its panels. It never takes the keyboard focus (typed text must
// keep going to the application below) and lets clicks through everywhere except on Undo.
// Created once and kept for the whole run; main thread only.
class FloatingIndicatorPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMilliseconds = 150;

    explicit FloatingIndicatorPanel(FloatingIndicatorPresenter& presenter, QWidget* parent = nullptr);
    ~FloatingIndicatorPanel() override;

    FloatingIndicatorView& view() const { return *view_; }
    // Where clicks are taken, in the window's device pixels: the Undo button when it is offered,
    // else nowhere.
    QRect clickableArea() const;
    // Whether showing and hiding fade (a compositor runs) or are immediate.
    bool fades() const { return fades_; }
    // Whether the panel is on its way in or shown, as opposed to hidden or fading out.
    bool isShowing() const { return showing_; }
    // Whether anything animates now (fade, bars, spinner): only then may a timer run.
    bool isAnimating() const;

private:
    void presenterChanged(bool fadeIn);
    void updateContent();
    void cutToCapsule();
    void positionOnScreen();
    void appear();
    void disappear();
    void finishFade();
    void continueBarEasing();

    FloatingIndicatorPresenter& presenter_;
    FloatingIndicatorView* view_;
    QPropertyAnimation* fade_;
    QTimer barFrames_;
    bool showing_ = false;
    bool fades_ = false;
    bool contentShown_ = false;
    IndicatorMode shownMode_ = IndicatorMode::recording;
    bool shownUndo_ = false;
};

}  // namespace quonvera::ui
