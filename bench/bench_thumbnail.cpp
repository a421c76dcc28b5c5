// A tray thumbnail against its floor: a plain one against decoding the same
// PNG whole (Qt decodes PNGs whole before scaling), and a marked one against
// the render of its marks alone.
#include "benchsupport.h"
#include "export/annotationrenderer.h"
#include "export/imageencoder.h"
#include "tray/controller/thumbnailmaker.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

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

void markedRenderAlone(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AnnotationRenderer::render(bench::capture(), twentyMarks(), {}, {}, 2).ok());
}

} // namespace

BENCHMARK(plainThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainDecodeWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(markedThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(markedRenderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv, [] { prepare(); });
}
