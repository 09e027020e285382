#pragma once

#include "ui/DashboardView.h"

#include <QWidget>
#include <functional>
#include <memory>

class QListWidget;
class QStackedWidget;

namespace quonvera::ui {

// The application's window: a sidebar with Dashboard and History, and the chosen page beside
// it. Closing it only hides it.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 700;
    static constexpr int kMinimumHeight = 450;
    static constexpr int kSidebarMinimumWidth = 150;
    static constexpr const char* kTitle = "Quonvera";

    // `historyPage` is shown under "History" (the window owns it).
    MainWindow(std::unique_ptr<DashboardPresenter> dashboard, DashboardActions actions, QWidget* historyPage,
               QWidget* parent = nullptr);

    DashboardView* dashboard() const { return dashboard_; }
    QListWidget* sidebar() const { return sidebar_; }
    QWidget* currentPage() const;
    // Centred at first, above other windows, and given the focus.
    void showWindow();

private:
    QListWidget* sidebar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    DashboardView* dashboard_ = nullptr;
    bool placed_ = false;
};

}  // namespace quonvera::ui
