#include "capture/imagebuffer.h"
#include "capture/stitch.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

// A screen-like picture: flat panels and a gradient.
QImage screen(int w, int h, QColor base)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(base);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, base.darker());
    p.fillRect(w / 4, h / 4, w / 2, h / 2, g);
    p.fillRect(0, 0, w, h / 20, QColor(36, 38, 44));
    return img;
}

// 2560 × 1440 pt across two displays of 1280 × 1440 pt side by side, the
// left one at `leftScale` and the right one at 2×, and their pictures.
struct TwoDisplays
{
    explicit TwoDisplays(int leftScale)
        : plan(StitchPlan::make(Rect(0, 0, 2560, 1440),
                                {{1, QStringLiteral("A"), Rect(0, 0, 1280, 1440), double(leftScale)},
                                 {2, QStringLiteral("B"), Rect(1280, 0, 1280, 1440), 2}}))
        , images{{1, screen(1280 * leftScale, 1440 * leftScale, QColor(200, 60, 60))},
                 {2, screen(2560, 2880, QColor(60, 60, 200))}}
    {
    }

    StitchPlan plan;
    QHash<std::uint32_t, QImage> images;
};

// A 1× display and a 2× display: 5120 × 2880 px out, the 1× half scaled up.
void BM_StitchAcrossScales(benchmark::State &state)
{
    const TwoDisplays in(1);
    for (auto _ : state) {
        auto out = Stitcher::stitch(in.plan, in.images);
        benchmark::DoNotOptimize(out);
        if (!out.ok() || out->width() != 5120 || out->height() != 2880)
            state.SkipWithError("stitch failed");
    }
}
BENCHMARK(BM_StitchAcrossScales)->Unit(benchmark::kMillisecond)->MinTime(2);

// Two 2× displays side by side: every part copied pixel for pixel.
void BM_StitchEqualScales(benchmark::State &state)
{
    const TwoDisplays in(2);
    for (auto _ : state) {
        auto out = Stitcher::stitch(in.plan, in.images);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StitchEqualScales)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

namespace {

// The same with a fresh buffer every time (the first stitch of a run).
void BM_StitchAcrossScalesFreshBuffer(benchmark::State &state)
{
    const TwoDisplays in(1);
    for (auto _ : state) {
        {
            auto out = Stitcher::stitch(in.plan, in.images);
            benchmark::DoNotOptimize(out);
        }
        ImageBuffer::release();
    }
}
BENCHMARK(BM_StitchAcrossScalesFreshBuffer)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
