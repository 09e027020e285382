/*
 * Paints one circle per onboarding step in a fixed-size row, and keeps its accessible name,
 * counted from one, in step with the index passed to setCurrent.
 */
#include "ui/OnboardingProgressDots.h"

#include "ui/Style.h"

#include <QPainter>

namespace quonvera::ui {

OnboardingProgressDots::OnboardingProgressDots(int count, QWidget* parent) : QWidget(parent), count_(count) {
    setFixedSize(sizeHint());
    setAccessibleName("Step 1 of " + QString::number(count_));
}

void OnboardingProgressDots::setCurrent(int index) {
    // Passing the current index again skips both the name change and the repaint.
    if (index == current_) return;
    current_ = index;
    setAccessibleName("Step " + QString::number(index + 1) + " of " + QString::number(count_));
    update();
}

QColor OnboardingProgressDots::dotColor(int index) const {
    return index <= current_ ? accentColor() : withAlpha(colors::gray, 0.3);
}

QSize OnboardingProgressDots::sizeHint() const {
    // With five dots this gives 5*8 + 4*8 = 72 wide and 8 high; the constructor fixes the widget
    // to this size.
    return {count_ * kDotSize + (count_ - 1) * kSpacing, kDotSize};
}

void OnboardingProgressDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count_; ++i) {
        painter.setBrush(dotColor(i));
        painter.drawEllipse(QRectF(i * (kDotSize + kSpacing), 0, kDotSize, kDotSize));
    }
}

}  // namespace quonvera::ui
