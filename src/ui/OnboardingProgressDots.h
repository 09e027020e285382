#pragma once

#include <QWidget>

namespace quonvera::ui {

// One dot per onboarding step, in the accent colour up to the current step and faint gray after.
class OnboardingProgressDots final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDotSize = 8;
    static constexpr int kSpacing = 8;

    explicit OnboardingProgressDots(int count, QWidget* parent = nullptr);

    void setCurrent(int index);
    int current() const { return current_; }
    // The colour the dot at `index` is drawn in.
    QColor dotColor(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    int current_ = 0;
};

}  // namespace quonvera::ui
