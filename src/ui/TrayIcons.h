#pragma once

#include <QIcon>
#include <QString>

namespace quonvera::ui {

// The tray icon for a state ("idle", "recording", ... as the menu presenter names them), from
// the bundled images in src/ui/tray: white or coloured shapes with a dark rim, so they read on
// light and dark panels alike. Rendered at the sizes panels ask for; never from an icon theme.
// A null icon when the name is not bundled.
QIcon trayIcon(const QString& name);

}  // namespace quonvera::ui
