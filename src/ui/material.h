#pragma once

#include <QThreadPool>

#include "ui/theme.h"

#include <QImage>
#include <QRectF>

#include <functional>

class QPainter;

// What lies behind a surface, where we own those pixels (the overlay's frozen
// screens, say): `image` shows the area `rect` of the painter's coordinates.
struct Backdrop
{
    QImage image;
    QRectF rect;
};

// Draws a blurred backdrop inside a shape. Without a compositor the desktop
// behind our windows cannot be read, so this blurs only pixels we were given;
// a material without a backdrop shows its translucent fill alone.
namespace BehindWindowBlur {
// Blur radius of the heads-up look, in points.
inline constexpr qreal radius = 20;
void paint(QPainter &p, const QPainterPath &shape, const Backdrop &backdrop);
} // namespace BehindWindowBlur

// Draws the blurred drop shadow of a rounded rectangle. With `outsideOnly` the
// shadow is left out under the surface, so that a translucent fill is not
// muddied by it.
void paintShadow(QPainter &p, const QRectF &surface, qreal cornerRadius, const ThemeShadow &shadow,
                 bool outsideOnly = true);
// Blurs the shadow picture of a large rounded rectangle of this look on a
// worker of `pool` and keeps it, so that the first paint of such a surface
// (the tray's card when it first shows) blurs nothing. Nothing when it is
// kept; a paint that comes first makes its own.
void prepareShadow(qreal cornerRadius, const ThemeShadow &shadow, qreal dpr,
                   QThreadPool *pool = QThreadPool::globalInstance());
// How many shadow pictures were blurred (the shadow cache's misses).
[[nodiscard]] int shadowBlursMade();

// A material drawn behind a surface: the shadow, the blurred backdrop (when
// the material blurs and one is given), the fill, then the content clipped to
// the shape, then the hairline edge over it.
struct MaterialBackground
{
    ThemeMaterial material;
    qreal cornerRadius = 0;
    bool drawsShadow = true;

    [[nodiscard]] QPainterPath shape(const QRectF &surface) const;
    // Room the drawn shadow needs around the surface; none when no shadow is drawn.
    [[nodiscard]] QMarginsF shadowInsets() const;

    void paintBehind(QPainter &p, const QRectF &surface, const Backdrop *backdrop = nullptr) const;
    void paintEdge(QPainter &p, const QRectF &surface) const;
    void paint(QPainter &p, const QRectF &surface, const std::function<void(QPainter &)> &content = {},
               const Backdrop *backdrop = nullptr) const;
};
