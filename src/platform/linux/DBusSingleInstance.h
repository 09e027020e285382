#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace quonvera {

// One application per user session: the first process owns the application id as its name on the
// session bus and serves org.freedesktop.Application there; a later launch asks it to come
// forward instead of starting a second application.
class DBusSingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        first,       // this process is the application; `onActivate` runs for later launches
        handedOver,  // another process is the application and was asked to come forward
        noAnswer,    // another process holds the name but did not answer
        noBus,       // no session bus: nothing to coordinate with, this process runs on its own
    };

    // `applicationId` is a reverse-DNS name, e.g. "org.example.App".
    DBusSingleInstance(QString applicationId, std::function<void()> onActivate);
    ~DBusSingleInstance() override;

    Claim claim();

    // The object path of the application interface for `applicationId` ("/org/example/App").
    static QString objectPath(const QString& applicationId);

private:
    friend class ApplicationInterfaceAdaptor;  // calls activated()
    void activated();

    QString applicationId_;
    std::function<void()> onActivate_;
    bool registered_ = false;
};

}  // namespace quonvera
