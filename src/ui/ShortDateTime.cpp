/*
 * Converts the time to whole milliseconds since the epoch (1.9 ms becomes 1 ms), makes a local
 * QDateTime and formats it with the system locale's short format.
 */
#include "ui/ShortDateTime.h"

#include <QDateTime>
#include <QLocale>

namespace quonvera::ui {

std::string shortDateTime(WallTime time) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds));
    return QLocale::system().toString(local, QLocale::ShortFormat).toStdString();
}

}  // namespace quonvera::ui
