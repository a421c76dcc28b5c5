#include "benchreview.h"

#include "review/canvas/canvasview.h"
#include "review/canvas/labeltextview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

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
    static TypingCanvas c;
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

} // namespace

BENCHMARK(keystrokeInASixLineLabel)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly();

// The editor is a widget: a widget application, offscreen.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
