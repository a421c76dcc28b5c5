/*
 * Supplies the shared drawing primitives of the renderer: size-checked bitmaps, offscreen layers,
 * blurred shadows, and pixel reading that measures brightness and picks fill colours. A shadow
 * starts as the alpha of some ink, which shadowPicture blurs and tints; Layer, drawWithShadow and
 * fillRoundedRectWithShadow each obtain that alpha differently, then put the shadow down first and
 * the ink over it. Blur and offset count in device pixels, so shadows are placed with the target's
 * transform reset. The only state kept between calls is a per-thread cache of rounded-rectangle
 * shadows. Failures come back as a Result, an empty optional or a fallback colour, or go into the
 * caller's RenderStatus while drawing carries on.
 */
#include "export/drawingkit.h"

#include "export/bitmapmemory.h"
#include "export/pixelblend.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <new>
#include <functional>

namespace {

// Offscreen layers never leave the renderer; this is QPainter's fastest format.
constexpr QImage::Format kLayerFormat = QImage::Format_ARGB32_Premultiplied;
// Coordinates beyond this are corrupt geometry, far past any bitmap cap.
constexpr double kCoordinateLimit = 1 << 30;

QString sizeText(double w, double h) { return QStringLiteral("%1 × %2").arg(w).arg(h); }

// Works in double so that neither the sides nor the byte count can overflow before they are
// compared. Later casts of a passed size to int rely on this check; `what` only names the bitmap
// in the message.
Result<void, RenderFailure> checkSize(double w, double h, const QString &what)
{
    // The finite test has to be explicit: NaN compares false with everything, so it would slip
    // past both the lower and the upper limits.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1)
        return Failure{RenderFailure{RenderError::InvalidSize, what + QStringLiteral(" of ") + sizeText(w, h)}};
    if (w > AnnotationRenderer::kMaxBitmapSide || h > AnnotationRenderer::kMaxBitmapSide
        || w * h * 4 > double(AnnotationRenderer::kMaxBitmapBytes))
        return Failure{RenderFailure{RenderError::TooLarge, what + QStringLiteral(" of ") + sizeText(w, h)}};
    return {};
}

// The three box widths whose repeated blur approximates a Gaussian of sigma.
std::array<int, 3> boxRadii(double sigma)
{
    // Worked through for sigma 5: ideal is sqrt(101), about 10.05, so lower becomes 9 and upper
    // 11. m is round(1.5) = 2, so two passes use width 9 and one uses 11, giving radii 4, 4 and 5.
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    // Widths are kept odd so that a box has a centre pixel and the blur does not shift the picture
    // by half a pixel.
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // m is how many of the three passes take the narrower box, chosen so that the combined
    // variance comes closest to that of the Gaussian.
    const double m = std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[std::size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box blur along the columns of an 8-bit plane, walking the rows in
// order with one running sum per column, so each row is a vector loop
// (column by column would miss the cache on every pixel). Past the edges
// counts as empty. The window is odd, so a mean never lies halfway between
// two values, and the float quotient is exact enough to round: its error
// stays far below the 1 / (2 × window) between a mean and the nearest half.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
void boxBlurColumns(std::uint8_t *plane, int width, int height, qsizetype stride, int radius,
                    std::vector<std::uint8_t> &scratch, std::vector<std::int32_t> &sums)
{
    if (radius <= 0 || width < 1 || height < 1)
        return;
    const float inverse = 1.f / float(2 * radius + 1);
    const auto w = std::size_t(width);
    // The plane is overwritten from the top while older rows are still needed for subtraction, so
    // the sums read from this untouched copy. Both vectors belong to the caller and keep their
    // storage from one pass to the next.
    scratch.resize(w * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(scratch.data() + std::size_t(y) * w, plane + y * stride, w);
    const auto row = [&](int y) { return scratch.data() + std::size_t(y) * w; };
    // Must start from zero on each pass, because the vector still holds the sums of the previous
    // one.
    sums.assign(w, 0);
    std::int32_t *sum = sums.data();
    // Loads rows 0 to radius - 1 only; the main loop adds row y + radius itself before it writes
    // row y.
    for (int y = 0; y < std::min(radius, height); ++y) {
        const std::uint8_t *r = row(y);
        for (std::size_t x = 0; x < w; ++x)
            sum[x] += r[x];
    }
    // With radius 1, row 0 averages rows 0 and 1 plus an empty row above. By row 2 the loop has
    // added row 3 and dropped row 0, leaving rows 1 to 3. The divisor stays 3 throughout, so ink
    // fades towards the plane's edges.
    for (int y = 0; y < height; ++y) {
        const int in = y + radius;
        const int out = y - radius - 1;
        if (in < height) {
            const std::uint8_t *r = row(in);
            for (std::size_t x = 0; x < w; ++x)
                sum[x] += r[x];
        }
        if (out >= 0) {
            const std::uint8_t *r = row(out);
            for (std::size_t x = 0; x < w; ++x)
                sum[x] -= r[x];
        }
        std::uint8_t *p = plane + y * stride;
        for (std::size_t x = 0; x < w; ++x)
            p[x] = std::uint8_t(std::int32_t(float(sum[x]) * inverse + 0.5f));
    }
}

// Writes the transpose of a w × h plane into a h × w one, in tiles that stay
// in the cache.
void transpose(const std::uint8_t *in, qsizetype inStride, int w, int h, std::uint8_t *out, qsizetype outStride)
{
    // Input row y becomes output column y, so outStride must be at least h. The std::min bounds
    // below cut the last tiles short when a side is not a multiple of 32.
    constexpr int kTile = 32;
    for (int y0 = 0; y0 < h; y0 += kTile) {
        for (int x0 = 0; x0 < w; x0 += kTile) {
            const int y1 = std::min(h, y0 + kTile);
            const int x1 = std::min(w, x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t *src = in + y * inStride;
                for (int x = x0; x < x1; ++x)
                    out[x * outStride + y] = src[x];
            }
        }
    }
}

// Blurs an alpha plane (whose ink keeps the blur's reach from its edges) and
// gives the picture of the shadow: the plane itself for a black shadow (an
// alpha-only picture draws as black with that alpha), else a tinted copy.
QImage shadowPicture(QImage alpha, const Shadow &shadow)
{
    const int w = alpha.width();
    const int h = alpha.height();
    // The blur value is twice the Gaussian's sigma, which is why shadowReach can use 1.5 × blur
    // for three sigmas. At 0.1 or below the alpha is left sharp.
    const double sigma = shadow.blur / 2;
    if (sigma > 0.1 && w > 0 && h > 0) {
        // Three boxes across, then three down: across are the columns of the
        // transposed plane, so both directions run as vector loops.
        std::vector<std::uint8_t> scratch;
        std::vector<std::int32_t> sums;
        const std::array<int, 3> radii = boxRadii(sigma);
        // Packed without row padding, so its stride is simply h. The QImage rows may be padded to
        // 32 bits, and bytesPerLine has to be used for those.
        std::vector<std::uint8_t> turned(std::size_t(w) * std::size_t(h));
        transpose(alpha.constBits(), alpha.bytesPerLine(), w, h, turned.data(), h);
        // Width and height swap here: the turned plane is h wide and w tall, and blurring down its
        // columns blurs across the original rows.
        for (int radius : radii)
            boxBlurColumns(turned.data(), h, w, h, radius, scratch, sums);
        transpose(turned.data(), h, h, w, alpha.bits(), alpha.bytesPerLine());
        for (int radius : radii)
            boxBlurColumns(alpha.bits(), w, h, alpha.bytesPerLine(), radius, scratch, sums);
    }
    const QRgb colour = shadow.color.rgba();
    const int ca = qAlpha(colour);
    if ((colour & 0xFFFFFF) == 0) {
        if (ca != 255) {
            // Scales the alpha by the shadow's own, rounding to nearest through the + 127: a pixel
            // of 200 under a colour alpha of 128 gives 25727 / 255 = 100. An opaque black shadow
            // skips this loop altogether.
            for (int y = 0; y < h; ++y) {
                std::uint8_t *a = alpha.scanLine(y);
                for (int x = 0; x < w; ++x)
                    a[x] = std::uint8_t((a[x] * ca + 127) / 255);
            }
        }
        return alpha;
    }
    // A null result tells the caller that there is no shadow to draw, so callers test the picture
    // before placing it.
    QImage tinted(w, h, kLayerFormat);
    if (tinted.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *a = alpha.constScanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(tinted.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int alphaOut = (a[x] * ca + 127) / 255;
            // The layer format holds premultiplied colour, so the tint has to be scaled by each
            // pixel's alpha; storing it unscaled would make the faint edges too bright.
            dst[x] = qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), alphaOut));
        }
    }
    return tinted;
}

// The shadow of a layer: its alpha, blurred and tinted, on a plane grown by
// the blur's reach on every side.
QImage shadowOf(const QImage &layer, const Shadow &shadow, int reach)
{
    // Layer pixel (x, y) lands at (x + reach, y + reach), so the picture has to be drawn reach
    // pixels up and to the left of the layer. The empty border gives the blur room to spread
    // without being cut off.
    const int w = layer.width() + 2 * reach;
    const int h = layer.height() + 2 * reach;
    QImage alpha(w, h, QImage::Format_Alpha8);
    if (alpha.isNull())
        return {};
    alpha.fill(0);
    for (int y = 0; y < layer.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        std::uint8_t *dst = alpha.scanLine(y + reach) + reach;
        for (int x = 0; x < layer.width(); ++x)
            dst[x] = std::uint8_t(qAlpha(src[x]));
    }
    return shadowPicture(std::move(alpha), shadow);
}

// Three sigmas plus one pixel: a blur of 10 reaches 15 + 1 = 16 pixels. A negative blur counts as
// zero and still leaves one pixel.
int shadowReach(const Shadow &shadow) { return int(std::ceil(1.5 * std::max(0.0, shadow.blur))) + 1; }

// A fully transparent colour means no shadow at all. Non-finite numbers are refused here because
// the offset and the reach are later turned into integers.
bool isUsable(const Shadow &shadow)
{
    return shadow.color.alpha() != 0 && std::isfinite(shadow.blur) && std::isfinite(shadow.offset.x())
        && std::isfinite(shadow.offset.y());
}

// Where drawing over bounds (user space; empty: everywhere) lands on the
// painter's device, in device pixels, kept to the device and the reach from
// which ink off the device can still cast a shadow onto it.
QRect deviceArea(const QPainter &target, const QRectF &bounds, const std::optional<Shadow> &shadow, double dpr)
{
    const QPaintDevice *device = target.device();
    const QRect deviceRect(0, 0, int(std::ceil(device->width() * dpr)), int(std::ceil(device->height() * dpr)));
    QRectF wanted = deviceRect;
    if (bounds.isValid() && !bounds.isEmpty())
        wanted = target.deviceTransform().mapRect(bounds).adjusted(-2, -2, 2, 2);  // room for anti-aliased edges
    // Ink just outside the device may still throw its shadow inside. An offset of (0, 4) with a
    // blur of 10 keeps 4 + 15 + 2 = 21 extra pixels on every side, and ink further out is dropped.
    int margin = 0;
    if (shadow)
        margin = int(std::ceil(std::abs(shadow->offset.x()) + std::abs(shadow->offset.y())
                               + 1.5 * std::max(0.0, shadow->blur) + 2));
    const QRectF limit = QRectF(deviceRect).adjusted(-margin, -margin, margin, margin);
    // A broken transform or bounds must not reach the integer conversion below, so the whole
    // device stands in for them.
    if (!std::isfinite(wanted.x()) || !std::isfinite(wanted.y()) || !std::isfinite(wanted.width())
        || !std::isfinite(wanted.height()))
        wanted = deviceRect;
    // Rounds outwards to whole pixels. The result may be empty, and callers take that to mean that
    // nothing needs a bitmap.
    return wanted.intersected(limit).toAlignedRect();
}

} // namespace

QImage PixelBuffer::toImage() const
{
    // A buffer whose byte vector is shorter than its stated size gives a null image; without the
    // test the view below would read past the end.
    if (width <= 0 || height <= 0 || bytes.size() < std::size_t(width) * std::size_t(height) * 4)
        return {};
    // The view only borrows the vector's bytes. The deep copy lets the returned image outlive this
    // buffer.
    QImage view(bytes.data(), width, height, qsizetype(width) * 4, AnnotationRenderer::kBitmapFormat);
    QImage out = view.copy();
    if (!out.isNull() && colorSpace.isValid())
        out.setColorSpace(colorSpace);
    return out;
}

// Opens an offscreen bitmap covering only the device area the drawing can touch. When none is made
// (inactive target, empty area or no memory), m_layer stays null and painter() hands out the
// target itself, so callers draw the same way in each case.
Layer::Layer(QPainter &target, RenderStatus &status, std::optional<Shadow> shadow, const QRectF &bounds)
    : m_target(target)
    , m_shadow(shadow)
{
    if (m_shadow && !isUsable(*m_shadow))
        m_shadow.reset();
    QPaintDevice *device = target.device();
    if (!device || !target.isActive())
        return;
    m_dpr = device->devicePixelRatio();
    const QTransform toDevice = target.deviceTransform();
    m_deviceRect = deviceArea(target, bounds, m_shadow, m_dpr);
    if (m_deviceRect.isEmpty())
        return;  // nothing drawn here can show

    m_image = unsetBitmap(m_deviceRect.size(), kLayerFormat);
    if (m_image.isNull()) {
        status.fail({RenderError::OutOfMemory,
                     QStringLiteral("layer of ") + sizeText(m_deviceRect.width(), m_deviceRect.height())});
        return;
    }
    // unsetBitmap leaves the pixels undefined, and any left uncleared would be composited onto the
    // target as noise.
    m_image.fill(Qt::transparent);
    m_layer = std::make_unique<QPainter>(&m_image);
    m_layer->setRenderHints(target.renderHints());
    // Maps user space to the device and then shifts the area's corner to the bitmap's origin: with
    // the area at (100, 40), device pixel (110, 45) is drawn at (10, 5).
    m_layer->setTransform(toDevice * QTransform::fromTranslate(-m_deviceRect.x(), -m_deviceRect.y()));
    // clipPath() is given in user coordinates, so the clip can only be set after the transform
    // above.
    if (target.hasClipping())
        m_layer->setClipPath(target.clipPath());
    // Opacity and composition mode are not copied. They remain on the target and take effect when
    // end() draws the layer there.
    m_layer->setPen(target.pen());
    m_layer->setBrush(target.brush());
    m_layer->setFont(target.font());
}

// Leaving the scope composites the layer, so the target painter has to outlive it and still be
// active then.
Layer::~Layer() { end(); }

QPainter &Layer::painter() { return m_layer ? *m_layer : m_target; }

// Puts the shadow, then the layer, onto the target. Resetting m_layer makes a second call do
// nothing, so ending early and then running the destructor draws only once. After that painter()
// returns the target.
void Layer::end()
{
    if (!m_layer)
        return;
    // The layer's painter must finish before m_image is read or released, since a QImage may not
    // go away under an active painter.
    m_layer->end();
    m_layer.reset();

    m_target.save();
    // Resetting removes the world transform but not the device pixel ratio, so the place helper
    // divides by m_dpr to land on exact device pixels. The target's clip also stays in force.
    m_target.resetTransform();
    const auto place = [this](QRect r) {
        return QRectF(r.x() / m_dpr, r.y() / m_dpr, r.width() / m_dpr, r.height() / m_dpr);
    };
    if (m_shadow) {
        const int reach = shadowReach(*m_shadow);
        const QImage s = shadowOf(m_image, *m_shadow, reach);
        if (!s.isNull()) {
            // With the layer at (100, 40), a reach of 16 and an offset of (0, 4), the shadow goes
            // to (84, 28). Whole-pixel offsets keep the blurred picture from being resampled.
            const QPoint at = m_deviceRect.topLeft() - QPoint(reach, reach)
                + QPoint(int(std::lround(m_shadow->offset.x())), int(std::lround(m_shadow->offset.y())));
            m_target.drawImage(place(QRect(at, s.size())), s);
        }
    }
    m_target.drawImage(place(m_deviceRect), m_image);
    m_target.restore();
    m_image = QImage();
}

// Gives ink a shadow without a colour layer: `draw` runs once onto an alpha mask and again onto
// the target. The callback must therefore draw the same thing each time and use the painter it is
// handed. For an area that cannot show it is not run at all.
void drawWithShadow(QPainter &target, RenderStatus &status, const Shadow &shadow, const QRectF &bounds,
                    const std::function<void(QPainter &)> &draw)
{
    QPaintDevice *device = target.device();
    if (!device || !target.isActive())
        return;
    if (!isUsable(shadow)) {
        draw(target);
        return;
    }
    const double dpr = device->devicePixelRatio();
    const QRect area = deviceArea(target, bounds, shadow, dpr);
    if (area.isEmpty())
        return;  // nothing drawn here can show
    const int reach = shadowReach(shadow);
    // The ink's alpha, drawn straight onto a plane grown by the blur's reach.
    QImage mask(area.width() + 2 * reach, area.height() + 2 * reach, QImage::Format_Alpha8);
    if (mask.isNull()) {
        // The failure is recorded, but the ink is still drawn without its shadow.
        status.fail({RenderError::OutOfMemory,
                     QStringLiteral("shadow of ") + sizeText(area.width() + 2 * reach, area.height() + 2 * reach)});
        draw(target);
        return;
    }
    mask.fill(0);
    {
        // The inner scope ends this painter before the mask is moved into shadowPicture, which
        // writes to its pixels.
        QPainter p(&mask);
        p.setRenderHints(target.renderHints());
        // Shifts the area's corner to (reach, reach), not to the origin, so the mask already has
        // its blur border and needs no second plane as shadowOf does.
        p.setTransform(target.deviceTransform()
                       * QTransform::fromTranslate(-(area.x() - reach), -(area.y() - reach)));
        if (target.hasClipping())
            p.setClipPath(target.clipPath());
        p.setPen(target.pen());
        p.setBrush(target.brush());
        p.setFont(target.font());
        draw(p);
    }
    const QImage s = shadowPicture(std::move(mask), shadow);
    if (!s.isNull()) {
        target.save();
        target.resetTransform();
        const QPoint at = area.topLeft() - QPoint(reach, reach)
            + QPoint(int(std::lround(shadow.offset.x())), int(std::lround(shadow.offset.y())));
        const std::optional<AnnotationRenderer::PlainBitmap> plain =
            AnnotationRenderer::plainBitmap(target, target.hasClipping());
        // Tries blending straight into the target's bitmap first; when there is no such bitmap or
        // the blend declines, QPainter draws the same picture at the same device pixels.
        if (!plain || !AnnotationRenderer::blendImageInPlace(*plain->image, at, s))
            target.drawImage(QRectF(at.x() / dpr, at.y() / dpr, s.width() / dpr, s.height() / dpr), s);
        target.restore();
    }
    draw(target);
}

namespace {

// A piece of a rounded rectangle's shadow in device pixels. A wide rectangle's
// shadow is its left end, its right end and, between them, one column of the
// straight middle repeated: each end depends only on where its own edge falls
// within a pixel, so a chip that grows to the right keeps its left end cached.
enum class ChipShadowPiece : std::uint8_t { whole, left, right, middle };

// Holds what a cached picture depends on. The shadow's offset is absent because it only moves the
// picture. Doubles are compared exactly, so a chip shifted by a fraction of a pixel gets its own
// entry, while one moved by whole pixels can find the old one.
struct ChipShadowKey
{
    ChipShadowPiece piece = ChipShadowPiece::whole;
    double phaseX = 0;  // the piece's edge within its pixel (whole: the left edge)
    double phaseY = 0;
    double width = 0;  // whole only
    double height = 0;
    double radiusX = 0;
    double radiusY = 0;
    double blur = 0;
    QRgb colour = 0;
    // Render hints belong to the key because anti-aliasing changes the alpha along the edge.
    int hints = 0;

    bool operator==(const ChipShadowKey &) const = default;
};

struct ChipShadowEntry
{
    ChipShadowKey key;
    QImage picture;
};

// Bounded by bytes: a chip at a deep zoom casts a shadow of a few megabytes.
constexpr qsizetype kChipShadowCacheBytes = 24 << 20;

// One cache per thread: exports render on worker threads, the review on the
// GUI thread, and the pictures are never shared between them.
std::list<ChipShadowEntry> &chipShadowCache()
{
    thread_local std::list<ChipShadowEntry> cache;
    return cache;
}

// The shadow of a rounded rectangle (device pixels, relative to the plane's
// corner) on a plane of the given size, or a null image when it cannot be made.
QImage chipShadowPlane(QSize plane, const QRectF &ink, double rx, double ry, const Shadow &shadow, int hints)
{
    QImage mask(plane, QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHints(QPainter::RenderHints(hints));
        p.setPen(Qt::NoPen);
        // Only the ink's alpha reaches the mask; shadowPicture applies the real colour afterwards.
        p.setBrush(Qt::black);
        QPainterPath path;
        path.addRoundedRect(ink, rx, ry);
        p.drawPath(path);
    }
    return shadowPicture(std::move(mask), shadow);
}

// The last shadow too large to keep, alive until the next one is drawn.
QImage &chipShadowUsedOnce()
{
    thread_local QImage once;
    return once;
}

// Finds the picture or makes it, keeping the most recently used entry at the front. The returned
// pointer is good only until the next call on this thread, which may evict the entry or replace
// the used-once picture. Null means that `make` failed, and the cache is then unchanged.
const QImage *cachedChipShadow(const ChipShadowKey &key, const std::function<QImage()> &make)
{
    std::list<ChipShadowEntry> &cache = chipShadowCache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->key == key) {
            // splice relinks the node without copying the picture or invalidating the iterator.
            cache.splice(cache.begin(), cache, it);
            return &cache.front().picture;
        }
    }
    QImage picture = make();
    if (picture.isNull())
        return nullptr;
    if (picture.sizeInBytes() > kChipShadowCacheBytes / 2) {
        // Too large to keep: used once.
        QImage &once = chipShadowUsedOnce();
        once = std::move(picture);
        return &once;
    }
    // Has to be read before the picture is moved into the list. The loop below then skips the
    // front entry, which is already counted.
    qsizetype bytes = picture.sizeInBytes();
    cache.push_front({key, std::move(picture)});
    for (const ChipShadowEntry &e : cache)
        bytes += &e == &cache.front() ? 0 : e.picture.sizeInBytes();
    // Drops the least recently used entries: a new 10 MiB picture beside two of 8 MiB makes 26, so
    // the last one goes and 18 remain. The size test protects the entry about to be returned.
    while (bytes > kChipShadowCacheBytes && cache.size() > 1) {
        bytes -= cache.back().picture.sizeInBytes();
        cache.pop_back();
    }
    return &cache.front().picture;
}

// Draws part of a picture (source in its pixels) onto dst in the target's
// device pixels; a source one pixel wide is repeated across dst.
void drawChipShadowPart(QPainter &target, double dpr, const QRect &device, const QImage &picture, QRect source,
                        QRect dst)
{
    // Draws only the part on the device, so that a chip far wider than the view does not cost its
    // full width.
    const QRect shown = dst.intersected(device);
    if (shown.isEmpty())
        return;
    // Equal widths mean a one-to-one copy, so the source is trimmed along with the destination: if
    // dst starts at -10, the source starts 10 columns in. For a stretched column the source stays
    // whole.
    if (source.width() == dst.width())
        source.adjust(shown.left() - dst.left(), 0, shown.right() - dst.right(), 0);
    if (source.height() == dst.height())
        source.adjust(0, shown.top() - dst.top(), 0, shown.bottom() - dst.bottom());
    target.drawImage(QRectF(shown.x() / dpr, shown.y() / dpr, shown.width() / dpr, shown.height() / dpr), picture,
                     QRectF(source));
}

// The shadow of the rounded rectangle devBox (device pixels, radii rx, ry)
// from the cache; false when a piece cannot be made.
bool drawCachedChipShadow(QPainter &target, const Shadow &shadow, const QRectF &devBox, double rx, double ry)
{
    const double dpr = target.device()->devicePixelRatio();
    const QRect device(0, 0, int(std::ceil(target.device()->width() * dpr)),
                       int(std::ceil(target.device()->height() * dpr)));
    const int hints = int(target.renderHints());
    // Past the blur's reach the shadow is empty; two more pixels hold the
    // anti-aliased edge.
    const int pad = shadowReach(shadow) + 2;
    const QPoint offset(int(std::lround(shadow.offset.x())), int(std::lround(shadow.offset.y())));
    // Example with edges at 100.25 and 300.5, rx 8 and blur 10: left is 100, right 301, pad 18 and
    // end 28. The left piece covers columns 82 to 127, the middle 128 to 272 and the right 273 to
    // 318, without gap or overlap.
    const int left = int(std::floor(devBox.left()));
    const int right = int(std::ceil(devBox.right()));
    const int top = int(std::floor(devBox.top())) - pad;
    const int rows = int(std::ceil(devBox.bottom())) + pad - top;
    const double inkTop = devBox.top() - top;
    ChipShadowKey key{ChipShadowPiece::whole, devBox.left() - left, inkTop, devBox.width(), devBox.height(),
                      rx, ry, shadow.blur, shadow.color.rgba(), hints};
    // Columns from an edge's pixel onwards that still see the corner or the edge.
    const int end = int(std::ceil(rx)) + 2 + pad;
    // Pieces that fall wholly off the device are neither made nor cached.
    const auto visible = [&](int x0, int w) { return QRect(QPoint(x0, top) + offset, QSize(w, rows)).intersects(device); };
    target.save();
    target.resetTransform();
    // Smoothing is turned off so that the pieces keep their exact pixel values and meet without a
    // seam. The hints for the key were read beforehand, so they remain the caller's.
    target.setRenderHint(QPainter::SmoothPixmapTransform, false);
    bool ok = true;
    // When the two ends would touch or overlap there is no straight middle to repeat, and the
    // shadow is made in one piece with its width in the key.
    if (right - end <= left + end) {
        const int x0 = left - pad;
        const int w = right + pad - x0;
        if (visible(x0, w)) {
            const QImage *picture = cachedChipShadow(key, [&] {
                return chipShadowPlane(QSize(w, rows), QRectF(devBox.left() - x0, inkTop, devBox.width(), devBox.height()),
                                       rx, ry, shadow, hints);
            });
            ok = picture != nullptr;
            if (picture)
                drawChipShadowPart(target, dpr, device, *picture, picture->rect(),
                                   QRect(QPoint(x0, top) + offset, picture->size()));
        }
    } else {
        // Ink that runs on past the plane's far side, so the end seen is the
        // only end there is.
        const double beyond = 2 * rx + 2 * pad + 8;
        const int endWidth = pad + end;
        // The extra pad columns lie on the side where the ink runs on. The blur counts everything
        // past the plane as empty, so those columns come out too faint and are cut off by the
        // copy.
        const int planeWidth = endWidth + pad;
        if (visible(left - pad, endWidth)) {
            key.piece = ChipShadowPiece::left;
            // Clearing the width lets chips of different lengths share this end.
            key.width = 0;
            const QImage *picture = cachedChipShadow(key, [&] {
                const QImage plane = chipShadowPlane(QSize(planeWidth, rows),
                                                     QRectF(devBox.left() - (left - pad), inkTop,
                                                            planeWidth + beyond, devBox.height()),
                                                     rx, ry, shadow, hints);
                return plane.isNull() ? plane : plane.copy(0, 0, endWidth, rows);
            });
            ok = ok && picture;
            if (picture)
                drawChipShadowPart(target, dpr, device, *picture, picture->rect(),
                                   QRect(QPoint(left - pad, top) + offset, picture->size()));
        }
        const int rightStart = right - end;
        if (visible(rightStart, endWidth)) {
            key.piece = ChipShadowPiece::right;
            // The right end depends on how far the edge falls short of its pixel boundary: 301 -
            // 300.5 = 0.5 in the example above.
            key.phaseX = right - devBox.right();
            key.width = 0;
            const QImage *picture = cachedChipShadow(key, [&] {
                // Mirrors the left end: the spare columns are on the left and the copy skips them.
                // In the example x0 is 255, so the ink ends at 45.5 within the plane.
                const int x0 = rightStart - pad;
                const double inkRight = devBox.right() - x0;
                const QImage plane = chipShadowPlane(QSize(planeWidth, rows),
                                                     QRectF(-beyond, inkTop, inkRight + beyond, devBox.height()), rx,
                                                     ry, shadow, hints);
                return plane.isNull() ? plane : plane.copy(pad, 0, endWidth, rows);
            });
            ok = ok && picture;
            if (picture)
                drawChipShadowPart(target, dpr, device, *picture, picture->rect(),
                                   QRect(QPoint(rightStart, top) + offset, picture->size()));
        }
        const int middleStart = left + end;
        if (visible(middleStart, rightStart - middleStart)) {
            key.piece = ChipShadowPiece::middle;
            key.phaseX = 0;
            key.width = 0;
            // The corners lie beyond the blur's reach here, so neither the horizontal radius nor
            // the phase affects the column, and chips differing only in those share it.
            key.radiusX = 0;
            const QImage *picture = cachedChipShadow(key, [&] {
                // One column with pad on either side, the least that lets the blur see unbroken
                // ink: a pad of 18 gives 37 columns, of which column 18 is kept.
                const int w = 2 * pad + 1;
                const QImage plane = chipShadowPlane(QSize(w, rows),
                                                     QRectF(-beyond, inkTop, w + 2 * beyond, devBox.height()), rx, ry,
                                                     shadow, hints);
                return plane.isNull() ? plane : plane.copy(pad, 0, 1, rows);
            });
            ok = ok && picture;
            if (picture)
                drawChipShadowPart(target, dpr, device, *picture, picture->rect(),
                                   QRect(QPoint(middleStart, top) + offset, QSize(rightStart - middleStart, rows)));
        }
    }
    target.restore();
    return ok;
}

} // namespace

// Frees the calling thread's pictures only, as both stores are thread-local; every other thread
// has to call it for itself. Pointers from cachedChipShadow are dead afterwards.
void releaseChipShadows()
{
    chipShadowCache().clear();
    chipShadowUsedOnce() = QImage();
}

// Counts the calling thread's cache plus its used-once picture, so the total can exceed the
// cache's own limit.
qsizetype cachedChipShadowBytes()
{
    qsizetype bytes = chipShadowUsedOnce().sizeInBytes();
    for (const ChipShadowEntry &e : chipShadowCache())
        bytes += e.picture.sizeInBytes();
    return bytes;
}

void fillRoundedRectWithShadow(QPainter &target, RenderStatus &status, const Shadow &shadow, const QRectF &box,
                               double radius, const QBrush &fill)
{
    QPaintDevice *device = target.device();
    if (!device || !target.isActive())
        return;
    QPainterPath chip;
    chip.addRoundedRect(box, radius, radius);
    const QTransform toDevice = target.deviceTransform();
    const QRectF devBox = toDevice.mapRect(box);
    // Radii are capped at half the box, as addRoundedRect does, and then scaled to device pixels.
    // A 40 × 20 box with radius 15 at scale 2 gives rx = 30 and ry = 20.
    const double rx = std::min(radius, box.width() / 2) * std::abs(toDevice.m11());
    const double ry = std::min(radius, box.height() / 2) * std::abs(toDevice.m22());
    // The cached shadows are made from fully opaque ink, so a translucent, gradient or patterned
    // fill has to go through the layer below.
    const bool plainFill = fill.style() == Qt::SolidPattern && fill.color().alpha() == 255;
    // The cache needs an upright rectangle, so rotation and shear are excluded. A clip is excluded
    // too, because a layer casts the shadow of the clipped shape and the cache that of the whole
    // one. The coordinate limits keep the conversions to int in range.
    const bool cacheable = plainFill && isUsable(shadow) && toDevice.type() <= QTransform::TxScale
        && !target.hasClipping() && devBox.isValid() && std::abs(devBox.left()) < kCoordinateLimit
        && std::abs(devBox.right()) < kCoordinateLimit && std::abs(devBox.top()) < kCoordinateLimit
        && std::abs(devBox.bottom()) < kCoordinateLimit && devBox.height() < AnnotationRenderer::kMaxBitmapSide
        && std::isfinite(rx) && std::isfinite(ry) && shadow.blur < AnnotationRenderer::kMaxBitmapSide;
    if (cacheable) {
        // A missing piece is reported, yet the chip itself is still filled.
        if (!drawCachedChipShadow(target, shadow, devBox, rx, ry))
            status.fail({RenderError::OutOfMemory, QStringLiteral("shadow of ") + sizeText(devBox.width(), devBox.height())});
        target.save();
        target.setPen(Qt::NoPen);
        target.setBrush(fill);
        target.drawPath(chip);
        target.restore();
        return;
    }
    // The layer is composited by its destructor when the function returns, after the path has been
    // drawn.
    Layer layer(target, status, shadow, box);
    QPainter &p = layer.painter();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(chip);
}

namespace AnnotationRenderer {

// An image without a valid colour space is treated as sRGB, so bitmaps made from it carry an
// explicit one.
QColorSpace bitmapColorSpace(const QImage &capture)
{
    const QColorSpace own = capture.colorSpace();
    return own.isValid() ? own : QColorSpace(QColorSpace::SRgb);
}

Result<QImage, RenderFailure> newBitmap(double width, double height, const QColorSpace &space, const QString &what,
                                        Clearing clearing)
{
    if (const auto ok = checkSize(width, height, what); !ok)
        return Failure{ok.error()};
    // Fractional sizes are cut down, so 100.7 becomes 100; checkSize has already ensured at least
    // 1.
    QImage img = unsetBitmap(QSize(int(width), int(height)), kBitmapFormat);
    if (img.isNull())
        return Failure{RenderFailure{RenderError::OutOfMemory, what + QStringLiteral(" of ") + sizeText(width, height)}};
    // Without clearing, the pixels are undefined, and the caller has to write each one before it
    // is read or blended over.
    if (clearing == Clearing::cleared)
        img.fill(Qt::transparent);
    if (space.isValid())
        img.setColorSpace(space);
    return img;
}

Result<QImage, RenderFailure> newBitmap(QSize size, const QColorSpace &space, const QString &what)
{
    return newBitmap(double(size.width()), double(size.height()), space, what);
}

QColor cgColor(quint32 rgb, double alpha)
{
    // NaN is handled first because std::clamp would pass it through.
    const double a = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
    return QColor::fromRgbF(float(((rgb >> 16) & 0xff) / 255.0), float(((rgb >> 8) & 0xff) / 255.0),
                            float((rgb & 0xff) / 255.0), float(a));
}

const QColor &haloColor()
{
    // Made once, thread-safely, on first use; never changed.
    static const QColor halo = cgColor(0x0A0B0E, 0.55);
    return halo;
}

// The colour given by borderColor and matchColor when there are no pixels to judge by.
QColor fallbackFill() { return cgColor(0xF4F5F7, 1); }

void drawImage(const QImage &image, const Rect &rect, QPainter &painter)
{
    if (image.isNull() || rect.isNull() || !rect.isFinite())
        return;
    // A rectangle with a negative width or height is turned the right way round, so the picture is
    // not lost or mirrored.
    const QRectF target = rect.standardized().toQt();
    painter.save();
    if (target.size() == QSizeF(image.size()))
        painter.drawImage(target.topLeft(), image);  // unscaled: Qt's fast path
    else
        painter.drawImage(target, image);
    painter.restore();
}

std::optional<QImage> copyImage(const QImage &image)
{
    if (image.isNull() || !checkSize(image.width(), image.height(), QString()))
        return std::nullopt;
    // convertToFormat on an image already in the right format would hand back shared pixels, so
    // that case takes an explicit deep copy.
    QImage out = image.format() == kBitmapFormat ? image.copy() : image.convertToFormat(kBitmapFormat);
    if (out.isNull())
        return std::nullopt;
    out.setColorSpace(bitmapColorSpace(image));
    return out;
}

// The rectangle may hang over the image or miss it entirely: the buffer has the full requested
// size, and whatever lies outside stays zero, meaning transparent. Nothing is returned for an
// invalid or oversized rectangle or when memory runs out.
std::optional<PixelBuffer> pixels(const QImage &image, const Rect &rect)
{
    if (rect.isNull() || !rect.isFinite())
        return std::nullopt;
    const Rect r = rect.integral();
    // Checked before the corner is cast to int, as an out-of-range cast from double is undefined.
    if (std::abs(r.minX()) > kCoordinateLimit || std::abs(r.minY()) > kCoordinateLimit
        || !checkSize(r.width(), r.height(), QString()))
        return std::nullopt;

    PixelBuffer buffer;
    buffer.width = int(r.width());
    buffer.height = int(r.height());
    buffer.colorSpace = bitmapColorSpace(image);
    try {
        buffer.bytes.assign(std::size_t(buffer.width) * std::size_t(buffer.height) * 4, 0);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    if (image.isNull())
        return buffer;

    const QRect inside = QRect(int(r.minX()), int(r.minY()), buffer.width, buffer.height) & image.rect();
    if (inside.isEmpty())
        return buffer;
    // Rows of our own format are copied straight from the image.
    const QImage part = image.format() == kBitmapFormat ? image : image.copy(inside).convertToFormat(kBitmapFormat);
    if (part.isNull())
        return std::nullopt;
    // A converted part was cut out first and starts at (0, 0), while an image in our own format is
    // read in place from the overlap's corner.
    const QPoint from = image.format() == kBitmapFormat ? inside.topLeft() : QPoint(0, 0);
    // Where the overlap begins within the buffer: a 9 × 9 request at (-4, -4) overlaps from (0, 0)
    // and is written from (4, 4).
    const int dx = inside.x() - int(r.minX());
    const int dy = inside.y() - int(r.minY());
    for (int y = 0; y < inside.height(); ++y)
        std::memcpy(buffer.pixel(dx, dy + y), part.constScanLine(from.y() + y) + qsizetype(from.x()) * 4,
                    std::size_t(inside.width()) * 4);
    return buffer;
}

double meanLuminance(const PixelBuffer &buffer)
{
    const std::size_t count = std::size_t(buffer.width) * std::size_t(buffer.height);
    if (count == 0 || buffer.bytes.size() < count * 4)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *p = buffer.bytes.data() + i * 4;
        // The Rec. 709 weights add up to 1, so white gives 255 here and 1.0 at the end. Alpha is
        // ignored, and transparent pixels stored as zeros count as black.
        sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    }
    return sum / double(count) / 255.0;
}

// Averages the 9 × 9 pixels centred on the point, cut to the image: at (2, 2) that leaves 7 × 7.
// Wherever nothing can be measured the answer is true, the same as for a light background.
bool isLightAround(const QImage &image, Point point)
{
    if (!point.isFinite() || std::abs(point.x) > kCoordinateLimit || std::abs(point.y) > kCoordinateLimit)
        return true;
    const Rect r = Rect(std::floor(point.x) - 4, std::floor(point.y) - 4, 9, 9)
                       .intersected(Rect(0, 0, image.width(), image.height()));
    if (r.isNull() || r.isEmpty())
        return true;
    const std::optional<PixelBuffer> buffer = pixels(image, r);
    if (!buffer)
        return true;
    return meanLuminance(*buffer) >= 0.5;
}

QColor borderColor(const PixelBuffer &buffer)
{
    // Negative sides are raised to zero before the cast, since they would otherwise turn into huge
    // unsigned numbers.
    if (buffer.bytes.size() < std::size_t(std::max(buffer.width, 0)) * std::size_t(std::max(buffer.height, 0)) * 4)
        return fallbackFill();
    return borderColor(PixelView::of(buffer));
}

// Gives access to the rectangle without copying, but only when it lies wholly inside an image of
// our own format; pixels() covers the other cases. The view points into the image, which must stay
// alive and unmodified while the view is used.
std::optional<PixelView> pixelsInPlace(const QImage &image, const Rect &rect)
{
    if (image.isNull() || image.format() != kBitmapFormat || rect.isNull() || !rect.isFinite())
        return std::nullopt;
    const Rect r = rect.integral();
    if (r.minX() < 0 || r.minY() < 0 || r.maxX() > image.width() || r.maxY() > image.height())
        return std::nullopt;
    const int x = int(r.minX());
    const int y = int(r.minY());
    return PixelView{image.constScanLine(y) + qsizetype(x) * 4, image.bytesPerLine(), int(r.width()),
                     int(r.height())};
}

// Takes the median of each channel along the outermost pixels, so a few odd ones, such as a line
// running off the edge, do not tint the result as a mean would. The colour returned is opaque.
QColor borderColor(const PixelView &buffer)
{
    const int w = buffer.width;
    const int h = buffer.height;
    if (w <= 0 || h <= 0 || !buffer.data)
        return fallbackFill();
    std::array<std::vector<std::uint8_t>, 4> channels;
    for (auto &c : channels)
        c.reserve(std::size_t(2 * (w + h)));
    const auto take = [&](int x, int y) {
        const std::uint8_t *p = buffer.pixel(x, y);
        for (std::size_t c = 0; c < 4; ++c)
            channels[c].push_back(p[c]);
    };
    // Corners are taken twice, which makes exactly 2 × (w + h) samples. A single row or column
    // serves as both of its edges, so no size needs special treatment.
    for (int x = 0; x < w; ++x) {
        take(x, 0);
        take(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        take(0, y);
        take(w - 1, y);
    }
    std::array<double, 4> median{};
    for (std::size_t c = 0; c < 4; ++c) {
        auto &list = channels[c];
        // The count is always even and this picks the upper of the two middle values: 10 samples
        // for a 3 × 2 view, index 5.
        const auto mid = list.begin() + std::ptrdiff_t(list.size() / 2);
        std::nth_element(list.begin(), mid, list.end());
        median[c] = *mid / 255.0;
    }
    // Divides the alpha back out: red 64 with alpha 128 gives 0.5. The floor of 0.001 avoids
    // dividing by zero on a transparent border. The cap at 1.0 is needed because each median may
    // come from a different pixel, so a colour can exceed the alpha.
    const double a = std::max(median[3], 0.001);
    return QColor::fromRgbF(float(std::min(median[0] / a, 1.0)), float(std::min(median[1] / a, 1.0)),
                            float(std::min(median[2] / a, 1.0)), 1.0f);
}

// Shrinks the whole picture to 64 × 64, ignoring its proportions, and takes the border colour of
// that. The median then always runs over 256 samples, however large the image is.
QColor matchColor(const QImage &image)
{
    if (image.isNull())
        return fallbackFill();
    Result<QImage, RenderFailure> small = newBitmap(QSize(64, 64), bitmapColorSpace(image), QString());
    if (!small)
        return fallbackFill();
    {
        // The scope ends the painter before pixels() reads the bitmap.
        QPainter p(&small.value());
        if (!p.isActive())
            return fallbackFill();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, 64, 64), image);
    }
    const std::optional<PixelBuffer> buffer = pixels(*small, Rect(0, 0, 64, 64));
    if (!buffer)
        return fallbackFill();
    return borderColor(*buffer);
}

} // namespace AnnotationRenderer
