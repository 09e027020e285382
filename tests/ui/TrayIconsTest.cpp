#include "presentation/TrayStatus.h"
#include "ui/TrayIcons.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace quonvera::ui {
namespace {

int luminance(QColor color) { return (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000; }

// Pixels of the icon painted on a panel of `panel` colour that stand out from it clearly.
int pixelsStandingOut(const QIcon& icon, QColor panel, int size, QImage* painted = nullptr) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(panel);
    {
        QPainter painter(&image);
        icon.paint(&painter, image.rect());
    }
    int count = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (std::abs(luminance(image.pixelColor(x, y)) - luminance(panel)) > 100) ++count;
    if (painted) *painted = image;
    return count;
}

// An icon that does not load (resource missing, SVG plugin absent) is an invisible tray item;
// one drawn in a single dark or light colour disappears on a panel of that colour.
TEST(TrayIconsTest, EveryStateHasAnIconThatReadsOnLightAndDarkPanels) {
    const std::vector<AppState> states = {AppState::idle(),         AppState::recording(),
                                          AppState::transcribing(), AppState::streamingTranscription(),
                                          AppState::downloadingModel(), AppState::cancelled(),
                                          AppState::error("x")};
    const QColor light(0xF0, 0xF0, 0xF0), dark(0x2B, 0x2B, 0x2B);
    const char* preview = std::getenv("QUONVERA_TRAY_ICON_PREVIEW");  // a PNG to look at
    QImage sheet(24 * static_cast<int>(states.size()), 48, QImage::Format_ARGB32);
    for (std::size_t i = 0; i < states.size(); ++i) {
        const std::string name = trayStatusFor(states[i]).iconName;
        const QIcon icon = trayIcon(QString::fromStdString(name));
        ASSERT_FALSE(icon.isNull()) << name;
        QImage onLight, onDark;
        EXPECT_GT(pixelsStandingOut(icon, light, 22, &onLight), 40) << name << " on a light panel";
        EXPECT_GT(pixelsStandingOut(icon, dark, 22, &onDark), 40) << name << " on a dark panel";
        QPainter painter(&sheet);
        painter.drawImage(static_cast<int>(i) * 24, 0, onLight.scaled(24, 24));
        painter.drawImage(static_cast<int>(i) * 24, 24, onDark.scaled(24, 24));
    }
    if (preview) sheet.scaled(sheet.size() * 4).save(QString::fromLocal8Bit(preview));
    EXPECT_TRUE(trayIcon(QStringLiteral("no-such-state")).isNull());
}

// The icon changes with every dictation; rendering it afresh each time would leave its pixmaps
// in Qt's shared pixmap cache until the cache is full, pushing out what others keep there.
TEST(TrayIconsTest, ChangingTheIconLeavesNothingInThePixmapCache) {
    const int limit = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(1024);  // KB
    QPixmap kept(64, 64);
    kept.fill(Qt::red);
    const auto key = QPixmapCache::insert(kept);
    for (int i = 0; i < 100; ++i) {  // about 35 KB of pixmaps each
        for (const auto& state : {AppState::idle(), AppState::recording()})
            trayIcon(QString::fromStdString(trayStatusFor(state).iconName));
    }
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(key, &found)) << "changing the tray icon filled the pixmap cache";
    QPixmapCache::remove(key);
    QPixmapCache::setCacheLimit(limit);
}

}  // namespace
}  // namespace quonvera::ui
