// The row filters are the hot loop; they need the vectoriser, which -O2 of
// g++ 12 runs only with its cheapest cost model.
#pragma GCC optimize("O3")

#include "export/pngwriter.h"

#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace PngWriter {

namespace {

constexpr int kWindow = 32768; // deflate's look-back distance

void putU32(QByteArray &out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void putChunk(QByteArray &out, const char type[4], const char *data, qsizetype size)
{
    putU32(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (size > 0)
        out.append(data, size);
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(size + 4));
    putU32(out, quint32(crc));
}

// One image row converted to PNG samples (straight alpha), then filtered with
// whichever of None, Sub, Up and Paeth gives the smallest sum of magnitudes:
// the same heuristic libpng uses by default, which suits screenshots well.
class RowFilter
{
public:
    explicit RowFilter(qsizetype rowBytes, int bpp) : m_rowBytes(rowBytes), m_bpp(bpp)
    {
        for (auto &c : m_candidates)
            c.resize(rowBytes + 1);
    }

    const std::vector<uchar> &filter(const uchar *row, const uchar *prev)
    {
        const qsizetype n = m_rowBytes;
        const int bpp = m_bpp;
        uchar *none = m_candidates[0].data() + 1;
        uchar *sub = m_candidates[1].data() + 1;
        uchar *up = m_candidates[2].data() + 1;
        uchar *paeth = m_candidates[3].data() + 1;
        none[-1] = 0;
        sub[-1] = 1;
        up[-1] = 2;
        paeth[-1] = 4;
        std::memcpy(none, row, size_t(n));
        // Sums of the filtered bytes read as signed magnitudes. The loops are
        // kept free of branches so that the compiler vectorises them.
        unsigned sumNone = 0, sumSub = 0, sumUp = 0, sumPaeth = 0;
        const qsizetype head = std::min<qsizetype>(bpp, n);
        for (qsizetype i = 0; i < head; ++i) {
            const int x = row[i];
            const int b = prev ? prev[i] : 0;
            sub[i] = uchar(x);
            up[i] = uchar(x - b);
            paeth[i] = uchar(x - b); // a = c = 0: Paeth predicts b
        }
        if (prev) {
            for (qsizetype i = bpp; i < n; ++i) {
                const int x = row[i], a = row[i - bpp], b = prev[i], c = prev[i - bpp];
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                sub[i] = uchar(x - a);
                up[i] = uchar(x - b);
                paeth[i] = uchar(x - pred);
            }
        } else {
            for (qsizetype i = bpp; i < n; ++i) {
                sub[i] = uchar(row[i] - row[i - bpp]);
                up[i] = row[i];
                paeth[i] = sub[i];
            }
        }
        for (qsizetype i = 0; i < n; ++i) {
            sumNone += unsigned(std::abs(int(static_cast<signed char>(none[i]))));
            sumSub += unsigned(std::abs(int(static_cast<signed char>(sub[i]))));
            sumUp += unsigned(std::abs(int(static_cast<signed char>(up[i]))));
            sumPaeth += unsigned(std::abs(int(static_cast<signed char>(paeth[i]))));
        }
        const unsigned sums[4] = {sumNone, sumSub, sumUp, sumPaeth};
        const int best = int(std::min_element(sums, sums + 4) - sums);
        return m_candidates[size_t(best)];
    }

private:
    qsizetype m_rowBytes;
    int m_bpp;
    std::vector<uchar> m_candidates[4];
};

struct Band
{
    int firstRow = 0;
    int rows = 0;
    QByteArray deflated; // raw deflate, ends on a byte boundary (or final)
    uLong adler = 1;
    uLong length = 0; // bytes of filtered data
};

// Converts rows [first, first + count) into PNG samples of `format`.
QImage sampleRows(const QImage &image, int first, int count, QImage::Format format)
{
    const QImage view(image.constScanLine(first), image.width(), count, image.bytesPerLine(),
                      image.format());
    return view.convertToFormat(format);
}

void compressBand(const QImage &image, QImage::Format format, int bpp, Band &band,
                  const QByteArray *dictionary, bool last, int level)
{
    const qsizetype rowBytes = qsizetype(image.width()) * bpp;
    // The row above the band, for the Up and Paeth filters.
    QImage above;
    if (band.firstRow > 0)
        above = sampleRows(image, band.firstRow - 1, 1, format);
    const QImage samples = sampleRows(image, band.firstRow, band.rows, format);

    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (dictionary && !dictionary->isEmpty())
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(dictionary->constData()),
                             uInt(dictionary->size()));

    RowFilter filter(rowBytes, bpp);
    band.deflated.resize(qsizetype(deflateBound(&zs, uLong((rowBytes + 1) * band.rows))) + 64);
    zs.next_out = reinterpret_cast<Bytef *>(band.deflated.data());
    zs.avail_out = uInt(band.deflated.size());
    band.adler = adler32(0, nullptr, 0);

    for (int y = 0; y < band.rows; ++y) {
        const uchar *row = samples.constScanLine(y);
        const uchar *prev = y > 0 ? samples.constScanLine(y - 1)
                                  : (above.isNull() ? nullptr : above.constScanLine(0));
        const std::vector<uchar> &out = filter.filter(row, prev);
        band.adler = adler32(band.adler, out.data(), uInt(out.size()));
        band.length += uLong(out.size());
        zs.next_in = const_cast<Bytef *>(out.data());
        zs.avail_in = uInt(out.size());
        const bool lastRow = y == band.rows - 1;
        const int flush = lastRow ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
        deflate(&zs, flush);
    }
    band.deflated.resize(band.deflated.size() - qsizetype(zs.avail_out));
    deflateEnd(&zs);
}

// The filtered data a band follows (up to 32 KiB), to prime its compressor.
// Filtering is deterministic per row, so this equals what the bands before
// it emit, and the decoder's window holds exactly these bytes.
QByteArray primingData(const QImage &image, QImage::Format format, int bpp, int bandStart)
{
    if (bandStart == 0)
        return {};
    const qsizetype rowBytes = qsizetype(image.width()) * bpp + 1;
    const int rows = int(std::min<qsizetype>(bandStart, kWindow / rowBytes + 1));
    const int first = bandStart - rows;
    QImage above;
    if (first > 0)
        above = sampleRows(image, first - 1, 1, format);
    const QImage samples = sampleRows(image, first, rows, format);
    RowFilter filter(rowBytes - 1, bpp);
    QByteArray data;
    for (int y = 0; y < rows; ++y) {
        const uchar *prev = y > 0 ? samples.constScanLine(y - 1)
                                  : (above.isNull() ? nullptr : above.constScanLine(0));
        const auto &out = filter.filter(samples.constScanLine(y), prev);
        data.append(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
    }
    return data.right(std::min<qsizetype>(kWindow, data.size()));
}

} // namespace

QByteArray encode(const QImage &image, const Options &options)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const int bpp = alpha ? 4 : 3;
    const int width = image.width();
    const int height = image.height();

    int threads = options.threads > 0 ? options.threads
                                      : int(std::max(1u, std::thread::hardware_concurrency()));
    // Bands of at least 32 rows and 256 KiB; several per thread, handed out in
    // turn, so that a band full of photo-like noise does not hold up the rest.
    const qsizetype rowBytes = qsizetype(width) * bpp + 1;
    const int minRows = int(std::max<qsizetype>(32, (256 * 1024) / rowBytes));
    const int bandCount = std::clamp(height / std::max(1, minRows), 1, threads * 6);
    threads = std::min(threads, bandCount);

    std::vector<Band> bands(static_cast<size_t>(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        Band &b = bands[size_t(i)];
        b.firstRow = int(qint64(height) * i / bandCount);
        b.rows = int(qint64(height) * (i + 1) / bandCount) - b.firstRow;
    }
    const int level = std::clamp(options.compressionLevel, 0, 9);
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < bandCount; i = next++) {
            Band &band = bands[size_t(i)];
            const QByteArray dict = primingData(image, format, bpp, band.firstRow);
            compressBand(image, format, bpp, band, &dict, i == bandCount - 1, level);
        }
    };
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(size_t(threads));
        for (int i = 0; i < threads; ++i)
            pool.emplace_back(work);
        for (auto &t : pool)
            t.join();
    }

    QByteArray out;
    qsizetype total = 0;
    for (const Band &b : bands)
        total += b.deflated.size();
    out.reserve(total + total / 65536 * 12 + 256);
    out.append("\x89PNG\r\n\x1a\n", 8);

    QByteArray ihdr;
    putU32(ihdr, quint32(width));
    putU32(ihdr, quint32(height));
    ihdr.append(char(8)); // bit depth
    ihdr.append(char(alpha ? 6 : 2)); // RGBA or RGB
    ihdr.append(char(0)); // deflate
    ihdr.append(char(0)); // adaptive filtering
    ihdr.append(char(0)); // no interlace
    putChunk(out, "IHDR", ihdr.constData(), ihdr.size());

    const double ppm = options.dotsPerInch / 0.0254;
    if (ppm > 0 && std::isfinite(ppm)) {
        QByteArray phys;
        const auto p = quint32(std::lround(ppm));
        putU32(phys, p);
        putU32(phys, p);
        phys.append(char(1)); // metres
        putChunk(out, "pHYs", phys.constData(), phys.size());
    }

    // One zlib stream: header, the bands' raw deflate data, the combined Adler-32.
    QByteArray stream;
    stream.reserve(total + 6);
    stream.append(char(0x78)); // deflate, 32 KiB window
    stream.append(char(level <= 1 ? 0x01 : level <= 5 ? 0x5e : level == 6 ? 0x9c : 0xda));
    uLong adler = adler32(0, nullptr, 0);
    for (const Band &b : bands) {
        stream.append(b.deflated);
        adler = adler32_combine(adler, b.adler, z_off_t(b.length));
    }
    putU32(stream, quint32(adler));
    constexpr qsizetype kChunk = 1 << 20;
    for (qsizetype at = 0; at < stream.size(); at += kChunk)
        putChunk(out, "IDAT", stream.constData() + at, std::min(kChunk, stream.size() - at));
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace PngWriter
