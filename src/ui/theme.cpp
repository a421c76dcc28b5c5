#include "ui/theme.h"

#include <algorithm>

namespace {
QColor rgb(int r, int g, int b, qreal alpha = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(float(alpha));
    return c;
}
QColor white(qreal alpha)
{
    return rgb(255, 255, 255, alpha);
}
} // namespace

namespace Theme {
// Function-local statics: each colour is made once, on first use, and the
// initialisation is thread-safe.
const QColor &foreground() { static const QColor c = rgb(0xF5, 0xF5, 0xF7); return c; }
const QColor &secondary() { static const QColor c = rgb(0xC7, 0xC7, 0xCC); return c; }
const QColor &tertiary() { static const QColor c = rgb(0x98, 0x98, 0x9D); return c; }
const QColor &ink() { static const QColor c = rgb(0x1C, 0x1C, 0x1E); return c; }
const QColor &divider() { static const QColor c = white(0.10); return c; }
const QColor &control() { static const QColor c = white(0.10); return c; }
const QColor &edge() { static const QColor c = white(0.16); return c; }
const QColor &accent() { static const QColor c = rgb(0x2E, 0x7B, 0xFF); return c; }
const QColor &guide() { static const QColor c = rgb(0xFF, 0x2D, 0x78); return c; }
const QColor &danger() { static const QColor c = rgb(0xFF, 0x69, 0x61); return c; }
const QColor &warning() { static const QColor c = rgb(0xFF, 0x8A, 0x00); return c; }
const QColor &success() { static const QColor c = rgb(0x7D, 0xF0, 0xBE); return c; }
const QColor &scrim() { static const QColor c = rgb(0x08, 0x0A, 0x0E, 0.5); return c; }
const QColor &glass() { static const QColor c = rgb(0x1C, 0x1C, 0x1E, 0.86); return c; }
const QColor &window() { static const QColor c = rgb(0x23, 0x23, 0x25); return c; }
const QColor &toastFill() { static const QColor c = rgb(0x3A, 0x3A, 0x3C); return c; }
const QColor &tileChrome() { static const QColor c = rgb(0x1C, 0x1C, 0x1E); return c; }
const QColor &thumbPlaceholder() { static const QColor c = white(0.14); return c; }
const QColor &returnHint() { static const QColor c = rgb(0x55, 0x55, 0x5A); return c; }
const QColor &tagText() { static const QColor c = rgb(0xFF, 0xB4, 0x5C); return c; }

namespace {
QFont makeFont(const QString &family, qreal size, QFont::Weight weight)
{
    QFont f(family);
    // Sizes are in logical pixels: a point of the interface is a logical pixel,
    // whatever DPI the desktop reports.
    f.setPixelSize(std::max(1, qRound(size)));
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}
} // namespace

QFont font(qreal size, QFont::Weight weight)
{
    return makeFont(QStringLiteral("Inter"), size, weight);
}

QFont monoFont(qreal size, QFont::Weight weight)
{
    return makeFont(QStringLiteral("DejaVu Sans Mono"), size, weight);
}
} // namespace Theme

QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    const qreal limit = std::min(r.width(), r.height()) / 2;
    radius = std::max<qreal>(0, radius);
    if (radius <= 0 || limit <= 0) {
        path.addRect(r);
        return path;
    }
    // The smoothed corner reaches 1.528665 radii along each edge; where that
    // does not fit, a circular corner as large as possible is the closest shape.
    constexpr qreal reach = 1.52866483;
    if (radius * reach > limit) {
        const qreal c = std::min(radius, limit);
        path.addRoundedRect(r, c, c);
        return path;
    }

    // One corner as cubic pieces in a frame where the corner lies at the origin
    // and the curve runs from the edge along +x inward to the edge along +y.
    // (ax, ay) = along the incoming edge, away from the corner; mapped per corner.
    struct Piece { qreal c1x, c1y, c2x, c2y, x, y; };
    static constexpr Piece pieces[] = {
        {1.08849323, 0.0, 0.86840689, 0.02222656, 0.66993427, 0.06549600},
        {0.63149399, 0.07491100, 0.63149399, 0.07491100, 0.63149399, 0.07491100},
        {0.37282392, 0.16905899, 0.16905899, 0.37282392, 0.07491100, 0.63149399},
        {0.07491100, 0.63149399, 0.07491100, 0.63149399, 0.06549600, 0.66993427},
        {0.02222656, 0.86840689, 0.0, 1.08849323, 0.0, reach},
    };
    // Each corner: its position and the unit vectors along the incoming edge
    // (u, pointing back along it) and the outgoing edge (v).
    struct Corner { QPointF at, u, v; };
    const Corner corners[] = {
        {r.topRight(), {-1, 0}, {0, 1}},
        {r.bottomRight(), {0, -1}, {-1, 0}},
        {r.bottomLeft(), {1, 0}, {0, -1}},
        {r.topLeft(), {0, 1}, {1, 0}},
    };
    auto map = [&](const Corner &c, qreal a, qreal b) {
        return c.at + c.u * (a * radius) + c.v * (b * radius);
    };
    path.moveTo(map(corners[3], 0, reach));
    for (const Corner &c : corners) {
        path.lineTo(map(c, reach, 0));
        for (const Piece &p : pieces)
            path.cubicTo(map(c, p.c1x, p.c1y), map(c, p.c2x, p.c2y), map(c, p.x, p.y));
    }
    path.closeSubpath();
    return path;
}

QMarginsF ThemeShadow::insets() const
{
    return QMarginsF(blur, std::max<qreal>(blur - y, 0), blur, blur + y);
}

const ThemeMaterial &ThemeMaterial::panel()
{
    static const ThemeMaterial m{Theme::glass(), true, Theme::edge(), true, ThemeShadow{10, 34, 0.38}};
    return m;
}

const ThemeMaterial &ThemeMaterial::preview()
{
    static const ThemeMaterial m{QColor::fromRgbF(0x2C / 255.f, 0x2C / 255.f, 0x2E / 255.f, 0.97f), false,
                                 QColor::fromRgbF(1, 1, 1, 0.18f), true, ThemeShadow{14, 40, 0.5}};
    return m;
}

const ThemeMaterial &ThemeMaterial::toast()
{
    static const ThemeMaterial m{Theme::toastFill(), false, std::nullopt, true, ThemeShadow{8, 24, 0.35}};
    return m;
}

const ThemeMaterial &ThemeMaterial::tray()
{
    static const ThemeMaterial m{Theme::glass(), true, Theme::edge(), true, ThemeShadow{18, 50, 0.45}};
    return m;
}
