// Capture cells: one layout and paint of a scene of 12 cells whose
// thumbnails are not made yet, against the same with every thumbnail cached.
// The cells only ask the controller's cache, so the first must not be slower
// (target: at most 1.1×): nothing is decoded or rendered on the main thread.
#include "benchtray.h"
#include "tray/views/capturecell.h"
#include "tray/views/trayscene.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

struct Cells : bench::VirtualTray
{
    TrayScene scene{tray};
    QList<QUuid> ids;
    QImage canvas{300, 1800, QImage::Format_ARGB32_Premultiplied};

    explicit Cells(bool cached)
    {
        const QDateTime base(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        TraySnapshot snapshot;
        Batch batch(QUuid::createUuid(), std::nullopt, base, false);
        for (int c = 0; c < 12; ++c) {
            const QUuid id = QUuid::createUuid();
            batch.captureIDs.append(id);
            ids.append(id);
            snapshot.captures.insert(id, CaptureRecord::make(id, base.addSecs(c * 60), CaptureMode::area, 3024, 1964,
                                                             2, QStringLiteral("Editor"), CaptureStatus::new_));
        }
        snapshot.index.batches.append(batch);
        snapshot.index.currentBatchID = batch.id;
        model.publish(snapshot);
        // A job that never finishes while measured: the cells find nothing.
        tray.thumbnailMaker = [](const ThumbnailInputs &) { return std::optional<QImage>(); };
        if (cached) {
            TrayController::Thumbnails t;
            QImage thumb(528, 343, QImage::Format_ARGB32_Premultiplied);
            thumb.fill(Qt::darkCyan);
            for (const QUuid &id : ids)
                t.insert(id, thumb);
            tray.setThumbnails(t);
        }
        scene.resize(300, 1800);
        scene.setBuilder([this](QSizeF size) {
            TrayElement root;
            root.key = QStringLiteral("root");
            root.frame = QRectF(QPointF(), size);
            qreal y = 0;
            for (const QUuid &id : ids) {
                root.children.push_back(CaptureCell::make(scene, id, QPointF(12, y)));
                y = root.children.back().frame.bottom() + 12;
            }
            return root;
        });
    }

    void layoutAndPaint()
    {
        scene.layoutNow();
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        scene.render(&p);
    }
};

std::unique_ptr<Cells> g_cells[2];

void layoutAndPaint(benchmark::State &state)
{
    Cells &c = *g_cells[state.range(0)];
    for (auto _ : state)
        c.layoutAndPaint();
}

} // namespace

BENCHMARK(layoutAndPaint)->ArgName("cached")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_cells[0] = std::make_unique<Cells>(false);
    g_cells[1] = std::make_unique<Cells>(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (auto &c : g_cells)
        c.reset();
    return 0;
}
