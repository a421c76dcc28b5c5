// A drag out of the tray of a batch of 20 marked 3024 × 1964 captures (the
// user holds the button while the files are written) against writing the
// same jobs alone with DragFiles::write.
#include "app/appmodel.h"
#include "benchsupport.h"
#include "export/imageencoder.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/virtual/virtualplatform.h"
#include "tray/controller/traycontroller.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <memory>

namespace {

constexpr int kCaptures = 20;

using bench::await;

struct Tray
{
    QTemporaryDir dir{QStringLiteral("/tmp/tobrinel-bench-XXXXXX")};
    VirtualPlatform platform;
    VirtualHotKeys hotKeys;
    AppModel model{platform, SettingsStore::inMemory(), dir.path() + QStringLiteral("/tobrinel")};
    TrayController tray{model, hotKeys};
    QList<QUuid> ids;
    QUuid batch;

    Tray()
    {
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        QCoro::waitFor(model.load());
        const QByteArray png =
            *ImageEncoder::encode(bench::capture().copy(0, 0, 3024, 1964), ImageFormat::png, 2, 0.9);
        const Annotations marks = bench::marksInside3024();
        const QDateTime taken(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC);
        for (int i = 0; i < kCaptures; ++i) {
            const CaptureRecord record = CaptureRecord::make(QUuid::createUuid(), taken.addSecs(i), CaptureMode::area,
                                                             3024, 1964, 2, QStringLiteral("Editor"),
                                                             CaptureStatus::new_);
            auto filed = await(model.store().add(png, record, CaptureDestination::batch(false), 1800, false));
            model.publish(*filed);
            (void)await(model.setAnnotations(marks, record.id));
            ids.append(record.id);
        }
        batch = tray.batchContaining(ids.first())->id;
        // No real drag: the session ends as soon as it begins.
        tray.setDragRunner([](std::unique_ptr<QMimeData>) {});
    }
};

std::unique_ptr<Tray> g_tray;

void dragTwentyMarked(benchmark::State &state)
{
    Tray &t = *g_tray;
    static int run = 0;
    for (auto _ : state) {
        QList<ExportJob> jobs;
        QSet<QString> taken;
        for (const QUuid &id : t.tray.tiles(*t.tray.batchByID(t.batch)))
            jobs.append(TrayController::uniqueDragJob(*t.tray.exportJob(id), taken));
        const auto writeAlone = [&] {
            QElapsedTimer alone;
            alone.start();
            const QStringList written = DragFiles::write(jobs, t.dir.filePath(QStringLiteral("alone-%1").arg(run)));
            if (written.size() != kCaptures)
                state.SkipWithError("a file was not written");
            return alone.nsecsElapsed() / 1e6;
        };
        const auto beginDrag = [&] {
            QElapsedTimer whole;
            whole.start();
            t.tray.beginDrag(TrayDrag::ofBatch(t.batch), {100, 100});
            const double ms = whole.nsecsElapsed() / 1e6;
            // The drag's own folder (the only one under the root) holds every
            // file, in the batch's folder inside it.
            const QDir root(DragFiles::root());
            const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            int files = 0;
            if (folders.size() == 1) {
                QDirIterator it(root.filePath(folders.first()), QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    it.next();
                    ++files;
                }
            }
            if (files != kCaptures)
                state.SkipWithError("the drag did not write every file");
            return ms;
        };
        // In turns first: whichever runs second finds the files' pages and
        // the encoder's code warm.
        double alone = 0, drag = 0;
        if (++run % 2) {
            alone = writeAlone();
            drag = beginDrag();
        } else {
            drag = beginDrag();
            alone = writeAlone();
        }

        state.SetIterationTime(drag / 1e3);
        state.counters["write_alone_ms"] = alone;
        state.counters["begin_drag_ms"] = drag;
        state.counters["drag_per_write"] = drag / alone;
    }
}

} // namespace

BENCHMARK(dragTwentyMarked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(4);

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv, [] {
        (void)bench::capture();
        g_tray = std::make_unique<Tray>();
    });
}
