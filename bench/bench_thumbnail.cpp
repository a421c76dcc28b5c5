// A tray thumbnail against its floor: a plain one against decoding the same
// PNG whole (Qt decodes PNGs whole before scaling), and a marked one against
// the render of its marks alone: made cold (the 5K PNG decoded first) and
// made again after the review window edited its marks (the review hands over
// the picture it decoded when it opened the capture).
#include "benchsupport.h"
#include "export/annotationrenderer.h"
#include "export/imageencoder.h"
#include "export/imagereading.h"
#include "tray/controller/thumbnailmaker.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString plainPath() { return folder().filePath(QStringLiteral("plain.png")); }
QString markedPath() { return folder().filePath(QStringLiteral("marked.png")); }

void writePng(const QString &path, const QImage &image, double scale)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(*ImageEncoder::encode(image, ImageFormat::png, scale, 0.9)) <= 0)
        qFatal("cannot write %s", qPrintable(path));
}

const Annotations &twentyMarks()
{
    static const Annotations a = [] {
        Annotations forty = bench::fortyMarks();
        forty.marks = forty.marks.mid(0, 20);
        return forty;
    }();
    return a;
}

void prepare()
{
    writePng(plainPath(), bench::capture().copy(0, 0, 3024, 1964), 2);
    writePng(markedPath(), bench::capture(), 2);
}

void plainThumbnail(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(makeThumbnail(plainPath(), std::nullopt, {}, 2));
}

void plainDecodeWhole(benchmark::State &state)
{
    for (auto _ : state) {
        QImageReader reader(plainPath());
        benchmark::DoNotOptimize(reader.read());
    }
}

void markedThumbnail(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(makeThumbnail(markedPath(), twentyMarks(), {}, 2));
}

void markedThumbnailAfterAnEdit(benchmark::State &state)
{
    // What the review holds: the stored file as ImageReading decodes it.
    const QImage held = *ImageReading::read(markedPath());
    for (auto _ : state)
        benchmark::DoNotOptimize(makeThumbnail(markedPath(), twentyMarks(), {}, 2, held));
}

// The two above, timed in turns within each iteration, so that a loaded
// machine's swings fall on both alike: the medians of the thumbnail after an
// edit, of the render alone and of their ratio per iteration.
void markedAfterAnEditPerRender(benchmark::State &state)
{
    const QImage held = *ImageReading::read(markedPath());
    std::vector<double> thumbnails, renders, ratios;
    const auto timed = [](auto &&work) {
        QElapsedTimer t;
        t.start();
        work();
        return double(t.nsecsElapsed()) / 1e6;
    };
    const auto thumbnail = [&] { benchmark::DoNotOptimize(makeThumbnail(markedPath(), twentyMarks(), {}, 2, held)); };
    const auto render = [&] { benchmark::DoNotOptimize(AnnotationRenderer::render(held, twentyMarks(), {}, {}, 2).ok()); };
    for (auto _ : state) {
        const bool thumbnailFirst = thumbnails.size() % 2 == 0;
        const double first = thumbnailFirst ? timed(thumbnail) : timed(render);
        const double second = thumbnailFirst ? timed(render) : timed(thumbnail);
        thumbnails.push_back(thumbnailFirst ? first : second);
        renders.push_back(thumbnailFirst ? second : first);
        ratios.push_back(thumbnails.back() / renders.back());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["thumbnail_ms"] = median(thumbnails);
    state.counters["render_ms"] = median(renders);
    state.counters["thumbnail_per_render"] = median(ratios);
}

void markedRenderAlone(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AnnotationRenderer::render(bench::capture(), twentyMarks(), {}, {}, 2).ok());
}

} // namespace

BENCHMARK(plainThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainDecodeWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(markedThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(markedThumbnailAfterAnEdit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(markedAfterAnEditPerRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(markedRenderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv, [] { prepare(); });
}
