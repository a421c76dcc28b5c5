#include "benchreview.h"

#include "export/annotationrenderer.h"

#include <benchmark/benchmark.h>

namespace {

// A 5K capture with forty marks, filed and open in review.
using OpenCapture = bench::OpenReview;

OpenCapture &open()
{
    static OpenCapture &capture = bench::kept<OpenCapture>(bench::fortyMarks());
    return capture;
}

// One edit that moves a mark, from the commit to both images replaced; the
// store's encoding and writing go on on its worker.
void commitMovingAMark(benchmark::State &state)
{
    OpenCapture &c = open();
    double dx = 1;
    for (auto _ : state) {
        Annotations next = c.review->annotations();
        next.marks[7] = next.marks[7].offsetBy(dx, 0);
        dx = -dx;
        c.review->commit(next);
        benchmark::DoNotOptimize(c.review->rendered().cacheKey());
        state.PauseTiming();
        c.settle();
        state.ResumeTiming();
    }
}

// The same two images made by the renderer alone.
void renderAndCanvasAlone(benchmark::State &state)
{
    OpenCapture &c = open();
    const ReviewRules::BatchAnnotations batch = c.review->batchAnnotations();
    const StepNumbers steps = StepNumbering::numbers(batch.ids, batch.annotations);
    Annotations working = c.review->annotations();
    working.crop.reset();
    for (auto _ : state) {
        const auto rendered = AnnotationRenderer::render(c.review->original(), working, steps,
                                                         c.review->layerImages(), 2);
        const auto base = AnnotationRenderer::canvasImage(c.review->original(), c.review->annotations(),
                                                          c.review->layerImages());
        benchmark::DoNotOptimize(rendered.ok() && base.ok());
    }
}

} // namespace

BENCHMARK(commitMovingAMark)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(renderAndCanvasAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv, [] { (void)open(); });
}
