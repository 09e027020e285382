/*
 * Exposes the presenter's history rows to Qt views as a flat list. setRows swaps the whole vector
 * inside a model reset, and data maps the display, tooltip and accessibility roles plus four
 * custom roles onto each row's fields.
 */
#include "ui/TranscriptHistoryListModel.h"

namespace quonvera::ui {

TranscriptHistoryListModel::TranscriptHistoryListModel(QObject* parent) : QAbstractListModel(parent) {}

void TranscriptHistoryListModel::setRows(const std::vector<TranscriptHistoryRow>& rows) {
    // Identical rows skip the reset, so views are not reset when nothing changed.
    if (rows == rows_) return;
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

const TranscriptHistoryRow* TranscriptHistoryListModel::rowAt(const QModelIndex& index) const {
    // Rejects invalid and out-of-range indexes; the returned pointer stays valid only until the
    // next setRows replaces rows_.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return nullptr;
    return &rows_[static_cast<std::size_t>(index.row())];
}

int TranscriptHistoryListModel::rowCount(const QModelIndex& parent) const {
    // Only the root has children, which keeps the model a flat list.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TranscriptHistoryListModel::data(const QModelIndex& index, int role) const {
    const TranscriptHistoryRow* row = rowAt(index);
    if (!row) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return QString::fromStdString(row->text);
    case Qt::ToolTipRole: return QString::fromUtf8(TranscriptHistoryPresenter::kRowTooltip);
    case Qt::AccessibleDescriptionRole: {
        // The timestamp, followed by ", " and the clipboard-mark tooltip when the mark is shown.
        QString description = QString::fromStdString(row->timestamp);
        if (row->showsClipboardMark) description += QStringLiteral(", ") + QString::fromStdString(row->clipboardMarkTooltip);
        return description;
    }
    // The custom roles hand the raw row fields to delegates that draw the timestamp and the
    // clipboard mark themselves.
    case idRole: return QString::fromStdString(row->id);
    case timestampRole: return QString::fromStdString(row->timestamp);
    case showsClipboardMarkRole: return row->showsClipboardMark;
    case clipboardMarkTooltipRole: return QString::fromStdString(row->clipboardMarkTooltip);
    default: return {};
    }
}

}  // namespace quonvera::ui
