#pragma once

#include "presentation/DashboardPresenter.h"
#include "ui/DashboardView.h"

#include <QPointer>
#include <functional>

class QWidget;

namespace quonvera::ui {

class MainWindow;

// Makes the main window on first use and brings it forward; it is kept (hidden) when closed.
class MainWindowController {
public:
    // Makes the page shown under "History"; without one, the page offers to open the
    // transcript history window.
    using HistoryPageFactory = std::function<QWidget*()>;

    MainWindowController(DashboardSources sources, DashboardActions actions, HistoryPageFactory historyPage = {});
    ~MainWindowController();
    MainWindowController(const MainWindowController&) = delete;
    MainWindowController& operator=(const MainWindowController&) = delete;

    void showWindow();
    MainWindow* window() const;

private:
    QWidget* makeHistoryPage();

    DashboardSources sources_;
    DashboardActions actions_;
    HistoryPageFactory historyPage_;
    QPointer<MainWindow> window_;
};

}  // namespace quonvera::ui
