/*
 * Carries out a check for updates in a build that has no update framework. The object logs once
 * when made, and each check or showAlert queues an informational alert. Each alert is built afresh
 * and deleted when closed. Only a guarded pointer remembers it, and Qt clears that pointer when
 * the box is destroyed, so openAlert yields the latest alert still open, or null.
 */
#include "ui/UpdatesNotConfigured.h"

#include "core/Log.h"
#include "platform/ApplicationIdentity.h"
#include "ui/Style.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace quonvera {
namespace {

// A function-local static that outlives every alert. Because it is a QPointer, it turns null by
// itself once the box deletes itself on close.
QPointer<QMessageBox>& lastAlert() {
    static QPointer<QMessageBox> alert;
    return alert;
}

void presentAlert() {
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8(kApplicationName),
                                QStringLiteral("Updates Not Configured"), QMessageBox::Ok);
    box->setInformativeText(QStringLiteral("Automatic updates are not yet configured for this development build. "
                                           "This will be enabled in release builds."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAccessibleName(QStringLiteral("Updates Not Configured"));
    // The button is relabelled and its icon cleared, whatever text and icon the platform style
    // would otherwise give it.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->setText(QStringLiteral("OK"));
        ok->setIcon(QIcon());
        ok->setAccessibleName(QStringLiteral("OK"));
    }
    // An alert's message is its headline; the explanation reads as a paragraph, not a column.
    if (auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        message->setFont(ui::font(ui::TextStyle::headline));
    if (auto* explanation = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        explanation->setFont(ui::font(ui::TextStyle::callout));
        explanation->setMinimumWidth(300);
    }
    // Only the newest box is kept. An older alert still on screen stays open but can no longer be
    // reached through openAlert.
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
    // The zero-delay timer defers building the alert to the event loop, so the caller returns
    // first. The same deferral is used by showAlert.
    QTimer::singleShot(0, [] { presentAlert(); });
}

void UpdatesNotConfigured::showAlert() { QTimer::singleShot(0, [] { presentAlert(); }); }

QWidget* UpdatesNotConfigured::openAlert() { return lastAlert().data(); }

}  // namespace quonvera
