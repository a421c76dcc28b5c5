/*
 * Paints the key legend of the capture overlay and the small symbols that go with it. The bar is
 * rendered into an image, the two most recent images are kept in a cache shared by drawing,
 * releasing and counting, and the image is then put on the target with the model's alpha. The hint
 * is painted straight onto the target after that, outside the cache. The chip and icon painters
 * can also be called alone.
 */
#include "capture/overlaylegendpainter.h"

#include "capture/overlaytext.h"
#include "ui/keychips.h"
#include "ui/material.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace LegendPainter {

namespace {

// Scales the alpha the colour already has instead of replacing it: 0.5 with a factor of 0.6 gives
// 0.3.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

QColor white(double alpha)
{
    return withAlpha(Qt::white, alpha);
}

QColor black(double alpha)
{
    return withAlpha(Qt::black, alpha);
}

QRectF qt(const Rect &r)
{
    return r.toQt();
}

// The pen straddles the path, so callers inset the rectangle by half the pen width and take the
// same off the radius: for the bar, 0.25 with a width of 0.5, and radius 14 becomes 13.75. The
// line's outer edge then meets the edge of the fill.
void strokeRounded(QPainter &p, const Rect &r, double radius, const QColor &color, double width)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width));
    p.drawPath(continuousRoundedRect(qt(r), radius));
    p.restore();
}

void fillRounded(QPainter &p, const Rect &r, double radius, const QColor &color)
{
    p.fillPath(continuousRoundedRect(qt(r), radius), color);
}

const QColor &toneColor(LegendTone t)
{
    return t == LegendTone::tertiary ? Theme::tertiary() : Theme::secondary();
}

// Entries from x; returns the x after the last one and its 2-point gap.
double drawEntries(QPainter &p, const QList<LegendEntry> &entries, double x0, const Rect &bar)
{
    // Lit backgrounds first: entries joined to the next share one pill.
    double x = x0;
    std::optional<double> runStart;
    for (const LegendEntry &e : entries) {
        const double ew = OverlayLegend::entryWidth(e);
        if (e.active) {
            if (!runStart)
                runStart = x;
            if (!e.joinedWithNext) {
                // The pill spans the whole run, gaps included: joined entries 60 and 50 wide
                // starting at 100 give 162 + 50 - 100 = 112.
                fillRounded(p, Rect(*runStart, bar.minY() + 6, x + ew - *runStart, 32), 9, Theme::foreground());
                runStart.reset();
            }
        }
        x += ew + 2;
    }
    // The second pass must step exactly as the first, entry width plus 2, or the chips and labels
    // would drift off their pills.
    x = x0;
    const double mid = bar.midY();
    for (const LegendEntry &e : entries) {
        const double ew = OverlayLegend::entryWidth(e);
        const Rect chip(x + 8, mid - 10, OverlayLegend::chipWidth(e.key, 20), 20);
        drawKeyChip(p, e.key, e.active, chip);
        OverlayText::draw(p, {chip.maxX() + 8, mid - OverlayText::height(OverlayFont::entryLabel) / 2}, e.label,
                          OverlayFont::entryLabel, e.active ? Theme::ink() : toneColor(e.labelColor));
        x += ew + 2;
    }
    return x;
}

void drawBar(QPainter &p, const LegendModel &m)
{
    const Rect &bar = m.bar;
    paintShadow(p, qt(bar), 14, ThemeShadow{10, 34, 0.38});
    fillRounded(p, bar, 14, Theme::glass());
    strokeRounded(p, bar.insetBy(0.25, 0.25), 13.75, white(0.16), 0.5);

    double x = bar.minX() + 16;
    const double iconWidth = OverlayLegend::iconWidth(m.icon);
    drawModeIcon(p, m.icon, Rect(x, bar.midY() - 8, iconWidth, 16));
    x += iconWidth + 8;
    OverlayText::draw(p, {x, bar.midY() - OverlayText::height(OverlayFont::modeName) / 2}, m.mode,
                      OverlayFont::modeName, Theme::foreground());
    const double c = x + OverlayText::width(m.mode, OverlayFont::modeName) + 12;
    // The line covers c + 4 to c + 5 and the entries start at c + 11, which leaves 6 clear points.
    // Further on, `after` already holds the 2-point gap, so the second line also stands 6 points
    // past the last entry.
    p.fillRect(QRectF(c + 4, bar.midY() - 10, 1, 20), white(0.16));
    const double after = drawEntries(p, m.destinations, c + 11, bar);
    p.fillRect(QRectF(after + 4, bar.midY() - 10, 1, 20), white(0.16));
    drawEntries(p, m.extras, after + 11, bar);
}

} // namespace

namespace {

// The bar is drawn once into an image and reused while only its place or
// opacity changes (the slide, the fade): its shadow and text are the costly
// part of a frame. The image also makes the fade act on the bar as one piece.
struct Cached
{
    LegendModel key;
    qreal dpr = 1;
    QImage image;
};

std::array<std::optional<Cached>, 2> &barCache() // most recent first
{
    static std::array<std::optional<Cached>, 2> cache;
    return cache;
}

} // namespace

void releaseCache()
{
    for (std::optional<Cached> &c : barCache())
        c.reset();
}

qsizetype cachedBytes()
{
    qsizetype bytes = 0;
    for (const std::optional<Cached> &c : barCache())
        if (c)
            bytes += c->image.sizeInBytes();
    return bytes;
}

void draw(QPainter &p, const LegendModel &m)
{
    std::array<std::optional<Cached>, 2> &cache = barCache();
    constexpr double side = 40; // room for the shadow: 34 blur, 10 down
    constexpr double above = 30;

    // Whatever does not change the bar's picture gets a fixed value before the comparison; left as
    // it is, a moving origin or alpha would force a new image on each frame. The origin must be 0
    // also because drawBar places the bar by it, while the margins come from translate.
    LegendModel key = m;
    key.bar.origin = {0, 0};
    key.alpha = 1;
    key.hint.reset();
    key.hintBox.reset();
    key.hintLine.clear();
    key.isNotice = false;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
    if (!(cache[0] && cache[0]->key == key && cache[0]->dpr == dpr)) {
        // A hit in the second slot moves to the front, so a later miss drops the picture used
        // longest ago.
        if (cache[1] && cache[1]->key == key && cache[1]->dpr == dpr) {
            std::swap(cache[0], cache[1]);
        } else {
            // Margins are 40 left and right, 30 above and 50 below, where the shadow falls. A bar
            // of 600 by 44 needs 680 by 124 points, which is 1360 by 248 pixels at a ratio of 2.
            const QSizeF size(key.bar.width() + 2 * side, key.bar.height() + above + side + 10);
            QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter lp(&image);
            lp.setRenderHint(QPainter::Antialiasing, true);
            lp.translate(side, above);
            drawBar(lp, key);
            // The painter must let go of the image before it is moved into the cache.
            lp.end();
            cache[1] = std::move(cache[0]);
            cache[0] = Cached{key, dpr, std::move(image)};
        }
    }
    p.save();
    p.setOpacity(std::clamp(m.alpha, 0.0, 1.0));
    p.drawImage(QPointF(m.bar.minX() - side, m.bar.minY() - above), cache[0]->image);
    p.restore();
    if (m.hintBox)
        drawHint(p, m.hintLine, m.isNotice, *m.hintBox);
}

// Centres the key's text by its measured size, then shifts it by the symbol's own offset. An
// active chip sits on a pill in the foreground colour, so it changes to a dark tint and ink text
// to stay visible.
void drawKeyChip(QPainter &p, const QString &key, bool active, const Rect &r)
{
    fillRounded(p, r, 5, active ? black(0.09) : white(0.13));
    const QFont &font = OverlayText::font(OverlayFont::keyCap);
    const QPointF offset = keySymbolOffset(key, font);
    const double w = OverlayText::width(key, OverlayFont::keyCap);
    const double h = OverlayText::height(OverlayFont::keyCap);
    OverlayText::draw(p, {r.midX() - w / 2 + offset.x(), r.midY() + offset.y() - h / 2}, key, OverlayFont::keyCap,
                      active ? Theme::ink() : Theme::foreground());
}

// For area and window, r gives just the top left corner: their coordinates are fixed points within
// a 16 by 16 square and do not scale.
void drawModeIcon(QPainter &p, ModeIcon icon, const Rect &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(r.minX(), r.minY());
    QPen pen(Theme::foreground(), 1.4);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case ModeIcon::area: {
        const QPointF corners[4][3] = {
            {{1.5, 5}, {1.5, 1.5}, {5, 1.5}},
            {{11, 1.5}, {14.5, 1.5}, {14.5, 5}},
            {{14.5, 11}, {14.5, 14.5}, {11, 14.5}},
            {{5, 14.5}, {1.5, 14.5}, {1.5, 11}},
        };
        for (const auto &c : corners)
            p.drawPolyline(c, 3);
        break;
    }
    case ModeIcon::window:
        p.drawPath(continuousRoundedRect(QRectF(1.5, 2.5, 13, 11), 2));
        p.drawLine(QPointF(1.5, 5.5), QPointF(14.5, 5.5));
        break;
    case ModeIcon::screen:
        // The translation is undone first: drawDisplaysIcon moves to r itself and would otherwise
        // be shifted twice. The early return keeps restore from running a second time.
        p.restore();
        drawDisplaysIcon(p, true, r);
        return;
    }
    p.restore();
}

void drawDisplaysIcon(QPainter &p, bool outlinedSecond, const Rect &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(r.minX(), r.minY());
    p.setPen(QPen(Theme::foreground(), 1.3));
    p.setBrush(Theme::foreground());
    p.drawPath(continuousRoundedRect(QRectF(1, 2, 16, 11), 1.5));
    p.setBrush(outlinedSecond ? QBrush(Qt::NoBrush) : QBrush(Theme::foreground()));
    p.drawPath(continuousRoundedRect(QRectF(20, 4, 9, 7), 1.2));
    p.restore();
}

void drawHint(QPainter &p, const QString &text, bool isNotice, const Rect &box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    fillRounded(p, box, 8, Theme::glass());
    double inset = 12;
    OverlayFont font = OverlayFont::hint;
    if (isNotice) {
        // Room for the icon: 10 points of margin, 14 of icon and 8 of gap.
        inset = 32;
        font = OverlayFont::notice;
        strokeRounded(p, box.insetBy(0.5, 0.5), 7.5, withAlpha(Theme::warning(), 0.6), 1);
        drawWarningIcon(p, Rect(box.minX() + 10, box.midY() - 7, 14, 14));
    } else {
        strokeRounded(p, box.insetBy(0.25, 0.25), 7.75, white(0.14), 0.5);
    }
    OverlayText::draw(p, {box.minX() + inset, box.midY() - OverlayText::height(font) / 2}, text, font,
                      Theme::foreground());
    p.restore();
}

// Coordinates are on a grid of 16 units scaled by the width; the height of r plays no part in the
// size. In a hint the icon is 14 wide, so u is 0.875 and the pen 1.4.
void drawWarningIcon(QPainter &p, const Rect &r)
{
    const double u = r.width() / 16;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(r.minX(), r.minY());
    QPen pen(Theme::warning(), 1.6 * u);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath triangle;
    triangle.moveTo(8 * u, 2.2 * u);
    triangle.lineTo(14.2 * u, 13.2 * u);
    triangle.lineTo(1.8 * u, 13.2 * u);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.drawLine(QPointF(8 * u, 6.5 * u), QPointF(8 * u, 9.7 * u));
    // A line of 0.1 unit with round caps comes out as a dot.
    p.drawLine(QPointF(8 * u, 11.6 * u), QPointF(8 * u, 11.7 * u));
    p.restore();
}

} // namespace LegendPainter
