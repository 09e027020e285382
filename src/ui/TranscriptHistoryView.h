#pragma once

#include "core/Subscription.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quonvera {
class TranscriptHistoryPresenter;
}

namespace quonvera::ui {

class TranscriptHistoryListModel;

// The content of the transcript history window: the search bar, the list of transcripts (or
// what to say when there is none), and the footer with the count and "Clear All". A click on a
// row copies its transcript; its context menu copies or deletes it. "Clear All" asks before
// anything is removed. Everything it shows comes from the presenter.
class TranscriptHistoryView final : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptHistoryView(TranscriptHistoryPresenter& presenter, QWidget* parent = nullptr);
    ~TranscriptHistoryView() override;

    QLineEdit* searchField() const { return searchField_; }
    QListView* list() const { return list_; }

private:
    QWidget* makeSearchBar();
    QWidget* makeEmptyState();
    QWidget* makeList();
    QWidget* makeFooter();
    void refresh();
    void showContextMenu(const QPoint& position);
    void copyRow(const QModelIndex& index);
    void followClearAllQuestion();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TranscriptHistoryPresenter& presenter_;
    QLineEdit* searchField_ = nullptr;
    QToolButton* clearSearchButton_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QLabel* emptySymbol_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QListView* list_ = nullptr;
    TranscriptHistoryListModel* model_ = nullptr;
    QLabel* footerText_ = nullptr;
    QPushButton* clearAllButton_ = nullptr;
    QPointer<QMessageBox> clearAllQuestion_;
    Subscription presenterSubscription_;
};

}  // namespace quonvera::ui
