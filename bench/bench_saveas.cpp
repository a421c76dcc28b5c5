// The save-as window: opening it for 200 captures over a folder of 10,000
// entries until it is drawn, and one keystroke in its name field (replan and
// redraw); saving twelve marked 2880 × 1800 captures against the same jobs
// run one after another on one thread, with the main thread's longest stall
// meanwhile (the lateness of a 16 ms timer).
#include "app/appmodel.h"
#include "benchsupport.h"
#include "export/annotationrenderer.h"
#include "export/imageencoder.h"
#include "export/imagereading.h"
#include "export/pngwriter.h"
#include "platform/virtual/virtualplatform.h"
#include "store/traysnapshot.h"
#include "windows/existingnames.h"
#include "windows/namefield.h"
#include "windows/saveascontroller.h"
#include "windows/saveashost.h"
#include "windows/saveasview.h"
#include "windows/saveaswindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

using bench::await;

using bench::threadCpuMs;

// CPU time of the whole process in milliseconds (every thread, user and
// system), which like the thread's moves far less than wall time.
double processCpuMs()
{
    // RUSAGE_SELF sums the threads of this process, so work handed to other threads counts too.
    // Seconds are scaled up and microseconds down to milliseconds: 2 s user and 1 s system with
    // 300,000 and 200,000 µs give 3000 + 500 = 3500.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Answers the save-as controller from memory: it knows one batch, hands out one ready picture as
// every thumbnail and keeps the last feedback text. Showing files, settings and releasing
// thumbnails do nothing, so they add no time to a run.
class Host : public SaveAsHost
{
public:
    explicit Host(AppModel &model) : m_model(model) {}
    // Public so that a benchmark can fill it: openTwoHundred puts its 200 captures here, while
    // saveTwelveMarked leaves it default-constructed.
    Batch batch;
    [[nodiscard]] AppModel &model() const override { return m_model; }
    [[nodiscard]] std::optional<Batch> batchContaining(const QUuid &c) const override
    {
        return batch.captureIDs.contains(c) ? std::optional(batch) : std::nullopt;
    }
    [[nodiscard]] std::optional<Batch> batchByID(const QUuid &id) const override
    {
        return batch.id == id ? std::optional(batch) : std::nullopt;
    }
    [[nodiscard]] QSet<QString> namesInSaveFolder() const override
    {
        // Nothing is kept between calls here, so the folder set at that moment is asked for anew
        // each time, and that cost falls inside whatever is being timed.
        return existingNames(m_model.settings().saveFolderPath());
    }
    void revealInFinder(const QStringList &) override {}
    [[nodiscard]] std::optional<QImage> thumbnail(const QUuid &, const CaptureThumb::Use &, const QWidget *) override
    {
        // The same picture for any capture and use, so no decoding or scaling of real captures
        // enters the opening time.
        return m_thumb;
    }
    void releaseThumbnails(const QWidget *) override {}
    // saveTwelveMarked reads this text after a save to tell whether all twelve files were written.
    void showFeedback(const SaveAsFeedback &f) override { lastToast = f.text; }
    void openSettings() override {}
    QString lastToast;

private:
    AppModel &m_model;
    QImage m_thumb = QImage(528, 344, QImage::Format_ARGB32_Premultiplied);
};

// Everything a run needs, built afresh for each benchmark call. The order of the members matters:
// each is constructed from those above it, and they are destroyed in reverse, so the controller
// goes before its host, the host before the model it refers to, and the temporary folder last.
struct Fixture
{
    QTemporaryDir dir{QStringLiteral("/tmp/tobrinel-bench-XXXXXX")};
    VirtualPlatform platform;
    AppModel model{platform, SettingsStore::inMemory(), dir.path() + QStringLiteral("/tobrinel")};
    Host host{model};
    SaveAsController controller{host};
    // Blocks until the model has loaded, so no benchmark starts on a half-loaded one.
    Fixture() { QCoro::waitFor(model.load()); }
};

// The twelve of fortyMarks() that fall on the capture's top-left 2880 × 1800.
Annotations twelveMarks()
{
    Annotations marks;
    const Annotations forty = bench::fortyMarks();
    // The index is read as a grid eight marks wide, i % 8 being the column and i / 8 the row.
    // Columns 0 to 3 of rows 0 to 2 are kept: 0–3, 8–11 and 16–19. Mark 12 is in column 4 and
    // drops out, as does 24 in row 3.
    for (int i = 0; i < forty.marks.size(); ++i)
        if (i % 8 < 4 && i / 8 < 3)
            marks.marks.append(forty.marks.at(i));
    return marks;
}

// 200 records in one named batch, and a save folder of 10,000 entries.
void openTwoHundred(benchmark::State &state)
{
    Fixture f;
    const QString folder = f.dir.filePath(QStringLiteral("Big"));
    QDir().mkpath(folder);
    // Opening for writing is enough to create each entry, as only the names are needed. Three
    // digits is a minimum width: 7 becomes 007, while 1000 and above keep their four digits, so
    // all 10,000 names differ.
    for (int i = 0; i < 10000; ++i)
        QFile(folder + QStringLiteral("/sprint-review-%1.png").arg(i, 3, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    f.model.settings().setSaveFolderPath(folder);
    TraySnapshot snapshot;
    f.host.batch = Batch(QUuid::createUuid(), QStringLiteral("Sprint Review"), QDateTime::currentDateTimeUtc(), true);
    // Each record goes into both the snapshot and the batch under the same id, so that the model
    // knows the capture and the host finds its batch.
    for (int i = 0; i < 200; ++i) {
        const CaptureRecord r = CaptureRecord::make(QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                                    CaptureMode::area, 1440, 900, 2, QStringLiteral("Editor"),
                                                    CaptureStatus::new_);
        snapshot.captures.insert(r.id, r);
        f.host.batch.captureIDs.append(r.id);
    }
    f.model.publish(snapshot);
    const QList<QUuid> ids = f.host.batch.captureIDs;

    for (auto _ : state) {
        QElapsedTimer open;
        open.start();
        f.controller.open(ids);
        // grab() paints the window at once into a pixmap, so the time covers drawing without
        // waiting for a paint event from the event loop.
        benchmark::DoNotOptimize(f.controller.window()->grab());
        const double openMs = open.nsecsElapsed() / 1e6;

        SelectingTextField *field = f.controller.window()->view()->nameField()->lineEdit();
        field->setFocus();
        // Puts the cursor at the end and drops any selection, so each key appends an "a" instead
        // of replacing selected text.
        field->end(false);
        std::vector<double> keys;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer key;
            key.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            // sendEvent returns only after the field has handled the key, so the grab that follows
            // draws the changed name.
            QApplication::sendEvent(field, &press);
            benchmark::DoNotOptimize(f.controller.window()->grab());
            keys.push_back(key.nsecsElapsed() / 1e6);
        }
        // With 21 samples sorted, keys[10] is the exact median, ten on either side, and one slow
        // keystroke can't shift it much.
        std::sort(keys.begin(), keys.end());
        // Only the opening counts as the benchmark's own time, given in seconds; the keystrokes
        // are reported just as a counter.
        state.SetIterationTime(openMs / 1e3);
        state.counters["open_to_drawn_ms"] = openMs;
        state.counters["keystroke_median_ms"] = keys[keys.size() / 2];
        f.controller.close();
    }
}

// Both figures cover the same stretch of work, so cpuMs / wallMs is the average number of busy
// cores: 400 ms of CPU in 100 ms of wall time is four.
struct Spent
{
    double wallMs = 0;
    double cpuMs = 0; // the whole process's
};

// The save's jobs and writes into a new folder one after another on this
// thread, the PNG encoder on `encoderThreads` (0: all cores); the time taken.
Spent serialRun(Fixture &f, const QList<QUuid> &ids, const QString &folder, int encoderThreads)
{
    f.model.settings().setSaveFolderPath(f.dir.filePath(folder));
    // The window is opened only to have the controller plan the same names and jobs as a real
    // save. The order is taken while it is open, and all of this happens before the clock starts.
    f.controller.open(ids);
    f.controller.setName(QStringLiteral("shot"));
    const SaveAsWrite write = f.controller.writeOrder(f.controller.targetFolder());
    f.controller.close();
    QElapsedTimer serial;
    serial.start();
    const double cpuBefore = processCpuMs();
    NewFiles files;
    (void)files.makeFolder(write.folder);
    for (const SaveAsWrite::Item &item : write.items) {
        // ExportJob::run's steps, with the encoder's threads chosen.
        const ExportJob &job = *item.job;
        QImage image = *ImageReading::read(job.originalPath);
        const LayerPictures layers = LayerImages::load(job.annotations, QFileInfo(job.originalPath).absolutePath());
        image = *AnnotationRenderer::render(std::move(image), *job.annotations, job.steps, layers, job.captureScale);
        // 72 dots per inch times the capture's scale: 144 for these scale-2 captures, the figure
        // oneJobSteps passes directly.
        const QByteArray data =
            PngWriter::encode(image, {.dotsPerInch = 72 * job.captureScale, .threads = encoderThreads});
        benchmark::DoNotOptimize(files.write(write.folder, item.file.name, data).ok());
    }
    return {serial.nsecsElapsed() / 1e6, processCpuMs() - cpuBefore};
}

// Twelve 2880 × 1800 scale-2 captures with marks.
void saveTwelveMarked(benchmark::State &state)
{
    Fixture f;
    const QByteArray png = *ImageEncoder::encode(bench::capture().copy(0, 0, 2880, 1800), ImageFormat::png, 2, 0.9);
    const Annotations marks = twelveMarks();
    QList<QUuid> ids;
    for (int i = 0; i < 12; ++i) {
        // The creation times lie one second apart, so the twelve captures have a definite order.
        const CaptureRecord record = CaptureRecord::make(QUuid::createUuid(), QDateTime::currentDateTimeUtc().addSecs(i),
                                                         CaptureMode::area, 1440, 900, 2, QStringLiteral("Editor"),
                                                         CaptureStatus::new_);
        // The snapshot returned by add() is published before the marks are set, so the model
        // already holds the record that setAnnotations() names.
        auto filed = await(f.model.store().add(png, record, CaptureDestination::batch(false), 1800, false));
        f.model.publish(*filed);
        (void)await(f.model.setAnnotations(marks, record.id));
        ids.append(record.id);
    }
    // Raised once per pass, in the first serialRun call; the two later folders reuse the number,
    // giving serial-1, serialall-1 and saved-1. Every run thus writes "shot" into a folder of its
    // own, with no names taken by an earlier run.
    int folder = 0;
    for (auto _ : state) {
        // The same jobs and writes, one after another on this thread: once
        // truly on one thread (the encoder too), once with the encoder
        // spreading each image over all cores as it does by default.
        const Spent serial = serialRun(f, ids, QStringLiteral("serial-%1").arg(++folder), 1);
        const Spent serialAllCores = serialRun(f, ids, QStringLiteral("serialall-%1").arg(folder), 0);
        const double serialMs = serial.wallMs;
        const double serialAllCoresMs = serialAllCores.wallMs;

        f.model.settings().setSaveFolderPath(f.dir.filePath(QStringLiteral("saved-%1").arg(folder)));
        f.controller.open(ids);
        f.controller.setName(QStringLiteral("shot"));
        QElapsedTimer sinceTick;
        qint64 worstLate = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(16);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            // A tick 50 ms after the previous one is 34 ms late. An early tick gives a negative
            // value, which the starting 0 outweighs.
            worstLate = std::max(worstLate, sinceTick.nsecsElapsed() - qint64(16'000'000));
            sinceTick.restart();
        });
        QElapsedTimer whole;
        whole.start();
        const double cpuBefore = processCpuMs();
        // Must run before the first tick, which measures from here.
        sinceTick.start();
        ticks.start();
        // waitFor() runs an event loop on this thread until the save ends, which is what lets the
        // ticks fire meanwhile; a blocked main thread shows up as a late tick.
        QCoro::waitFor(f.controller.save());
        const double saveMs = whole.nsecsElapsed() / 1e6;
        const double saveCpuMs = processCpuMs() - cpuBefore;
        ticks.stop();
        if (!f.host.lastToast.startsWith(QStringLiteral("12 saved")))
            state.SkipWithError(qPrintable(f.host.lastToast));

        state.SetIterationTime(saveMs / 1e3);
        state.counters["serial_ms"] = serialMs;
        state.counters["save_ms"] = saveMs;
        // Below 1 the save is faster than the serial run: 500 ms against 2000 ms gives 0.25.
        state.counters["save_per_serial"] = saveMs / serialMs;
        state.counters["serial_all_core_encoder_ms"] = serialAllCoresMs;
        state.counters["save_per_serial_all_core_encoder"] = saveMs / serialAllCoresMs;
        state.counters["main_thread_worst_lateness_ms"] = worstLate / 1e6;
        state.counters["serial_cpu_ms"] = serial.cpuMs;
        state.counters["save_cpu_ms"] = saveCpuMs;
        // Near 1 means the save does the same work merely spread over threads; above 1 is the
        // extra CPU that running in parallel costs.
        state.counters["save_cpu_per_serial_cpu"] = saveCpuMs / serial.cpuMs;
        state.counters["cores"] = QThread::idealThreadCount();
    }
}

// One of those jobs in its steps, each on this thread alone: reading the
// original, drawing the marks, encoding on one thread and on all cores.
void oneJobSteps(benchmark::State &state)
{
    Fixture f;
    const QByteArray png = *ImageEncoder::encode(bench::capture().copy(0, 0, 2880, 1800), ImageFormat::png, 2, 0.9);
    const QString original = f.dir.filePath(QStringLiteral("original.png"));
    QFile out(original);
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size())
        state.SkipWithError("original not written");
    // Closing flushes the file, so the read below sees all of it.
    out.close();
    const Annotations marks = twelveMarks();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        double cpu = threadCpuMs();
        QImage image = *ImageReading::read(original);
        const double readMs = t.nsecsElapsed() / 1e6;
        const double readCpuMs = threadCpuMs() - cpu;
        t.restart();
        cpu = threadCpuMs();
        image = *AnnotationRenderer::render(std::move(image), marks, {}, {}, 2);
        const double renderMs = t.nsecsElapsed() / 1e6;
        const double renderCpuMs = threadCpuMs() - cpu;
        t.restart();
        cpu = threadCpuMs();
        benchmark::DoNotOptimize(PngWriter::encode(image, {.dotsPerInch = 144, .threads = 1}));
        const double encodeOneMs = t.nsecsElapsed() / 1e6;
        const double encodeOneCpuMs = threadCpuMs() - cpu;
        t.restart();
        // Process CPU here, because the encoder's other threads don't appear in this thread's own
        // clock.
        cpu = processCpuMs();
        benchmark::DoNotOptimize(PngWriter::encode(image, {.dotsPerInch = 144}));
        const double encodeAllMs = t.nsecsElapsed() / 1e6;
        const double encodeAllCpuMs = processCpuMs() - cpu;
        // The all-cores encode is left out: the total stands for one job on one thread, so 20 + 30
        // + 150 ms is reported as 0.2 s.
        state.SetIterationTime((readMs + renderMs + encodeOneMs) / 1e3);
        state.counters["read_ms"] = readMs;
        state.counters["render_ms"] = renderMs;
        state.counters["encode_one_thread_ms"] = encodeOneMs;
        state.counters["encode_all_cores_ms"] = encodeAllMs;
        // Thread CPU for the steps on this thread, process CPU for the
        // encoder on all cores.
        state.counters["read_cpu_ms"] = readCpuMs;
        state.counters["render_cpu_ms"] = renderCpuMs;
        state.counters["encode_one_thread_cpu_ms"] = encodeOneCpuMs;
        state.counters["encode_all_cores_cpu_ms"] = encodeAllCpuMs;
    }
}

} // namespace

// Manual time makes the library use the values from SetIterationTime(). Each repetition calls the
// function again, with a new fixture and a single pass of its loop.
BENCHMARK(oneJobSteps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(openTwoHundred)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(saveTwelveMarked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    // Has to precede QApplication, which picks its platform plugin on construction; with
    // "offscreen" the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    (void)bench::capture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
