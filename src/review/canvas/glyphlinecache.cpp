#include "review/canvas/glyphlinecache.h"

#include <QPaintEngine>
#include <QPainter>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <numeric>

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

namespace {

bool sameSubpath(const QPainterPath &a, const Subpath &sa, const QPainterPath &b, const Subpath &sb)
{
    if (sa.end - sa.start != sb.end - sb.start)
        return false;
    for (int i = 0; i < sa.end - sa.start; ++i) {
        const QPainterPath::Element &ea = a.elementAt(sa.start + i);
        const QPainterPath::Element &eb = b.elementAt(sb.start + i);
        if (ea.type != eb.type || ea.x != eb.x || ea.y != eb.y)
            return false;
    }
    return true;
}

QRectF boundsFrom(const QList<Subpath> &subpaths, qsizetype from)
{
    QRectF r;
    for (qsizetype i = from; i < subpaths.size(); ++i)
        r = r.isNull() ? subpaths[i].bounds : r.united(subpaths[i].bounds);
    return r;
}

} // namespace

std::optional<QRectF> GlyphLineCache::changedArea(const AnnotationRenderer::TextLine &before,
                                                  const AnnotationRenderer::TextLine &after)
{
    const auto both = [&]() -> std::optional<QRectF> {
        const QRectF a = before.inkBounds();
        const QRectF b = after.inkBounds();
        const QRectF r = a.isNull() ? b : b.isNull() ? a : a.united(b);
        return r.isNull() ? std::nullopt : std::optional<QRectF>(r);
    };
    if (before.color != after.color || before.colourGlyphs != after.colourGlyphs
        || before.glyphs.fillRule() != after.glyphs.fillRule())
        return both();
    if (before.glyphs == after.glyphs)
        return std::nullopt;
    const QList<Subpath> a = subpathsOf(before.glyphs);
    const QList<Subpath> b = subpathsOf(after.glyphs);
    qsizetype same = 0;
    while (same < a.size() && same < b.size() && sameSubpath(before.glyphs, a[same], after.glyphs, b[same]))
        ++same;
    const QRectF ra = boundsFrom(a, same);
    const QRectF rb = boundsFrom(b, same);
    const QRectF r = ra.isNull() ? rb : rb.isNull() ? ra : ra.united(rb);
    if (r.isNull())
        return std::nullopt;
    return r;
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

void GlyphLineCache::fillApart(QImage &image, const QList<QPainterPath> &groups, const QTransform &transform,
                               QPainter::RenderHints hints, const QColor &colour)
{
    const auto fill = [&](QImage &target, qsizetype first, qsizetype step) {
        QPainter raster(&target);
        raster.setRenderHints(hints);
        raster.setTransform(transform);
        raster.setPen(Qt::NoPen);
        raster.setBrush(colour);
        for (qsizetype i = first; i < groups.size(); i += step)
            raster.drawPath(groups[i]);
    };
    // The device pixels the outlines cover, roughly: the work they make.
    double work = 0;
    for (const QPainterPath &group : groups) {
        const QRectF r = transform.mapRect(group.controlPointRect());
        work += r.width() * r.height();
    }
    const int threads = std::min<qsizetype>(QThreadPool::globalInstance()->maxThreadCount(), groups.size());
    if (threads < 2 || work < kFillApartAbove) {
        fill(image, 0, 1);
        return;
    }
    // The large glyphs of a deep zoom on the worker threads too, each
    // thread with its own painter over the same pixels: the groups share
    // none, so each writes only its own.
    uchar *bits = image.bits();
    const QSize size = image.size();
    const qsizetype stride = image.bytesPerLine();
    const QImage::Format format = image.format();
    QList<int> parts(threads);
    std::iota(parts.begin(), parts.end(), 0);
    QtConcurrent::blockingMap(parts, [&](int part) {
        QImage view(bits, size.width(), size.height(), stride, format);
        fill(view, part, threads);
    });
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
        const QTransform toImage = local * QTransform::fromTranslate(-area.left(), -area.top());
        // Glyph by glyph: Qt's rasteriser takes far longer over one path of
        // large glyphs than over each of them. Groups that share no device
        // pixel give the same pixels filled apart as together.
        const double pixel = 1 / std::max(std::min(std::abs(full.m11()), std::abs(full.m22())), 1e-9);
        fillApart(e.image, apart(outlines, 2 * pixel), toImage, painter.renderHints(), line.color);
        QPainter raster(&e.image);
        raster.setRenderHints(painter.renderHints());
        raster.setTransform(toImage);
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
