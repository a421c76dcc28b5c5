/*
 * Checks the pixmap that applicationIcon returns, once with a null window icon and once with a
 * plain red one. The window icon is global to the application, so both tests hold a guard that
 * puts the old one back.
 */
#include "windows/appicon.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>

namespace {
// Restores the application's window icon after a test changed it.
struct WindowIconGuard
{
    QIcon saved = QGuiApplication::windowIcon();
    ~WindowIconGuard() { QGuiApplication::setWindowIcon(saved); }
};
} // namespace

TEST(ApplicationIcon, DrawsATileWhenTheApplicationHasNoIcon)
{
    WindowIconGuard guard;
    QGuiApplication::setWindowIcon(QIcon());
    const QPixmap icon = applicationIcon(64, 2);
    // 64 at ratio 2 gives 64 * 2 = 128 device pixels a side.
    EXPECT_EQ(icon.size(), QSize(128, 128));
    EXPECT_EQ(icon.devicePixelRatio(), 2);
    const QImage image = icon.toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);   // outside the tile's rounded corner
    EXPECT_EQ(qAlpha(image.pixel(64, 20)), 255); // inside the tile
}

TEST(ApplicationIcon, UsesTheApplicationsWindowIconWhenSet)
{
    WindowIconGuard guard;
    QPixmap red(32, 32);
    red.fill(Qt::red);
    QGuiApplication::setWindowIcon(QIcon(red));
    const QImage image = applicationIcon(32).toImage();
    EXPECT_EQ(QColor(image.pixel(16, 16)), QColor(Qt::red));
}
