#pragma once

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace quonvera::ui {

// Draws one row of the history list: up to two lines of the transcript, below them the time
// in the caption font and, for a transcript that only reached the clipboard, the orange
// clipboard mark with a tooltip of its own; the copy symbol on the right; a faint rounded
// background under the pointer.
class TranscriptRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TranscriptRowDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the clipboard mark of the row in `rowRect` is drawn (empty when it has none).
    QRect clipboardMarkRect(const QRect& rowRect, const QModelIndex& index) const;

private:
    struct Layout;
    Layout layout(const QRect& rowRect, const QModelIndex& index) const;
    int rowWidth() const;

    QAbstractItemView* view_;
    QFont textFont_;
    QFont captionFont_;
    QPixmap copySymbol_;
    QPixmap clipboardMark_;
    // Row heights by transcript at `heightsWidth_`: filtering lays out the same rows again and again.
    mutable QHash<QString, int> heights_;
    mutable int heightsWidth_ = -1;
};

}  // namespace quonvera::ui
