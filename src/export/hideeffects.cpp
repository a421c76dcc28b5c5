// The blur's row loops need the vectoriser, which -O2 of g++ 12 runs only
// with its cheapest cost model.
#pragma GCC optimize("O3")

#include "export/hideeffects.h"

#include "export/bitmapmemory.h"
#include "export/markdrawers.h"
#include "export/pixelblend.h"
#include "export/slices.h"

#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <thread>

namespace AnnotationRenderer {

namespace {

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The blur of one axis as weights: output position i takes weight w of block k.
struct AxisWeights
{
    std::vector<int> start;  // per position, index into blocks/weights; one extra at the end
    std::vector<int> blocks;
    std::vector<float> weights;
};

// The sampled Gaussian of standard deviation sigma, cut at 3 sigma, summed
// over each block of an axis of `length` pixels. The first and last blocks
// reach past the edges, which extends the edge pixels outwards.
AxisWeights axisWeights(int length, int block, double sigma)
{
    const int reach = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> cumulative(std::size_t(2 * reach + 1));  // cumulative[j + reach] = sum of g(i) for i ≤ j
    double sum = 0;
    for (int j = -reach; j <= reach; ++j) {
        sum += std::exp(-double(j) * j / (2 * sigma * sigma));
        cumulative[std::size_t(j + reach)] = sum;
    }
    for (double &c : cumulative)
        c /= sum;
    const auto upTo = [&](qint64 d) {  // share of the kernel at offsets ≤ d
        if (d < -reach)
            return 0.0;
        if (d >= reach)
            return 1.0;
        return cumulative[std::size_t(d + reach)];
    };

    const int count = (length + block - 1) / block;
    AxisWeights w;
    w.start.reserve(std::size_t(length) + 1);
    for (int i = 0; i < length; ++i) {
        w.start.push_back(int(w.blocks.size()));
        const int first = std::max(0, floorDiv(i - reach, block));
        const int last = std::min(count - 1, floorDiv(i + reach, block));
        for (int k = first; k <= last; ++k) {
            // Pixels [s, e) of block k; offsets i - p for p in it run from i - e + 1 to i - s.
            const qint64 s = k == 0 ? std::numeric_limits<int>::min() : qint64(k) * block;
            const qint64 e = k == count - 1 ? std::numeric_limits<int>::max() : qint64(k + 1) * block;
            const double weight = upTo(i - s) - upTo(i - e);
            if (weight > 0) {
                w.blocks.push_back(k);
                w.weights.push_back(float(weight));
            }
        }
    }
    w.start.push_back(int(w.blocks.size()));
    return w;
}

std::uint8_t rounded8(double v) { return std::uint8_t(std::clamp(roundHalfAway(v), 0.0, 255.0)); }

// Floats of one column piece of the down pass: a multiple of 4, so pieces
// start on a pixel; their block rows stay in the second-level cache.
constexpr std::size_t kPiece = 4096;

// Rounds the sums of a piece into premultiplied bytes.
[[gnu::always_inline]] inline void storePiece(const float *acc, std::size_t m, bool opaque, std::uint8_t *dst)
{
    if (opaque) {
        for (std::size_t j = 0; j < m; ++j)
            dst[j] = std::uint8_t(int(std::min(acc[j] + 0.5f, 255.f)));
        for (std::size_t j = 3; j < m; j += 4)
            dst[j] = 255;
        return;
    }
    for (std::size_t j = 0; j < m; j += 4) {
        const std::uint8_t alpha = std::uint8_t(int(std::min(acc[j + 3] + 0.5f, 255.f)));
        dst[j + 3] = alpha;
        for (std::size_t c = 0; c < 3; ++c)  // premultiplied: no channel above alpha
            dst[j + c] = std::uint8_t(int(std::min(acc[j + c] + 0.5f, float(alpha))));
    }
}

// A piece with a known number of taps: every sum is made in a register, one
// load per tap and value.
template<std::size_t Taps>
[[gnu::always_inline]] inline void downTaps(const float *const *in, const float *f, std::size_t n, bool opaque,
                                            std::uint8_t *o)
{
    constexpr std::size_t kChunk = 256;
    alignas(64) float acc[kChunk];
    for (std::size_t at = 0; at < n; at += kChunk) {
        const std::size_t m = std::min(kChunk, n - at);
        for (std::size_t j = 0; j < m; ++j) {
            float sum = f[0] * in[0][at + j];
            for (std::size_t i = 1; i < Taps; ++i)
                sum += f[i] * in[i][at + j];
            acc[j] = sum;
        }
        storePiece(acc, m, opaque, o + at);
    }
}

// One piece of an output row: the weighted sum of `taps` block-row pieces of
// n floats, rounded into premultiplied bytes. Weights and block values are
// never negative, so neither is a sum. Built for the wider vector units too,
// picked when the program starts on a processor that has them.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
void downPiece(const float *const *in, const float *f, std::size_t taps, std::size_t n, bool opaque,
               std::uint8_t *o)
{
    switch (taps) {  // a blur's block size is twice its radius: up to five taps
    case 1: return downTaps<1>(in, f, n, opaque, o);
    case 2: return downTaps<2>(in, f, n, opaque, o);
    case 3: return downTaps<3>(in, f, n, opaque, o);
    case 4: return downTaps<4>(in, f, n, opaque, o);
    case 5: return downTaps<5>(in, f, n, opaque, o);
    case 6: return downTaps<6>(in, f, n, opaque, o);
    default: break;
    }
    constexpr std::size_t kChunk = 256;
    alignas(64) float acc[kChunk];
    for (std::size_t at = 0; at < n; at += kChunk) {
        const std::size_t m = std::min(kChunk, n - at);
        std::fill(acc, acc + m, 0.f);
        for (std::size_t i = 0; i < taps; ++i) {
            const float *src = in[i] + at;
            const float k = f[i];
            for (std::size_t j = 0; j < m; ++j)
                acc[j] += k * src[j];
        }
        storePiece(acc, m, opaque, o + at);
    }
}

} // namespace

QColor redactionColor() { return QColor::fromRgbF(30 / 255.f, 31 / 255.f, 36 / 255.f, 1.f); }

PixelBuffer pixelate(PixelBuffer buffer, double block)
{
    const double n0 = roundHalfAway(block);
    const int n = !(n0 >= 2) ? 1 : int(std::min(n0, 1e9));
    if (buffer.height < 1 || buffer.width < 1 || n == 1)
        return buffer;
    for (int y0 = 0; y0 < buffer.height; y0 += n) {
        const int y1 = std::min(buffer.height, y0 + n);
        for (int x0 = 0; x0 < buffer.width; x0 += n) {
            const int x1 = std::min(buffer.width, x0 + n);
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t *p = buffer.pixel(x0, y);
                for (int x = x0; x < x1; ++x, p += 4)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
            }
            const std::uint64_t count = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
            std::uint8_t mean[4];
            for (int c = 0; c < 4; ++c)
                mean[c] = std::uint8_t((sum[c] + count / 2) / count);
            for (int y = y0; y < y1; ++y) {
                std::uint8_t *p = buffer.pixel(x0, y);
                for (int x = x0; x < x1; ++x, p += 4)
                    std::copy(mean, mean + 4, p);
            }
        }
    }
    return buffer;
}

std::optional<QImage> makeImage(const PixelBuffer &buffer)
{
    if (buffer.width < 1 || buffer.height < 1
        || buffer.bytes.size() != std::size_t(buffer.width) * std::size_t(buffer.height) * 4)
        return std::nullopt;
    QImage image = buffer.toImage();
    if (image.isNull())
        return std::nullopt;
    return image;
}

namespace {

// The Gaussian of the block-averaged buffer, written as premultiplied RGBA
// rows. Works at the blocks' resolution as far as it can: the block means are
// taken from the pixels directly (no pixelated copy is made), each block row
// is blurred across once, then every pixel row is the weighted sum of the few
// block rows in reach. The pixels are read only while the blur is made, so
// it may be written over them afterwards.
class BlockBlur
{
public:
    BlockBlur(const PixelView &buffer, double sigma, int block)
        : m_w(buffer.width), m_h(buffer.height), m_block(block), m_sigma(sigma),
          m_bw((m_w + block - 1) / block), m_bh((m_h + block - 1) / block),
          m_grid(std::size_t(m_bw) * std::size_t(m_bh) * 4)
    {
        std::atomic<bool> opaque{true};
        Slices::run(m_bh, std::size_t(m_w) * std::size_t(m_h), [&](int from, int to) {
            std::vector<std::uint64_t> sums(std::size_t(m_bw) * 4);
            bool allOpaque = true;
            for (int by = from; by < to; ++by) {
                std::fill(sums.begin(), sums.end(), 0);
                const int y0 = by * block;
                const int y1 = std::min(m_h, y0 + block);
                for (int y = y0; y < y1; ++y) {
                    const std::uint8_t *p = buffer.pixel(0, y);
                    for (int bx = 0; bx < m_bw; ++bx) {
                        // Each pixel row of a block in 32-bit sums, then added to the block's.
                        const int n = std::min(block, m_w - bx * block);
                        std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                        for (int k = 0; k < n; ++k, p += 4) {
                            s0 += p[0];
                            s1 += p[1];
                            s2 += p[2];
                            s3 += p[3];
                        }
                        std::uint64_t *sum = &sums[std::size_t(bx) * 4];
                        sum[0] += s0;
                        sum[1] += s1;
                        sum[2] += s2;
                        sum[3] += s3;
                    }
                }
                for (int bx = 0; bx < m_bw; ++bx) {
                    const std::uint64_t count =
                        std::uint64_t(std::min(m_w, (bx + 1) * block) - bx * block) * std::uint64_t(y1 - y0);
                    float *g = &m_grid[(std::size_t(by) * std::size_t(m_bw) + std::size_t(bx)) * 4];
                    for (std::size_t c = 0; c < 4; ++c)  // the rounded means pixelating gives
                        g[c] = float((sums[std::size_t(bx) * 4 + c] + count / 2) / count);
                    allOpaque = allOpaque && g[3] == 255.f;
                }
            }
            if (!allOpaque)
                opaque = false;
        });
        m_opaque = opaque;
    }

    // Whether every pixel comes out opaque: every block is, and the weights of
    // each output pixel sum to one.
    [[nodiscard]] bool opaque() const { return m_opaque; }

    void writeTo(std::uint8_t *out, qsizetype stride) const
    {
        const int w = m_w;
        const int h = m_h;
        const AxisWeights across = axisWeights(w, m_block, m_sigma);
        const AxisWeights down = axisWeights(h, m_block, m_sigma);

        // Across: each block row once, at full width (its pixel rows are all alike).
        // 7 MB for a 5K blur: fresh small pages would cost a fault each.
        const std::size_t count = std::size_t(m_bh) * std::size_t(w) * 4;
        const ScratchPlane<float> rows(static_cast<float *>(largeMemory(count * sizeof(float))));
        if (!rows)
            throw std::bad_alloc();
        Slices::run(m_bh, std::size_t(m_bh) * std::size_t(w) * 4, [&](int from, int to) {
            for (int by = from; by < to; ++by) {
                const float *in = &m_grid[std::size_t(by) * std::size_t(m_bw) * 4];
                float *row = &rows[std::size_t(by) * std::size_t(w) * 4];
                for (int x = 0; x < w; ++x) {
                    float acc[4] = {0, 0, 0, 0};
                    for (int i = across.start[std::size_t(x)]; i < across.start[std::size_t(x) + 1]; ++i) {
                        const float *v = in + std::size_t(across.blocks[std::size_t(i)]) * 4;
                        const float f = across.weights[std::size_t(i)];
                        for (int c = 0; c < 4; ++c)
                            acc[c] += f * v[c];
                    }
                    std::copy(acc, acc + 4, row + std::size_t(x) * 4);
                }
            }
        });

        // Down: every pixel row from the few block rows in reach. Each core
        // takes a band of rows and walks it in column pieces, so the block
        // rows a piece needs stay in the cache while all the band's rows of
        // that piece are made from them.
        const std::size_t span = std::size_t(w) * 4;
        std::size_t maxTaps = 0;
        for (int y = 0; y < h; ++y)
            maxTaps = std::max(maxTaps, std::size_t(down.start[std::size_t(y) + 1] - down.start[std::size_t(y)]));
        Slices::run(h, std::size_t(h) * span, [&](int from, int to) {
            std::vector<const float *> in(maxTaps);
            for (std::size_t at = 0; at < span; at += kPiece) {
                const std::size_t n = std::min(kPiece, span - at);
                for (int y = from; y < to; ++y) {
                    const auto first = std::size_t(down.start[std::size_t(y)]);
                    const auto taps = std::size_t(down.start[std::size_t(y) + 1]) - first;
                    for (std::size_t i = 0; i < taps; ++i)
                        in[i] = &rows[std::size_t(down.blocks[first + i]) * span + at];
                    downPiece(in.data(), &down.weights[first], taps, n, m_opaque,
                              out + qsizetype(y) * stride + qsizetype(at));
                }
            }
        });
    }

private:
    int m_w;
    int m_h;
    int m_block;
    double m_sigma;
    int m_bw;
    int m_bh;
    std::vector<float> m_grid;
    bool m_opaque = true;
};

bool blurrable(const PixelBuffer &buffer, double sigma)
{
    return buffer.width >= 1 && buffer.height >= 1 && sigma > 0 && std::isfinite(sigma)
           && buffer.bytes.size() == std::size_t(buffer.width) * std::size_t(buffer.height) * 4;
}

bool blurrable(const PixelView &view, double sigma)
{
    return view.width >= 1 && view.height >= 1 && sigma > 0 && std::isfinite(sigma) && view.data;
}

int blockFor(double radius) { return 2 * int(std::clamp(roundHalfAway(radius), 1.0, 1e6)); }

} // namespace

PixelBuffer gaussianOfBlocks(const PixelBuffer &buffer, double sigma, int block)
{
    if (!blurrable(buffer, sigma) || block < 1)
        return buffer;
    PixelBuffer result{buffer.width, buffer.height, buffer.colorSpace,
                       std::vector<std::uint8_t>(buffer.bytes.size())};
    BlockBlur(PixelView::of(buffer), sigma, block).writeTo(result.bytes.data(), qsizetype(buffer.width) * 4);
    return result;
}

std::optional<PixelBuffer> blurredPixels(const PixelBuffer &buffer, double radius)
{
    if (!blurrable(buffer, radius))
        return std::nullopt;
    return gaussianOfBlocks(buffer, radius, blockFor(radius));
}

std::optional<QImage> blur(const PixelBuffer &buffer, double radius)
{
    if (!blurrable(buffer, radius))
        return std::nullopt;
    std::optional<BlurredImage> b = blur(PixelView::of(buffer), buffer.colorSpace, radius);
    if (!b)
        return std::nullopt;
    return std::move(b->image);
}

std::optional<BlurredImage> blur(const PixelView &view, const QColorSpace &colorSpace, double radius)
{
    if (!blurrable(view, radius))
        return std::nullopt;
    // Straight into the bitmap that is drawn: a 5K capture is 59 MB a copy.
    QImage image = unsetBitmap(QSize(view.width, view.height), kBitmapFormat);
    if (image.isNull())
        return std::nullopt;
    if (colorSpace.isValid())
        image.setColorSpace(colorSpace);
    const BlockBlur blurred(view, radius, blockFor(radius));
    blurred.writeTo(image.bits(), image.bytesPerLine());
    return BlurredImage{std::move(image), blurred.opaque()};
}

std::optional<QImage> frost(const PixelBuffer &buffer, double radius)
{
    std::optional<PixelBuffer> b = blurredPixels(buffer, radius);
    if (!b)
        return std::nullopt;
    static constexpr double tint[3] = {236, 238, 242};
    for (int y = 0; y < b->height; ++y) {
        std::uint8_t *p = b->pixel(0, y);
        for (int x = 0; x < b->width; ++x, p += 4) {
            const std::uint32_t f = (std::uint32_t(y) * 19349663u) ^ (std::uint32_t(x) * 73856093u);
            const std::uint32_t n = (((f >> 13) ^ f) * 97u) % 256u;
            const double g = 1 - (n / 255.0) * 0.1;
            for (int c = 0; c < 3; ++c) {
                const double tinted = roundHalfAway(p[c] * 0.45 + tint[c] * 0.55);
                p[c] = rounded8(tinted * g);
            }
        }
    }
    return makeImage(*b);
}

QList<LineBar> lineBars(const Mark &mark, const Rect &r, double pad, double u)
{
    QList<Rect> lines;
    if (!mark.lines) {
        lines.push_back(r);
    } else {
        for (const Rect &l : *mark.lines) {
            const Rect cut = l.standardized().intersected(r);
            if (!cut.isNull() && !cut.isEmpty())
                lines.push_back(cut);
        }
        std::stable_sort(lines.begin(), lines.end(), [](const Rect &a, const Rect &b) { return a.minY() < b.minY(); });
    }
    const auto margin = [](double m) { return m >= 0 ? m : 0.0; };  // NaN too
    QList<LineBar> bars;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Rect &line = lines[i];
        const double top = i == 0 ? pad : margin(std::min(pad, (line.minY() - lines[i - 1].maxY() - 2 * u) / 2));
        const double bottom =
            i == lines.size() - 1 ? pad : margin(std::min(pad, (lines[i + 1].minY() - line.maxY() - 2 * u) / 2));
        const Rect bar = Rect(line.minX() - pad, line.minY() - top, line.width() + 2 * pad, line.height() + top + bottom)
                             .intersected(r);
        bars.push_back({line, bar});
    }
    return bars;
}

QList<Rect> mergeNarrowWords(QList<Rect> words, double ratio)
{
    while (words.size() >= 2) {
        qsizetype narrowest = -1;
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (words[i].width() < words[i].height() * ratio
                && (narrowest < 0 || words[i].width() < words[narrowest].width()))
                narrowest = i;
        }
        if (narrowest < 0)
            break;
        const qsizetype i = narrowest;
        const double leftGap =
            i == 0 ? std::numeric_limits<double>::infinity() : words[i].minX() - words[i - 1].maxX();
        qsizetype other;
        if (i == words.size() - 1) {
            other = i - 1;
        } else {
            const double rightGap = words[i + 1].minX() - words[i].maxX();
            other = leftGap <= rightGap ? i - 1 : i + 1;
        }
        const qsizetype first = std::min(i, other);
        words[first] = words[i].united(words[other]);
        words.removeAt(first + 1);
    }
    return words;
}

QList<Rect> wordBars(const Mark &mark, const Rect &r, double pad, double u)
{
    if (!mark.lines) {
        QList<Rect> bars;
        for (const LineBar &lb : lineBars(mark, r, pad, u))
            bars.push_back(lb.bar);
        return bars;
    }
    QList<Rect> words;
    for (const Rect &l : *mark.lines) {
        const Rect cut = l.standardized().intersected(r);
        if (!cut.isNull() && !cut.isEmpty())
            words.push_back(cut);
    }
    std::stable_sort(words.begin(), words.end(), [](const Rect &a, const Rect &b) { return a.minY() < b.minY(); });

    QList<Rect> rows;
    for (const Rect &word : words) {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Rect &row) {
            return row.minY() == word.minY() && row.maxY() == word.maxY();
        });
        if (row != rows.end())
            *row = row->united(word);
        else
            rows.push_back(word);
    }
    Mark byRows = mark;
    byRows.lines = rows;

    const auto margin = [](double m) { return m >= 0 ? m : 0.0; };
    QList<Rect> bars;
    for (const LineBar &rb : lineBars(byRows, r, pad, u)) {
        QList<Rect> inRow;
        for (const Rect &word : words) {
            if (word.minY() == rb.line.minY() && word.maxY() == rb.line.maxY())
                inRow.push_back(word);
        }
        std::stable_sort(inRow.begin(), inRow.end(), [](const Rect &a, const Rect &b) { return a.minX() < b.minX(); });
        inRow = mergeNarrowWords(inRow, 3.5);
        for (qsizetype j = 0; j < inRow.size(); ++j) {
            const Rect &word = inRow[j];
            const double left = j == 0 ? pad : margin(std::min(pad, (word.minX() - inRow[j - 1].maxX() - 2 * u) / 2));
            const double right = j == inRow.size() - 1
                                     ? pad
                                     : margin(std::min(pad, (inRow[j + 1].minX() - word.maxX() - 2 * u) / 2));
            bars.push_back(
                Rect(word.minX() - left, rb.bar.minY(), word.width() + left + right, rb.bar.height()).intersected(r));
        }
    }
    return bars;
}

std::uint64_t markerSeed(const Mark &mark, qint64 line)
{
    std::uint64_t hash = 0x14650fb0739d0383ull;
    const auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    const QByteArray id = mark.id.toRfc4122();
    for (char c : id)
        mix(std::uint8_t(c));
    const auto index = std::uint64_t(line);
    for (int b = 0; b < 8; ++b)
        mix(std::uint8_t(index >> (8 * b)));
    return hash;
}

QPainterPath markerPath(std::uint64_t seed, const Rect &L, double h, const Rect &r, double u)
{
    const double capR = std::max(u, h / 2 - 0.8 * u);
    const double x0 = std::max(L.minX() - 6 * u, r.minX() + capR);
    const double x1 = std::max(x0, std::min(L.maxX() + 8 * u, r.maxX() - capR));
    const double span = x1 - x0;
    const double mid = L.midY();
    const QPointF p0(x0, mid + u), p1(x0 + 0.28 * span, mid - 2 * u), p2(x0 + 0.64 * span, mid + 3 * u),
        p3(x1, mid - u);
    const auto curve = [&](double t) {
        const double s = 1 - t;
        return s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3;
    };

    const double knotsWanted = std::ceil(span / (10 * u)) + 1;
    const int K = std::isfinite(knotsWanted) ? int(std::clamp(knotsWanted, 2.0, 100000.0)) : 2;
    std::uint64_t state = seed;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (double(state >> 33) / 2147483648.0 * 2 - 1) * 0.8 * u;
    };
    std::vector<double> top(static_cast<std::size_t>(K)), bottom(static_cast<std::size_t>(K));
    for (double &k : top)
        k = next();
    for (double &k : bottom)
        k = next();
    const auto jitter = [K](double t, const std::vector<double> &k) {
        const double pos = t * (K - 1);
        const int i = std::min(K - 2, int(pos));
        const double f = pos - i;
        const double s = f * f * (3 - 2 * f);
        return (1 - s) * k[std::size_t(i)] + s * k[std::size_t(i) + 1];
    };
    const double stepsWanted = std::floor(span / (2 * u));
    const int S = std::isfinite(stepsWanted) ? int(std::clamp(stepsWanted, 8.0, 100000.0)) : 8;

    QPainterPath path;
    for (int j = 0; j <= S; ++j) {
        const double t = double(j) / S;
        const QPointF b = curve(t);
        const QPointF p(b.x(), b.y() + jitter(t, top) - capR);
        if (j == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    // Qt's angles run counter-clockwise on screen: -90° to 90° here (y down)
    // is 90° sweeping -180° there.
    path.arcTo(QRectF(x1 - capR, p3.y() - capR, 2 * capR, 2 * capR), 90, -180);
    for (int j = S; j >= 0; --j) {
        const double t = double(j) / S;
        const QPointF b = curve(t);
        path.lineTo(b.x(), b.y() + jitter(t, bottom) + capR);
    }
    path.arcTo(QRectF(x0 - capR, p0.y() - capR, 2 * capR, 2 * capR), -90, -180);
    path.closeSubpath();
    return path;
}

QColor tintedColor(quint32 rgb, double k)
{
    const auto mix = [k](quint32 channel) { return float((channel * k + 255 * (1 - k)) / 255); };
    return QColor::fromRgbF(mix((rgb >> 16) & 0xff), mix((rgb >> 8) & 0xff), mix(rgb & 0xff), 1.f);
}

namespace {

QPainterPath roundedRect(const Rect &r, double radius)
{
    const double k = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    QPainterPath path;
    path.addRoundedRect(r.toQt(), k, k);
    return path;
}

QPen plainPen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Blur, pixelate and frosted pictures, clipped to r's rounded corners.
void drawClipped(QPainter &painter, const QImage &image, const Rect &r, double radius)
{
    painter.save();
    painter.setClipPath(roundedRect(r, radius), Qt::IntersectClip);
    drawImage(image, r, painter);
    painter.restore();
}

double strength(MarkWeight weight, double small, double medium, double large)
{
    switch (weight.value()) {
    case MarkWeight::small:
        return small;
    case MarkWeight::medium:
        return medium;
    case MarkWeight::large:
        break;
    }
    return large;
}

// Fills the bars' rounded rectangles at once; with no bars over a rectangle
// the user hid, the whole rectangle is covered instead, so nothing under it
// shows in the export.
// Squares at the four corners of r that hold everything a rounded corner of
// `radius` leaves uncovered; they may overlap in a small rectangle.
std::array<Rect, 4> cornerSquares(const Rect &r, double radius)
{
    const double side = std::ceil(std::max(radius, 0.0)) + 1;
    return {Rect(r.minX(), r.minY(), side, side).intersected(r),
            Rect(r.maxX() - side, r.minY(), side, side).intersected(r),
            Rect(r.minX(), r.maxY() - side, side, side).intersected(r),
            Rect(r.maxX() - side, r.maxY() - side, side, side).intersected(r)};
}

// Writes an opaque blur of r straight into the painter's bitmap, when it is
// plain: a 5K blur drawn through the painter costs a fresh 59 MB picture and
// its copy. The rounded corners are then drawn as the painter would: the
// fill, and the blur clipped over it. Answers false, having drawn nothing,
// when it cannot.
bool writeInPlace(const BlockBlur &blur, QPainter &painter, bool clippedBefore, const Rect &r, double radius,
                  const QColor &fill)
{
    const std::optional<PlainBitmap> plain = blur.opaque() ? plainBitmap(painter, clippedBefore) : std::nullopt;
    if (!plain)
        return false;
    QImage *canvas = plain->image;
    const double side = std::ceil(std::max(radius, 0.0)) + 1;
    if (2 * side > r.width() || 2 * side > r.height())
        return false;  // overlapping corners would be blended twice
    const QRect target = r.toQt().toRect().translated(plain->shift);
    if (!canvas->rect().contains(target))
        return false;

    blur.writeTo(canvas->bits() + qsizetype(target.y()) * canvas->bytesPerLine() + qsizetype(target.x()) * 4,
                 canvas->bytesPerLine());
    for (const Rect &corner : cornerSquares(r, radius)) {
        const QImage blurred = canvas->copy(corner.toQt().toRect().translated(plain->shift));
        painter.fillRect(corner.toQt(), fill);
        painter.save();
        painter.setClipPath(roundedRect(r, radius), Qt::IntersectClip);
        painter.drawImage(corner.toQt().topLeft(), blurred);
        painter.restore();
    }
    return true;
}

void fillBars(QPainter &painter, const QList<Rect> &bars, const Rect &r, double u)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const Rect &bar : bars) {
        if (!bar.isNull() && !bar.isEmpty())
            path.addPath(roundedRect(bar, 5 * u));
    }
    if (path.isEmpty())
        painter.fillRect(r.toQt(), redactionColor());
    else
        painter.fillPath(path, redactionColor());
}

} // namespace

void drawHide(const MarkPass &pass)
{
    const auto *hide = pass.mark.kind.get<MarkKind::Hide>();
    if (!hide)
        return;
    const Rect r = hide->rect.standardized().integral();
    if (!r.isFinite() || !(r.width() >= 1) || !(r.height() >= 1))
        return;
    const HideStyle style = hide->style;
    const double u = pass.u;
    QPainter &painter = pass.painter;

    // The blur reads the base in place when it can: a 5K capture is 59 MB a copy.
    const bool blurs = style == HideStyle::blur;
    std::optional<PixelView> view;
    std::optional<PixelBuffer> pixels;
    if (pass.base && blurs)
        view = pixelsInPlace(*pass.base, r);
    if (pass.base && !view) {
        pixels = AnnotationRenderer::pixels(*pass.base, r);
        if (pixels)
            view = PixelView::of(*pixels);
    }
    const bool clippedBefore = painter.hasClipping();
    painter.save();
    painter.setClipRect(r.toQt(), Qt::IntersectClip);
    const QColor fill = view ? borderColor(*view) : fallbackFill();
    std::optional<BlurredImage> blurred;
    bool blurDrawn = false;
    if (blurs && view) {
        const double radius = strength(pass.mark.weight, 4 * u, 6 * u, 8 * u);
        if (blurrable(*view, radius)) {
            const BlockBlur blur(*view, radius, blockFor(radius));
            blurDrawn = writeInPlace(blur, painter, clippedBefore, r, 4 * u, fill);
            if (!blurDrawn) {
                QImage image = unsetBitmap(QSize(view->width, view->height), kBitmapFormat);
                if (!image.isNull()) {
                    const QColorSpace space = pixels ? pixels->colorSpace : bitmapColorSpace(*pass.base);
                    if (space.isValid())
                        image.setColorSpace(space);
                    blur.writeTo(image.bits(), image.bytesPerLine());
                    blurred = BlurredImage{std::move(image), blur.opaque()};
                }
            }
        }
    }
    if (blurDrawn) {
        // Drawn whole, corners included.
    } else if (blurred && blurred->opaque) {
        // The opaque blur covers all but its rounded corners.
        for (const Rect &corner : cornerSquares(r, 4 * u))
            painter.fillRect(corner.toQt(), fill);
    } else if (!(style.usesTextLines() && pass.mark.lines)) {
        painter.fillRect(r.toQt(), fill);
    }

    switch (style.value()) {
    case HideStyle::blur:
        if (blurred)
            drawClipped(painter, blurred->image, r, 4 * u);
        break;
    case HideStyle::pixelate:
        if (pixels) {
            const double block = strength(pass.mark.weight, 8 * u, 12 * u, 18 * u);
            if (const std::optional<QImage> image = makeImage(pixelate(*pixels, block)))
                drawClipped(painter, *image, r, 4 * u);
        }
        break;
    case HideStyle::redact:
        painter.fillPath(roundedRect(r, 4 * u), redactionColor());
        break;
    case HideStyle::lineRedact: {
        QList<Rect> bars;
        for (const LineBar &lb : lineBars(pass.mark, r, 3 * u, u))
            bars.push_back(lb.bar);
        fillBars(painter, bars, r, u);
        break;
    }
    case HideStyle::wordRedact:
        fillBars(painter, wordBars(pass.mark, r, 3 * u, u), r, u);
        break;
    case HideStyle::hatch: {
        const QPainterPath rounded = roundedRect(r, 4 * u);
        painter.setClipPath(rounded, Qt::IntersectClip);
        const quint32 rgb = pass.mark.color.rgb();
        painter.fillRect(r.toQt(), tintedColor(rgb, 0.19));
        QPainterPath lines;
        const double step = 7 * std::sqrt(2.0) * u;
        if (step > 0) {
            for (double x = r.minX() - r.height(); x < r.maxX() + r.height(); x += step) {
                lines.moveTo(x, r.maxY());
                lines.lineTo(x + r.height(), r.minY());
            }
        }
        painter.strokePath(lines, plainPen(cgColor(rgb, 1), 2 * u));
        painter.strokePath(rounded, plainPen(cgColor(rgb, 0.5), 2 * u));
        break;
    }
    case HideStyle::frosted: {
        if (pixels) {
            if (const std::optional<QImage> image = frost(*pixels, strength(pass.mark.weight, 5 * u, 7 * u, 9 * u)))
                drawClipped(painter, *image, r, 6 * u);
        }
        const Rect r1 = r.insetBy(u / 2, u / 2);
        const Rect r2 = r.insetBy(u / 4, u / 4);
        if (!r1.isNull())
            painter.strokePath(roundedRect(r1, 6 * u), plainPen(QColor::fromRgbF(1, 1, 1, 0.9f), u));
        if (!r2.isNull())
            painter.strokePath(roundedRect(r2, 6 * u), plainPen(QColor::fromRgbF(0, 0, 0, 0.12f), u / 2));
        break;
    }
    case HideStyle::marker: {
        const QList<LineBar> pairs = lineBars(pass.mark, r, 3.5 * u, u);
        if (pairs.isEmpty()) {
            fillBars(painter, {}, r, u);
            break;
        }
        for (const LineBar &lb : pairs) {
            const Rect erase = lb.line.insetBy(-u, -u).intersected(r);
            if (!erase.isNull())
                painter.fillRect(erase.toQt(), fill);
        }
        QPainterPath paths;
        paths.setFillRule(Qt::WindingFill);
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const Rect &line = pairs[i].line;
            paths.addPath(markerPath(markerSeed(pass.mark, i), line, line.height(), r, u));
        }
        QColor ink = redactionColor();
        ink.setAlphaF(0.94f);
        painter.fillPath(paths, ink);
        break;
    }
    }
    painter.restore();
}

void drawSpotlights(const QList<Mark> &spotlights, QPainter &painter, const Rect &bounds, double scale,
                    RenderStatus &status)
{
    QList<QPainterPath> paths;
    QList<double> units;
    for (const Mark &m : spotlights) {
        const auto *spot = m.kind.get<MarkKind::Spotlight>();
        if (!spot)
            continue;
        const double u = markUnit(m, scale);
        const Rect r = spot->rect.standardized();
        paths.push_back(roundedRect(r, 10 * u));
        units.push_back(u);
    }

    const QColor dim = QColor::fromRgbF(10 / 255.f, 11 / 255.f, 14 / 255.f, 0.5f);
    // The dimming with the spotlights cut out, drawn through a layer over
    // `area`: without an offscreen layer clearing would punch through the
    // picture itself, so the dimming then simply leaves the spotlights out.
    const auto dimAround = [&](const QRectF &area, const QList<QPainterPath> &cut) {
        painter.save();
        {
            Layer layer(painter, status, std::nullopt, area);
            QPainter &p = layer.painter();
            p.save();
            p.fillRect(area, dim);
            if (layer.isOffscreen()) {
                p.setCompositionMode(QPainter::CompositionMode_Clear);
                for (const QPainterPath &path : cut)
                    p.fillPath(path, Qt::black);
            }
            p.restore();
            layer.end();
        }
        painter.restore();
    };

    // On a painter that maps to whole device pixels only the spotlights'
    // neighbourhoods go through layers; the rest of the bounds is dimmed in
    // place (a canvas-sized layer costs three passes over 59 MB at 5K). The
    // pieces are whole pixels apart, so every pixel is drawn once, as the
    // one layer over the bounds would draw it.
    const QTransform t = painter.combinedTransform();
    const bool wholePixels = t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx())
                             && t.dy() == std::round(t.dy());
    const QRect whole = bounds.toQt().toAlignedRect();
    if (!wholePixels || !bounds.isFinite() || whole.isEmpty()) {
        dimAround(bounds.toQt(), paths);
    } else {
        // Groups of spotlights whose pixel neighbourhoods overlap, merged
        // until the groups' rectangles are apart.
        QList<QRect> groups;
        QList<QList<QPainterPath>> members;
        for (const QPainterPath &path : paths) {
            // Kept to the bounds before going to whole pixels: corrupt
            // geometry can lie far past what an int holds.
            const QRectF near = path.boundingRect().adjusted(-1, -1, 1, 1) & QRectF(whole);
            QRect box = near.isEmpty() ? QRect() : near.toAlignedRect() & whole;
            QList<QPainterPath> inside{path};
            for (qsizetype i = 0; i < groups.size();) {
                if (groups[i].intersects(box)) {
                    box |= groups[i];
                    inside += members[i];
                    groups.removeAt(i);
                    members.removeAt(i);
                    i = 0;
                } else {
                    ++i;
                }
            }
            if (box.isEmpty())
                continue;  // wholly outside the bounds: nothing to cut out
            groups.push_back(box);
            members.push_back(inside);
        }
        QRegion rest(whole);
        for (const QRect &g : groups)
            rest -= g;
        if (const std::optional<PlainBitmap> plain = plainBitmap(painter, painter.hasClipping())) {
            for (const QRect &r : rest)
                blendColorInPlace(*plain->image, r.translated(plain->shift), dim);
        } else {
            painter.save();
            for (const QRect &r : rest)
                painter.fillRect(r, dim);
            painter.restore();
        }
        for (qsizetype i = 0; i < groups.size(); ++i)
            dimAround(QRectF(groups[i]), members[i]);
    }

    painter.save();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        painter.save();
        painter.setClipPath(paths[i], Qt::IntersectClip);
        painter.strokePath(paths[i], plainPen(QColor::fromRgbF(1, 1, 1, 0.85f), 2 * units[i]));
        painter.restore();
    }
    painter.restore();
}

} // namespace AnnotationRenderer
