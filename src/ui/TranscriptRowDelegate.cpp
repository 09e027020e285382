/*
 * Computes a row's geometry in one place, layout(), and paint, sizeHint and the tooltip hit-test
 * all call it so their rectangles agree. The transcript is broken into at most two lines by
 * clampedLines. A row's width is the viewport's width. Heights are cached by transcript text for
 * one viewport width, and the cache is cleared when the width changes or the cache grows past its
 * limit.
 */
#include "ui/TranscriptRowDelegate.h"

#include "ui/Style.h"
#include "ui/TranscriptHistoryListModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

namespace quonvera::ui {
namespace {

constexpr int kInsetX = 8;           // between the list's edge and the row's background
constexpr int kInsetY = 1;
constexpr int kPadding = 4;          // inside the row's background
constexpr int kColumnSpacing = 10;   // between the text column and the copy symbol
constexpr int kLineSpacing = 4;      // between the transcript and the time
constexpr int kMarkSpacing = 6;      // between the time and the clipboard mark
constexpr int kCopySymbolSize = 14;
constexpr int kMarkSize = 11;
constexpr int kMaxTextLines = 2;
constexpr qreal kCornerRadius = 4;
constexpr double kHoverOpacity = 0.05;
constexpr qsizetype kMaxRememberedHeights = 1000;  // ten full histories; deleted entries age out

// At most two lines of `text` broken to `width`; when more would be needed, the second line
// ends in an ellipsis.
QStringList clampedLines(const QString& text, const QFont& font, int width) {
    QString flowing = text;
    // Line separators make QTextLayout break the line there within one paragraph, so each newline
    // in a transcript starts a new line.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // This is the last allowed line. Instead of only this line's text, all the remaining text
        // is taken, its breaks become spaces, and it is elided at the width when the layout would
        // continue. Text needing three lines therefore shows the first line and then the rest
        // ending in an ellipsis.
        if (lines.size() == kMaxTextLines - 1) {
            const bool more = line.textStart() + line.textLength() < flowing.size();
            QString rest = flowing.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << (more ? QFontMetrics(font).elidedText(rest.trimmed(), Qt::ElideRight, width) : rest.trimmed());
            break;
        }
        QString part = flowing.mid(line.textStart(), line.textLength());
        // A forced break leaves its separator at the end of the line, and it is removed so nothing
        // stray is drawn.
        part.remove(QChar::LineSeparator);
        lines << part.trimmed();
    }
    layout.endLayout();
    // If no line was produced, one empty line is added, so the row still keeps the height of one
    // text line.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

}  // namespace

struct TranscriptRowDelegate::Layout {
    QRect background;
    QStringList lines;
    QRect text;
    QRect timestamp;
    QRect mark;  // empty without the mark
    QRect copySymbol;
    int height = 0;
};

TranscriptRowDelegate::TranscriptRowDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view),
      view_(view),
      textFont_(font(TextStyle::body)),
      captionFont_(font(TextStyle::caption)),
      copySymbol_(symbol(QStringLiteral("doc.on.doc"), kCopySymbolSize, secondaryLabelColor())),
      clipboardMark_(symbol(QStringLiteral("doc.on.clipboard"), kMarkSize, colors::orange)) {}

int TranscriptRowDelegate::rowWidth() const { return view_->viewport()->width(); }

TranscriptRowDelegate::Layout TranscriptRowDelegate::layout(const QRect& rowRect, const QModelIndex& index) const {
    Layout result;
    // The bottom edge is not adjusted, because sizeHint passes a rectangle of height 0 and the
    // height is computed below.
    const QRect inner = rowRect.adjusted(kInsetX + kPadding, kInsetY + kPadding, -(kInsetX + kPadding), 0);
    // For a 400 px viewport, the inner width is 400 − 2 × 12 = 376 and the text width is 376 − 10
    // − 14 = 352. The floor of 1 keeps a very narrow viewport from giving a zero or negative
    // width.
    const int textWidth = std::max(1, inner.width() - kColumnSpacing - kCopySymbolSize);
    result.lines = clampedLines(index.data(Qt::DisplayRole).toString(), textFont_, textWidth);

    const QFontMetrics textMetrics(textFont_);
    const QFontMetrics captionMetrics(captionFont_);
    result.text = QRect(inner.left(), inner.top(), textWidth, textMetrics.lineSpacing() * static_cast<int>(result.lines.size()));
    // The time line is at least as tall as the mark, so the mark fits even in a small caption
    // font.
    const int timestampLineHeight = std::max(captionMetrics.height(), kMarkSize);
    const QString timestamp = index.data(TranscriptHistoryListModel::timestampRole).toString();
    // The time's width is its measured text, capped at the text column, so the mark sits right
    // after the time.
    result.timestamp = QRect(inner.left(), result.text.bottom() + 1 + kLineSpacing,
                             std::min(captionMetrics.horizontalAdvance(timestamp), textWidth), timestampLineHeight);
    if (index.data(TranscriptHistoryListModel::showsClipboardMarkRole).toBool()) {
        result.mark = QRect(result.timestamp.right() + 1 + kMarkSpacing,
                            result.timestamp.top() + (timestampLineHeight - kMarkSize) / 2, kMarkSize, kMarkSize);
    }
    const int textLineHeight = textMetrics.lineSpacing();
    // The copy symbol is flush with the right edge of the inner area and centred on the first text
    // line.
    result.copySymbol = QRect(inner.right() + 1 - kCopySymbolSize, inner.top() + (textLineHeight - kCopySymbolSize) / 2,
                              kCopySymbolSize, kCopySymbolSize);
    // For example, with a line spacing of 17, two lines and a caption height of 14, the height is
    // 1 + 4 + 34 + 4 + 14 + 4 + 1 = 62.
    result.height = kInsetY + kPadding + result.text.height() + kLineSpacing + timestampLineHeight + kPadding + kInsetY;
    // The background leaves kInsetX on each side and kInsetY above and below, so neighbouring
    // hover backgrounds never touch.
    result.background = QRect(rowRect.left() + kInsetX, rowRect.top() + kInsetY, rowRect.width() - 2 * kInsetX,
                              result.height - 2 * kInsetY);
    return result;
}

void TranscriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Layout row = layout(option.rect, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) {
        QPainterPath background;
        background.addRoundedRect(QRectF(row.background), kCornerRadius, kCornerRadius);
        painter->fillPath(background, withAlpha(option.palette.color(QPalette::Text), kHoverOpacity));
    }

    painter->setFont(textFont_);
    painter->setPen(option.palette.color(QPalette::Text));
    const int lineHeight = QFontMetrics(textFont_).lineSpacing();
    for (int n = 0; n < row.lines.size(); ++n) {
        // Each line gets its own rectangle and is drawn as a single line, so drawText never wraps
        // it again.
        const QRect line(row.text.left(), row.text.top() + n * lineHeight, row.text.width(), lineHeight);
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.lines[n]);
    }

    painter->setFont(captionFont_);
    painter->setPen(secondaryLabelColor());
    painter->drawText(row.timestamp, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(TranscriptHistoryListModel::timestampRole).toString());
    if (!row.mark.isEmpty()) painter->drawPixmap(row.mark, clipboardMark_);
    painter->drawPixmap(row.copySymbol, copySymbol_);
    painter->restore();
}

QSize TranscriptRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = rowWidth();
    // Cached heights are only valid for the width they were laid out at. The cache is cleared and
    // starts over whenever that width changes or the cache holds more than the limit.
    if (width != heightsWidth_ || heights_.size() > kMaxRememberedHeights) {
        heights_.clear();
        heightsWidth_ = width;
    }
    // The key is the transcript alone. The time and the mark do not change a row's height, so rows
    // with the same text can share an entry.
    const QString text = index.data(Qt::DisplayRole).toString();
    auto known = heights_.constFind(text);
    if (known == heights_.constEnd()) known = heights_.insert(text, layout(QRect(0, 0, width, 0), index).height);
    return {width, *known};
}

QRect TranscriptRowDelegate::clipboardMarkRect(const QRect& rowRect, const QModelIndex& index) const {
    return layout(rowRect, index).mark;
}

bool TranscriptRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const QRect mark = clipboardMarkRect(option.rect, index);
        // Only the mark has its own tooltip; elsewhere the base class shows the row's ordinary
        // tooltip. Passing the mark's rectangle keeps the tip up while the pointer stays inside
        // it.
        if (!mark.isEmpty() && mark.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), index.data(TranscriptHistoryListModel::clipboardMarkTooltipRole).toString(),
                               view->viewport(), mark);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace quonvera::ui
