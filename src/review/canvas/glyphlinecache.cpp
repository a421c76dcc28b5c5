#include "review/canvas/glyphlinecache.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < 1e-9;
}

// Where the painter can put pixels, in device pixels: its device, its system
// clip and its own clip; none when nothing bounds it.
std::optional<QRect> drawableArea(const QPainter &painter)
{
    std::optional<QRect> area;
    const auto meet = [&area](const QRect &r) { area = area ? area->intersected(r) : r; };
    if (const QPaintEngine *engine = painter.paintEngine()) {
        if (const QPaintDevice *device = engine->paintDevice(); device && device->devType() == QInternal::Image)
            meet(static_cast<const QImage *>(device)->rect());
        const QRegion system = engine->systemClip();
        if (!system.isEmpty())
            meet(system.boundingRect());
    }
    if (painter.hasClipping())
        meet(painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect());
    return area;
}

} // namespace

void GlyphLineCache::keep(qsizetype count)
{
    if (m_entries.size() > count)
        m_entries.resize(count);
}

QSize GlyphLineCache::keptSize(qsizetype slot) const
{
    return slot >= 0 && slot < m_entries.size() ? m_entries[slot].image.size() : QSize();
}

namespace {

// One subpath of a path: its elements [start, end) and the bounds of its
// points (the control points bound the curves between them).
struct Subpath
{
    int start = 0;
    int end = 0;
    QRectF bounds;
};

QList<Subpath> subpathsOf(const QPainterPath &path)
{
    QList<Subpath> out;
    const int count = path.elementCount();
    int start = 0;
    while (start < count) {
        int end = start + 1;
        while (end < count && path.elementAt(end).type != QPainterPath::MoveToElement)
            ++end;
        double minX = path.elementAt(start).x, maxX = minX;
        double minY = path.elementAt(start).y, maxY = minY;
        for (int i = start + 1; i < end; ++i) {
            const QPainterPath::Element &e = path.elementAt(i);
            minX = std::min(minX, e.x);
            maxX = std::max(maxX, e.x);
            minY = std::min(minY, e.y);
            maxY = std::max(maxY, e.y);
        }
        out.append({start, end, QRectF(QPointF(minX, minY), QPointF(maxX, maxY))});
        start = end;
    }
    return out;
}

void append(QPainterPath &to, const QPainterPath &from, const Subpath &s)
{
    for (int i = s.start; i < s.end; ++i) {
        const QPainterPath::Element &e = from.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            to.moveTo(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            to.lineTo(e.x, e.y);
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < s.end) {
                const QPainterPath::Element &c2 = from.elementAt(i + 1);
                const QPainterPath::Element &end = from.elementAt(i + 2);
                to.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
}

bool meets(const QRectF &a, const QRectF &b)
{
    return a.right() >= b.left() && a.left() <= b.right() && a.bottom() >= b.top() && a.top() <= b.bottom();
}

} // namespace

QList<QPainterPath> GlyphLineCache::apart(const QPainterPath &glyphs, double gap)
{
    struct Group
    {
        QRectF bounds;
        QList<qsizetype> members;  // subpaths, in the path's order
    };
    const QList<Subpath> subpaths = subpathsOf(glyphs);
    QList<Group> groups;
    for (qsizetype i = 0; i < subpaths.size(); ++i) {
        const QRectF reach = subpaths[i].bounds.adjusted(-gap, -gap, gap, gap);
        Group joined{subpaths[i].bounds, {i}};
        // Every group it comes near joins it: a glyph's counters lie within
        // its outline, and outlines that touch share pixels.
        for (qsizetype g = groups.size() - 1; g >= 0; --g) {
            if (!meets(groups[g].bounds, reach))
                continue;
            joined.bounds = joined.bounds.united(groups[g].bounds);
            joined.members += groups[g].members;
            groups.removeAt(g);
        }
        std::sort(joined.members.begin(), joined.members.end());
        groups.append(joined);
    }
    QList<QPainterPath> out;
    out.reserve(groups.size());
    for (const Group &g : groups) {
        QPainterPath path;
        path.setFillRule(glyphs.fillRule());
        for (const qsizetype m : g.members)
            append(path, glyphs, subpaths[m]);
        out.append(path);
    }
    return out;
}

QPainterPath GlyphLineCache::outlinesReaching(const QPainterPath &glyphs, const QRectF &area)
{
    QPainterPath kept;
    kept.setFillRule(glyphs.fillRule());
    for (const Subpath &s : subpathsOf(glyphs))
        if (meets(s.bounds, area))
            append(kept, glyphs, s);
    return kept;
}

void GlyphLineCache::draw(QPainter &painter, const AnnotationRenderer::TextLine &line, Point baseline, qsizetype slot)
{
    if (line.isEmpty())
        return;
    QTransform full = painter.deviceTransform();
    full.translate(baseline.x, baseline.y);
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Only an upright scale lands a copied image on whole device pixels.
    if (full.type() > QTransform::TxScale || !isWhole(ratio) || slot < 0) {
        line.draw(painter, Point{baseline.x, baseline.y});
        return;
    }
    const QPointF whole(std::floor(full.dx()), std::floor(full.dy()));
    const QPointF fraction(full.dx() - whole.x(), full.dy() - whole.y());
    const QPoint origin = whole.toPoint();

    // The line's pixels and the part of them that shows, from `whole`.
    const QTransform local(full.m11(), 0, 0, full.m22(), fraction.x(), fraction.y());
    const QRect box = local.mapRect(line.inkBounds()).toAlignedRect().adjusted(-1, -1, 1, 1);
    QRect needed = box;
    if (const std::optional<QRect> drawable = drawableArea(painter))
        needed = box.intersected(drawable->translated(-origin));
    if (needed.isEmpty())
        return;

    if (m_entries.size() <= slot)
        m_entries.resize(slot + 1);
    Entry &e = m_entries[slot];
    const bool same = !e.image.isNull() && e.scaleX == full.m11() && e.scaleY == full.m22()
        && e.fraction == fraction && e.colour == line.color && e.area.contains(needed) && e.glyphs == line.glyphs
        && e.colourGlyphs == line.colourGlyphs;
    if (!same) {
        const QRect area = needed.adjusted(-margin, -margin, margin, margin).intersected(box);
        // Only the outlines that reach the area are filled: at a high zoom a
        // long line holds hundreds of letters that do not show.
        const QRectF reach = local.inverted().mapRect(QRectF(area));
        const QPainterPath outlines = area == box ? line.glyphs : outlinesReaching(line.glyphs, reach);
        e.glyphs = line.glyphs;
        e.colourGlyphs = line.colourGlyphs;
        e.colour = line.color;
        e.scaleX = full.m11();
        e.scaleY = full.m22();
        e.fraction = fraction;
        e.area = area;
        e.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        e.image.fill(Qt::transparent);
        QPainter raster(&e.image);
        raster.setRenderHints(painter.renderHints());
        raster.setTransform(local * QTransform::fromTranslate(-area.left(), -area.top()));
        raster.setPen(Qt::NoPen);
        raster.setBrush(line.color);
        // Glyph by glyph: Qt's rasteriser takes far longer over one path of
        // large glyphs than over each of them. Groups that share no device
        // pixel give the same pixels filled apart as together.
        const double pixel = 1 / std::max(std::min(std::abs(full.m11()), std::abs(full.m22())), 1e-9);
        for (const QPainterPath &group : apart(outlines, 2 * pixel))
            raster.drawPath(group);
        line.drawColourGlyphs(raster, Point{0, 0}, reach);
    }
    // Back to device pixels: the painter's own scale, of which the device's
    // pixel ratio is a part, is undone by the image's ratio.
    painter.save();
    painter.resetTransform();
    const QTransform device = painter.deviceTransform();
    e.image.setDevicePixelRatio(device.m11());
    const QPointF at = (whole + QPointF(e.area.topLeft()) - QPointF(device.dx(), device.dy())) / device.m11();
    painter.drawImage(at, e.image);
    painter.restore();
}
