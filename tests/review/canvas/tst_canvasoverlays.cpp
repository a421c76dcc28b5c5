#include "review/canvas/canvasfixture.h"

#include "export/drawingkit.h"
#include "review/canvas/canvashandles.h"
#include "review/canvas/canvastext.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using testsupport::CanvasFixture;
using testsupport::near;
using testsupport::PressCanvas;

const QColor kSelection(0x3A, 0x6B, 0xE3);
const QColor kLit(0x2E, 0x7B, 0xFF);
const QColor kGuide(0xFF, 0x2D, 0x78);

QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 77));
    return image;
}

Mark turned(double degrees)
{
    Mark m = testsupport::rectMark(Rect(100, 100, 200, 100));
    m.rotation = degrees * std::numbers::pi / 180;
    return m;
}

struct GrowthCase
{
    const char *name;
    Rect grown;
    Point chip;
};

class CanvasGrowthChip : public testing::TestWithParam<GrowthCase>
{
};

const GrowthCase kGrowths[] = {
    {"right", Rect(0, 0, 840, 600), {810, 576}},
    {"left", Rect(-40, 0, 840, 600), {-30, 576}},
    {"down", Rect(0, 0, 800, 640), {10, 606}},
    {"up", Rect(0, -40, 800, 640), {10, -34}},
};

} // namespace

TEST_P(CanvasGrowthChip, LiesInTheBandTheCanvasGains)
{
    const Rect edge(0, 0, 800, 600);
    EXPECT_EQ(CanvasPainter::growthChipOrigin(edge, GetParam().grown, 1), GetParam().chip);
    EXPECT_EQ(CanvasPainter::growthText(edge, GetParam().grown), QStringLiteral("+40 px"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasGrowthChip, testing::ValuesIn(kGrowths),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CanvasOverlays, GrowthTintsTheBandDashesTheOutlineAndShowsItsChip)
{
    CanvasFixture f;
    f.changeState([](CanvasState &s) { s.growth = CanvasState::Growth{Rect(0, 0, 800, 600), Rect(0, 0, 840, 600)}; });
    const QImage shown = f.grab();
    // The chip at (810, 576), 18 points high, in the lit colour.
    EXPECT_TRUE(near(f.shownAt(shown, {812, 590}), kLit, 2));
    // The band beyond the image is tinted, the image itself is not.
    const QColor band = f.shownAt(shown, {830, 100});
    EXPECT_GT(band.blue(), band.red());
    EXPECT_TRUE(near(f.shownAt(shown, {400, 300}), Qt::white, 0));
    // The outline is dashed: along its right side some pixels are lit and some are not.
    int lit = 0, unlit = 0;
    for (int y = 50; y < 150; ++y)
        (near(f.shownAt(shown, {840, y + 0.5}), kLit, 60) ? lit : unlit)++;
    EXPECT_GT(lit, 20);
    EXPECT_GT(unlit, 20);
}

TEST(CanvasOverlays, CropSizeChipTextsAndRoom)
{
    const auto [points, pixels] = CanvasPainter::cropSizeTexts(Rect(0, 0, 800, 600), 2);
    EXPECT_EQ(points, QStringLiteral("400 \u00D7 300 pt"));
    EXPECT_EQ(pixels, QStringLiteral("800 \u00D7 600 px"));
    // The chip is 100.x + 8 + 80 + 18 = 207 wide here and 24 high.
    EXPECT_TRUE(CanvasPainter::cropSizeChipRect(QRectF(0, 0, 218.5, 41), 100.5, 80));
    EXPECT_FALSE(CanvasPainter::cropSizeChipRect(QRectF(0, 0, 218, 41), 100.5, 80));
    EXPECT_FALSE(CanvasPainter::cropSizeChipRect(QRectF(0, 0, 400, 40), 100.5, 80));
}

TEST(CanvasOverlays, WithoutADraftTheCropFrameSurroundsTheWholeImage)
{
    CanvasFixture f;
    f.controller->setShowsCropSize(true);
    f.controller->setToolValue(ReviewTool::crop);
    const QImage shown = f.grab();
    EXPECT_TRUE(near(f.shownAt(shown, {5, 5}), Qt::white, 0));
    EXPECT_TRUE(near(f.shownAt(shown, {400, 300}), Qt::white, 0));
    // The brackets stand 8.5 points outside the image's corners, 3 wide.
    EXPECT_TRUE(near(shown.pixelColor(550 - 9, 226 + 5), Qt::white, 0));
    EXPECT_TRUE(near(shown.pixelColor(1350 + 8, 826 - 5), Qt::white, 0));
    // The size chip lies inside the bottom right corner, dark.
    EXPECT_LT(shown.pixelColor(1350 - 12, 826 - 24).red(), 80);

    // With a draft, the outside is dimmed.
    f.controller->setCropDraft(Rect(200, 150, 400, 300));
    EXPECT_TRUE(near(f.shownAt({100, 100}), QColor(108, 108, 109), 1));
}

TEST(CanvasOverlays, RotationReadout)
{
    EXPECT_EQ(CanvasPainter::rotationText(turned(180)), QStringLiteral("-180\u00B0"));
    EXPECT_EQ(CanvasPainter::rotationText(turned(-180)), QStringLiteral("-180\u00B0"));
    EXPECT_EQ(CanvasPainter::rotationText(turned(179.4)), QStringLiteral("179\u00B0"));
    EXPECT_EQ(CanvasPainter::rotationText(turned(179.6)), QStringLiteral("-180\u00B0"));
    EXPECT_EQ(CanvasPainter::rotationText(turned(190)), QStringLiteral("-170\u00B0"));
    EXPECT_EQ(CanvasPainter::rotationText(turned(-30)), QStringLiteral("-30\u00B0"));
    EXPECT_EQ(CanvasPainter::rotationText(testsupport::rectMark(Rect(0, 0, 5, 5))), QStringLiteral("0\u00B0"));

    CanvasFixture f;
    const CanvasState state;
    CanvasPass pass(*f.controller, state, f.canvas->canvasGeometry());
    // Turned 90° about (200, 150) the frame spans x 150 … 250 and y 50 … 250.
    const Point anchor = CanvasPainter::rotationAnchor(turned(90), pass);
    EXPECT_NEAR(anchor.x, 550 + 200, 1e-9);
    EXPECT_NEAR(anchor.y, 226 + 250, 1e-9);

    // Drawn while a rotation drag runs: the chip hangs 12 points below.
    const Mark m = turned(90);
    f.changeState([&](CanvasState &s) {
        s.draft = m;
        s.drag = CanvasDrag::Rotate{m, {200, 150}, 0};
    });
    EXPECT_LT(f.grab().pixelColor(750, 476 + 12 + 11).red(), 80);
}

TEST(CanvasOverlays, HandlesGuidesAndLitEdgesInTheirColours)
{
    CanvasFixture f;
    const Mark rect = testsupport::rectMark(Rect(100, 100, 200, 100));
    f.controller->addMark(rect);
    f.controller->setToolValue(ReviewTool::select);
    f.controller->setSelectedMarkID(rect.id);
    QImage shown = f.grab();
    // The top-left corner dot at (650, 326): white inside, its ring at 4.5 points.
    EXPECT_TRUE(near(shown.pixelColor(650, 326), Qt::white, 0));
    EXPECT_TRUE(near(shown.pixelColor(654, 326), kSelection, 2));

    f.changeState([](CanvasState &s) {
        s.guides = {MarkAlignment::Guide{MarkAlignment::Guide::Axis::vertical, 500.5, 300, 500}};
        s.litEdges = {Segment{{0, 400}, {800, 400}}};
    });
    shown = f.grab();
    EXPECT_TRUE(near(f.shownAt(shown, {500.5, 400 - 50}), kGuide, 2));
    EXPECT_FALSE(near(f.shownAt(shown, {502.5, 400 - 50}), kGuide, 60));
    // The crosses at both ends.
    EXPECT_TRUE(near(f.shownAt(shown, {502.5, 302}), kGuide, 60));
    EXPECT_TRUE(near(f.shownAt(shown, {498.5, 498}), kGuide, 60));
    // Lit edges are 2 points wide.
    EXPECT_TRUE(near(f.shownAt(shown, {600, 399}), kLit, 2));
    EXPECT_TRUE(near(f.shownAt(shown, {600, 400}), kLit, 2));
    EXPECT_TRUE(near(f.shownAt(shown, {600, 401}), Qt::white, 0));

    // Nothing while text is typed.
    f.changeState([](CanvasState &s) {
        s.guides.clear();
        s.typing = Mark::make(QUuid::createUuid(), Mark::Kind::Text{{600, 500}, "x"}, MarkColor::red,
                              MarkWeight::medium);
    });
    EXPECT_FALSE(near(f.grab().pixelColor(654, 326), kSelection, 60));
}

class CanvasLoupe : public testing::TestWithParam<double>
{
};

TEST_P(CanvasLoupe, ShowsNineByNinePixelsWithThePointersInTheFramedCentre)
{
    CanvasFixture f;
    f.controller->setOriginal(gradient({800, 600}));
    f.controller->render();
    f.controller->setTool(ReviewTool::picker);
    f.controller->setZoom(GetParam());
    // At each of these zooms the pixel (400, 300) lies at (950, 526): the loupe's centre.
    f.changeState([](CanvasState &s) { s.pointer = Point{400, 300}; });
    const QImage shown = f.grab();
    EXPECT_TRUE(near(shown.pixelColor(952, 529), QColor(144, 44, 77), 1));
    // Four cells of 12 points away on either axis: the fourth pixel over.
    EXPECT_TRUE(near(shown.pixelColor(950 + 48, 529), QColor(148, 44, 77), 1));
    EXPECT_TRUE(near(shown.pixelColor(950 - 48 + 2, 529), QColor(140, 44, 77), 1));
    EXPECT_TRUE(near(shown.pixelColor(952, 526 - 48 + 2), QColor(144, 40, 77), 1));
    // The centre cell is framed in black, then white.
    EXPECT_TRUE(near(shown.pixelColor(956, 529), Qt::black, 0));
    EXPECT_TRUE(near(shown.pixelColor(957, 529), Qt::white, 0));
    // The value chip hangs 8 points under the 108-point disc.
    EXPECT_LT(shown.pixelColor(950, 590).red(), 80);
}

INSTANTIATE_TEST_SUITE_P(Zooms, CanvasLoupe, testing::Values(0.5, 1.0, 3.0));

TEST(CanvasLoupeValue, ShowsTheConcealedColourAndNoChipOutsideTheImage)
{
    CanvasFixture f;
    f.controller->setOriginal(gradient({800, 600}));
    f.controller->addMark(Mark::make(QUuid::createUuid(), Mark::Kind::Hide{Rect(380, 280, 40, 40), HideStyle::redact},
                                     MarkColor::ink, MarkWeight::medium));
    f.controller->setTool(ReviewTool::picker);
    f.changeState([](CanvasState &s) { s.pointer = Point{400, 300}; });
    const QColor concealed = f.controller->hiddenBaseImage().pixelColor(400, 300);
    ASSERT_FALSE(near(concealed, QColor(144, 44, 77), 10));
    EXPECT_TRUE(near(f.grab().pixelColor(952, 529), concealed, 1));

    f.changeState([](CanvasState &s) { s.pointer = Point{-30, 300}; });
    EXPECT_GT(f.grab().pixelColor(520, 590).red(), 100);

    // Typing hides the loupe.
    f.changeState([](CanvasState &s) {
        s.pointer = Point{400, 300};
        s.typing = Mark::make(QUuid::createUuid(), Mark::Kind::Text{{600, 500}, "x"}, MarkColor::red,
                              MarkWeight::medium);
    });
    EXPECT_FALSE(near(f.grab().pixelColor(956, 529), Qt::black, 0));
}

TEST(CanvasLoupeEdge, ShowsWhitePastTheImagesEdge)
{
    PressCanvas f;
    QImage black(800, 600, QImage::Format_RGB32);
    black.fill(Qt::black);
    f.controller->setOriginal(black);
    f.controller->render();
    f.controller->setTool(ReviewTool::picker);
    // The pointer hovers over the image's last column.
    f.send(QEvent::MouseMove, f.view({799.5, 300.5}), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    ASSERT_TRUE(f.canvas->state().pointer);
    const QImage shown = f.grab();
    // The loupe's centre is (1349.5, 526.5); each pixel is a 12-point cell.
    EXPECT_TRUE(near(shown.pixelColor(1338, 526), Qt::black, 0)) << "the pixel left of the pointer's";
    EXPECT_TRUE(near(shown.pixelColor(1361, 526), Qt::white, 0)) << "the first column past the edge";
    EXPECT_TRUE(near(shown.pixelColor(1385, 526), Qt::white, 0)) << "the third column past the edge";
}

// The loupe's value reads in an 11.5-point fixed-pitch font: a font at twice
// the size drawn at half the scale, since Qt loads whole pixel sizes only.
TEST(CanvasReadoutText, DrawsAFractionalSizeAtThatSize)
{
    const CanvasText::Face face = CanvasText::monospaced(11.5, QFont::Normal);
    EXPECT_EQ(face.magnification, 2);
    EXPECT_EQ(face.font.pixelSize(), 23);
    const QString value = QStringLiteral("#5B6A8F #5B6A8F #5B6A8F");
    const CanvasText text(value, face, Qt::white);
    const CanvasText whole(value, CanvasText::monospaced(12, QFont::Normal), Qt::white);
    EXPECT_EQ(CanvasText::monospaced(12, QFont::Normal).magnification, 1);
    EXPECT_NEAR(text.width(), QFontMetricsF(face.font).horizontalAdvance(value) / 2, 1e-9);
    EXPECT_LT(text.width(), whole.width() - 1) << "drawn at 12 points";

    // Drawn, its ink spans about half the 23-pixel font's.
    const auto inkWidth = [&](const CanvasText &t) {
        QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        t.draw(p, {10, 5});
        p.end();
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left + 1;
    };
    EXPECT_NEAR(inkWidth(text), text.width(), 3);
    EXPECT_LT(inkWidth(text), inkWidth(whole) - 3);
}
