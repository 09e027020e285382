#include "platform/linux/DBusSingleInstance.h"

#include "platform/linux/DBusApplicationAdaptor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QThread>
#include <QVariantMap>

namespace quonvera {

namespace {

constexpr int kActivateTimeoutMs = 5000;
constexpr int kAttempts = 5;
constexpr unsigned long kRetryPauseMs = 100;

bool holderWentAway(const QDBusError& error) {
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected ||
           error.type() == QDBusError::UnknownObject ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

}  // namespace

DBusSingleInstance::DBusSingleInstance(QString applicationId, std::function<void()> onActivate)
    : applicationId_(std::move(applicationId)), onActivate_(std::move(onActivate)) {
    new ApplicationInterfaceAdaptor(this);
}

DBusSingleInstance::~DBusSingleInstance() {
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(applicationId_);
    bus.unregisterObject(objectPath(applicationId_));
}

QString DBusSingleInstance::objectPath(const QString& applicationId) {
    QString path = QStringLiteral("/") + applicationId;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

DBusSingleInstance::Claim DBusSingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Claim::noBus;
    // A holder that is just quitting lets the name go a moment after it stops answering: then
    // this launch becomes the application.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) QThread::msleep(kRetryPauseMs);
        // The object is in place before the name is taken, so an activation that arrives the
        // moment the name is ours finds it.
        bus.registerObject(objectPath(applicationId_), this, QDBusConnection::ExportAdaptors);
        // Taking the name is atomic on the bus: of two launches at the same moment exactly one wins.
        const auto reply = bus.interface()->registerService(applicationId_, QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            registered_ = true;
            return Claim::first;
        }
        bus.unregisterObject(objectPath(applicationId_));
        QDBusMessage call = QDBusMessage::createMethodCall(applicationId_, objectPath(applicationId_),
                                                           QStringLiteral("org.freedesktop.Application"),
                                                           QStringLiteral("Activate"));
        call << QVariantMap();
        const QDBusMessage answer = bus.call(call, QDBus::Block, kActivateTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage) return Claim::handedOver;
        if (!holderWentAway(QDBusError(answer))) return Claim::noAnswer;
    }
    return Claim::noAnswer;
}

void DBusSingleInstance::activated() {
    if (onActivate_) onActivate_();
}

}  // namespace quonvera
