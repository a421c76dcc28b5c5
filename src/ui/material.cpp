#include "ui/material.h"

#include "ui/blur.h"
#include "ui/mainthread.h"

#include <QHash>
#include <QPainter>
#include <QPaintDevice>

#include <cmath>

namespace {

constexpr qreal cornerReach = 1.52866483;  // how far a continuous corner runs along its edges

qreal devicePixelRatio(const QPainter &p)
{
    const QPaintDevice *device = p.device();
    return device ? std::max<qreal>(1, device->devicePixelRatioF()) : 1;
}

// A shadow is a Gaussian of sigma = radius / 2, and the radius is half of
// `blur`: blur therefore reaches four sigmas, where nothing visible is left.
qreal shadowSigma(const ThemeShadow &s)
{
    return s.blur / 4;
}

QImage renderShadowImage(QSize size, const QRectF &shapeRect, qreal radius, qreal opacity, qreal sigma)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, float(opacity)));
        p.drawPath(continuousRoundedRect(shapeRect, radius));
    }
    blurImage(image, sigma, BlurEdges::Transparent);
    return image;
}

struct NinePatch
{
    QImage image;
    int margin = 0;   // device pixels of each corner piece, the rest is one pixel
    int extent = 0;   // device pixels the blur reaches beyond the shape
};

// The shadow of a rounded rectangle is the same along its straight edges, so
// one small blurred corner set stretched to any size replaces a full blur on
// every paint (the tray card resizes and moves animated).
const NinePatch &ninePatch(qreal radius, const ThemeShadow &shadow, qreal dpr)
{
    static QHash<QString, NinePatch> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(radius).arg(shadow.blur).arg(shadow.opacity).arg(dpr);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    if (cache.size() > 64)
        cache.clear();
    const qreal sigma = shadowSigma(shadow) * dpr;
    const int extent = int(std::ceil(3 * sigma)) + 1;
    const int k = int(std::ceil(radius * cornerReach * dpr + 3 * sigma));
    const int side = 2 * k + 1;
    NinePatch patch;
    patch.extent = extent;
    patch.margin = extent + k;
    patch.image = renderShadowImage(QSize(side + 2 * extent, side + 2 * extent),
                                    QRectF(extent, extent, side, side), radius * dpr, shadow.opacity, sigma);
    return *cache.insert(key, patch);
}

void drawNinePatch(QPainter &p, const NinePatch &patch, const QRectF &target, qreal dpr)
{
    const int m = patch.margin;
    const int w = patch.image.width();
    const int h = patch.image.height();
    const qreal mt = m / dpr;
    const qreal xs[] = {target.left(), target.left() + mt, target.right() - mt, target.right()};
    const qreal ys[] = {target.top(), target.top() + mt, target.bottom() - mt, target.bottom()};
    const int sx[] = {0, m, m + 1, w};
    const int sy[] = {0, m, m + 1, h};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF dst(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            const QRect src(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
            if (dst.width() > 0 && dst.height() > 0)
                p.drawImage(dst, patch.image, src);
        }
    }
}

} // namespace

void paintShadow(QPainter &p, const QRectF &surface, qreal cornerRadius, const ThemeShadow &shadow,
                 bool outsideOnly)
{
    UI_ASSERT_MAIN_THREAD();
    if (shadow.opacity <= 0 || surface.isEmpty())
        return;
    const qreal dpr = devicePixelRatio(p);
    const QRectF moved = surface.translated(0, shadow.y);
    const qreal radius = std::clamp<qreal>(cornerRadius, 0, std::min(surface.width(), surface.height()) / 2);

    p.save();
    if (outsideOnly) {
        QPainterPath outside;
        outside.addRect(moved.marginsAdded(QMarginsF(1, 1, 1, 1) * (shadow.blur + 2)).united(surface));
        p.setClipPath(outside.subtracted(continuousRoundedRect(surface, radius)), Qt::IntersectClip);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const NinePatch &patch = ninePatch(radius, shadow, dpr);
    const qreal middle = 2 * (patch.margin - patch.extent) + 1;
    if (surface.width() * dpr >= middle && surface.height() * dpr >= middle) {
        drawNinePatch(p, patch, moved.marginsAdded(QMarginsF(1, 1, 1, 1) * (patch.extent / dpr)), dpr);
    } else {
        // Small surfaces (chips, buttons) are cheap to blur whole.
        const qreal sigma = shadowSigma(shadow) * dpr;
        const int extent = int(std::ceil(3 * sigma)) + 1;
        const QSize size(int(std::ceil(surface.width() * dpr)) + 2 * extent,
                         int(std::ceil(surface.height() * dpr)) + 2 * extent);
        const QImage image = renderShadowImage(
            size, QRectF(extent, extent, surface.width() * dpr, surface.height() * dpr), radius * dpr,
            shadow.opacity, sigma);
        p.drawImage(QRectF(moved.topLeft() - QPointF(extent, extent) / dpr, QSizeF(size) / dpr), image);
    }
    p.restore();
}

namespace BehindWindowBlur {
void paint(QPainter &p, const QPainterPath &shape, const Backdrop &backdrop)
{
    UI_ASSERT_MAIN_THREAD();
    if (backdrop.image.isNull() || backdrop.rect.isEmpty())
        return;
    const qreal scale = backdrop.image.width() / backdrop.rect.width();
    const qreal sigma = radius / 2;
    const QRectF area = shape.boundingRect().marginsAdded(QMarginsF(1, 1, 1, 1) * (3 * sigma)) & backdrop.rect;
    if (area.isEmpty())
        return;
    const QRect source = QRectF((area.topLeft() - backdrop.rect.topLeft()) * scale, area.size() * scale)
                             .toAlignedRect()
                             .intersected(backdrop.image.rect());
    // The backdrop rarely changes while a surface is shown (the overlay's frozen
    // screens), so the last blur is kept.
    struct Last { qint64 key = 0; QRect source; QImage blurred; };
    static Last last;
    if (last.key != backdrop.image.cacheKey() || last.source != source || last.blurred.isNull()) {
        last.key = backdrop.image.cacheKey();
        last.source = source;
        last.blurred = backdrop.image.copy(source);
        blurImage(last.blurred, sigma * scale, BlurEdges::Extend);
    }
    p.save();
    p.setClipPath(shape, Qt::IntersectClip);
    p.drawImage(QRectF(backdrop.rect.topLeft() + QPointF(source.topLeft()) / scale, QSizeF(source.size()) / scale),
                last.blurred);
    p.restore();
}
} // namespace BehindWindowBlur

QPainterPath MaterialBackground::shape(const QRectF &surface) const
{
    return continuousRoundedRect(surface, cornerRadius);
}

QMarginsF MaterialBackground::shadowInsets() const
{
    if (!drawsShadow || !material.shadow)
        return {};
    return material.shadow->insets();
}

void MaterialBackground::paintBehind(QPainter &p, const QRectF &surface, const Backdrop *backdrop) const
{
    UI_ASSERT_MAIN_THREAD();
    if (surface.isEmpty())
        return;
    if (drawsShadow && material.shadow)
        paintShadow(p, surface, cornerRadius, *material.shadow);
    const QPainterPath path = shape(surface);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (material.blursBehind && backdrop)
        BehindWindowBlur::paint(p, path, *backdrop);
    p.setPen(Qt::NoPen);
    p.setBrush(material.fill);
    p.drawPath(path);
    p.restore();
}

void MaterialBackground::paintEdge(QPainter &p, const QRectF &surface) const
{
    UI_ASSERT_MAIN_THREAD();
    if (!material.edge || surface.isEmpty())
        return;
    constexpr qreal width = 0.5;
    // Inside: the stroke covers the outermost half point of the surface, so its
    // centre line runs a quarter point in; outside: a quarter point out.
    const qreal shift = material.edgeInset ? width / 2 : -width / 2;
    const QRectF line = surface.adjusted(shift, shift, -shift, -shift);
    QPen pen(*material.edge, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(continuousRoundedRect(line, std::max<qreal>(0, cornerRadius - shift)));
    p.restore();
}

void MaterialBackground::paint(QPainter &p, const QRectF &surface, const std::function<void(QPainter &)> &content,
                               const Backdrop *backdrop) const
{
    paintBehind(p, surface, backdrop);
    if (content) {
        p.save();
        p.setClipPath(shape(surface), Qt::IntersectClip);
        content(p);
        p.restore();
    }
    paintEdge(p, surface);
}
