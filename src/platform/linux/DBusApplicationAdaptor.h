#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace quonvera {

class DBusSingleInstance;

// org.freedesktop.Application, the interface desktops use to activate a running application.
// Every call brings the application forward.
class ApplicationInterfaceAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationInterfaceAdaptor(DBusSingleInstance* owner);

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData);

private:
    DBusSingleInstance* owner_;
};

}  // namespace quonvera
