// The review window's controls placed again: a resize of the root view (the
// layout rule and every control moved) and the whole view drawn once after
// it, over the 5K capture open in review.
#include "benchreview.h"

#include "review/window/reviewview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

struct LaidOut
{
    bench::OpenReview open{bench::fortyMarks()};
    std::unique_ptr<ReviewView> view;
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    int width = 1920;

    LaidOut()
    {
        view = std::make_unique<ReviewView>(*open.review, nullptr);
        view->resize(1920, 1080);
        // Shown (offscreen), so that a resize is delivered at once.
        view->show();
        view->relayout();
    }

    // One pixel narrower or wider in turn: every resize lays out again.
    void resize()
    {
        width = width == 1920 ? 1919 : 1920;
        view->resize(width, 1080);
    }
};

LaidOut &laidOut()
{
    static LaidOut &l = bench::kept<LaidOut>();
    return l;
}

void resizeRelayout(benchmark::State &state)
{
    LaidOut &l = laidOut();
    for (auto _ : state) {
        l.resize();
        benchmark::DoNotOptimize(l.view->contentArea());
    }
}

void resizeAndDraw(benchmark::State &state)
{
    LaidOut &l = laidOut();
    for (auto _ : state) {
        l.resize();
        QPainter p(&l.target);
        l.view->render(&p);
    }
}

} // namespace

BENCHMARK(resizeRelayout)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(resizeAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

// The view is a widget: a widget application, offscreen.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    (void)laidOut();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bench::dropKept();
    return 0;
}
