/*
 * Times text detection on one synthetic 2560 × 1440 screenshot: lines and words over the whole
 * image, and word lines within one paragraph. The benchmarks share the image that page() paints on
 * its first call. main hands that first call to the runner as setup, so no benchmark pays for the
 * painting.
 */
#include "benchsupport.h"
#include "export/textlinefinder.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

// A 2560 × 1440 screen full of text: a dark title bar, a grey side list and
// a page of body text in two columns.
const QImage &page()
{
    // Drawing text in Qt needs a running QGuiApplication, so the first call must come after one
    // exists.
    static const QImage img = [] {
        const int w = 2560, h = 1440;
        QImage i(w, h, QImage::Format_ARGB32_Premultiplied);
        i.fill(QColor(250, 250, 251));
        QPainter p(&i);
        QFont f(QStringLiteral("Inter"));
        p.fillRect(0, 0, w, 56, QColor(36, 38, 44));
        f.setPixelSize(18);
        p.setFont(f);
        p.setPen(QColor(235, 235, 235));
        p.drawText(24, 36, QStringLiteral("Quarterly report \u2014 draft 3 (shared with the review group)"));
        p.fillRect(0, 56, 420, h - 56, QColor(232, 234, 238));
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor(40, 40, 44));
        // The y passed to drawText is the baseline: 100, 124 and so on to 1396, which gives 55
        // rows, as 1420 fails the test.
        for (int y = 100, n = 1; y < h - 20; y += 24, ++n)
            p.drawText(24, y, QStringLiteral("Folder item %1 \u00b7 updated just now").arg(n));
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(QColor(24, 24, 24));
        // The columns start at x = 460 and 1520, on the same baselines as the side list.
        for (int col = 0; col < 2; ++col)
            for (int y = 100; y < h - 20; y += 24)
                p.drawText(460 + col * 1060, y,
                           QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                                          "eiusmod tempor incididunt ut labore et dolore"));
        return i;
    }();
    return img;
}

void lines(benchmark::State &state)
{
    std::size_t found = 0;
    for (auto _ : state) {
        const QList<Rect> r = TextLineFinder::lines(page(), Rect(0, 0, 2560, 1440));
        found = r.size();
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["lines"] = double(found);
}

// Converting before the loop keeps it untimed, so the gap to lines() shows what conversion costs
// per call.
void linesPrepared(benchmark::State &state)
{
    // The pixels already in the finder's own layout: no conversion.
    const QImage img = page().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (auto _ : state) {
        const QList<Rect> r = TextLineFinder::lines(img, Rect(0, 0, 2560, 1440));
        benchmark::DoNotOptimize(r.data());
    }
}

void words(benchmark::State &state)
{
    std::size_t found = 0;
    for (auto _ : state) {
        const QList<Rect> r = TextLineFinder::words(page(), Rect(0, 0, 2560, 1440));
        found = r.size();
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["words"] = double(found);
}

// A hide mark over a paragraph: every word refined on its own.
void wordLinesOfParagraph(benchmark::State &state)
{
    for (auto _ : state) {
        // Spans x 450 to 1450 and y 80 to 320: ten baselines (100 to 316) of the first column,
        // ending before the second at 1520.
        const QList<Rect> r = TextLineFinder::wordLines(page(), Rect(450, 80, 1000, 240));
        benchmark::DoNotOptimize(r.data());
    }
}

} // namespace

// Real time counts wall-clock time, including any spent waiting on other threads.
BENCHMARK(lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(linesPrepared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(words)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wordLinesOfParagraph)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv, [] { (void)page(); });  // made once, outside the timings
}
