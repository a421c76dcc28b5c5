// A 6000 × 4000 PNG dragged over the review canvas: the drag entering (the
// file read and decoded once) against a plain QImageReader read of the same
// file, and each move after it (acceptance and the preview's place only).
#include "benchreview.h"

#include "export/pngwriter.h"
#include "review/canvas/canvasview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The 5K capture open in review on a 1920 × 1080 canvas, and a 6000 × 4000
// 144-dpi PNG in the same temporary folder.
struct DropFixture
{
    bench::OpenReview open{Annotations{}};
    std::unique_ptr<CanvasView> canvas;
    QString path;
    QMimeData data;

    DropFixture()
    {
        canvas = std::make_unique<CanvasView>(*open.review);
        canvas->resize(1920, 1080);
        QImage picture(6000, 4000, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(240, 240, 244));
        QPainter p(&picture);
        p.drawImage(QRect(0, 0, 6000, 3376), bench::capture());
        QLinearGradient g(0, 3376, 6000, 4000);
        g.setColorAt(0, Qt::darkGreen);
        g.setColorAt(1, Qt::darkBlue);
        p.fillRect(0, 3376, 6000, 624, g);
        p.end();
        path = open.dir.filePath(QStringLiteral("dragged.png"));
        QFile file(path);
        const QByteArray png = PngWriter::encode(picture, {.dotsPerInch = 144});
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
            qFatal("the dragged picture could not be written");
        data.setUrls({QUrl::fromLocalFile(path)});
    }

    bool enter(QPointF at)
    {
        QDragEnterEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
        return event.isAccepted();
    }
    bool move(QPointF at)
    {
        QDragMoveEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(canvas.get(), &event);
    }
};

DropFixture &fixture()
{
    static DropFixture &f = bench::kept<DropFixture>();
    return f;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The drag entering against a plain read of the file, alternated so that
// both see the same load and page cache; then 200 moves across the canvas.
void dragSixThousandPng(benchmark::State &state)
{
    DropFixture &f = fixture();
    for (auto _ : state) {
        std::vector<double> reads, entries, moves;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            QImageReader reader(f.path);
            benchmark::DoNotOptimize(reader.read());
            reads.push_back(t.nsecsElapsed() / 1e6);

            t.restart();
            const bool accepted = f.enter({200, 200});
            entries.push_back(t.nsecsElapsed() / 1e6);
            if (!accepted || !f.canvas->state().dropPicture)
                state.SkipWithError("the drag was refused");
            if (i < 4)
                f.leave();
        }
        for (int i = 0; i < 200; ++i) {
            const QPointF at(200 + (i * 37) % 1500, 200 + (i * 23) % 700);
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(f.move(at));
            moves.push_back(t.nsecsElapsed() / 1e3);
        }
        if (!f.canvas->state().dropFrame)
            state.SkipWithError("no preview");
        f.leave();
        const double entry = median(entries);
        const double read = median(reads);
        state.SetIterationTime(entry / 1e3);
        state.counters["entry_ms"] = entry;
        state.counters["plain_read_ms"] = read;
        state.counters["entry_per_plain_read"] = entry / read;
        state.counters["move_median_us"] = median(moves);
        state.counters["move_worst_us"] = *std::max_element(moves.begin(), moves.end());
    }
}

} // namespace

BENCHMARK(dragSixThousandPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The canvas is a widget: a widget application, offscreen.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    (void)fixture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bench::dropKept();
    return 0;
}
