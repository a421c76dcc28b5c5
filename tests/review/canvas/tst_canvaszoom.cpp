// The canvas at the display scales people use and at several zooms: what the
// window shows against what an export of the capture holds. Qt reads
// QT_SCALE_FACTOR once, at start, so the suite runs again in a child process
// of this program at a display scale of 2.

#include "review/canvas/typingcanvas.h"

#include "export/annotationrenderer.h"
#include "support/e2eprocess.h"

#include <QBackingStore>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::TypingCanvas;

constexpr char kScaleVariable[] = "TOBRINEL_CANVAS_SCALE_CHILD";

// What the canvas's window shows now, in device pixels.
QImage shownPixels(const QWidget &canvas)
{
    QBackingStore *store = canvas.backingStore();
    const auto *pixels = store ? dynamic_cast<const QImage *>(store->paintDevice()) : nullptr;
    return pixels ? pixels->convertToFormat(QImage::Format_RGB32) : QImage();
}

// A picture of coloured blocks, each 100 pixels square, none alike: drawn
// at the wrong size or place, a block shows another's colour.
QImage blocks(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int bx = x / 100;
            const int by = y / 100;
            image.setPixel(x, y, qRgb(40 + (bx * 37) % 200, 40 + (by * 53) % 200, 40 + ((bx + by) * 29) % 200));
        }
    }
    return image;
}

// --- the picture and its marks where the export has them ---

struct ExportCase
{
    const char *name;
    std::optional<double> zoom;  // none: fit
};

void PrintTo(const ExportCase &c, std::ostream *os)
{
    *os << c.name;
}

class CanvasShowsTheExport : public testing::TestWithParam<ExportCase>
{
};

// A capture at scale 2 (1200 × 800 pixels, 600 × 400 points, which fits at
// 100 %) with marks over its right and lower half. Cell by cell of 16 device
// pixels the window shows what the export holds there.
TEST_P(CanvasShowsTheExport, CellByCell)
{
    TypingCanvas f(QSize(1200, 800), 2);
    f.controller->setOriginal(blocks(QSize(1200, 800)));
    f.controller->render();
    f.add(testsupport::rectMark(Rect(700, 450, 400, 250), MarkColor::blue));
    f.add(Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{{650, 120}, {1100, 380}}, MarkColor::yellow,
                     MarkWeight::large));
    f.add(Mark::make(QUuid::createUuid(), Mark::Kind::Text{{720, 560}, QStringLiteral("Lower right")},
                     MarkColor::red, MarkWeight::large));
    f.add(Mark::make(QUuid::createUuid(), Mark::Kind::Hide{Rect(150, 520, 300, 200), HideStyle::redact},
                     MarkColor::red, MarkWeight::medium));
    f.controller->setZoom(GetParam().zoom);
    f.controller->setViewCentre(std::nullopt);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    f.canvas->repaint();

    const auto exported = AnnotationRenderer::render(f.controller->original(), f.controller->annotations(), {}, {},
                                                     f.controller->captureScale());
    ASSERT_TRUE(exported);
    const QImage expected = exported->convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), f.controller->rendered().size());
    const QImage shown = shownPixels(*f.canvas);
    ASSERT_FALSE(shown.isNull());
    const double dpr = f.canvas->devicePixelRatioF();
    ASSERT_EQ(shown.size(), f.canvas->size() * dpr);

    const Rect image = f.canvas->imageRect();
    const double scale = f.canvas->viewScale() * dpr;  // device pixels per canvas pixel
    const QPointF origin(image.origin.x * dpr, image.origin.y * dpr);
    // Within the picture's plate, clear of its rounded corners.
    const QRect inside = QRectF(origin, QSizeF(expected.width() * scale, expected.height() * scale))
                             .adjusted(8 * dpr, 8 * dpr, -8 * dpr, -8 * dpr)
                             .toAlignedRect()
        & QRect(QPoint(0, 0), shown.size());
    ASSERT_GT(inside.width(), 400);
    ASSERT_GT(inside.height(), 250);
    constexpr int kCell = 16;
    int cells = 0;
    int off = 0;
    std::string first;
    for (int cy = inside.top(); cy + kCell <= inside.bottom(); cy += kCell) {
        for (int cx = inside.left(); cx + kCell <= inside.right(); cx += kCell) {
            double got[3] = {0, 0, 0};
            double want[3] = {0, 0, 0};
            for (int y = cy; y < cy + kCell; ++y) {
                for (int x = cx; x < cx + kCell; ++x) {
                    const QRgb s = shown.pixel(x, y);
                    const int ex = std::clamp(int(std::floor((x + 0.5 - origin.x()) / scale)), 0, expected.width() - 1);
                    const int ey = std::clamp(int(std::floor((y + 0.5 - origin.y()) / scale)), 0, expected.height() - 1);
                    const QRgb e = expected.pixel(ex, ey);
                    got[0] += qRed(s), got[1] += qGreen(s), got[2] += qBlue(s);
                    want[0] += qRed(e), want[1] += qGreen(e), want[2] += qBlue(e);
                }
            }
            ++cells;
            double worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(got[c] - want[c]) / (kCell * kCell));
            if (worst > 20) {
                if (off++ == 0)
                    first = "device cell at (" + std::to_string(cx) + ", " + std::to_string(cy) + ") differs by "
                        + std::to_string(int(worst));
            }
        }
    }
    EXPECT_EQ(off, 0) << off << " of " << cells << " cells differ from the export; the first: " << first;
}

INSTANTIATE_TEST_SUITE_P(Zooms, CanvasShowsTheExport,
                         testing::Values(ExportCase{"Fit", std::nullopt}, ExportCase{"Zoom75", 0.75},
                                         ExportCase{"Zoom200", 2.0}),
                         [](const testing::TestParamInfo<ExportCase> &info) { return std::string(info.param.name); });

// --- the same at a display scale of 2 ---

TEST(CanvasAtDisplayScaleTwo, DrawsAsAtScaleOne)
{
    if (qEnvironmentVariableIsSet(kScaleVariable))
        GTEST_SKIP() << "the child itself";
    testsupport::ChildProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QString::fromLatin1(kScaleVariable), QStringLiteral("1"));
    const QString suites = QStringLiteral(
        "*CanvasShowsTheExport*");
    ASSERT_TRUE(child.startTestProgram(env, suites));
    ASSERT_TRUE(child.waitForFinished(600000)) << child.output().toStdString();
    const QByteArray output = child.output();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ] Zooms/CanvasShowsTheExport.CellByCell/Fit"))
        << "the suite did not run at scale 2:\n"
        << output.toStdString();
}

} // namespace
