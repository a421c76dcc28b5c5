#pragma once

#include "model/geometry.h"
#include "model/result.h"

#include <QBrush>
#include <QColor>
#include <QColorSpace>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// The renderer's drawing kit, shared by every mark drawer: bitmaps, colours,
// offscreen layers with a shadow and pixel reads. Nothing here keeps state
// between calls, so any number of threads may draw at once, each on its own
// bitmap.

enum class RenderError {
    InvalidSize,  // not finite, zero or negative
    TooLarge,     // past the renderer's cap on a side or on memory
    OutOfMemory,  // the bitmap could not be allocated
};

struct RenderFailure
{
    RenderError reason = RenderError::OutOfMemory;
    QString detail;  // what was being made, with its size

    friend bool operator==(const RenderFailure &, const RenderFailure &) = default;
};

// Collects the first failure of a drawing pass. One per call, never shared
// between threads: drawers that cannot make a layer record it here, so that a
// render that would leave something undrawn (a hidden region above all) fails
// instead of passing for a finished picture.
class RenderStatus
{
public:
    void fail(RenderFailure failure)
    {
        if (!m_failure)
            m_failure = std::move(failure);
    }
    [[nodiscard]] bool ok() const { return !m_failure.has_value(); }
    [[nodiscard]] const std::optional<RenderFailure> &failure() const { return m_failure; }
    [[nodiscard]] Result<void, RenderFailure> result() const
    {
        if (m_failure)
            return Failure{*m_failure};
        return {};
    }

private:
    std::optional<RenderFailure> m_failure;
};

// The pixels of an image rectangle: premultiplied RGBA bytes, alpha last, rows
// top-down and exactly width × 4 bytes long.
struct PixelBuffer
{
    int width = 0;
    int height = 0;
    QColorSpace colorSpace;
    std::vector<std::uint8_t> bytes;

    [[nodiscard]] const std::uint8_t *pixel(int x, int y) const
    {
        return bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    }
    [[nodiscard]] std::uint8_t *pixel(int x, int y)
    {
        return bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    }
    // A bitmap holding a copy of the bytes; null when it cannot be made.
    [[nodiscard]] QImage toImage() const;
};

// Premultiplied RGBA rows read in place: a buffer's bytes or a part of a
// bitmap, so that a 5K image need not be copied to be read.
struct PixelView
{
    const std::uint8_t *data = nullptr;
    qsizetype stride = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] const std::uint8_t *pixel(int x, int y) const
    {
        return data + qsizetype(y) * stride + qsizetype(x) * 4;
    }
    [[nodiscard]] static PixelView of(const PixelBuffer &buffer)
    {
        return {buffer.bytes.data(), qsizetype(buffer.width) * 4, buffer.width, buffer.height};
    }
};

// A shadow cast once under what a layer holds. The offset is in device pixels
// with y down and ignores the painter's transform (a turned mark still casts
// its shadow straight down); blur is the spread in device pixels (a Gaussian
// of standard deviation blur / 2).
struct Shadow
{
    QPointF offset;
    double blur = 0;
    QColor color = QColor(0, 0, 0, 0);

    [[nodiscard]] static Shadow black(QPointF offset, double blur, double alpha)
    {
        return {offset, blur, QColor::fromRgbF(0, 0, 0, float(alpha))};
    }
};

// An offscreen layer over part of a painter's device. Drawing goes to
// painter(), which has the target's transform, clip and render hints; end()
// (or the destructor) lays the layer onto the target, after the shadow of all
// it holds when one was given. When the layer's bitmap cannot be made the
// failure goes to the status and painter() draws on the target directly,
// without the shadow.
class Layer
{
public:
    // bounds: where drawing will happen, in the target's user space; an empty
    // rectangle means the target's whole device.
    Layer(QPainter &target, RenderStatus &status, std::optional<Shadow> shadow = {},
          const QRectF &bounds = {});
    ~Layer();
    Layer(const Layer &) = delete;
    Layer &operator=(const Layer &) = delete;

    [[nodiscard]] QPainter &painter();
    [[nodiscard]] bool isOffscreen() const { return m_layer != nullptr; }
    void end();

private:
    QPainter &m_target;
    std::optional<Shadow> m_shadow;
    QImage m_image;
    QRect m_deviceRect;  // the layer's place in device pixels
    double m_dpr = 1;
    std::unique_ptr<QPainter> m_layer;
};

// What a Layer with a shadow gives, for drawing that only composes source
// over: source-over is associative, so drawing straight onto the target after
// the shadow gives the same pixels as drawing into a layer first. draw is
// called twice, once for the shadow's alpha and once onto the painter, with
// the painter's state; it touches only the pixels it covers, and the shadow's
// plane is a quarter of a layer's size. When the plane cannot be made the
// failure goes to the status and draw goes onto the target without a shadow.
void drawWithShadow(QPainter &target, RenderStatus &status, const Shadow &shadow, const QRectF &bounds,
                    const std::function<void(QPainter &)> &draw);

// A filled rounded rectangle (box and radius in the painter's user space)
// over its shadow, as a Layer holding just that fill would give it. When the
// painter only scales and moves, carries no clip and the rectangle is large,
// the shadow comes from a cache of a compressed rectangle's shadow whose
// straight middle is stretched back to the full size: a long chip is not
// blurred afresh on every repaint. Elsewhere it takes the Layer's way.
void fillRoundedRectWithShadow(QPainter &target, RenderStatus &status, const Shadow &shadow, const QRectF &box,
                               double radius, const QBrush &fill);
// Gives back the calling thread's cached chip shadows (up to some 24 MB);
// they are made again when next drawn.
void releaseChipShadows();
// What the calling thread's cache holds, in bytes.
qsizetype cachedChipShadowBytes();

namespace AnnotationRenderer {

// Bitmaps: 8 bits per component, premultiplied, RGBA byte order.
constexpr QImage::Format kBitmapFormat = QImage::Format_RGBA8888_Premultiplied;
// Larger canvases come only from corrupt geometry; refused before allocating.
constexpr int kMaxBitmapSide = 32768;
constexpr qint64 kMaxBitmapBytes = qint64(1) << 30;

// The colour space of bitmaps made for a capture: the capture's own, else sRGB.
[[nodiscard]] QColorSpace bitmapColorSpace(const QImage &capture);
// A cleared (transparent) bitmap, or why it could not be made. Uncleared,
// its pixels are unset: for a caller that covers every one of them.
enum class Clearing { cleared, uncleared };
[[nodiscard]] Result<QImage, RenderFailure> newBitmap(QSize size, const QColorSpace &space,
                                                      const QString &what);
[[nodiscard]] Result<QImage, RenderFailure> newBitmap(double width, double height, const QColorSpace &space,
                                                      const QString &what, Clearing clearing = Clearing::cleared);

// A colour from a 24-bit 0xRRGGBB value and an alpha, in sRGB.
[[nodiscard]] QColor cgColor(quint32 rgb, double alpha);
// The dark outline behind white marks, made once for the process.
[[nodiscard]] const QColor &haloColor();

// Draws the image upright into rect (canvas pixels).
void drawImage(const QImage &image, const Rect &rect, QPainter &painter);
// The same pixels in a fresh bitmap of the image's size; none when it cannot be made.
[[nodiscard]] std::optional<QImage> copyImage(const QImage &image);

// The pixels of the integral rectangle of rect; zeros outside the image. None
// when the rectangle is empty, not finite or too large.
[[nodiscard]] std::optional<PixelBuffer> pixels(const QImage &image, const Rect &rect);
// Mean Rec. 709 luminance of the raw (premultiplied) bytes, 0 to 1.
[[nodiscard]] double meanLuminance(const PixelBuffer &buffer);
// Whether the 9 × 9 pixels around the point are light; true outside the image.
[[nodiscard]] bool isLightAround(const QImage &image, Point point);
// The part of a bitmap at rect (whole pixels), read in place; none unless the
// bitmap is of kBitmapFormat and holds the whole rectangle.
[[nodiscard]] std::optional<PixelView> pixelsInPlace(const QImage &image, const Rect &rect);
// The per-channel median of the buffer's border pixels, un-premultiplied, opaque.
[[nodiscard]] QColor borderColor(const PixelBuffer &buffer);
[[nodiscard]] QColor borderColor(const PixelView &view);
// The colour of the image's border, from a 64 × 64 reduction.
[[nodiscard]] QColor matchColor(const QImage &image);

// The grey used when no colour could be read from the pixels.
[[nodiscard]] QColor fallbackFill();

} // namespace AnnotationRenderer
