#include "ui/Style.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPalette>

namespace quonvera::ui {
namespace {

struct TextStyleMetrics {
    int pixelSize;
    QFont::Weight weight;
};

TextStyleMetrics metrics(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle: return {26, QFont::Normal};
    case TextStyle::title: return {22, QFont::Normal};
    case TextStyle::title2: return {17, QFont::Normal};
    case TextStyle::title3: return {15, QFont::Normal};
    case TextStyle::headline: return {13, QFont::DemiBold};
    case TextStyle::body: return {13, QFont::Normal};
    case TextStyle::callout: return {12, QFont::Normal};
    case TextStyle::subheadline: return {11, QFont::Normal};
    case TextStyle::caption: return {10, QFont::Normal};
    case TextStyle::caption2: return {10, QFont::Normal};
    }
    return {13, QFont::Normal};
}

QPalette palette() { return QGuiApplication::palette(); }

QString symbolPath(const QString& name) { return QStringLiteral(":/symbols/%1.svg").arg(name); }

}  // namespace

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont result = QApplication::font();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QFont font(TextStyle style) {
    const auto m = metrics(style);
    return systemFont(m.pixelSize, m.weight);
}

QFont font(TextStyle style, QFont::Weight weight) { return systemFont(metrics(style).pixelSize, weight); }

QColor accentColor() { return palette().color(QPalette::Highlight); }
QColor labelColor() { return palette().color(QPalette::WindowText); }
QColor secondaryLabelColor() { return palette().color(QPalette::PlaceholderText); }
QColor controlBackgroundColor() { return palette().color(QPalette::Base); }

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

bool hasSymbol(const QString& name) { return QFile::exists(symbolPath(name)); }

QPixmap symbol(const QString& name, int pixelSize, const QColor& color) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Drawn from the file each time rather than through a QIcon made per call: each such icon
    // would leave a copy of its pixmap in Qt's pixmap cache that is never looked up again, so
    // every window opened would add to the program's memory.
    QImageReader reader(symbolPath(name));
    const int side = qRound(pixelSize * ratio);
    reader.setScaledSize(QSize(side, side));
    QImage shape = reader.read();
    if (shape.isNull()) return {};
    shape = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shape);
    // Keep the symbol's shape and coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), color);
    painter.end();
    QPixmap painted = QPixmap::fromImage(std::move(shape));
    painted.setDevicePixelRatio(ratio);
    return painted;
}

QIcon symbolIcon(const QString& name, const QColor& color) {
    // One icon per symbol and colour for the whole run. Qt keeps what it derives from an icon's
    // pixmaps (other sizes, the disabled and selected looks) in its pixmap cache under those
    // pixmaps' identities, so an icon made afresh for every window opened would leave more
    // behind each time.
    static auto& icons = []() -> QHash<QPair<QString, QRgb>, QIcon>& {
        static QHash<QPair<QString, QRgb>, QIcon> made;
        qAddPostRoutine([] { made.clear(); });  // before the application object is gone
        return made;
    }();
    const auto key = qMakePair(name, color.rgba());
    if (auto found = icons.constFind(key); found != icons.constEnd()) return *found;
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(symbol(name, size, color));
    icons.insert(key, icon);
    return icon;
}

}  // namespace quonvera::ui
