/*
 * Sends notifications to the notification server on the session bus. notify fires a Notify call
 * and ignores any reply. show and showOffering go through send, which escapes the body when the
 * server reads markup, adds the sound hint and action list, and makes an asynchronous call. That
 * call's watcher, parented to pendingCalls_, reports the outcome to the completion and records the
 * returned notification id with its action in actions_. The markup capability is asked once,
 * blocking, and then cached.
 */
#include "platform/linux/DBusNotifications.h"

#include <QDBusConnection>
#include <QDBusError>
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

// Notify's arguments in order: application name, replaces-id 0 (a new notification), icon,
// summary, body, actions as key and label pairs, hints, and timeout -1 (the server's default).
QDBusMessage notifyCall(const QString& icon, const std::string& title, const QString& body, const QVariantMap& hints,
                        const QStringList& actions = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Quonvera") << 0u << icon << QString::fromStdString(title) << body << actions << hints
         << -1;
    return call;
}

}  // namespace

// Touches no member: safe from any thread, as QDBusConnection::send is.
void DBusNotifications::notify(const std::string& title, const std::string& body) {
    QDBusConnection::sessionBus().send(
        notifyCall(QStringLiteral("input-keyboard"), title, QString::fromStdString(body), QVariantMap()));
}

bool DBusNotifications::serverReadsMarkup() {
    // Asked at most once per object; the first answer, or the assumption after a failed call, is
    // kept for the object's lifetime.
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

void DBusNotifications::show(const UserNotification& notification,
                             std::function<void(std::optional<std::string> error)> completion) {
    send(notification, {}, std::move(completion));
}

void DBusNotifications::showOffering(const UserNotification& notification, NotificationAction action,
                                     std::function<void(std::optional<std::string> error)> completion) {
    send(notification, std::move(action), std::move(completion));
}

void DBusNotifications::send(const UserNotification& notification, NotificationAction action,
                             std::function<void(std::optional<std::string> error)> completion) {
    QString body = QString::fromStdString(notification.body);
    // With markup, "a < b & c" becomes "a &lt; b &amp; c"; a server without markup would show
    // those entities literally, so it gets the raw text.
    if (serverReadsMarkup()) {
        body = body.toHtmlEscaped();  // the text is the user's, not markup
    }
    QVariantMap hints;
    if (notification.silent) {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    QStringList actions;
    // Offered only with both a label and something to run; if either is missing, a plain
    // notification is sent.
    if (action.run && !action.label.empty()) {
        // "default" is what a click on the notification itself invokes.
        const QString label = QString::fromStdString(action.label);
        // Two key and label pairs with the same label: "default" and "open".
        actions << QStringLiteral("default") << label << QStringLiteral("open") << label;
    }
    // The watcher is a child of pendingCalls_, so a call still pending when this object is
    // destroyed is deleted with it, and its lambda, which captures this, never runs.
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(notifyCall(QString(), notification.title, body, hints, actions)),
        &pendingCalls_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, completion = std::move(completion), run = std::move(action.run),
                      offersAction = !actions.isEmpty()](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<uint> reply = *finished;
                         finished->deleteLater();
                         // The reply carries the server's id for the notification; `run` is
                         // registered under it only when the call succeeded and an action was
                         // offered.
                         if (!reply.isError() && offersAction) actions_.add(reply.value(), run);
                         // A missing completion is allowed; actions_ has already been updated by
                         // then.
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

void DBusNotifications::requestAuthorization(AuthorizationCompletion completion) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, the completion runs at once, before this returns, refusing without an
    // error.
    if (!bus.isConnected()) {
        completion(false, std::nullopt);
        return;
    }
    // Serves only as a probe: any reply counts as granted, and its content is not read.
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"))),
        &pendingCalls_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [completion = std::move(completion)](QDBusPendingCallWatcher* finished) {
                         const QDBusMessage reply = finished->reply();
                         finished->deleteLater();
                         if (reply.type() == QDBusMessage::ReplyMessage) {
                             completion(true, std::nullopt);
                             return;
                         }
                         const QDBusError error(reply);
                         // No owner for the server's name means refused without an error text; any
                         // other failure passes its message on.
                         if (error.type() == QDBusError::ServiceUnknown || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
                             completion(false, std::nullopt);
                         } else {
                             completion(false, error.message().toStdString());
                         }
                     });
}

}  // namespace quonvera
