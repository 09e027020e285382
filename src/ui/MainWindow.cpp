/*
 * Builds the window from a sidebar list and a stack of pages, where sidebar row i shows page i.
 * The Dashboard and History items must therefore stay in the same order as the pages added to the
 * stack. showWindow brings the window up, centred the first time and where it was left after that.
 */
#include "ui/MainWindow.h"

#include "ui/Style.h"
#include "ui/WindowParts.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>

namespace quonvera::ui {

MainWindow::MainWindow(std::unique_ptr<DashboardPresenter> dashboard, DashboardActions actions, QWidget* historyPage,
                       QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(kTitle);
    setAccessibleName(kTitle);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(820, 600);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    sidebar_ = new QListWidget;
    sidebar_->setAccessibleName("Sidebar");
    sidebar_->setMinimumWidth(kSidebarMinimumWidth);
    sidebar_->setMaximumWidth(220);
    sidebar_->setIconSize(QSize(16, 16));
    sidebar_->setFont(ui::font(TextStyle::body));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setSpacing(2);
    sidebar_->setStyleSheet(QStringLiteral("QListWidget { background: %1; padding: 8px 6px; outline: none; }"
                                           "QListWidget::item { padding: 5px 6px; border-radius: 6px; color: %2; }"
                                           "QListWidget::item:selected { background: %3; }")
                                .arg(withAlpha(labelColor(), 0.06).name(QColor::HexArgb), labelColor().name(),
                                     withAlpha(accentColor(), 0.22).name(QColor::HexArgb)));
    // Each row gets a symbol icon tinted with the accent colour and an accessible text equal to
    // its label.
    for (const auto& [text, symbolName] : {std::pair{"Dashboard", "house"}, std::pair{"History", "clock"}}) {
        auto* item = new QListWidgetItem(symbolIcon(symbolName, accentColor()), text, sidebar_);
        item->setData(Qt::AccessibleTextRole, QString(text));
    }
    layout->addWidget(sidebar_);

    pages_ = new QStackedWidget;
    // DashboardView takes the presenter and actions; historyPage is reparented into the stack,
    // which then owns it.
    dashboard_ = new DashboardView(std::move(dashboard), std::move(actions));
    pages_->addWidget(dashboard_);
    pages_->addWidget(historyPage);
    layout->addWidget(pages_, 1);

    // currentRowChanged gives -1 when no row is current; the page is then left as it was.
    connect(sidebar_, &QListWidget::currentRowChanged, pages_, [this](int row) {
        if (row >= 0) pages_->setCurrentIndex(row);
    });
    // Selecting row 0 emits currentRowChanged, which shows the dashboard.
    sidebar_->setCurrentRow(0);
}

QWidget* MainWindow::currentPage() const { return pages_->currentWidget(); }

void MainWindow::showWindow() {
    // Centred only on the first call, so later showings keep wherever the user moved the window.
    if (!placed_) {
        centerOnScreen(*this);
        placed_ = true;
    }
    // A minimized window is restored before it is raised.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

}  // namespace quonvera::ui
