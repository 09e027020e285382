#include "ui/TrayIcons.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPixmap>

namespace quonvera::ui {

QIcon trayIcon(const QString& name) {
    // One icon per name for the whole run: the icon changes with every dictation, and each
    // scalable image rendered afresh would leave its pixmaps in Qt's pixmap cache.
    static auto& icons = []() -> QHash<QString, QIcon>& {
        static QHash<QString, QIcon> made;
        qAddPostRoutine([] { made.clear(); });  // before the application object is gone
        return made;
    }();
    if (auto found = icons.constFind(name); found != icons.constEnd()) return *found;
    const QString path = QStringLiteral(":/tray/%1.svg").arg(name);
    if (!QFile::exists(path)) return {};
    // Fixed pixmaps rather than the scalable image: StatusNotifierItem hosts receive the sizes
    // the icon lists, and an XEmbed tray paints the one nearest its 22 px.
    const QIcon scalable(path);
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(scalable.pixmap(QSize(size, size)));
    icons.insert(name, icon);
    return icon;
}

}  // namespace quonvera::ui
