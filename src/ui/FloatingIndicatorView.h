#pragma once

#include "presentation/IndicatorMode.h"
#include "presentation/LevelBars.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace quonvera::ui {

// The indicator's "Undo": white text on a lighter patch of the capsule. Never takes the focus.
class IndicatorUndoButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit IndicatorUndoButton(QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What the floating indicator draws: a capsule in the mode's colour with white content (level
// bars, a spinner, texts, "Undo"), an outline, and a shadow when the window can be translucent.
// It draws what it is given; the panel around it decides what that is.
class FloatingIndicatorView final : public QWidget {
    Q_OBJECT
public:
    // Room around the capsule for its shadow.
    static constexpr int kShadowMargin = 6;

    explicit FloatingIndicatorView(QWidget* parent = nullptr);

    void setContent(IndicatorMode mode, bool offersUndo);
    IndicatorMode mode() const { return mode_; }
    // Heights of the six bars in pixels, as the presenter eases them.
    void setBarHeights(const BarLevels& heights);
    // With a compositor the capsule casts a shadow onto what is below; without one the window is
    // cut to the capsule and nothing outside it can be seen.
    void setDrawsShadow(bool drawsShadow);

    // The capsule's size for the current content, and where it sits in this widget.
    QSize capsuleSize() const;
    QRect capsuleRect() const;
    QSize sizeHint() const override;
    // The Undo button when it is offered, else nullptr.
    QAbstractButton* undoButton() const;
    bool spinnerRunning() const { return spinnerTimer_.isActive(); }

signals:
    void undoClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layOut();
    void updateSpinner();
    void paintBars(QPainter& painter, QRectF frame) const;
    void paintSpinner(QPainter& painter, QRectF frame) const;
    int contentWidth() const;
    int contentHeight() const;

    IndicatorMode mode_ = IndicatorMode::recording;
    bool offersUndo_ = false;
    bool drawsShadow_ = false;
    BarLevels barHeights_{};
    int spinnerStep_ = 0;
    QTimer spinnerTimer_;
    QPixmap cross_;
    IndicatorUndoButton* undo_;
};

}  // namespace quonvera::ui
