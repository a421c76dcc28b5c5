#include "export/annotationrenderer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QUuid>

namespace {

// A 5K capture: flat panels and a photo-like corner.
const QImage &capture()
{
    static const QImage img = [] {
        QImage i(5120, 2880, QImage::Format_ARGB32_Premultiplied);
        i.fill(QColor(246, 246, 248));
        QPainter p(&i);
        p.fillRect(0, 0, 5120, 120, QColor(36, 38, 44));
        p.fillRect(0, 120, 700, 2760, QColor(228, 230, 235));
        QLinearGradient g(3800, 1800, 5120, 2880);
        g.setColorAt(0, Qt::darkCyan);
        g.setColorAt(1, Qt::darkMagenta);
        p.fillRect(3800, 1800, 1320, 1080, g);
        return i;
    }();
    return img;
}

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    (void)capture();  // made once, outside the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
