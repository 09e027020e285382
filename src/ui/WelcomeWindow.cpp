/*
 * Builds the fixed-size welcome window. It holds a large symbol, a heading and subheading, two
 * feature rows whose texts come from FirstRunTexts, and a Get Started button that calls the
 * supplied callback. showWindow brings the window forward and centres it only when it goes from
 * hidden to shown.
 */
#include "ui/WelcomeWindow.h"

#include "ui/Style.h"
#include "ui/WindowParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quonvera::ui {
namespace {

// Lays out one feature: a fixed-width icon column aligned to the top, beside a column holding a
// single-line title over a wrapping subtitle. The text column takes the remaining width through
// stretch 1. The row's accessible name is the title, so a screen reader announces the feature by
// it.
QWidget* featureRow(const FeatureRowText& feature) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = symbolLabel(QString::fromStdString(feature.symbol), 20, accentColor());
    // The icon column is a fixed 28 px, wider than the 20 px symbol, so the titles of both rows
    // start at the same x whatever width each symbol is drawn.
    icon->setFixedWidth(28);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(QString::fromStdString(feature.title), ui::font(TextStyle::body, QFont::Medium), labelColor(),
                               Qt::AlignLeft, false));
    texts->addWidget(textLabel(QString::fromStdString(feature.subtitle), ui::font(TextStyle::caption), secondaryLabelColor(),
                               Qt::AlignLeft, true));
    layout->addLayout(texts, 1);
    row->setAccessibleName(QString::fromStdString(feature.title));
    return row;
}

}  // namespace

WelcomeWindow::WelcomeWindow(const FirstRunTexts& texts, std::function<void()> onGetStarted, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setWindowTitle(kTitle);
    setAccessibleName(kTitle);
    setFixedSize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(24);
    // This stretch and the one after the features share the spare height equally, which keeps the
    // symbol, heading and features in the middle, above the button.
    layout->addStretch(1);
    layout->addWidget(symbolLabel("waveform", 64, accentColor()));

    auto* heading = new QVBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(textLabel("Welcome to Quonvera", ui::font(TextStyle::largeTitle, QFont::Bold), labelColor()));
    heading->addWidget(textLabel("Voice-to-text that just works.", ui::font(TextStyle::title3), secondaryLabelColor()));
    layout->addLayout(heading);

    auto* features = new QVBoxLayout;
    features->setSpacing(16);
    features->setContentsMargins(0, 8, 0, 8);
    features->addWidget(featureRow(texts.hotkeyFeature()));
    features->addWidget(featureRow(texts.privacyFeature()));
    layout->addLayout(features);
    layout->addStretch(1);

    auto* getStarted = prominentButton("Get Started");
    // The callback is moved into the lambda. The empty check matters because calling an empty
    // std::function would throw bad_function_call.
    connect(getStarted, &QPushButton::clicked, this, [onGetStarted = std::move(onGetStarted)] {
        if (onGetStarted) onGetStarted();
    });
    layout->addWidget(getStarted, 0, Qt::AlignHCenter);
    getStarted->setFocus(Qt::OtherFocusReason);  // Space or Enter gets started
    layout->addSpacing(32);
}

void WelcomeWindow::showWindow() {
    // Centring happens only when the window is hidden, so a window the user has moved keeps its
    // place when shown again.
    if (!isVisible()) centerOnScreen(*this);
    // A minimised window is restored first; show() and raise() alone would leave it minimised.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

}  // namespace quonvera::ui
