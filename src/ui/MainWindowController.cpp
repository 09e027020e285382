/*
 * Creates the main window on the first showWindow call and reuses it on later calls, handing it a
 * new DashboardPresenter built from the stored sources, the stored actions and a history page. The
 * history page comes from the supplied factory when that yields a widget; otherwise a fallback
 * page is built here that forwards to the showHistoryWindow action.
 */
#include "ui/MainWindowController.h"

#include "ui/MainWindow.h"
#include "ui/Style.h"
#include "ui/WindowParts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quonvera::ui {

MainWindowController::MainWindowController(DashboardSources sources, DashboardActions actions,
                                           HistoryPageFactory historyPage)
    : sources_(std::move(sources)), actions_(std::move(actions)), historyPage_(std::move(historyPage)) {}

// QPointer reads null once the window has been destroyed elsewhere, so in that case this deletes
// nothing.
MainWindowController::~MainWindowController() { delete window_.data(); }

void MainWindowController::showWindow() {
    if (!window_)
        window_ = new MainWindow(std::make_unique<DashboardPresenter>(sources_), actions_, makeHistoryPage());
    window_->showWindow();
}

QWidget* MainWindowController::makeHistoryPage() {
    // A factory that returns null falls through to the built-in page below, just as a missing
    // factory does.
    if (historyPage_)
        if (QWidget* page = historyPage_()) return page;
    auto* page = new QWidget;
    page->setAccessibleName("History");
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(symbolLabel("clock", 40, secondaryLabelColor()));
    layout->addWidget(textLabel("Your transcripts are kept in the transcript history.", font(TextStyle::body),
                                secondaryLabelColor()));
    auto* open = borderedButton("Open Transcript History");
    // The page is the connection's context, so the lambda is disconnected when the page is
    // destroyed; an unset showHistoryWindow makes the click do nothing.
    QObject::connect(open, &QPushButton::clicked, page, [this] {
        if (actions_.showHistoryWindow) actions_.showHistoryWindow();
    });
    layout->addWidget(open, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

MainWindow* MainWindowController::window() const { return window_.data(); }

}  // namespace quonvera::ui
