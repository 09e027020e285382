/*
 * Reports network connectivity from NetworkManager's State property to handler_. begin reads the
 * current state once, and the StateChanged signal reports each change after that. Whenever the
 * state cannot be learned, the handler is told connected.
 */
#include "platform/linux/NetworkManagerStateWatcher.h"

#include "platform/linux/NetworkManagerMonitor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace quonvera {
namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kInterface = QStringLiteral("org.freedesktop.NetworkManager");

}  // namespace

NetworkManagerStateWatcher::NetworkManagerStateWatcher(QDBusConnection bus, NetworkMonitor::Handler handler)
    : bus_(std::move(bus)), handler_(std::move(handler)) {}

void NetworkManagerStateWatcher::begin() {
    // With no bus to ask, the state is reported as connected.
    if (!bus_.isConnected() || !bus_.interface()) {
        handler_(true);
        return;
    }
    // Subscribed even when NetworkManager is not running yet, so that it is followed once it starts.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("StateChanged"), this, SLOT(onStateChanged(uint)));
    // If the service is absent, connected is reported now, and the subscription above delivers
    // real states once the service appears.
    if (!bus_.interface()->isServiceRegistered(kService).value()) {
        handler_(true);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kInterface << QStringLiteral("State");
    // A blocking call of up to 5 seconds; an invalid reply also counts as connected.
    const QDBusReply<QDBusVariant> reply = bus_.call(get, QDBus::Block, 5000);
    if (!reply.isValid()) {
        handler_(true);
        return;
    }
    // The property is a variant holding the numeric state, which NetworkManagerMonitor maps to
    // connected or not.
    handler_(NetworkManagerMonitor::isConnectedState(reply.value().variant().toUInt()));
}

void NetworkManagerStateWatcher::onStateChanged(uint state) { handler_(NetworkManagerMonitor::isConnectedState(state)); }

}  // namespace quonvera
