/*
 * Exposes org.freedesktop.Application on the owning DBusSingleInstance's object, turning each of
 * its three methods, whatever the arguments, into one call of the owner's activated().
 */
#include "platform/linux/DBusApplicationAdaptor.h"

#include "platform/linux/DBusSingleInstance.h"

namespace quonvera {

ApplicationInterfaceAdaptor::ApplicationInterfaceAdaptor(DBusSingleInstance* owner)
    : QDBusAbstractAdaptor(owner), owner_(owner) {}

void ApplicationInterfaceAdaptor::Activate(const QVariantMap&) { owner_->activated(); }
void ApplicationInterfaceAdaptor::Open(const QStringList&, const QVariantMap&) { owner_->activated(); }
void ApplicationInterfaceAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
    owner_->activated();
}

}  // namespace quonvera
