#include "benchreview.h"

#include "review/inspector/fillcontrols.h"
#include "review/inspector/inspectorpanel.h"
#include "review/inspector/inspectorparts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace {

Annotations rectAndArrow()
{
    return Annotations::make(
        {Mark::make(QUuid::createUuid(), Mark::Kind::Rect{Rect(400, 400, 1200, 800)}, MarkColor::red,
                    MarkWeight::medium),
         Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{{2000, 400}, {3200, 1600}}, MarkColor::blue,
                    MarkWeight::large)});
}

// The inspector panel over a 5K capture with a rectangle and an arrow.
struct Inspecting
{
    bench::OpenReview open{rectAndArrow()};
    std::unique_ptr<InspectorPanel> panel;
    QImage target{InspectorPanel::panelWidth * 2, 1200, QImage::Format_ARGB32_Premultiplied};
    int next = 0;

    Inspecting()
    {
        ReviewController &review = *open.review;
        review.setTool(ReviewTool::select);
        panel = std::make_unique<InspectorPanel>(review);
        panel->resize(InspectorPanel::panelWidth, 600);
        panel->show();
        target.setDevicePixelRatio(2);
        select(0);
        settle();
    }

    void select(int i)
    {
        ReviewController &review = *open.review;
        review.setSelectedMarkID(review.annotations().marks[i].id);
    }

    // What follows a build before the panel is on screen: the events it
    // posted (the old rows' deletion, layout requests) are handled, the new
    // rows laid out and drawn.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        panel->layout()->activate();
        QPainter p(&target);
        panel->render(&p);
    }

    [[nodiscard]] FillSlider *slider() const
    {
        InspectorRow *row = panel->rowNamed(QStringLiteral("Fill"));
        return row ? row->content()->findChild<FillSlider *>() : nullptr;
    }
};

// Made in main and gone before the application: its widgets need one.
std::unique_ptr<Inspecting> theInspecting;

Inspecting &inspecting() { return *theInspecting; }

// The selection moves between the rectangle and the arrow: the panel builds
// the other section, lays it out and draws it.
void selectionMoves(benchmark::State &state)
{
    Inspecting &in = inspecting();
    for (auto _ : state) {
        in.next ^= 1;
        in.select(in.next);
        in.settle();
    }
}

// The same without drawing: the build and the layout alone.
void selectionMovesUndrawn(benchmark::State &state)
{
    Inspecting &in = inspecting();
    for (auto _ : state) {
        in.next ^= 1;
        in.select(in.next);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        in.panel->layout()->activate();
    }
}

void send(QWidget *track, QEvent::Type type, qreal x)
{
    const QPointF at(x, 9);
    QMouseEvent e(type, at, track->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(track, &e);
}

// One step of a fill drag: the commit and the slider drawn again. The rows
// are kept for the whole drag; a rebuilt slider fails the benchmark.
void fillDragStep(benchmark::State &state)
{
    Inspecting &in = inspecting();
    in.select(0);
    in.settle();
    FillSlider *slider = in.slider();
    QWidget *track = slider->track();
    send(track, QEvent::MouseButtonPress, 7);
    qreal x = 7;
    for (auto _ : state) {
        x = x >= 113 ? 7 : x + 3;
        send(track, QEvent::MouseMove, x);
        QCoreApplication::sendPostedEvents();
        QPainter p(&in.target);
        slider->render(&p);
    }
    if (in.slider() != slider)
        state.SkipWithError("the fill row was rebuilt during the drag");
    send(track, QEvent::MouseButtonRelease, x);
    in.settle();
}

} // namespace

BENCHMARK(selectionMoves)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(selectionMovesUndrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(fillDragStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theInspecting = std::make_unique<Inspecting>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    theInspecting.reset();
    return 0;
}
