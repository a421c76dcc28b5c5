// The row filters are the hot loop; they need the vectoriser, which -O2 of
// g++ 12 runs only with its cheapest cost model.
#pragma GCC optimize("O3")

#include "export/pngwriter.h"

#include "export/adler32.h"

#include <QImage>
#include <QRgb>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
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

// The pixels we read: 32-bit words, either ARGB (QRgb) or R, G, B, A bytes
// (Qt's RGBA8888 formats, which our canvases use), with alpha that is absent,
// straight or premultiplied. Anything else is converted to ARGB once, up front.
enum class Alpha { None, Straight, Premultiplied };
struct Source
{
    Alpha alpha = Alpha::None;
    bool rgbaBytes = false;
};

// One image row as PNG samples: RGB, or RGBA with straight alpha. Both word
// orders hold alpha in the top byte on this little-endian machine, and
// unpremultiplying treats the three colour bytes alike, so only where red
// and blue sit differs.
template<bool RgbaBytes>
void convertRowFrom(const quint32 *src, int width, Alpha alpha, bool keepAlpha, uchar *out)
{
    constexpr int red = RgbaBytes ? 0 : 16;
    constexpr int blue = RgbaBytes ? 16 : 0;
    if (!keepAlpha) {
        for (int x = 0; x < width; ++x) {
            const quint32 p = src[x];
            out[3 * x] = uchar(p >> red);
            out[3 * x + 1] = uchar(p >> 8);
            out[3 * x + 2] = uchar(p >> blue);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const quint32 p = alpha == Alpha::Premultiplied ? qUnpremultiply(src[x]) : src[x];
        out[4 * x] = uchar(p >> red);
        out[4 * x + 1] = uchar(p >> 8);
        out[4 * x + 2] = uchar(p >> blue);
        out[4 * x + 3] = uchar(p >> 24);
    }
}

void convertRow(const quint32 *src, int width, Source source, bool keepAlpha, uchar *out)
{
    if (source.rgbaBytes)
        convertRowFrom<true>(src, width, source.alpha, keepAlpha, out);
    else
        convertRowFrom<false>(src, width, source.alpha, keepAlpha, out);
}

// Whether rows [first, first + count) are fully opaque.
bool rowsOpaque(const QImage &image, int first, int count)
{
    const int width = image.width();
    for (int y = first; y < first + count; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QRgb all = 0xff000000u;
        for (int x = 0; x < width; ++x)
            all &= row[x];
        if ((all >> 24) != 0xff)
            return false;
    }
    return true;
}

// The four candidate filterings of one row, and the sums of their bytes read
// as signed magnitudes (libpng's default heuristic, which suits screenshots).
// Written free of branches over restrict pointers so that the compiler
// vectorises each loop.
template<int Bpp>
int filterRow(const uchar *__restrict row, const uchar *__restrict prev, qsizetype n,
              uchar *__restrict sub, uchar *__restrict up, uchar *__restrict paeth)
{
    unsigned sumNone = 0, sumSub = 0, sumUp = 0, sumPaeth = 0;
    const qsizetype head = std::min<qsizetype>(Bpp, n);
    for (qsizetype i = 0; i < head; ++i) {
        const int x = row[i];
        const int b = prev ? prev[i] : 0;
        sub[i] = uchar(x);
        up[i] = uchar(x - b);
        paeth[i] = uchar(x - b); // a = c = 0: Paeth predicts b
    }
    if (prev) {
        for (qsizetype i = Bpp; i < n; ++i) {
            const short x = row[i], a = row[i - Bpp], b = prev[i], c = prev[i - Bpp];
            const short pa = short(std::abs(b - c));
            const short pb = short(std::abs(a - c));
            const short pc = short(std::abs(a + b - 2 * c));
            const short bc = pb <= pc ? b : c;
            const short pred = (pa <= pb && pa <= pc) ? a : bc;
            sub[i] = uchar(x - a);
            up[i] = uchar(x - b);
            paeth[i] = uchar(x - pred);
        }
    } else {
        for (qsizetype i = Bpp; i < n; ++i) {
            const uchar s = uchar(row[i] - row[i - Bpp]);
            sub[i] = s;
            up[i] = row[i];
            paeth[i] = s;
        }
    }
    for (qsizetype i = 0; i < n; ++i) {
        sumNone += unsigned(std::abs(int(static_cast<signed char>(row[i]))));
        sumSub += unsigned(std::abs(int(static_cast<signed char>(sub[i]))));
        sumUp += unsigned(std::abs(int(static_cast<signed char>(up[i]))));
        sumPaeth += unsigned(std::abs(int(static_cast<signed char>(paeth[i]))));
    }
    const unsigned sums[4] = {sumNone, sumSub, sumUp, sumPaeth};
    return int(std::min_element(sums, sums + 4) - sums);
}

// Converts and filters rows one by one, keeping only the row above.
class RowFilter
{
public:
    RowFilter(const QImage &image, Source source, bool alpha)
        : m_image(image), m_source(source), m_alpha(alpha), m_bpp(alpha ? 4 : 3),
          m_rowBytes(qsizetype(image.width()) * m_bpp)
    {
        for (auto &r : m_rows)
            r.resize(size_t(m_rowBytes) + 1);
        for (auto &c : m_candidates)
            c.resize(size_t(m_rowBytes) + 1);
        m_candidates[0][0] = 1;
        m_candidates[1][0] = 2;
        m_candidates[2][0] = 4;
    }

    // Starts at row y: the row above it (when any) is read for Up and Paeth.
    void seek(int y)
    {
        m_havePrev = y > 0;
        if (m_havePrev)
            convert(y - 1, m_rows[m_current ^ 1]);
    }

    // Row y, filtered, with its filter type byte first.
    const uchar *filter(int y)
    {
        std::vector<uchar> &row = m_rows[m_current];
        convert(y, row);
        row[0] = 0; // None
        const uchar *prev = m_havePrev ? m_rows[m_current ^ 1].data() + 1 : nullptr;
        uchar *sub = m_candidates[0].data() + 1;
        uchar *up = m_candidates[1].data() + 1;
        uchar *paeth = m_candidates[2].data() + 1;
        const int best = m_bpp == 4 ? filterRow<4>(row.data() + 1, prev, m_rowBytes, sub, up, paeth)
                                    : filterRow<3>(row.data() + 1, prev, m_rowBytes, sub, up, paeth);
        m_current ^= 1;
        m_havePrev = true;
        return best == 0 ? row.data() : m_candidates[size_t(best - 1)].data();
    }

    [[nodiscard]] qsizetype filteredBytes() const { return m_rowBytes + 1; }

private:
    void convert(int y, std::vector<uchar> &into) const
    {
        convertRow(reinterpret_cast<const quint32 *>(m_image.constScanLine(y)), m_image.width(),
                   m_source, m_alpha, into.data() + 1);
    }

    const QImage &m_image;
    Source m_source;
    bool m_alpha;
    int m_bpp;
    qsizetype m_rowBytes;
    std::vector<uchar> m_rows[2];
    int m_current = 0;
    bool m_havePrev = false;
    std::vector<uchar> m_candidates[3];
};

struct Band
{
    int firstRow = 0;
    int rows = 0;
    QByteArray chunk; // an IDAT chunk of the band's raw deflate data (which ends
                      // on a byte boundary, or is final), the stream header first for band 0
    uLong adler = 1;
    uLong length = 0; // bytes of filtered data
};

// One worker's compressor and buffers, reused from band to band so that a
// 5K image does not fault in fresh pages for every band.
class BandCompressor
{
public:
    BandCompressor(const QImage &image, Source source, bool alpha, int level)
        : m_filter(image, source, alpha)
    {
        // zlib's header: deflate with a 32 KiB window, and the level's hint.
        m_streamHeader = QByteArray("\x78", 1);
        m_streamHeader.append(char(level <= 1 ? 0x01 : level <= 5 ? 0x5e : level == 6 ? 0x9c : 0xda));
        deflateInit2(&m_zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    }
    ~BandCompressor() { deflateEnd(&m_zs); }
    BandCompressor(const BandCompressor &) = delete;
    BandCompressor &operator=(const BandCompressor &) = delete;

    void compress(Band &band, bool last)
    {
        deflateReset(&m_zs);
        prime(band.firstRow);
        const qsizetype rowBytes = m_filter.filteredBytes();
        const size_t bound = size_t(deflateBound(&m_zs, uLong(rowBytes * band.rows))) + 64;
        if (m_out.size() < bound)
            m_out.resize(bound);
        m_zs.next_out = m_out.data();
        m_zs.avail_out = uInt(m_out.size());
        band.adler = adler32(0, nullptr, 0);
        m_filter.seek(band.firstRow);
        for (int y = 0; y < band.rows; ++y) {
            const uchar *out = m_filter.filter(band.firstRow + y);
            band.adler = Adler32::update(quint32(band.adler), out, rowBytes);
            band.length += uLong(rowBytes);
            m_zs.next_in = const_cast<Bytef *>(out);
            m_zs.avail_in = uInt(rowBytes);
            const bool lastRow = y == band.rows - 1;
            deflate(&m_zs, lastRow ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
        }
        // Chunks may split the one zlib stream anywhere, so each band is a chunk
        // of its own, its checksum computed here on the worker.
        const qsizetype size = qsizetype(m_out.size() - m_zs.avail_out);
        const QByteArray header = band.firstRow == 0 ? m_streamHeader : QByteArray();
        band.chunk.reserve(12 + header.size() + size);
        putU32(band.chunk, quint32(header.size() + size));
        band.chunk.append("IDAT", 4);
        band.chunk.append(header);
        band.chunk.append(reinterpret_cast<const char *>(m_out.data()), size);
        putU32(band.chunk, quint32(crc32(0, reinterpret_cast<const Bytef *>(band.chunk.constData() + 4),
                                         uInt(band.chunk.size() - 4))));
    }

private:
    // Primes the compressor with the filtered data before the band (up to
    // 32 KiB). Filtering is deterministic per row, so this equals what the
    // bands before it emit, and the decoder's window holds exactly these bytes.
    void prime(int bandStart)
    {
        if (bandStart == 0)
            return;
        const qsizetype rowBytes = m_filter.filteredBytes();
        const int rows = int(std::min<qsizetype>(bandStart, kWindow / rowBytes + 1));
        m_dictionary.clear();
        m_filter.seek(bandStart - rows);
        for (int y = bandStart - rows; y < bandStart; ++y) {
            const uchar *out = m_filter.filter(y);
            m_dictionary.insert(m_dictionary.end(), out, out + rowBytes);
        }
        const size_t keep = std::min<size_t>(kWindow, m_dictionary.size());
        deflateSetDictionary(&m_zs, m_dictionary.data() + (m_dictionary.size() - keep), uInt(keep));
    }

    RowFilter m_filter;
    QByteArray m_streamHeader;
    z_stream m_zs{};
    std::vector<Bytef> m_out;
    std::vector<Bytef> m_dictionary;
};

// Runs `work(index)` for 0 <= index < count on up to `threads` threads.
template<typename Work>
void inParallel(int count, int threads, Work &&work)
{
    std::atomic<int> next{0};
    auto run = [&] {
        for (int i = next++; i < count; i = next++)
            work(i);
    };
    threads = std::min(threads, count);
    if (threads <= 1) {
        run();
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads - 1));
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(run);
    run();
    for (auto &t : pool)
        t.join();
}

} // namespace

QByteArray encode(const QImage &input, const Options &options)
{
    if (input.isNull())
        return {};
    // Screen grabs come as 32-bit ARGB words, our canvases as RGBA bytes:
    // read those in place (a conversion would cost a pass over the image
    // and as much memory again) and convert anything else once.
    QImage image = input;
    Source source;
    switch (input.format()) {
    case QImage::Format_RGB32:
        break;
    case QImage::Format_ARGB32:
        source.alpha = Alpha::Straight;
        break;
    case QImage::Format_ARGB32_Premultiplied:
        source.alpha = Alpha::Premultiplied;
        break;
    case QImage::Format_RGBX8888:
        source.rgbaBytes = true;
        break;
    case QImage::Format_RGBA8888:
        source = {Alpha::Straight, true};
        break;
    case QImage::Format_RGBA8888_Premultiplied:
        source = {Alpha::Premultiplied, true};
        break;
    default:
        if (input.hasAlphaChannel()) {
            image = input.convertToFormat(QImage::Format_ARGB32);
            source.alpha = Alpha::Straight;
        } else {
            image = input.convertToFormat(QImage::Format_RGB32);
        }
        break;
    }
    const int width = image.width();
    const int height = image.height();
    int threads = options.threads > 0 ? options.threads
                                      : int(std::max(1u, std::thread::hardware_concurrency()));

    // An image whose every pixel is opaque is written as RGB: the same pixels
    // in three quarters of the bytes.
    bool alpha = source.alpha != Alpha::None;
    if (alpha) {
        const int slices = std::min(height, threads * 4);
        std::atomic<bool> opaque{true};
        inParallel(slices, threads, [&](int i) {
            const int first = int(qint64(height) * i / slices);
            const int last = int(qint64(height) * (i + 1) / slices);
            if (opaque && !rowsOpaque(image, first, last - first))
                opaque = false;
        });
        alpha = !opaque;
    }
    const int bpp = alpha ? 4 : 3;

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
    std::atomic<int> nextBand{0};
    inParallel(threads, threads, [&](int) {
        BandCompressor compressor(image, source, alpha, level);
        for (int i = nextBand++; i < bandCount; i = nextBand++)
            compressor.compress(bands[size_t(i)], i == bandCount - 1);
    });

    QByteArray out;
    qsizetype total = 0;
    for (const Band &b : bands)
        total += b.chunk.size();
    out.reserve(total + 128);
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
    for (const auto &[key, value] : options.text) {
        if (key.isEmpty() || key.size() > 79 || key.contains('\0') || value.contains('\0'))
            continue;
        QByteArray data = key;
        data.append('\0');
        data.append(value);
        putChunk(out, "tEXt", data.constData(), data.size());
    }

    // The bands' chunks make one zlib stream; its Adler-32 ends it in a chunk of its own.
    uLong adler = adler32(0, nullptr, 0);
    for (const Band &b : bands) {
        out.append(b.chunk);
        adler = adler32_combine(adler, b.adler, z_off_t(b.length));
    }
    QByteArray trailer;
    putU32(trailer, quint32(adler));
    putChunk(out, "IDAT", trailer.constData(), trailer.size());
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace PngWriter
