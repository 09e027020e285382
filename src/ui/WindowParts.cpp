/*
 * Factories for the labels, rows and buttons the windows share. Each returns a new unparented
 * widget that the caller puts into a layout, which gives it a parent. Text colours are set through
 * the palette, except on the prominent button, whose colours come from a style sheet derived from
 * the accent colour. centerOnScreen places a window by its current size.
 */
#include "ui/WindowParts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace quonvera::ui {

// WindowText colours labels, Text colours editable text and ButtonText colours button captions.
// Setting all three lets one call serve any kind of widget.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel* symbolLabel(const QString& name, int pixelSize, const QColor& color) {
    auto* label = new QLabel;
    label->setPixmap(symbol(name, pixelSize, color));
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(name);
    return label;
}

// With PlainText, text that happens to look like HTML is shown literally rather than interpreted
// as rich text.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment, bool wrap) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, color);
    return label;
}

QWidget* symbolTextRow(const QString& symbolName, const QString& text, const QFont& font, const QColor& color) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The symbol is as tall as the font's line height; for example, a font whose lines are 17 px
    // high gets a 17 px symbol. The Fixed policy keeps the icon from stretching while the text
    // takes the rest through stretch 1.
    auto* icon = symbolLabel(symbolName, QFontMetrics(font).height(), color);
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(icon);
    layout->addWidget(textLabel(text, font, color, Qt::AlignLeft | Qt::AlignVCenter, false), 1);
    row->setAccessibleName(text);
    return row;
}

QPushButton* prominentButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setAccessibleName(text);
    button->setFont(font(TextStyle::body, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    const QColor accent = accentColor();
    // %1 is the accent for both fill and border, and %2 is a 10% lighter shade for hover. %3 is a
    // darker shade, used when the button is pressed and for the focus border. %4 is the accent at
    // 45% opacity, written as #AARRGGBB so the alpha is kept.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 7px;"
                                         " padding: 5px 20px; }"
                                         "QPushButton:hover { background: %2; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:disabled { background: %4; border-color: transparent; }"
                                         "QPushButton:focus { outline: none; border-color: %3; }")
                              .arg(accent.name(), accent.lighter(110).name(), accent.darker(120).name(),
                                   withAlpha(accent, 0.45).name(QColor::HexArgb)));
    // Polishing applies the style sheet now, so sizeHint includes its padding and border. The
    // minimum height then stops a layout from squeezing the button below that size.
    button->ensurePolished();
    button->setMinimumHeight(button->sizeHint().height());
    return button;
}

QPushButton* borderedButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setAccessibleName(text);
    button->setFont(font(TextStyle::body));
    return button;
}

void centerOnScreen(QWidget& window) {
    // Falls back to the primary screen for a window not yet placed on a screen. With no screen at
    // all, the window is left where it is.
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // A rectangle of the widget's size is centred on the available area, which leaves out panels
    // and docks; its top-left corner becomes the window's position.
    QRect frame(QPoint(0, 0), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace quonvera::ui
