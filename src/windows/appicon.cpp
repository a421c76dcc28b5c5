/*
 * Gives the application's icon as one pixmap or as a set of sizes. applicationIcon first asks Qt
 * for the window icon and paints its own tile only when that yields no pixmap;
 * applicationWindowIcon calls it once per size, so its result shows the painted tile only while no
 * window icon is set.
 */
#include "windows/appicon.h"

#include "menubar/statusitemcontroller.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

QPixmap applicationIcon(qreal size, qreal devicePixelRatio)
{
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const int pixels = int(std::ceil(size * dpr));
    const QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull()) {
        QPixmap pixmap = icon.pixmap(QSize(int(std::ceil(size)), int(std::ceil(size))), dpr);
        if (!pixmap.isNull())
            return pixmap;
    }

    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        // The pixmap still has a ratio of 1 here, so the drawing counts in device pixels: 32
        // points at a ratio of 1.5 give 48 pixels, a tile 42.24 wide and a glyph of 30. The inner
        // scope ends the painter before the ratio changes.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A tile inset like a desktop icon's, with room for its edge.
        const QRectF tile = QRectF(0, 0, pixels, pixels).adjusted(pixels * 0.06, pixels * 0.06,
                                                                 -pixels * 0.06, -pixels * 0.06);
        QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
        fill.setColorAt(0, QColor(0x3A, 0x3A, 0x3E));
        fill.setColorAt(1, Theme::ink());
        p.setPen(QPen(Theme::edge(), std::max(1.0, pixels / 96.0)));
        p.setBrush(fill);
        p.drawPath(continuousRoundedRect(tile, tile.width() * 0.225));
        const int glyph = int(std::round(tile.width() * 0.7));
        const QImage image = StatusItemController::icon(false, false, 0, glyph);
        p.drawImage(QPointF(tile.center().x() - glyph / 2.0, tile.center().y() - glyph / 2.0), image);
    }
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QIcon applicationWindowIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap = applicationIcon(size);
        pixmap.setDevicePixelRatio(1);
        icon.addPixmap(pixmap);
    }
    return icon;
}
