#include "ui/TrayIcons.h"

#include <QFile>
#include <QPixmap>

namespace quonvera::ui {

QIcon trayIcon(const QString& name) {
    const QString path = QStringLiteral(":/tray/%1.svg").arg(name);
    if (!QFile::exists(path)) return {};
    // Fixed pixmaps rather than the scalable image: StatusNotifierItem hosts receive the sizes
    // the icon lists, and an XEmbed tray paints the one nearest its 22 px.
    const QIcon scalable(path);
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(scalable.pixmap(QSize(size, size)));
    return icon;
}

}  // namespace quonvera::ui
