#include "ui/material.h"

#include "ui/blur.h"
#include "ui/mainthread.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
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

// A shadow's picture, cut into pieces that are drawn stretched or as they
// are. Along an axis where the surface is long enough the picture holds a
// short stand-in of the shape whose one-pixel middle is stretched; along an
// axis where it is too short for that (narrow tool bars, chips) it holds the
// shape's own length and is drawn whole.
struct ShadowPatch
{
    QImage image;
    int margin = 0;       // device pixels of each corner piece on a stretched axis
    int extent = 0;       // device pixels the blur reaches beyond the shape
    bool stretchX = true;
    bool stretchY = true;
};

int shadowBlurs = 0;

// The shadow of a rounded rectangle is the same along its straight edges, so
// one small blurred picture per look and shape replaces a full blur on every
// paint (the tray card resizes and moves animated; panels repaint whenever
// what lies under them does).
struct ShadowShape
{
    QString key;
    qreal sigma = 0;
    int extent = 0;
    int k = 0;
    bool stretchX = true;
    bool stretchY = true;
    QSizeF deviceSize;
};

ShadowShape shadowShape(const QSizeF &deviceSize, qreal radius, const ThemeShadow &shadow, qreal dpr)
{
    ShadowShape s;
    s.sigma = shadowSigma(shadow) * dpr;
    s.extent = int(std::ceil(3 * s.sigma)) + 1;
    s.k = int(std::ceil(radius * cornerReach * dpr + 3 * s.sigma));
    const int side = 2 * s.k + 1;
    s.stretchX = deviceSize.width() >= side;
    s.stretchY = deviceSize.height() >= side;
    s.deviceSize = deviceSize;
    // A length drawn whole is part of the key, to a 64th of a pixel.
    const qint64 exactW = s.stretchX ? -1 : qRound64(deviceSize.width() * 64);
    const qint64 exactH = s.stretchY ? -1 : qRound64(deviceSize.height() * 64);
    s.key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                .arg(radius)
                .arg(shadow.blur)
                .arg(shadow.opacity)
                .arg(dpr)
                .arg(exactW)
                .arg(exactH);
    return s;
}

// Safe on any thread: the picture is its own.
ShadowPatch makeShadowPatch(const ShadowShape &s, qreal radius, const ThemeShadow &shadow, qreal dpr)
{
    const int side = 2 * s.k + 1;
    const qreal shapeW = s.stretchX ? side : s.deviceSize.width();
    const qreal shapeH = s.stretchY ? side : s.deviceSize.height();
    ShadowPatch patch;
    patch.extent = s.extent;
    patch.margin = s.extent + s.k;
    patch.stretchX = s.stretchX;
    patch.stretchY = s.stretchY;
    patch.image = renderShadowImage(QSize(int(std::ceil(shapeW)) + 2 * s.extent, int(std::ceil(shapeH)) + 2 * s.extent),
                                    QRectF(s.extent, s.extent, shapeW, shapeH), radius * dpr, shadow.opacity, s.sigma);
    return patch;
}

QHash<QString, ShadowPatch> &shadowCache()
{
    static QHash<QString, ShadowPatch> cache;
    return cache;
}
qint64 shadowCacheBytes = 0;

const ShadowPatch &keepShadowPatch(const QString &key, ShadowPatch patch)
{
    QHash<QString, ShadowPatch> &cache = shadowCache();
    if (cache.size() >= 128 || shadowCacheBytes > 16 * 1024 * 1024) {
        cache.clear();
        shadowCacheBytes = 0;
    }
    ++shadowBlurs;
    shadowCacheBytes += patch.image.sizeInBytes();
    return *cache.insert(key, std::move(patch));
}

// The shadow of a rounded rectangle is the same along its straight edges, so
// one small blurred picture per look and shape replaces a full blur on every
// paint (the tray card resizes and moves animated; panels repaint whenever
// what lies under them does).
const ShadowPatch &shadowPatch(const QSizeF &deviceSize, qreal radius, const ThemeShadow &shadow, qreal dpr)
{
    const ShadowShape s = shadowShape(deviceSize, radius, shadow, dpr);
    const QHash<QString, ShadowPatch> &cache = shadowCache();
    if (const auto it = cache.constFind(s.key); it != cache.cend())
        return *it;
    return keepShadowPatch(s.key, makeShadowPatch(s, radius, shadow, dpr));
}

// The cuts of one axis: a stretched axis in three pieces (corner, the
// stretched middle pixel, corner), a whole one in one piece at its own size.
struct ShadowCuts
{
    qreal dst[4] = {};
    int src[4] = {};
    int pieces = 0;
};

ShadowCuts shadowCuts(bool stretched, qreal start, qreal end, int margin, int extent, int length, qreal dpr)
{
    ShadowCuts c;
    if (stretched) {
        const qreal mt = margin / dpr;
        const qreal from = start - extent / dpr;
        const qreal to = end + extent / dpr;
        c = ShadowCuts{{from, from + mt, to - mt, to}, {0, margin, margin + 1, length}, 3};
    } else {
        const qreal from = start - extent / dpr;
        c = ShadowCuts{{from, from + length / dpr}, {0, length}, 1};
    }
    return c;
}

void drawShadowPatch(QPainter &p, const ShadowPatch &patch, const QRectF &moved, qreal dpr)
{
    const ShadowCuts xs = shadowCuts(patch.stretchX, moved.left(), moved.right(), patch.margin, patch.extent,
                                     patch.image.width(), dpr);
    const ShadowCuts ys = shadowCuts(patch.stretchY, moved.top(), moved.bottom(), patch.margin, patch.extent,
                                     patch.image.height(), dpr);
    for (int row = 0; row < ys.pieces; ++row) {
        for (int col = 0; col < xs.pieces; ++col) {
            const QRectF dst(QPointF(xs.dst[col], ys.dst[row]), QPointF(xs.dst[col + 1], ys.dst[row + 1]));
            const QRect src(QPoint(xs.src[col], ys.src[row]), QPoint(xs.src[col + 1] - 1, ys.src[row + 1] - 1));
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
    drawShadowPatch(p, shadowPatch(surface.size() * dpr, radius, shadow, dpr), moved, dpr);
    p.restore();
}

void prepareShadow(qreal cornerRadius, const ThemeShadow &shadow, qreal dpr, QThreadPool *pool)
{
    UI_ASSERT_MAIN_THREAD();
    if (shadow.opacity <= 0)
        return;
    // A surface long enough on both axes: its picture is the stretched one.
    const ShadowShape s = shadowShape(QSizeF(1, 1) * 1e6, cornerRadius, shadow, dpr);
    if (shadowCache().contains(s.key))
        return;
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    (void)QtConcurrent::run(pool, [s, cornerRadius, shadow, dpr, app] {
        ShadowPatch patch = makeShadowPatch(s, cornerRadius, shadow, dpr);
        if (!app)
            return;
        QMetaObject::invokeMethod(app.data(), [key = s.key, patch = std::move(patch)]() mutable {
            if (!shadowCache().contains(key))
                (void)keepShadowPatch(key, std::move(patch));
        }, Qt::QueuedConnection);
    });
}

int shadowBlursMade()
{
    return shadowBlurs;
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
