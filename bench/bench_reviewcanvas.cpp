#include "benchreview.h"

#include "review/canvas/canvasview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

// A 5K capture of scale 2 fitted into a 1920 × 1080 review canvas, with a
// rectangle draft being dragged across it.
struct DraggingCanvas
{
    bench::OpenReview open{Annotations{}};
    std::unique_ptr<CanvasView> canvas;
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    double dx = 1;

    DraggingCanvas()
    {
        canvas = std::make_unique<CanvasView>(*open.review);
        canvas->resize(1920, 1080);
    }

    // One paint pass with the draft moved a pixel.
    void paint()
    {
        CanvasState state = canvas->state();
        dx = -dx;
        state.draft = Mark::make(QUuid(), Mark::Kind::Rect{Rect(1000 + dx, 800, 1600, 900)}, MarkColor::red,
                                 MarkWeight::medium);
        state.dragStart = Point{1000, 800};
        canvas->setState(state);
        QPainter p(&target);
        canvas->render(&p);
    }
};

DraggingCanvas &canvas()
{
    static DraggingCanvas c;
    return c;
}

// A pass once the reduced image is cached for the view scale.
void paintWhileDragging(benchmark::State &state)
{
    DraggingCanvas &c = canvas();
    c.open.review->setZoom(std::nullopt);
    c.paint();
    for (auto _ : state)
        c.paint();
}

// A pass at a view scale not seen before: the reduction is made again.
void paintAtANewViewScale(benchmark::State &state)
{
    DraggingCanvas &c = canvas();
    double zoom = 0.6;
    for (auto _ : state) {
        state.PauseTiming();
        zoom = zoom > 0.7 ? 0.6 : zoom + 0.0001;
        c.open.review->setZoom(zoom);
        state.ResumeTiming();
        c.paint();
    }
}

} // namespace

BENCHMARK(paintWhileDragging)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(paintAtANewViewScale)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

// The canvas is a widget: a widget application, offscreen.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    (void)canvas();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
