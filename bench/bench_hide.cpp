#include "export/hideeffects.h"
#include "export/markdrawers.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QUuid>

namespace {

// A 5K capture full of detail: every pixel differs from its neighbours.
const QImage &capture()
{
    static const QImage img = [] {
        QImage i(5120, 2880, AnnotationRenderer::kBitmapFormat);
        for (int y = 0; y < i.height(); ++y) {
            uchar *p = i.scanLine(y);
            for (int x = 0; x < i.width(); ++x, p += 4) {
                p[0] = uchar(x * 7 + y);
                p[1] = uchar(x ^ y);
                p[2] = uchar(y * 3);
                p[3] = 255;
            }
        }
        return i;
    }();
    return img;
}

// The blur hide style over the whole capture at the strongest weight with
// u = 2 (radius 16), as the first pass of a render draws it: pixels read,
// border colour, blur and the picture drawn clipped to its rounded corners.
void blurHideWhole5K(benchmark::State &state)
{
    const QImage &base = capture();
    QImage canvas = base.copy();  // a canvas of its own, so no iteration pays for the copy
    const Mark m = Mark::make(QUuid::createUuid(), MarkKind::Hide{Rect(0, 0, 5120, 2880), HideStyle::blur},
                              MarkColor::red, MarkWeight::large);
    for (auto _ : state) {
        RenderStatus status;
        QPainter p(&canvas);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        AnnotationRenderer::drawHide({p, m, 2, 1, &base, nullptr, 1, status});
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

// The blur alone on the same pixels.
void blurPixels5K(benchmark::State &state)
{
    const std::optional<PixelBuffer> pixels = AnnotationRenderer::pixels(capture(), Rect(0, 0, 5120, 2880));
    for (auto _ : state)
        benchmark::DoNotOptimize(AnnotationRenderer::blurredPixels(*pixels, 16));
}

} // namespace

BENCHMARK(blurHideWhole5K)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(blurPixels5K)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv, [] { (void)capture(); });  // made once, outside the timings
}
