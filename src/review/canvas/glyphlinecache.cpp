#include "review/canvas/glyphlinecache.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace {

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < 1e-9;
}

} // namespace

void GlyphLineCache::keep(qsizetype count)
{
    if (m_entries.size() > count)
        m_entries.resize(count);
}

void GlyphLineCache::draw(QPainter &painter, const AnnotationRenderer::TextLine &line, Point baseline, qsizetype slot)
{
    if (line.glyphs.isEmpty())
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

    if (m_entries.size() <= slot)
        m_entries.resize(slot + 1);
    Entry &e = m_entries[slot];
    const bool same = !e.image.isNull() && e.scaleX == full.m11() && e.scaleY == full.m22()
        && e.fraction == fraction && e.colour == line.color && e.glyphs == line.glyphs;
    if (!same) {
        const QTransform local(full.m11(), 0, 0, full.m22(), fraction.x(), fraction.y());
        const QRect box = local.mapRect(line.glyphs.boundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
        e.glyphs = line.glyphs;
        e.colour = line.color;
        e.scaleX = full.m11();
        e.scaleY = full.m22();
        e.fraction = fraction;
        e.offset = box.topLeft();
        e.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
        e.image.fill(Qt::transparent);
        QPainter raster(&e.image);
        raster.setRenderHints(painter.renderHints());
        raster.setTransform(local * QTransform::fromTranslate(-box.left(), -box.top()));
        raster.setPen(Qt::NoPen);
        raster.setBrush(line.color);
        raster.drawPath(line.glyphs);
    }
    // Back to device pixels: the painter's own scale, of which the device's
    // pixel ratio is a part, is undone by the image's ratio.
    painter.save();
    painter.resetTransform();
    const QTransform device = painter.deviceTransform();
    e.image.setDevicePixelRatio(device.m11());
    const QPointF at = (whole + QPointF(e.offset) - QPointF(device.dx(), device.dy())) / device.m11();
    painter.drawImage(at, e.image);
    painter.restore();
}
