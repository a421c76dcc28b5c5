#include "review/chrome/iconshape.h"
#include "review/chrome/reviewicon.h"
#include "review/chrome/reviewsvgpath.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// Every review icon's outline and solid parts at 16 points, their path data
// parsed afresh each time as the tool bar's layout does. Target: under 1 ms.
void BM_AllIconPaths(benchmark::State &state)
{
    const QList<ReviewIcon::Icon> all = ReviewIcon::allDrawings();
    const QRectF frame(0, 0, 16, 16);
    for (auto _ : state) {
        for (const ReviewIcon::Icon &icon : all) {
            const std::vector<IconElement> list = ReviewIcon::elements(icon);
            benchmark::DoNotOptimize(IconShape{list, false}.path(frame));
            benchmark::DoNotOptimize(IconShape{list, true}.path(frame));
        }
    }
}
BENCHMARK(BM_AllIconPaths)->Unit(benchmark::kMicrosecond);

// The callout's data repeated `range` times: the time must grow with the
// length (one pass over the characters, one over the tokens).
void BM_PathDataLength(benchmark::State &state)
{
    const QString one = QStringLiteral("M3.5 2.5h9A1.5 1.5 0 0114 4v5a1.5 1.5 0 01-1.5 1.5H8L5 13.3v-2.8H3.5"
                                       "A1.5 1.5 0 012 9V4a1.5 1.5 0 011.5-1.5zM10.2 8.2c.4-.6 1-.9 1.8-.9 "
                                       "1.2 0 1.9.7 1.9 1.8v3.4");
    const QString data = one.repeated(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReviewSVGPath::path(data));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PathDataLength)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

} // namespace
