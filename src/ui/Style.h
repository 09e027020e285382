#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quonvera::ui {

// The text styles every window uses, in pixels so that they look the same at any screen dpi.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, caption, caption2 };

QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);
// A font of the system family at an exact pixel size.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Named colours. The neutral ones follow the widget's palette (light or dark).
namespace colors {
inline const QColor green{0x28, 0xCD, 0x41};
inline const QColor red{0xFF, 0x3B, 0x30};
inline const QColor orange{0xFF, 0x95, 0x00};
inline const QColor blue{0x00, 0x7A, 0xFF};
inline const QColor purple{0xAF, 0x52, 0xDE};
inline const QColor gray{0x8E, 0x8E, 0x93};
inline const QColor black{0x00, 0x00, 0x00};
}  // namespace colors
QColor accentColor();
QColor labelColor();
QColor secondaryLabelColor();
QColor controlBackgroundColor();
QColor withAlpha(QColor color, double alpha);

// A bundled symbol (src/ui/symbols/<name>.svg, drawn in black on transparent) painted in
// `color`, `pixelSize` high. Symbols never come from the desktop's icon theme: many desktops
// have no matching icon, and a missing one would leave an empty space or an invisible tray item.
QPixmap symbol(const QString& name, int pixelSize, const QColor& color);
QIcon symbolIcon(const QString& name, const QColor& color);
// Whether the symbol is bundled (for tests and for callers that fall back to text).
bool hasSymbol(const QString& name);

}  // namespace quonvera::ui
