#include "benchreview.h"

#include "review/canvas/canvasview.h"
#include "review/inspector/colourmath.h"
#include "review/inspector/colourpicker.h"
#include "review/inspector/paintrow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace {

Annotations oneArrow()
{
    return Annotations::make({Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{{400, 400}, {2400, 1600}},
                                         MarkColor::red, MarkWeight::large)});
}

// A 5K capture of scale 2 in a 1920 × 1080 canvas, its arrow selected and the
// colour row's picker open on it.
struct Picking
{
    bench::OpenReview open{oneArrow()};
    std::unique_ptr<CanvasView> canvas;
    std::unique_ptr<PaintRow> row;
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    bool flip = false;

    Picking()
    {
        ReviewController &review = *open.review;
        review.setTool(ReviewTool::select);
        review.setSelectedMarkID(review.annotations().marks.first().id);
        canvas = std::make_unique<CanvasView>(review);
        canvas->resize(1920, 1080);
        row = std::make_unique<PaintRow>(review, MarkPaint{MarkColor::red, std::nullopt},
                                         QList<MarkColor>(MarkColor::strong().begin(), MarkColor::strong().end()),
                                         true);
        row->show();
        row->toggleAdding();
        repaint();
    }

    // The two points the pointer moves between, and their colours.
    [[nodiscard]] QPointF point() const { return flip ? QPointF(150, 20) : QPointF(40, 60); }

    // The events the change posted are handled (as the event loop would,
    // else they pile up and every later post scans them), then the canvas
    // is drawn.
    void repaint()
    {
        QCoreApplication::sendPostedEvents();
        QPainter p(&target);
        canvas->render(&p);
    }

    void movePointer()
    {
        flip = !flip;
        QWidget *square = row->picker()->square();
        QMouseEvent move(QEvent::MouseMove, point(), square->mapToGlobal(point()), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(square, &move);
        repaint();
    }
};

// Made in main and gone before the application: its widgets need one.
std::unique_ptr<Picking> thePicking;

Picking &picking() { return *thePicking; }

// One pointer move in the square: the picker's work, its previews and the repaint.
void pointerMoveInTheSquare(benchmark::State &state)
{
    Picking &p = picking();
    for (auto _ : state)
        p.movePointer();
}

// The same colour changes made by one preview and the repaint alone.
void previewColourAlone(benchmark::State &state)
{
    Picking &p = picking();
    const quint32 colours[] = {rgbFromHSB(p.row->picker()->hue(), 150.0 / 188, 1 - 20.0 / 96),
                               rgbFromHSB(p.row->picker()->hue(), 40.0 / 188, 1 - 60.0 / 96)};
    int i = 0;
    for (auto _ : state) {
        i ^= 1;
        p.open.review->previewColour(colours[i]);
        p.repaint();
    }
}

// The picker's second preview: the colour the mark already has.
void previewUnchanged(benchmark::State &state)
{
    Picking &p = picking();
    p.open.review->previewColour(0x336699);
    for (auto _ : state)
        p.open.review->previewColour(0x336699);
}

} // namespace

BENCHMARK(previewUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(pointerMoveInTheSquare)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(previewColourAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    thePicking = std::make_unique<Picking>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    thePicking.reset();
    return 0;
}
