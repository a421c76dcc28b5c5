#include "benchsupport.h"
#include "export/annotationrenderer.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

// A 5K capture rendered with 40 marks: every kind but hide marks, in turn,
// spread over the picture.

namespace {

using bench::capture;
using bench::fortyMarks;
using bench::picture;

void renderFortyMarks(benchmark::State &state)
{
    const Annotations a = fortyMarks();
    const LayerPictures layers{{QStringLiteral("p.png"), picture()}};
    for (auto _ : state) {
        const auto r = AnnotationRenderer::render(capture(), a, {}, layers, 2);
        benchmark::DoNotOptimize(r.ok());
    }
}

// The canvas alone: the capture copied into a fresh bitmap of the renderer's
// format.
void composeCanvas(benchmark::State &state)
{
    const Annotations a = fortyMarks();
    const LayerPictures layers{{QStringLiteral("p.png"), picture()}};
    for (auto _ : state) {
        const auto r = AnnotationRenderer::composeCanvas(capture(), a, layers);
        benchmark::DoNotOptimize(r.ok());
    }
}

// Only the marks' drawing, without composing the canvas; the argument picks
// one kind for all 40 (-1: every kind in turn).
void drawFortyMarks(benchmark::State &state)
{
    const Annotations a = fortyMarks(int(state.range(0)));
    state.SetLabel(state.range(0) < 0 ? "every kind" : MarkKind::name(MarkKind::Case(state.range(0))).toStdString());
    QImage canvas = capture().convertToFormat(AnnotationRenderer::kBitmapFormat);
    const QImage base = canvas.copy();  // its own pixels: painting must not detach the canvas
    for (auto _ : state) {
        QPainter p(&canvas);
        const auto r = AnnotationRenderer::drawMarks(a.marks, p, &base, {}, {}, nullptr, 2);
        benchmark::DoNotOptimize(r.ok());
    }
}

} // namespace

BENCHMARK(renderFortyMarks)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same with the CPU time of every thread of the process: the work one core would do.
BENCHMARK(renderFortyMarks)->Name("renderFortyMarksProcessCPU")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(composeCanvas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(drawFortyMarks)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply([](benchmark::internal::Benchmark *b) {
    for (int kind = -1; kind < MarkKind::caseCount; ++kind) {
        if (kind != MarkKind::hide)
            b->Arg(kind);
    }
});

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv, [] { (void)capture(); });  // made once, outside the timings
}
