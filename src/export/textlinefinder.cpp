#include "export/textlinefinder.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace TextLineFinder {

namespace {

// Pixels are read as 8-bit premultiplied RGBA, alpha last, the layout the
// finder's thresholds were tuned on; other formats are converted once.
constexpr QImage::Format kFormat = QImage::Format_RGBA8888_Premultiplied;
// Columns beside the region that also vote for a row's background, so that a
// region drawn tightly around dark, dense text still sees its ground.
constexpr int kMargin = 96;
// A stripe of up to this many rows with another background is measured
// against the rows around it.
constexpr int kSmoothRadius = 6;
// Sum of the channel differences above which a pixel is ink.
constexpr int kInkThreshold = 60;
constexpr int kMinSide = 4;
constexpr int kBins = 512;

struct Box
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    [[nodiscard]] int right() const { return x + w; }
    [[nodiscard]] int bottom() const { return y + h; }
    [[nodiscard]] Rect toRect() const { return Rect(x, y, w, h); }
};

struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

inline int binOf(const std::uint8_t *p) { return ((p[0] >> 5) << 6) | ((p[1] >> 5) << 3) | (p[2] >> 5); }
inline int binOf(Rgb c) { return ((c.r >> 5) << 6) | ((c.g >> 5) << 3) | (c.b >> 5); }

QImage prepared(const QImage &image)
{
    if (image.format() == kFormat || image.isNull())
        return image;
    return image.convertToFormat(kFormat);
}

// The rectangle standardized, made integral and clipped to the image; none
// when that leaves nothing.
std::optional<Box> clipped(const QImage &image, const Rect &rect)
{
    if (image.isNull() || rect.isNull() || !rect.isFinite())
        return std::nullopt;
    const Rect inside = rect.standardized().integral().intersected(Rect(0, 0, image.width(), image.height()));
    if (inside.isNull() || inside.isEmpty())
        return std::nullopt;
    return Box{int(inside.minX()), int(inside.minY()), int(inside.width()), int(inside.height())};
}

// Box of a rectangle already known to have whole-pixel edges, clipped to the image.
std::optional<Box> clippedBox(const QImage &image, Box b)
{
    const int x0 = std::max(b.x, 0);
    const int y0 = std::max(b.y, 0);
    const int x1 = std::min(b.right(), image.width());
    const int y1 = std::min(b.bottom(), image.height());
    if (x1 <= x0 || y1 <= y0)
        return std::nullopt;
    return Box{x0, y0, x1 - x0, y1 - y0};
}

// The most frequent colour bin of one row, its colour the mean of the bin's
// pixels. Equal counts go to the bin that reached the count first. Screens
// are mostly flat, so equal neighbours are counted as one run.
Rgb rowBackground(const std::uint8_t *row, int width)
{
    std::array<std::uint32_t, kBins> counts{};
    std::array<std::uint32_t, kBins> sumR{}, sumG{}, sumB{};
    std::uint32_t best = 0;
    int winner = 0;
    const auto add = [&](const std::uint8_t *p, std::uint32_t n) {
        const auto k = std::size_t(binOf(p));
        counts[k] += n;
        sumR[k] += n * p[0];
        sumG[k] += n * p[1];
        sumB[k] += n * p[2];
        if (counts[k] > best) {
            best = counts[k];
            winner = int(k);
        }
    };
    std::uint32_t run = 1;
    std::uint32_t prev;
    std::memcpy(&prev, row, 4);
    for (int x = 1; x < width; ++x) {
        std::uint32_t px;
        std::memcpy(&px, row + 4 * x, 4);
        if (px == prev) {
            ++run;
            continue;
        }
        add(reinterpret_cast<const std::uint8_t *>(&prev), run);
        prev = px;
        run = 1;
    }
    add(reinterpret_cast<const std::uint8_t *>(&prev), run);
    const auto k = std::size_t(winner);
    return Rgb{int(sumR[k] / best), int(sumG[k] / best), int(sumB[k] / best)};
}

// Each row's background after the vote of its neighbours within kSmoothRadius.
std::vector<Rgb> smoothed(const std::vector<Rgb> &bg)
{
    const int n = int(bg.size());
    std::vector<int> keys(bg.size());
    for (int j = 0; j < n; ++j)
        keys[std::size_t(j)] = binOf(bg[std::size_t(j)]);

    std::vector<Rgb> out(bg.size());
    for (int j = 0; j < n; ++j) {
        const int lo = std::max(0, j - kSmoothRadius);
        const int hi = std::min(j + kSmoothRadius, n - 1);
        const auto votes = [&](int key) {
            return int(std::count(keys.begin() + lo, keys.begin() + hi + 1, key));
        };
        // A tie that includes the row's own bin keeps its own background, so
        // a row never leaves a ground it shares with half its neighbours.
        const int own = keys[std::size_t(j)];
        int winner = own;
        int best = votes(own);
        for (int i = lo; i <= hi; ++i) {
            const int v = votes(keys[std::size_t(i)]);
            if (v > best) {
                best = v;
                winner = keys[std::size_t(i)];
            }
        }
        if (winner == own) {
            out[std::size_t(j)] = bg[std::size_t(j)];
            continue;
        }
        for (int i = lo; i <= hi; ++i) {
            if (keys[std::size_t(i)] == winner) {
                out[std::size_t(j)] = bg[std::size_t(i)];
                break;
            }
        }
    }
    return out;
}

// A region of the image in the finder's layout, converted in one pass
// through a view of the image's own rows where the format allows it.
QImage convertedPart(const QImage &image, Box b)
{
    const int depth = image.depth();
    if (depth < 8 || depth % 8 != 0 || image.format() == QImage::Format_Indexed8)
        return image.copy(b.x, b.y, b.w, b.h).convertToFormat(kFormat);
    const uchar *first = image.constBits() + qsizetype(b.y) * image.bytesPerLine() + qsizetype(b.x) * (depth / 8);
    const QImage view(first, b.w, b.h, image.bytesPerLine(), image.format());
    return view.convertToFormat(kFormat);
}

std::optional<Ink> inkMapOf(const QImage &image, Box region)
{
    if (region.w < kMinSide || region.h < kMinSide)
        return std::nullopt;

    const int wx0 = std::max(0, region.x - kMargin);
    const int wx1 = std::min(image.width(), region.right() + kMargin);
    const int wideW = wx1 - wx0;

    // The pixels of the wide region: read in place when the image already
    // has the finder's layout, else converted for this region only.
    QImage part;
    const std::uint8_t *base = nullptr;
    qsizetype stride = 0;
    if (image.format() == kFormat) {
        base = image.constBits() + qsizetype(region.y) * image.bytesPerLine() + qsizetype(wx0) * 4;
        stride = image.bytesPerLine();
    } else {
        part = convertedPart(image, Box{wx0, region.y, wideW, region.h});
        if (part.isNull())
            return std::nullopt;
        base = part.constBits();
        stride = part.bytesPerLine();
    }

    std::vector<Rgb> bg(std::size_t(region.h));
    for (int y = 0; y < region.h; ++y)
        bg[std::size_t(y)] = rowBackground(base + y * stride, wideW);
    const std::vector<Rgb> ground = smoothed(bg);

    Ink ink;
    ink.r = region.toRect();
    ink.width = region.w;
    ink.height = region.h;
    ink.inked.resize(std::size_t(region.w) * std::size_t(region.h));
    const int offset = (region.x - wx0) * 4;
    for (int y = 0; y < region.h; ++y) {
        const std::uint8_t *p = base + y * stride + offset;
        std::uint8_t *flags = ink.inked.data() + std::size_t(y) * std::size_t(region.w);
        const Rgb c = ground[std::size_t(y)];
        const auto isInk = [&c](const std::uint8_t *q) {
            return std::abs(q[0] - c.r) + std::abs(q[1] - c.g) + std::abs(q[2] - c.b) > kInkThreshold;
        };
        // A pixel equal to its left neighbour is classed the same.
        std::uint32_t prev;
        std::memcpy(&prev, p, 4);
        std::uint8_t flag = isInk(p) ? 1 : 0;
        for (int x = 0; x < region.w; ++x, p += 4) {
            std::uint32_t px;
            std::memcpy(&px, p, 4);
            if (px != prev) {
                prev = px;
                flag = isInk(p) ? 1 : 0;
            }
            flags[x] = flag;
        }
    }
    return ink;
}

std::vector<std::uint8_t> rowFlags(const Ink &ink)
{
    std::vector<std::uint8_t> rows(std::size_t(ink.height));
    for (int y = 0; y < ink.height; ++y) {
        const std::uint8_t *row = ink.inked.data() + std::size_t(y) * std::size_t(ink.width);
        rows[std::size_t(y)] = std::memchr(row, 1, std::size_t(ink.width)) ? 1 : 0;
    }
    return rows;
}

// Maximal runs of set flags, half-open.
std::vector<Band> flagRuns(const std::vector<std::uint8_t> &flags)
{
    std::vector<Band> runs;
    const int n = int(flags.size());
    for (int i = 0; i < n;) {
        if (!flags[std::size_t(i)]) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < n && flags[std::size_t(i)])
            ++i;
        runs.push_back({start, i});
    }
    return runs;
}

int tallest(const std::vector<Band> &bands)
{
    int h = 0;
    for (const Band &b : bands)
        h = std::max(h, b.height());
    return h;
}

QList<Rect> wordsOf(const QImage &image, const Rect &rect)
{
    const std::optional<Box> region = clipped(image, rect);
    if (!region)
        return {};
    const std::optional<Ink> ink = inkMapOf(image, *region);
    if (!ink)
        return {};
    QList<Rect> out;
    for (const Band &band : rowBands(*ink)) {
        for (const Run &run : joinRuns(columnInk(*ink, band), wordGap(band.height())))
            out.emplace_back(ink->r.origin.x + run.first, ink->r.origin.y + band.start, run.last - run.first + 1,
                             band.height());
    }
    return out;
}

Rect refineWordIn(const QImage &image, const Rect &word)
{
    const std::optional<Box> wordBox = clipped(image, word);
    if (!wordBox)
        return word;
    const std::optional<Ink> own = inkMapOf(image, *wordBox);
    if (!own)
        return word;
    const std::vector<Band> ownBands = rowBands(*own);
    if (ownBands.empty())
        return word;
    Box b = *wordBox;

    // Vertically: the ink rows that touch the word's top or bottom row, unless
    // they run on past the window (a picture or a rule, not a line of text).
    const int pad = std::max(64, 3 * tallest(ownBands));
    if (const std::optional<Box> window = clippedBox(image, {b.x, b.y - pad, b.w, b.h + 2 * pad})) {
        if (const std::optional<Ink> wink = inkMapOf(image, *window)) {
            const int top = b.y - window->y;
            const int bottom = top + b.h - 1;
            const bool cutAbove = window->y > 0;
            const bool cutBelow = window->bottom() < image.height();
            int y0 = b.y;
            int y1 = b.bottom();
            for (const Band &run : flagRuns(rowFlags(*wink))) {
                const bool touches = (run.start <= top && top < run.end) || (run.start <= bottom && bottom < run.end);
                if (!touches)
                    continue;
                if ((run.start == 0 && cutAbove) || (run.end == wink->height && cutBelow))
                    continue;
                y0 = std::min(y0, window->y + run.start);
                y1 = std::max(y1, window->y + run.end);
            }
            b.y = y0;
            b.h = y1 - y0;
        }
    }

    // Horizontally: whole words of each band that overlap the word's columns.
    const std::optional<Ink> grown = inkMapOf(image, b);
    if (!grown)
        return b.toRect();
    int x0 = b.x;
    int x1 = b.right();
    for (const Band &band : rowBands(*grown)) {
        const int h = band.height();
        const std::optional<Box> strip = clippedBox(image, {b.x - 8 * h, b.y + band.start, b.w + 16 * h, h});
        if (!strip)
            continue;
        const std::optional<Ink> sink = inkMapOf(image, *strip);
        if (!sink)
            continue;
        const bool cutLeft = strip->x > 0;
        const bool cutRight = strip->right() < image.width();
        for (const Run &run : joinRuns(columnInk(*sink, {0, sink->height}), wordGap(h))) {
            const int first = strip->x + run.first;
            const int last = strip->x + run.last;
            if (last < b.x || first >= b.right())
                continue;
            if ((run.first == 0 && cutLeft) || (run.last == sink->width - 1 && cutRight))
                continue;
            x0 = std::min(x0, first);
            x1 = std::max(x1, last + 1);
        }
    }
    return Rect(x0, b.y, x1 - x0, b.h);
}

QList<Rect> wordsInsideOf(const QImage &image, const Rect &rect)
{
    if (rect.isNull() || !rect.isFinite())
        return {};
    const Rect area = rect.standardized().integral().insetBy(-0.5, -0.5);
    QList<Rect> out;
    for (const Rect &w : wordsOf(image, rect)) {
        const Rect grown = refineWordIn(image, w);
        if (area.contains(grown))
            out.push_back(grown);
    }
    return out;
}

} // namespace

int wordGap(int bandHeight)
{
    const int gap = int(roundHalfAway(0.27 * bandHeight));
    return gap < 3 ? 2 : gap;
}

std::optional<Ink> inkMap(const QImage &image, const Rect &rect)
{
    const std::optional<Box> region = clipped(image, rect);
    if (!region)
        return std::nullopt;
    return inkMapOf(image, *region);
}

std::vector<Band> rowBands(const Ink &ink)
{
    std::vector<Band> bands = flagRuns(rowFlags(ink));
    if (bands.size() < 2)
        return bands;

    // Thin bands (the dots of i and j, underlines, accents) join the nearer
    // neighbour; the one above on equal gaps.
    const double threshold = 0.4 * tallest(bands);
    while (bands.size() > 1) {
        const auto thin = std::find_if(bands.begin(), bands.end(),
                                       [&](const Band &b) { return b.height() < threshold; });
        if (thin == bands.end())
            break;
        const std::size_t i = std::size_t(thin - bands.begin());
        const bool isLast = i + 1 == bands.size();
        const double above = i == 0 ? std::numeric_limits<double>::infinity()
                                    : double(bands[i].start - bands[i - 1].end);
        const double below = isLast ? 0 : double(bands[i + 1].start - bands[i].end);
        const std::size_t upper = (isLast || below >= above) ? i - 1 : i;
        const Band merged{std::min(bands[upper].start, bands[upper + 1].start),
                          std::max(bands[upper].end, bands[upper + 1].end)};
        bands[upper] = merged;
        bands.erase(bands.begin() + std::ptrdiff_t(upper) + 1);
    }
    return bands;
}

std::vector<std::uint8_t> columnInk(const Ink &ink, Band band)
{
    std::vector<std::uint8_t> cols(std::size_t(ink.width), 0);
    const int y0 = std::clamp(band.start, 0, ink.height);
    const int y1 = std::clamp(band.end, y0, ink.height);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t *row = ink.inked.data() + std::size_t(y) * std::size_t(ink.width);
        for (int x = 0; x < ink.width; ++x)
            cols[std::size_t(x)] |= row[x];
    }
    return cols;
}

std::vector<Run> joinRuns(const std::vector<std::uint8_t> &flags, int gap)
{
    std::vector<Run> runs;
    for (int x = 0; x < int(flags.size()); ++x) {
        if (!flags[std::size_t(x)])
            continue;
        if (!runs.empty() && x - runs.back().last - 1 < gap)
            runs.back().last = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

Rect refineWord(const QImage &image, const Rect &word)
{
    return refineWordIn(prepared(image), word);
}

QList<Rect> lines(const QImage &image, const Rect &rect)
{
    const std::optional<Ink> ink = inkMap(image, rect);
    if (!ink)
        return {};
    QList<Rect> out;
    for (const Band &band : rowBands(*ink)) {
        const std::vector<std::uint8_t> cols = columnInk(*ink, band);
        const auto first = std::find(cols.begin(), cols.end(), 1);
        const auto last = std::find(cols.rbegin(), cols.rend(), 1);
        const int x0 = int(first - cols.begin());
        const int x1 = int(cols.rend() - last) - 1;
        out.emplace_back(ink->r.origin.x + x0, ink->r.origin.y + band.start, x1 - x0 + 1, band.height());
    }
    return out;
}

QList<Rect> words(const QImage &image, const Rect &rect)
{
    return wordsOf(image, rect);
}

QList<Rect> wordsInside(const QImage &image, const Rect &rect)
{
    // Converted once here: refining a word reads several regions of the image.
    return wordsInsideOf(prepared(image), rect);
}

QList<Rect> joinWordLines(const QList<Rect> &words)
{
    QList<Rect> out;
    for (const Rect &w : words) {
        const auto same = std::find_if(out.begin(), out.end(), [&](const Rect &line) {
            return line.minY() == w.minY() && line.maxY() == w.maxY();
        });
        if (same != out.end())
            *same = same->united(w);
        else
            out.push_back(w);
    }
    return out;
}

QList<Rect> wordLines(const QImage &image, const Rect &rect)
{
    return joinWordLines(wordsInsideOf(prepared(image), rect));
}

} // namespace TextLineFinder
