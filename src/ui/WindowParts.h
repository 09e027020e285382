#pragma once

#include "ui/Style.h"

#include <QString>
#include <Qt>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace quonvera::ui {

// Small building blocks the welcome window, the onboarding and the dashboard share.

// A bundled symbol as a label, `pixelSize` high, with an accessible name for screen readers.
QLabel* symbolLabel(const QString& name, int pixelSize, const QColor& color);
// A text label; `wrap` lets it take several lines.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment alignment = Qt::AlignCenter, bool wrap = true);
// A symbol followed by a text on one line, e.g. the green "Permission Granted".
QWidget* symbolTextRow(const QString& symbolName, const QString& text, const QFont& font, const QColor& color);
// The large button in the accent colour that carries a window's main action.
QPushButton* prominentButton(const QString& text);
// An ordinary bordered button.
QPushButton* borderedButton(const QString& text);
// Moves a window to the middle of its screen.
void centerOnScreen(QWidget& window);
// Sets a label's text colour through its palette (works with any style).
void setTextColor(QWidget* widget, const QColor& color);

}  // namespace quonvera::ui
