// The hover preview: one show of the preview window with the capture's
// thumbnail cached, from the call to its frame being set (target: at most
// 8 ms, the user waits 0.05 s for the preview), and the same followed by a
// paint of the card.
#include "benchtray.h"
#include "tray/panel/traypreviewpanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

struct Preview : bench::VirtualTray
{
    TrayPreviewPanel panel{tray};
    QUuid id = QUuid::createUuid();
    QImage canvas{400, 400, QImage::Format_ARGB32_Premultiplied};

    Preview()
    {
        const QDateTime base(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        TraySnapshot snapshot;
        Batch batch(QUuid::createUuid(), std::nullopt, base, false);
        batch.captureIDs.append(id);
        snapshot.captures.insert(id, CaptureRecord::make(id, base, CaptureMode::area, 3024, 1964, 2,
                                                         QStringLiteral("Editor"), CaptureStatus::new_));
        snapshot.index.batches.append(batch);
        snapshot.index.currentBatchID = batch.id;
        model.publish(snapshot);
        TrayController::Thumbnails t;
        QImage thumb(528, 343, QImage::Format_ARGB32_Premultiplied);
        thumb.fill(Qt::darkCyan);
        t.insert(id, thumb);
        tray.setThumbnails(t);
    }
};

std::unique_ptr<Preview> g_preview;

void show(benchmark::State &state)
{
    Preview &p = *g_preview;
    const bool paint = state.range(0) != 0;
    qreal y = 100;
    for (auto _ : state) {
        y = y > 600 ? 100 : y + 30; // another thumbnail each time
        p.panel.show(p.id, QRectF(1150, y, 44, 30), QRectF(1140, 12, 288, 876));
        if (paint) {
            p.canvas.fill(Qt::transparent);
            QPainter painter(&p.canvas);
            p.panel.render(&painter);
        }
    }
}

} // namespace

BENCHMARK(show)->ArgName("paint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_preview = std::make_unique<Preview>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_preview.reset();
    return 0;
}
