/*
 * Holds the history presenter for the controller's lifetime and builds the window around it on the
 * first showWindow(). The presenter is wired to the history service, the clipboard and the shared
 * short date-time formatter. The window is a plain top-level QWidget with no margins, whose only
 * child is a view bound to that presenter. Later calls reuse this window.
 */
#include "ui/TranscriptHistoryWindowController.h"

#include "presentation/TranscriptHistoryPresenter.h"
#include "ui/ShortDateTime.h"
#include "ui/TranscriptHistoryView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace quonvera {
namespace {

constexpr QSize kInitialSize{500, 400};
constexpr QSize kMinimumSize{400, 300};

// The window is centred on the screen under the pointer, or the primary screen, or not moved if
// there is none. For example, with an available area of 1920×1080 at the origin, the centre is
// (959, 539). A 500×400 frame centred there has its top-left corner at (710, 340).
void centreOnScreen(QWidget& window) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame(QPoint(), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace

TranscriptHistoryWindowController::TranscriptHistoryWindowController(TranscriptHistoryServiceInterface& history,
                                                                     Clipboard& clipboard)
    : presenter_(std::make_unique<TranscriptHistoryPresenter>(history, clipboard, &ui::shortDateTime)) {}

// The window goes first: its view listens to the presenter.
TranscriptHistoryWindowController::~TranscriptHistoryWindowController() { window_.reset(); }

void TranscriptHistoryWindowController::showWindow() {
    if (!window_) {
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle(QString::fromUtf8(TranscriptHistoryPresenter::kWindowTitle));
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ui::TranscriptHistoryView(*presenter_, window_.get()));
        window_->setMinimumSize(kMinimumSize);
        window_->resize(kInitialSize);
        centreOnScreen(*window_);
    }
    // show() alone would leave a minimised window minimised, so showNormal() restores it first.
    // raise() and activateWindow() then bring it to the front.
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

QWidget* TranscriptHistoryWindowController::window() const { return window_.get(); }

}  // namespace quonvera
