// The canvas at the display scales people use and at every zoom: what the
// window shows against what an export of the capture holds, marks drawn at
// the view's scale when zoomed in, and the caret kept in view while typing.
// Qt reads QT_SCALE_FACTOR once, at start, so the canvas suites run again in
// a child process of this program at a display scale of 2.

#include "review/canvas/typingcanvas.h"

#include "export/annotationrenderer.h"
#include "support/e2eprocess.h"

#include <QBackingStore>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
// 100 %) with marks over its right and lower half, and a callout in
// Devanagari (laid out in a face of its own). Cell by cell of 16 device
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
    f.add(Mark::make(QUuid::createUuid(), Mark::Kind::Callout{{260, 90}, {180, 330}, QStringLiteral("नमस्ते दुनिया")},
                     MarkColor::violet, MarkWeight::large));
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

// --- marks at the view's scale ---

// How many pixels of `b` differ from `a` by more than `tolerance` in a
// channel, within `area`.
int differing(const QImage &a, const QImage &b, const QRect &area, int tolerance)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++n;
        }
    }
    return n;
}

// A text typed at zoom 8 and then committed looks as it did while typed:
// its letters drawn at the view's scale, not blown up from the capture's
// pixels.
TEST(CanvasZoomedMarks, ACommittedTextLooksAsItDidWhileTyped)
{
    TypingCanvas f;
    f.controller->setOriginal(blocks(QSize(800, 600)));
    f.controller->render();
    f.controller->setZoom(8);
    f.controller->setViewCentre(Point{330, 205});
    QCoreApplication::processEvents();
    f.controller->setTool(ReviewTool::text);
    f.click({300, 200});
    ASSERT_NE(f.editor(), nullptr);
    f.type(QStringLiteral("Sharp"));
    QCoreApplication::processEvents();
    f.editor()->caret()->hide();
    const QImage typed = f.grab();
    // The letters' box, well inside the outline drawn round the editor
    // while typing and the selection frame drawn round the mark after.
    const QRect box = f.editor()->geometry().adjusted(16, 16, -16, -16);
    ASSERT_GT(box.width(), 100);
    ASSERT_GT(box.height(), 40);
    f.key(Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.editor(), nullptr);
    ASSERT_EQ(f.marks().size(), 1);
    const QImage committed = f.grab();
    const double dpr = f.canvas->devicePixelRatioF();
    const QRect area = QRectF(box.x() * dpr, box.y() * dpr, box.width() * dpr, box.height() * dpr).toAlignedRect();
    const int off = differing(typed, committed, area, 64);
    EXPECT_LT(off, area.width() * area.height() / 200)
        << off << " of " << area.width() * area.height() << " pixels changed when the edit ended";
}

// --- the caret kept in view ---

// Typing at zoom 16 towards the view's right edge: the view follows the
// caret as far as it must and no further, and keys that leave the caret in
// view do not move it.
TEST(CanvasCaret, StaysInViewWhileTypingAtADeepZoom)
{
    TypingCanvas f;
    f.controller->setTool(ReviewTool::text);
    f.click({300, 200});
    ASSERT_NE(f.editor(), nullptr);
    f.controller->setZoom(16);
    f.controller->setViewCentre(Point{300, 205});
    QCoreApplication::processEvents();
    const auto caretRect = [&] {
        const QWidget *caret = f.editor()->caret();
        return QRectF(QPointF(caret->mapTo(f.canvas.get(), QPoint(0, 0))), QSizeF(caret->size()));
    };
    const Rect view = f.canvas->viewportRect();
    const auto inView = [&](const QRectF &r) {
        return r.left() >= view.minX() && r.right() <= view.maxX() && r.top() >= view.minY()
            && r.bottom() <= view.maxY();
    };
    ASSERT_TRUE(inView(caretRect()));
    f.type(QStringLiteral("A"));
    QCoreApplication::processEvents();
    const std::optional<Point> before = f.controller->viewCentre();
    ASSERT_TRUE(before.has_value());
    f.type(QStringLiteral("b"));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controller->viewCentre(), before) << "a key with the caret in view scrolled";
    bool scrolled = false;
    for (const QChar c : QStringLiteral("out past the right edge of the view")) {
        f.type(QString(c));
        QCoreApplication::processEvents();
        const QRectF caret = caretRect();
        ASSERT_TRUE(inView(caret)) << "after " << QString(c).toStdString() << ": caret at " << caret.x() << ", view "
                                   << view.minX() << " … " << view.maxX();
        if (f.controller->viewCentre() != before) {
            scrolled = true;
            // As little as needed: the caret stays near the edge it went for.
            EXPECT_GT(caret.right(), view.maxX() - 2 * CanvasView::kCaretRoom - 64);
        }
    }
    EXPECT_TRUE(scrolled);
    // A line break takes the caret back to the line's start, on the left.
    f.type(QStringLiteral("\n"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(inView(caretRect()));
}

// --- the same at a display scale of 2 ---

// Runs the cases `filter` names in a child process of this program at a
// display scale of 2; each case in `cases` must have passed there. The
// suites are split into several children, each well within the time a
// suite may take even on a loaded machine.
void runAtScaleTwo(const QString &filter, const std::vector<std::string> &cases)
{
    testsupport::ChildProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QString::fromLatin1(kScaleVariable), QStringLiteral("1"));
    ASSERT_TRUE(child.startTestProgram(env, filter));
    ASSERT_TRUE(child.waitForFinished(580000)) << child.output().toStdString();
    const QByteArray output = child.output();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    for (const std::string &name : cases)
        EXPECT_TRUE(output.contains(QByteArray("[       OK ] ") + QByteArray::fromStdString(name)))
            << name << " did not pass at scale 2:\n"
            << output.toStdString();
}

std::vector<std::string> atZooms(const std::string &test)
{
    return {"Zooms/CanvasAreasDeepZoom." + test + "/zoom1", "Zooms/CanvasAreasDeepZoom." + test + "/zoom4",
            "Zooms/CanvasAreasDeepZoom." + test + "/zoom16"};
}

#define SKIP_IN_THE_CHILD()                                  \
    if (qEnvironmentVariableIsSet(kScaleVariable))           \
        GTEST_SKIP() << "the child itself"

TEST(CanvasAtScaleTwoExport, ShowsTheExportAndSharpMarksAndKeepsTheCaretInView)
{
    SKIP_IN_THE_CHILD();
    runAtScaleTwo(QStringLiteral("*CanvasShowsTheExport*:CanvasZoomedMarks.*:CanvasCaret.*"),
                  {"Zooms/CanvasShowsTheExport.CellByCell/Fit", "Zooms/CanvasShowsTheExport.CellByCell/Zoom75",
                   "Zooms/CanvasShowsTheExport.CellByCell/Zoom200",
                   "CanvasZoomedMarks.ACommittedTextLooksAsItDidWhileTyped",
                   "CanvasCaret.StaysInViewWhileTypingAtADeepZoom"});
}

TEST(CanvasAtScaleTwoAreas, KeysAndDragsRepaintAsAWholePaint)
{
    SKIP_IN_THE_CHILD();
    runAtScaleTwo(QStringLiteral("CanvasAreas.*:*CanvasAreaDrags.*"),
                  {"CanvasAreas.KeystrokesRepaintOnlyTheEditorsBox",
                   "CanvasAreas.ACalloutChipOverATextLeavesNothingBehind",
                   "Drags/CanvasAreaDrags.RepaintOnlyWhatTheyChange/moveAcross",
                   "Drags/CanvasAreaDrags.RepaintOnlyWhatTheyChange/cornerPastTheEdge",
                   "Drags/CanvasAreaDrags.RepaintOnlyWhatTheyChange/moveIntoLine",
                   "Drags/CanvasAreaDrags.RepaintOnlyWhatTheyChange/newRectangle"});
}

TEST(CanvasAtScaleTwoTexts, KeystrokesRepaintAsAWholePaint)
{
    SKIP_IN_THE_CHILD();
    runAtScaleTwo(QStringLiteral("*CanvasAreasDeepZoom.KeystrokesRepaintOnlyWhatTheyChange/*"),
                  atZooms("KeystrokesRepaintOnlyWhatTheyChange"));
}

TEST(CanvasAtScaleTwoChips, KeystrokesRepaintAsAWholePaint)
{
    SKIP_IN_THE_CHILD();
    runAtScaleTwo(QStringLiteral("*CanvasAreasDeepZoom.ChipKeystrokesLeaveNothingBehind/*"),
                  atZooms("ChipKeystrokesLeaveNothingBehind"));
}

TEST(CanvasAtScaleTwoLabels, KeystrokesRepaintAsAWholePaint)
{
    SKIP_IN_THE_CHILD();
    runAtScaleTwo(QStringLiteral("*CanvasAreasDeepZoom.LabelKeystrokesLeaveNothingBehind/*"),
                  atZooms("LabelKeystrokesLeaveNothingBehind"));
}

TEST(CanvasAtScaleTwoCallouts, KeystrokesRepaintAsAWholePaint)
{
    SKIP_IN_THE_CHILD();
    runAtScaleTwo(QStringLiteral("*CanvasAreasDeepZoom.CalloutKeystrokesLeaveNothingBehind/*"),
                  atZooms("CalloutKeystrokesLeaveNothingBehind"));
}

} // namespace
