#include "export/annotationrenderer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QUuid>

// A 5K capture rendered with 40 marks: every kind but hide marks, in turn,
// spread over the picture.

namespace {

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

const QImage &picture()
{
    static const QImage img = [] {
        QImage i(300, 200, QImage::Format_ARGB32_Premultiplied);
        i.fill(QColor(255, 140, 40));
        return i;
    }();
    return img;
}

// The i-th mark, of kind i modulo the kinds, in a cell of an 8 × 5 grid.
Mark markAt(int i, MarkKind::Case kind)
{
    const double x = 100 + (i % 8) * 620;
    const double y = 150 + (i / 8) * 540;
    const Point a{x, y};
    const Point b{x + 420, y + 300};
    const Rect r(x, y, 420, 300);
    MarkKind k;
    switch (kind) {
    case MarkKind::arrow: k = MarkKind::Arrow{a, b}; break;
    case MarkKind::curvedArrow: k = MarkKind::CurvedArrow{a, {x + 50, y + 300}, b}; break;
    case MarkKind::rect: k = MarkKind::Rect{r}; break;
    case MarkKind::spotlight: k = MarkKind::Spotlight{r}; break;
    case MarkKind::ellipse: k = MarkKind::Ellipse{r}; break;
    case MarkKind::highlight: k = MarkKind::Highlight{Rect(x, y, 420, 40)}; break;
    case MarkKind::scribble: k = MarkKind::Scribble{Rect(x, y, 420, 40)}; break;
    case MarkKind::hide: k = MarkKind::Hide{r, HideStyle::redact}; break;
    case MarkKind::step: k = MarkKind::Step{a}; break;
    case MarkKind::text: k = MarkKind::Text{a, QStringLiteral("Look here")}; break;
    case MarkKind::image: k = MarkKind::Image{Rect(x, y, 300, 200), QStringLiteral("p.png"), false}; break;
    case MarkKind::line: k = MarkKind::Line{a, b}; break;
    case MarkKind::path: k = MarkKind::Path{{a, {x + 200, y + 50}, {x + 100, y + 250}, b}}; break;
    case MarkKind::callout: k = MarkKind::Callout{a, b, QStringLiteral("Note")}; break;
    case MarkKind::ruler: k = MarkKind::Ruler{a, b}; break;
    case MarkKind::swatch: k = MarkKind::Swatch{a, b, 0x3366CC}; break;
    case MarkKind::magnifier: k = MarkKind::Magnifier{a, 20, b, 120}; break;
    }
    Mark m = Mark::make(QUuid::createUuid(), k, MarkColor::red, MarkWeight::medium);
    if (i % 3 == 1)
        m.look = MarkLook::minimal;
    if (i % 5 == 2)
        m.color = MarkColor::white;
    return m;
}

// only: a single kind for all 40 marks, or -1 for every kind but hide marks in turn.
Annotations fortyMarks(int only = -1)
{
    QList<MarkKind::Case> kinds;
    for (int c = 0; c < MarkKind::caseCount; ++c) {
        if (c != MarkKind::hide && (only < 0 || c == only))
            kinds.push_back(MarkKind::Case(c));
    }
    QList<Mark> marks;
    for (int i = 0; i < 40; ++i)
        marks.push_back(markAt(i, kinds[i % kinds.size()]));
    return Annotations::make(marks);
}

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    (void)capture();  // made once, outside the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
