#pragma once

#include "presentation/DashboardPresenter.h"

#include <QScrollArea>
#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quonvera::ui {

// What the quick actions open besides copying.
struct DashboardActions {
    std::function<void()> showHistoryWindow;
    std::function<void()> showSettings;
};

// The dashboard: status, quick actions, the microphone in use and the recent transcripts, each
// in a box of its own, in a scrolling column. It owns its presenter; the relative times are
// refreshed only while it is shown.
class DashboardView final : public QScrollArea {
    Q_OBJECT
public:
    DashboardView(std::unique_ptr<DashboardPresenter> presenter, DashboardActions actions, QWidget* parent = nullptr);
    ~DashboardView() override;

    DashboardPresenter& presenter() { return *presenter_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeStatus();
    QWidget* makeQuickActions();
    QWidget* makeMicrophone();
    void refresh();
    void refreshRecent();

    std::unique_ptr<DashboardPresenter> presenter_;
    DashboardActions actions_;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusTitle_ = nullptr;
    QLabel* statusDetail_ = nullptr;
    QToolButton* copyLast_ = nullptr;
    QLabel* microphoneName_ = nullptr;
    QWidget* recent_ = nullptr;
    QVBoxLayout* recentLayout_ = nullptr;
    std::vector<RecentTranscriptRow> shownRows_;
    std::string shownHint_;
    bool recentShown_ = false;
};

}  // namespace quonvera::ui
