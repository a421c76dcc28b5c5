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
    static DraggingCanvas &c = bench::kept<DraggingCanvas>();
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

// 100 marks over the 5K capture: a quarter text chips, a quarter callouts,
// a quarter turned rects and a quarter arrows.
Annotations hundredMarks()
{
    Annotations a;
    for (int i = 0; i < 100; ++i) {
        const Point at{100.0 + (i % 10) * 480, 100.0 + (i / 10) * 270};
        Mark::Kind kind;
        switch (i % 4) {
        case 0: kind = Mark::Kind::Text{at, QStringLiteral("Note %1").arg(i)}; break;
        case 1: kind = Mark::Kind::Callout{at, at + Point{200, 120}, QStringLiteral("Look %1").arg(i)}; break;
        case 2: kind = Mark::Kind::Rect{Rect(at, Size{300, 160})}; break;
        default: kind = Mark::Kind::Arrow{at, at + Point{250, 150}}; break;
        }
        Mark m = Mark::make(QUuid::createUuid(), kind, MarkColor::red, MarkWeight::medium);
        if (i % 4 == 2)
            m.rotation = 0.3;
        a.marks.append(m);
    }
    return a;
}

// One move drag event among the 100 marks, from the event to the draft set
// (no painting: the canvas is not shown).
void moveDragEvent(benchmark::State &state)
{
    static bench::OpenReview open{hundredMarks()};
    CanvasView canvas(*open.review);
    canvas.resize(1920, 1080);
    const Mark moved = open.review->annotations().marks.at(50);
    CanvasState pressed;
    pressed.dragStart = Point{2000, 1500};
    pressed.drag = CanvasDrag::Move{moved, {2000, 1500}};
    canvas.setState(pressed);
    const QPointF start = canvas.toView({2000, 1500}).toQt();
    canvas.mouseDragged(start, Qt::NoModifier);  // the press's first event takes the other marks' frames
    double dx = 1;
    for (auto _ : state) {
        dx = -dx;
        canvas.mouseDragged(start + QPointF(dx, 0.5), Qt::NoModifier);
        benchmark::DoNotOptimize(canvas.state().draft);
    }
    open.review->setHiddenMarkID(std::nullopt);
}

} // namespace

BENCHMARK(moveDragEvent)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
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
    bench::dropKept();
    return 0;
}
