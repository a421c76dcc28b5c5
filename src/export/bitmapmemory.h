#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <memory>

// Memory for the large bitmaps the renderer makes (canvases, layers, blurs).
//
// A fresh bitmap's pages are mapped one fault at a time as they are first
// written: on 4 KiB pages a 5K bitmap (59 MB) takes some 14,400 faults,
// which on a virtual machine cost more than drawing the whole picture. A
// large bitmap is therefore asked for on huge pages where the system offers
// them (30 faults for the same bitmap); elsewhere it is a plain QImage.

// Uninitialised memory for a large scratch plane, on huge pages like the
// bitmaps; freed with std::free. Null when it cannot be had.
struct FreeMemory
{
    void operator()(void *data) const;
};
template<typename T>
using ScratchPlane = std::unique_ptr<T[], FreeMemory>;
[[nodiscard]] void *largeMemory(std::size_t bytes);

// A bitmap of `size` and `format` whose pixels are not set, or a null image
// when the memory cannot be had (or the size is not a valid image size).
[[nodiscard]] QImage unsetBitmap(QSize size, QImage::Format format);

// A deep copy of `image` on such memory, with its colour space, pixel ratio
// and resolution; a null image when the memory cannot be had.
[[nodiscard]] QImage copyOfBitmap(const QImage &image);

// Writes `image` into `bitmap` (RGBA8888, premultiplied; the same size) when
// its format is one a byte shuffle converts exactly: premultiplied or opaque
// 32-bit RGB in either byte order. Answers false, having written nothing,
// for any other format.
[[nodiscard]] bool copyPixelsInto(const QImage &image, QImage &bitmap);

// Turns `image` itself into such a bitmap (RGBA8888, premultiplied) where its
// pixels lie, when it is premultiplied or opaque 32-bit ARGB and no copy
// shares its pixels: the same pixels `copyPixelsInto` writes, without a
// second bitmap to fault in, and otherwise what `unsetBitmap` gives (no
// colour space, a new image's resolution). Answers false, with `image`
// untouched, otherwise.
[[nodiscard]] bool convertToBitmapInPlace(QImage &image);
