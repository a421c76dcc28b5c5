/*
 * Times PNG encoding of one large synthetic screenshot by PngWriter and by Qt's own image writer.
 * Both benchmarks encode the same shared image and report the output size as a counter, so speed
 * can be weighed against compression.
 */
#include "benchsupport.h"
#include "export/pngwriter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

namespace {

// Flat regions, rows of text and a photo-like fifth: what screenshots hold.
const QImage &screenshot()
{
    // Built on first use, not during static initialisation, because drawing text needs a running
    // QGuiApplication.
    static const QImage img = [] {
        const int w = 5120, h = 2880;
        QImage i(w, h, QImage::Format_ARGB32_Premultiplied);
        i.fill(QColor(246, 246, 248));
        QPainter p(&i);
        p.fillRect(0, 0, w, 120, QColor(36, 38, 44));
        p.fillRect(0, 120, 700, h, QColor(228, 230, 235));
        QFont f(QStringLiteral("Inter"));
        f.setPixelSize(26);
        p.setFont(f);
        p.setPen(QColor(30, 30, 30));
        for (int y = 180; y < h; y += 40)
            p.drawText(760, y, QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing "
                                              "elit, sed do eiusmod tempor incididunt ut labore"));
        // Painting has to finish before the image is written to directly and returned.
        p.end();
        // The fixed seed repeats the same noise in every run, which keeps the byte counts
        // comparable.
        QRandomGenerator rng(3);
        for (int y = 1800; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(i.scanLine(y));
            for (int x = 4096; x < w; ++x) {
                // Stays within 0 to 199, so red peaks at 228 and needs no clamping; x = 4096, y =
                // 1800 gives 294 % 200 = 94.
                const int base = (x + y) / 20 % 200;
                line[x] = qRgb(base + int(rng.bounded(30)), 90 + int(rng.bounded(40)), 255 - base);
            }
        }
        return i;
    }();
    return img;
}

void ourWriter(benchmark::State &state)
{
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = PngWriter::encode(screenshot(), {.dotsPerInch = 144});
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
}

void qtWriter(benchmark::State &state)
{
    qsizetype size = 0;
    for (auto _ : state) {
        // A fresh array each time, so size covers one image only.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.write(screenshot());
        size = bytes.size();
    }
    state.counters["bytes"] = double(size);
}

} // namespace

// Wall-clock time also counts work done on other threads.
BENCHMARK(ourWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(qtWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv);
}
