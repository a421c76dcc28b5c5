#include "export/bitmapmemory.h"

#include <QColorSpace>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this a bitmap takes few enough faults that the rounding up to whole
// huge pages is not worth its memory.
constexpr qint64 kHugeFrom = qint64(4) << 20;

// 0xAARRGGBB words (ARGB32 in memory order on this little-endian machine:
// B, G, R, A) to R, G, B, A bytes; `opaque` sets alpha to 255 on the way.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
void swapRedBlue(const std::uint32_t *in, std::uint32_t *out, int n, bool opaque)
{
    const std::uint32_t alpha = opaque ? 0xFF000000u : 0u;
    for (int x = 0; x < n; ++x) {
        const std::uint32_t v = in[x] | alpha;
        out[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    }
}

// The same in place: each word read before it is written.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
void swapRedBlueInPlace(std::uint32_t *__restrict words, int n, bool opaque)
{
    const std::uint32_t alpha = opaque ? 0xFF000000u : 0u;
    for (int x = 0; x < n; ++x) {
        const std::uint32_t v = words[x] | alpha;
        words[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    }
}

} // namespace

void FreeMemory::operator()(void *data) const { std::free(data); }

void *largeMemory(std::size_t bytes)
{
    if (bytes < std::size_t(kHugeFrom))
        return std::malloc(std::max<std::size_t>(bytes, 1));
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < bytes)
        return nullptr;
    void *data = std::aligned_alloc(kHugePage, rounded);
    if (!data)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(data, rounded, MADV_HUGEPAGE);  // a hint: small pages when refused
#endif
    return data;
}

QImage unsetBitmap(QSize size, QImage::Format format)
{
    if (size.width() < 1 || size.height() < 1 || format == QImage::Format_Invalid)
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows on 32-bit boundaries, as QImage lays its own out.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) >> 5) << 2;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < kHugeFrom)
        return QImage(size, format);
    void *data = largeMemory(std::size_t(bytes));
    if (!data)
        return {};
    QImage image(static_cast<uchar *>(data), size.width(), size.height(), bytesPerLine, format,
                 [](void *memory) { FreeMemory()(memory); }, data);
    if (image.isNull())
        std::free(data);
    return image;
}

QImage copyOfBitmap(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage copy = unsetBitmap(image.size(), image.format());
    if (copy.isNull())
        return {};
    const auto rowBytes = std::size_t(std::min(image.bytesPerLine(), copy.bytesPerLine()));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y), rowBytes);
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
        || image.format() == QImage::Format_MonoLSB)
        copy.setColorTable(image.colorTable());
    copy.setColorSpace(image.colorSpace());
    copy.setDevicePixelRatio(image.devicePixelRatio());
    copy.setDotsPerMeterX(image.dotsPerMeterX());
    copy.setDotsPerMeterY(image.dotsPerMeterY());
    return copy;
}

bool copyPixelsInto(const QImage &image, QImage &bitmap)
{
    if (image.size() != bitmap.size() || bitmap.format() != QImage::Format_RGBA8888_Premultiplied
        || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return false;
    const QImage::Format f = image.format();
    const bool swap = f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32;
    const bool same = f == QImage::Format_RGBA8888_Premultiplied || f == QImage::Format_RGBX8888;
    if (!swap && !same)
        return false;
    const bool opaque = f == QImage::Format_RGB32 || f == QImage::Format_RGBX8888;
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto *in = reinterpret_cast<const std::uint32_t *>(image.constScanLine(y));
        auto *out = reinterpret_cast<std::uint32_t *>(bitmap.scanLine(y));
        if (swap) {
            swapRedBlue(in, out, w, opaque);
        } else {
            std::memcpy(out, in, std::size_t(w) * 4);
            if (opaque) {
                for (int x = 0; x < w; ++x)
                    out[x] |= 0xFF000000u;
            }
        }
    }
    return true;
}

bool convertToBitmapInPlace(QImage &image)
{
    const QImage::Format f = image.format();
    if ((f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_RGB32) || !image.isDetached()
        || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return false;
    // A new image over the same pixels, not the old one renamed: a QImage
    // keeps the paint engine it was last drawn with, set up for its old
    // format. The new one is what unsetBitmap gives; it holds the old one,
    // and so the memory, until it goes.
    auto *owner = new QImage(std::move(image));
    uchar *bits = owner->bits();
    QImage bitmap(bits, owner->width(), owner->height(), owner->bytesPerLine(), QImage::Format_RGBA8888_Premultiplied,
                  [](void *held) { delete static_cast<QImage *>(held); }, owner);
    if (bitmap.isNull()) {
        image = std::move(*owner);
        delete owner;
        return false;
    }
    const bool opaque = f == QImage::Format_RGB32;
    const int w = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y)
        swapRedBlueInPlace(reinterpret_cast<std::uint32_t *>(bitmap.scanLine(y)), w, opaque);
    image = std::move(bitmap);
    return true;
}
