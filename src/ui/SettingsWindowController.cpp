/*
 * Builds the settings window from the environment, one tab per area, and lets the controller
 * create it on demand. The window deletes itself on close, and the controller's QPointer then
 * reads null, so the next showWindow builds a new window with fresh tabs. The Permissions tab is
 * refreshed each time code shows the window.
 */
#include "ui/SettingsWindowController.h"

#include "ui/AISettingsTab.h"
#include "ui/GeneralSettingsTab.h"
#include "ui/PermissionsSettingsTab.h"
#include "ui/Style.h"
#include "ui/UpdatesSettingsTab.h"

#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quonvera::ui {
namespace {

constexpr int kWidth = 450;
constexpr int kHeight = 480;

}  // namespace

SettingsWindow::SettingsWindow(const SettingsWindowEnvironment& environment) : QWidget(nullptr, Qt::Window) {
    // Closing destroys the window and all its tabs, which clears window_ in the controller.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quonvera Settings"));
    setAccessibleName(QStringLiteral("Settings"));
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    const QColor iconColor = labelColor();
    // The tabs are created without a parent; addTab reparents them into the tab widget, which then
    // owns them.
    general_ = new GeneralSettingsTab(environment);
    tabs_->addTab(general_, symbolIcon(QStringLiteral("gear"), iconColor), QStringLiteral("General"));
    tabs_->addTab(new AISettingsTab(environment.settings), symbolIcon(QStringLiteral("sparkles"), iconColor),
                  QStringLiteral("AI"));
    tabs_->addTab(new UpdatesSettingsTab(environment.settings, environment.checkForUpdates),
                  symbolIcon(QStringLiteral("arrow.triangle.2.circlepath"), iconColor), QStringLiteral("Updates"));
    permissions_ = new PermissionsSettingsTab(environment.permissions);
    tabs_->addTab(permissions_, symbolIcon(QStringLiteral("lock.shield"), iconColor), QStringLiteral("Permissions"));
    layout->addWidget(tabs_);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only a show made by code re-reads the permissions.
    if (!event->spontaneous()) permissions_->refresh();
}

SettingsWindowController::SettingsWindowController(SettingsWindowEnvironment environment)
    : environment_(std::move(environment)) {}

// delete on a null QPointer's data is a no-op, so this also holds when the window was already
// closed.
SettingsWindowController::~SettingsWindowController() { delete window_.data(); }

void SettingsWindowController::showWindow() {
    if (!window_) window_ = new SettingsWindow(environment_);
    // show() alone would leave a minimised window minimised; showNormal restores it first.
    if (window_->isMinimized()) window_->showNormal();
    else window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace quonvera::ui
