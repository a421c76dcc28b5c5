// Tray store: loading a tray of 10,000 captures against the floor of merely
// reading the same files' bytes, and filing one 8 MB capture into that tray.
#include "benchsupport.h"
#include "model/capturerecord.h"
#include "model/mark.h"
#include "store/trayfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Sets how many capture folders Tray writes, the count BM_LoadTray insists on, and the time given
// to added captures, so the three stay in step when it changes.
constexpr int kCaptures = 10000;

// Times count from a fixed UTC moment, so the tray's dates don't depend on the day or time zone of
// the run.
QDateTime at(qint64 seconds)
{
    return QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}

// One mark of each of three kinds. Only the arrow's start varies with n: its x is 10 + n % 50, so
// n = 49 gives 59 and n = 50 gives 10 again.
Annotations fewMarks(int n)
{
    QList<Mark> marks;
    marks.append(Mark::make(QUuid::createUuid(), MarkKind::Arrow{{10.0 + n % 50, 20}, {200, 140.5}},
                            MarkColor::red, MarkWeight::medium));
    marks.append(Mark::make(QUuid::createUuid(), MarkKind::Rect{Rect(30, 40, 120, 80)}, MarkColor::blue,
                            MarkWeight::large));
    marks.append(Mark::make(QUuid::createUuid(), MarkKind::Ellipse{Rect(5, 5, 60, 30)}, MarkColor::mint,
                            MarkWeight::small));
    return Annotations::make(marks);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as failure too, and qFatal ends the run rather than let it time an
    // incomplete tray.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("could not write %s", qPrintable(path));
}

// A tray folder of kCaptures captures in batches of 25, made once.
struct Tray
{
    // Declared before root, which is initialised from its path. The directory is removed from disk
    // when the Tray is destroyed.
    QTemporaryDir dir{QStringLiteral("/tmp/tobrinel-bench-XXXXXX")};
    QString root = dir.path() + QStringLiteral("/tobrinel");
    QStringList files; // every file load reads

    Tray()
    {
        TrayIndex index;
        QDir().mkpath(root + QStringLiteral("/captures"));
        const QByteArray image("\x89PNG\r\n\x1a\n small stand-in", 24);
        for (int i = 0; i < kCaptures; ++i) {
            CaptureRecord r = CaptureRecord::make(QUuid::createUuid(), at(i * 60), CaptureMode::area, 2880, 1800,
                                                  2.0, QStringLiteral("Browser"), CaptureStatus::annotated);
            r.annotations = fewMarks(i);
            const QString folder = TrayFolder::captureFolder(root, r.id);
            QDir().mkpath(folder);
            writeFile(folder + QStringLiteral("/capture.json"), *json::encodeCaptureRecord(r));
            writeFile(folder + QStringLiteral("/original.png"), image);
            // Only the record joins the list, so original.png is left out of the floor. With
            // tray.json the list comes to 10,001 files.
            files.append(folder + QStringLiteral("/capture.json"));
            // True at i = 0, so batches.last() below always has a batch to return. The 10,000
            // captures end up in 400 batches.
            if (i % 25 == 0)
                index.batches.append(Batch(QUuid::createUuid(), std::nullopt, r.takenAt, false));
            index.appendCapture(r.id, r.takenAt, index.batches.last().id);
        }
        index.currentBatchID = index.batches.last().id;
        writeFile(root + QStringLiteral("/tray.json"), *index.encode());
        files.prepend(root + QStringLiteral("/tray.json"));
    }
};

Tray &tray()
{
    static Tray &t = bench::kept<Tray>();
    return t;
}

// The floor: open and read every file that load reads, and nothing else.
void BM_ReadTrayBytes(benchmark::State &state)
{
    // Fetched before the loop, so building the tray is not part of this measurement.
    const QStringList &files = tray().files;
    for (auto _ : state) {
        qint64 total = 0;
        for (const QString &path : files) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                total += f.readAll().size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadTrayBytes)->Unit(benchmark::kMillisecond);

void BM_LoadTray(benchmark::State &state)
{
    for (auto _ : state) {
        // A new TrayFolder for each iteration, so no load starts from what an earlier one left in
        // the object.
        TrayFolder folder(tray().root, nullptr, 0);
        auto loaded = folder.load(at(0), 1800, false);
        // A load that dropped captures would look fast, so the count must match exactly.
        if (!loaded || loaded->snapshot.captures.size() != kCaptures)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadTray)->Unit(benchmark::kMillisecond);

void BM_AddEightMegabytes(benchmark::State &state)
{
    // Loaded once outside the loop, which leaves only the adding to be timed.
    TrayFolder folder(tray().root, nullptr, 0);
    if (!folder.load(at(0), 1800, false))
        state.SkipWithError("load failed");
    const QByteArray png(8 * 1024 * 1024, '\x5a');
    // Kept for the deletion after the loop: captures left behind would make a later BM_LoadTray
    // miss its exact count.
    QList<QUuid> added;
    for (auto _ : state) {
        // A fresh id makes every iteration file a new capture. Its time, 600,000 s, is one minute
        // after the last one made, at 599,940 s.
        const CaptureRecord r = CaptureRecord::make(QUuid::createUuid(), at(kCaptures * 60), CaptureMode::screen,
                                                    5120, 2880, 2.0, std::nullopt, CaptureStatus::new_);
        auto s = folder.add(png, r, CaptureDestination::batch(false), 1800, false);
        if (!s)
            state.SkipWithError("add failed");
        added.append(r.id);
    }
    // Leave the tray as it was for the other benchmarks.
    (void)folder.deleteCaptures(added);
}
BENCHMARK(BM_AddEightMegabytes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the last benchmark, since they all use the kept tray, and while app still
    // exists.
    bench::dropKept();
    return 0;
}
