#include "benchreview.h"

#include "export/imageencoder.h"
#include "export/labelchips.h"
#include "review/canvas/canvasview.h"
#include "review/canvas/labeltextview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <memory>

namespace {

// A text of six lines and 240 characters typed in place over the 5K capture
// of scale 2, at zoom 2 (two view points per capture point).
struct TypingCanvas
{
    bench::OpenReview open{Annotations{}};
    std::unique_ptr<CanvasView> canvas;
    QImage target;
    bool typed = false;

    TypingCanvas()
    {
        canvas = std::make_unique<CanvasView>(*open.review);
        canvas->resize(1920, 1080);
        open.review->setZoom(2.0);
        QStringList lines;
        for (int i = 0; i < 6; ++i)
            lines << QStringLiteral("Line %1 of the note, typed in place, with words").arg(i).left(39);
        QString text = lines.join(u'\n');
        text.append(u'.');  // 6 × 39 + 5 breaks + 1 = 240
        const Point at{2560, 1440};
        canvas->beginTyping(
            Mark::make(QUuid::createUuid(), Mark::Kind::Text{at, text}, MarkColor::red, MarkWeight::medium));
    }

    // One key into the editor (a letter, then its Backspace), laid out and painted.
    void keystroke()
    {
        LabelTextView *editor = canvas->textView();
        typed = !typed;
        QKeyEvent key(QEvent::KeyPress, typed ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                      typed ? QStringLiteral("a") : QStringLiteral("\b"));
        QApplication::sendEvent(editor, &key);
        if (target.size() != editor->size()) {
            target = QImage(editor->size(), QImage::Format_ARGB32_Premultiplied);
        }
        target.fill(Qt::transparent);
        QPainter p(&target);
        editor->render(&p);
    }
};

void keystrokeInASixLineLabel(benchmark::State &state)
{
    static TypingCanvas &c = bench::kept<TypingCanvas>();
    // Each repetition starts from the whole text (a letter may still be typed).
    if (c.typed)
        c.keystroke();
    if (!c.canvas->textView() || c.canvas->textView()->text().size() != 240) {
        state.SkipWithError("the text is not 240 characters long");
        return;
    }
    for (auto _ : state)
        c.keystroke();
}

// One line of 300 characters typed in place with the text tool over the 5K
// capture of scale 2 at a zoom of 8 or 16, the view on the end of the line where the typing goes:
// the line is some 25,000 or 50,000 view points long, the canvas 1920 × 1080.
// Each keystroke is laid out and the canvas painted with the editor on it,
// as the screen shows them.
struct LongLineCanvas
{
    bench::OpenReview open{Annotations{}};
    std::unique_ptr<CanvasView> canvas;
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    bool typed = false;

    explicit LongLineCanvas(double zoom)
    {
        canvas = std::make_unique<CanvasView>(*open.review);
        canvas->resize(1920, 1080);
        canvas->show();
        const QString text = QStringLiteral("Wide ranges of words, typed in place at a high zoom. ").repeated(6).left(300);
        // As the text tool makes it: plain letters, no chip.
        Mark mark = Mark::make(QUuid::createUuid(), Mark::Kind::Text{{200, 1440}, text}, MarkColor::red,
                               MarkWeight::medium);
        mark.plain = true;
        canvas->beginTyping(mark);
        const Rect box = AnnotationRenderer::labelLayout(mark, text, {200, 1440}, open.review->captureScale()).box;
        open.review->setZoom(zoom);
        open.review->setViewCentre(Point{box.maxX() - 40, box.midY()});
    }

    // One key into the editor (a letter, then its Backspace), laid out, and
    // the canvas painted with it.
    void keystroke()
    {
        LabelTextView *editor = canvas->textView();
        typed = !typed;
        QKeyEvent key(QEvent::KeyPress, typed ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                      typed ? QStringLiteral("a") : QStringLiteral("\b"));
        QApplication::sendEvent(editor, &key);
        target.fill(Qt::transparent);
        QPainter p(&target);
        canvas->render(&p);
    }
};

void keystrokeInALongLine(benchmark::State &state)
{
    static LongLineCanvas &at8 = bench::kept<LongLineCanvas>(8);
    static LongLineCanvas &at16 = bench::kept<LongLineCanvas>(16);
    LongLineCanvas &c = state.range(0) == 16 ? at16 : at8;
    if (c.typed)
        c.keystroke();
    if (!c.canvas->textView() || c.canvas->textView()->text().size() != 300) {
        state.SkipWithError("the line is not 300 characters long");
        return;
    }
    for (auto _ : state)
        c.keystroke();
}

// 500 PNG files dragged over the review canvas: each move after the entry.
struct ManyFilesDrag
{
    bench::OpenReview open{Annotations{}};
    std::unique_ptr<CanvasView> canvas;
    QMimeData data;
    int moves = 0;

    ManyFilesDrag()
    {
        canvas = std::make_unique<CanvasView>(*open.review);
        canvas->resize(1920, 1080);
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        const QByteArray png = *ImageEncoder::encode(picture, ImageFormat::png, 1, 0.9);
        QList<QUrl> urls;
        for (int i = 0; i < 500; ++i) {
            const QString path = open.dir.filePath(QStringLiteral("dragged-%1.png").arg(i));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
                qFatal("a dragged picture could not be written");
            urls << QUrl::fromLocalFile(path);
        }
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(600, 500), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &enter);
    }

    bool move()
    {
        ++moves;
        QDragMoveEvent event(QPoint(400 + (moves * 37) % 1000, 300 + (moves * 23) % 500), Qt::CopyAction, &data,
                             Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
        return event.isAccepted();
    }
};

void dragMoveWithFiveHundredFiles(benchmark::State &state)
{
    static ManyFilesDrag &d = bench::kept<ManyFilesDrag>();
    if (!d.move() || !d.canvas->state().dropFrame) {
        state.SkipWithError("the drag was refused");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(d.move());
}

} // namespace

BENCHMARK(keystrokeInASixLineLabel)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly();
// Targets: at most 8 ms CPU per keystroke at either zoom.
BENCHMARK(keystrokeInALongLine)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly();
// Target: at most 1 ms CPU per move.
BENCHMARK(dragMoveWithFiveHundredFiles)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly();

// The editor is a widget: a widget application, offscreen.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bench::dropKept();
    return 0;
}
