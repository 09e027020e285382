#include "ui/Style.h"

#include <QImage>
#include <QPixmapCache>
#include <gtest/gtest.h>

namespace quonvera::ui {
namespace {

// A symbol that does not load (resource not linked, SVG plugin missing) would leave empty spaces
// and an invisible tray icon, with no error anywhere.
TEST(StyleTest, BundledSymbolsArePaintedInTheAskedColour) {
    ASSERT_TRUE(hasSymbol("waveform"));
    const QImage image = symbol("waveform", 32, colors::orange).toImage();
    ASSERT_FALSE(image.isNull());
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 255) continue;
            ++painted;
            EXPECT_EQ(pixel.rgb(), colors::orange.rgb()) << x << "," << y;
        }
    }
    EXPECT_GT(painted, 20);
    EXPECT_FALSE(hasSymbol("no.such.symbol"));
}

// Every window draws its symbols and icons afresh when it is opened. Were each to leave a copy in
// Qt's shared pixmap cache, the program would grow with every window opened until the cache is
// full, pushing out what others keep there.
TEST(StyleTest, DrawingSymbolsLeavesNothingInThePixmapCache) {
    const int limit = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(1024);  // KB
    QPixmap kept(64, 64);
    kept.fill(Qt::red);
    const auto key = QPixmapCache::insert(kept);
    for (int i = 0; i < 200; ++i) {
        symbol("waveform", 64, colors::orange);  // 16 KB each
        // A tab or button asks its icon for a size and look it was not given; Qt caches that.
        symbolIcon("waveform", colors::orange).pixmap(QSize(40, 40), QIcon::Disabled);
    }
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(key, &found)) << "drawing symbols filled the pixmap cache";
    QPixmapCache::remove(key);
    QPixmapCache::setCacheLimit(limit);
}

TEST(StyleTest, TextStylesAreSetInPixels) {
    EXPECT_EQ(font(TextStyle::body).pixelSize(), 13);
    EXPECT_EQ(font(TextStyle::headline).weight(), QFont::DemiBold);
    EXPECT_EQ(font(TextStyle::caption, QFont::Medium).pixelSize(), 10);
}

}  // namespace
}  // namespace quonvera::ui
