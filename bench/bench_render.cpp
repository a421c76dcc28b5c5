#include "benchsupport.h"
#include "export/annotationrenderer.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QUuid>

namespace {

using bench::capture;

Mark arrowReaching(const Rect &reach)
{
    Mark m = Mark::make(QUuid::createUuid(), MarkKind::Arrow{{5, 5}, {20, 20}}, MarkColor::red, MarkWeight::medium);
    m.reach = reach;
    return m;
}

// The canvas alone: composed, then copied out as the finished image.
void renderCrop(benchmark::State &state)
{
    Annotations a;
    a.crop = Rect(200, 200, 4000, 2400);
    for (auto _ : state) {
        const auto r = AnnotationRenderer::render(capture(), a, {}, {}, 2);
        benchmark::DoNotOptimize(r.ok());
    }
}

// A canvas grown past the image on the left, filled with the matched colour.
void renderGrownMatch(benchmark::State &state)
{
    const Annotations a = Annotations::make({arrowReaching(Rect(-200, 100, 400, 300))});
    for (auto _ : state) {
        const auto r = AnnotationRenderer::render(capture(), a, {}, {}, 2);
        benchmark::DoNotOptimize(r.ok());
    }
}

void matchColor(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AnnotationRenderer::matchColor(capture()).rgba());
}

} // namespace

BENCHMARK(renderCrop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(renderGrownMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(matchColor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv, [] { (void)capture(); });  // made once, outside the timings
}
