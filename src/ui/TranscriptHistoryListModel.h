#pragma once

#include "presentation/TranscriptHistoryPresenter.h"

#include <QAbstractListModel>
#include <vector>

namespace quonvera::ui {

// The rows of the history list as a Qt model: the transcript is the display text, the row's
// tooltip says that a click copies it, and the second line and the clipboard mark have roles
// of their own.
class TranscriptHistoryListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        idRole = Qt::UserRole + 1,
        timestampRole,
        showsClipboardMarkRole,
        clipboardMarkTooltipRole,
    };

    explicit TranscriptHistoryListModel(QObject* parent = nullptr);

    // Replaces the rows; nothing is announced when they are the same, so an unrelated change
    // keeps the list's scroll position and hover.
    void setRows(const std::vector<TranscriptHistoryRow>& rows);
    const TranscriptHistoryRow* rowAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<TranscriptHistoryRow> rows_;
};

}  // namespace quonvera::ui
