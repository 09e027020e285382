#pragma once

#include "presentation/FirstRunTexts.h"

#include <QWidget>
#include <functional>

namespace quonvera::ui {

// The window a new user meets first: what Quonvera does, and "Get Started". Closing it with
// its close button only hides it; nothing is stored.
class WelcomeWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 480;
    static constexpr const char* kTitle = "Welcome";

    WelcomeWindow(const FirstRunTexts& texts, std::function<void()> onGetStarted, QWidget* parent = nullptr);

    // Centred on the screen, above other windows, and given the focus.
    void showWindow();
};

}  // namespace quonvera::ui
