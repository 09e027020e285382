#include "ui/UpdatesNotConfigured.h"

#include "core/Log.h"
#include "platform/ApplicationIdentity.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace quonvera {
namespace {

QPointer<QMessageBox>& lastAlert() {
    static QPointer<QMessageBox> alert;
    return alert;
}

void showAlert() {
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8(kApplicationName),
                                QStringLiteral("Updates Not Configured"), QMessageBox::Ok);
    box->setInformativeText(QStringLiteral("Automatic updates are not yet configured for this development build. "
                                           "This will be enabled in release builds."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAccessibleName(QStringLiteral("Updates Not Configured"));
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->setText(QStringLiteral("OK"));
        ok->setAccessibleName(QStringLiteral("OK"));
    }
    lastAlert() = box;
    // Modal to the application like an alert, but the event loop keeps running: dictation goes on.
    box->open();
    box->raise();
    box->activateWindow();
}

}  // namespace

UpdatesNotConfigured::UpdatesNotConfigured() {
    logLine("UpdateManager: Update framework not configured - public signing key missing or invalid");
}

void UpdatesNotConfigured::checkForUpdates() {
    logLine("UpdateManager: Cannot check for updates - update framework not configured");
    QTimer::singleShot(0, [] { showAlert(); });
}

QWidget* UpdatesNotConfigured::openAlert() { return lastAlert().data(); }

}  // namespace quonvera
