/*
 * Shows desktop notifications through the freedesktop Notifications service on the session bus.
 * show escapes the body when serverReadsMarkup finds that the server parses markup, then sends
 * Notify asynchronously and reports the outcome to the completion once the reply arrives. The
 * markup question is asked only once and the answer is cached.
 */
#include "platform/linux/DBusUserNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace quonvera {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCapabilitiesTimeoutMs = 500;

}  // namespace

bool DBusUserNotifications::serverReadsMarkup() {
    // Asked at most once per object: the first answer, or the assumption made when there is none,
    // stays in serverReadsMarkup_ for later calls.
    if (!serverReadsMarkup_) {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
            QDBus::Block, kCapabilitiesTimeoutMs);
        // Without an answer, assume markup: an escaped "&amp;" is better than a lost text.
        serverReadsMarkup_ = reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
                             reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
    }
    return *serverReadsMarkup_;
}

void DBusUserNotifications::show(const UserNotification& notification,
                                 std::function<void(std::optional<std::string> error)> completion) {
    QString body = QString::fromStdString(notification.body);
    if (serverReadsMarkup()) {
        body = body.toHtmlEscaped();  // the text is the user's, not markup
    }
    QVariantMap hints;
    if (notification.silent) {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Notify arguments in order: application name, replaces-id 0 (a new notification), no icon,
    // summary, body, no actions, hints and expire timeout -1 (the server's default).
    call << QStringLiteral("Quonvera") << 0u << QString() << QString::fromStdString(notification.title) << body
         << QStringList() << hints << -1;

    // The watcher is a child of pendingCalls_, so a watcher whose reply never comes is deleted
    // together with that object.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), &pendingCalls_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [completion = std::move(completion)](QDBusPendingCallWatcher* finished) {
                         // The reply is copied out before deleteLater, which does not delete the
                         // watcher until control returns to the event loop.
                         const QDBusPendingReply<uint> reply = *finished;
                         finished->deleteLater();
                         if (!completion) {
                             return;
                         }
                         if (reply.isError()) {
                             completion(reply.error().message().toStdString());
                         } else {
                             completion(std::nullopt);
                         }
                     });
}

}  // namespace quonvera
