// A drag out of the tray of a batch of 20 marked 3024 × 1964 captures (the
// user holds the button while the files are written) against writing the
// same jobs alone with DragFiles::write.
#include "benchtray.h"
#include "tray/controller/traycontroller.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kCaptures = 20;

struct Tray : bench::MarkedTray
{
    QUuid batch;

    Tray() : MarkedTray(kCaptures)
    {
        batch = tray.batchContaining(ids.first())->id;
        // No real drag: the session ends as soon as it begins.
        tray.setDragRunner([](std::unique_ptr<QMimeData>) { return Qt::CopyAction; });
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
