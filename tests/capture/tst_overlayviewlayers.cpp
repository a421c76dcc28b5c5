// The overlay view's own layers: the legend it keeps, its slide on the
// clock, the ratio row's hover flag, and one picture per mode compared with
// the pictures kept beside this test (looked at by eye when they were made;
// TOBRINEL_UPDATE_OVERLAY_SHOTS=1 writes new ones after a deliberate change).

#include "app/animations.h"
#include "capture/overlaycontroller.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"

#include "overlayfixture.h"
#include "printers.h"
#include "support/virtualdesktop.h"
#include "support/testpaths.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Fixture for two displays whose views take a zero-based index, while the session counts displays
// from 1: view(0) belongs to display 1, which covers x from 0 to 1000, and view(1) to display 2,
// from 1000 to 2000.
class ViewLayers : public OverlayFixture
{
protected:
    // Two 1000 × 560 pt displays side by side, both at 1×.
    ViewLayers()
        : OverlayFixture(
              {{{0, 0, 1000, 560}, 1, QColor(40, 90, 140)}, {{1000, 0, 1000, 560}, 1, QColor(90, 60, 40)}})
    {
        // The pointer starts on the left display, so a test that does not move it finds the legend
        // in view(0).
        platform->virtualInput().setPointerPosition({400, 250});
    }
    ~ViewLayers() override
    {
        // The overlay is ended first, then the animation switch is turned back on. The switch is
        // not part of the fixture object, so a test that turned it off would otherwise change how
        // the next one runs.
        endOverlay();
        setAnimationsEnabled(true);
    }

    // Starts an overlay run and moves the virtual clock on by 1 ms before it expects the panels to
    // be up. A failed ASSERT returns from this helper alone, not from the test that called it.
    void begin(CaptureMode mode, OverlayOptions options = {})
    {
        controller->begin(mode, std::nullopt, std::nullopt, options);
        advance(1ms);
        ASSERT_TRUE(controller->panelsShown());
    }
    OverlayView &view(int i = 0) { return *controller->panels().at(i)->view(); }
};

// The legend has one home at a time. Without a press it follows the pointer, and x = 1200 lies on
// the right display. With pressDisplay set it goes back to the left one, although the pointer has
// not moved.
TEST_F(ViewLayers, LegendStandsOnThePointersDisplayAndStaysOnThePressedOne)
{
    begin(CaptureMode::area);
    ASSERT_TRUE(view(0).lastLegend());
    EXPECT_FALSE(view(1).lastLegend());
    EXPECT_EQ(view(0).lastLegend()->bar.minY(), 560 - 28 - 44);

    session().pointer = {1200, 250};
    controller->refresh();
    EXPECT_FALSE(view(0).lastLegend());
    ASSERT_TRUE(view(1).lastLegend());

    session().pressDisplay = 1; // a drag began on the left display
    controller->refresh();
    EXPECT_TRUE(view(0).lastLegend());
    EXPECT_FALSE(view(1).lastLegend());
}

// The bar has to travel from 488 up to 44 in 0.2 s. Nine ticks of 20 ms reach 180 ms, where it
// must still be moving, and the tenth ends the slide exactly on its target.
TEST_F(ViewLayers, LegendSlidesToTheTopOnTheClock)
{
    setAnimationsEnabled(true);
    begin(CaptureMode::area);
    session().legendAtTop = true;
    controller->refresh();
    ASSERT_TRUE(view().isLegendSliding());
    EXPECT_EQ(view().lastLegend()->bar.minY(), 488); // starts where it was
    double last = 488;
    for (int i = 0; i < 9; ++i) {
        advance(20ms);
        // Moving the clock alone is not enough here: the tick is what makes the view work out the
        // bar's place for the new time.
        view().legendTick();
        const double y = view().lastLegend()->bar.minY();
        EXPECT_LT(y, last);
        last = y;
    }
    EXPECT_TRUE(view().isLegendSliding());
    advance(20ms); // 0.2 s
    view().legendTick();
    EXPECT_FALSE(view().isLegendSliding());
    EXPECT_EQ(view().lastLegend()->bar.minY(), 44);
}

TEST_F(ViewLayers, LegendJumpsUnderReduceMotionOrWithAnimationsOff)
{
    // The first pass has reduce motion on and animations on, the second has both off, so each pass
    // leaves one single reason for the bar to jump.
    for (const bool reduce : {true, false}) {
        platform->virtualWorkspace().setReduceMotion(reduce);
        setAnimationsEnabled(reduce); // either one alone keeps the bar still
        begin(CaptureMode::area);
        session().legendAtTop = true;
        controller->refresh();
        EXPECT_FALSE(view().isLegendSliding());
        EXPECT_EQ(view().lastLegend()->bar.minY(), 44);
        // The run must end here, so that the next pass begins with the legend at the bottom again.
        controller->cancel();
    }
}

// The first run ends with the bar resting at the top. If the view carried that place over, the
// second run would see a change from 44 to 488 and slide, instead of standing at the bottom from
// the start.
TEST_F(ViewLayers, ANewRunDoesNotSlideFromWhereTheLastOneEnded)
{
    begin(CaptureMode::area);
    session().legendAtTop = true;
    controller->refresh();
    advance(1s);
    view().legendTick();
    controller->cancel();
    begin(CaptureMode::area);
    EXPECT_FALSE(view().isLegendSliding());
    EXPECT_EQ(view().lastLegend()->bar.minY(), 488);
}

TEST_F(ViewLayers, AdjustColumnAndRatioRowHover)
{
    begin(CaptureMode::area);
    EXPECT_FALSE(view().adjustColumn()); // not adjusting
    session().selection = Rect(200, 100, 300, 200);
    session().adjusting = true;
    controller->refresh();
    // The column is a value read at this moment, so it has to be read again after each change.
    auto column = view().adjustColumn();
    ASSERT_TRUE(column);
    EXPECT_EQ(OverlayReadouts::choiceTargets(*column).size(), 1);
    view().setRatioExpanded(true);
    EXPECT_TRUE(view().ratioExpanded());
    // No refresh comes between setting the flag and this read, so the column must take the flag
    // into account by itself: one target when folded, five when expanded.
    column = view().adjustColumn();
    EXPECT_EQ(OverlayReadouts::choiceTargets(*column).size(), 5);
    // The column of the right display is in that view's points.
    session().selection = Rect(1100, 100, 300, 200);
    controller->refresh();
    ASSERT_TRUE(view(1).adjustColumn());
    // The selection starts at x = 1100 on the desktop and the right display at 1000, which leaves
    // 100 in the view's points.
    EXPECT_EQ(view(1).adjustColumn()->box.minX(), 100);
}

// ---- Pictures

// A backdrop with detail to magnify: diagonal bands and a fine checker.
QImage backdrop(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Bands are 40 pixels wide along a row and repeat after four. At (100, 60) the sum is
            // 160, 160 / 40 is 4, and 4 % 4 gives the first colour again.
            const int band = ((x + y) / 40) % 4;
            const QColor colours[4] = {QColor(52, 120, 190), QColor(235, 236, 240), QColor(60, 160, 110),
                                       QColor(40, 44, 52)};
            QColor c = colours[band];
            // Cells of 4 × 4 pixels alternate: (0, 0) is darkened and (4, 0) keeps the plain
            // colour.
            if (((x / 4) + (y / 4)) % 2 == 0)
                c = c.darker(112);
            image.setPixel(x, y, c.rgb());
        }
    return image;
}

struct ShotCase
{
    // Serves as the test's name suffix and, in lower case, as part of the picture's file name, so
    // it must be unique and made of letters and digits.
    const char *name;
    CaptureMode mode;
    // Runs after the overlay has begun and the pointer is placed, and before the refresh, so it
    // can override anything set up to then.
    std::function<void(OverlaySession &)> setUp;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of ShotCase. Without
// it a failure would print the raw bytes of the struct.
void PrintTo(const ShotCase &c, std::ostream *os)
{
    *os << c.name;
}

class ModePictures : public ViewLayers, public testing::WithParamInterface<ShotCase>
{};

TEST_P(ModePictures, MatchKeptPicture)
{
    // One refresh comes before the picture is taken, so a sliding legend would be caught at its
    // starting place in the case that moves it to the top.
    setAnimationsEnabled(false);
    OverlayOptions options;
    options.loupe = LoupeMode::toggleWithM;
    options.crosshair = CrosshairStyleKind::white;
    begin(GetParam().mode, options);
    const QImage still = backdrop({1000, 560});
    session().stills[1] = FrozenScreen{still, 1, {}};
    controller->panelFor(1)->setBackdrop(still);
    session().pointer = {300.4, 180.6};
    GetParam().setUp(session());
    controller->refresh();

    QImage shot(1000, 560, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. A fixed ground keeps whatever the view leaves unpainted
    // the same from run to run.
    shot.fill(Qt::black);
    view().render(&shot);
    shot = shot.convertToFormat(QImage::Format_RGB32);

    const QString name = QStringLiteral("overlay-%1.png").arg(QString::fromLatin1(GetParam().name).toLower());
    const QString keptPath = testsupport::sourcePath(QStringLiteral("tests/capture/data/")) + name;
    QDir().mkpath(testsupport::binaryPath(QStringLiteral("tests/capture")));
    // The fresh picture is written to the build tree before the comparison, so it is there to look
    // at when the test fails.
    ASSERT_TRUE(shot.save(testsupport::binaryPath(QStringLiteral("tests/capture/")) + name));
    // In an updating run the kept picture is replaced first and then read back below, so the
    // comparison is made against the new one.
    if (qEnvironmentVariableIntValue("TOBRINEL_UPDATE_OVERLAY_SHOTS") == 1) {
        QDir().mkpath(testsupport::sourcePath(QStringLiteral("tests/capture/data")));
        ASSERT_TRUE(shot.save(keptPath));
    }
    // A missing file gives a null image of size 0 × 0, which the size check turns into a failure
    // that names the path.
    const QImage kept = QImage(keptPath).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(kept.size(), shot.size()) << keptPath.toStdString();
    int differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb a = shot.pixel(x, y);
            const QRgb b = kept.pixel(x, y);
            // A pixel counts as different when its worst channel is off by more than 24, so small
            // shifts in smoothing pass.
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))})
                > 24)
                ++differing;
        }
    // One pixel in a thousand may differ: 560 of the 560,000 here.
    EXPECT_LE(differing, shot.width() * shot.height() / 1000);
}

INSTANTIATE_TEST_SUITE_P(
    All, ModePictures,
    testing::Values(
        ShotCase{"Area", CaptureMode::area, [](OverlaySession &s) { s.modifiers = Qt::MetaModifier | Qt::ControlModifier; }},
        ShotCase{"Window", CaptureMode::window,
                 [](OverlaySession &s) {
                     // The frame spans x 120 to 540 and y 90 to 350, so the pointer at (300.4,
                     // 180.6) is inside it.
                     s.windows = {WindowInfo{QStringLiteral("Text Editor"), Rect(120, 90, 420, 260), 7}};
                     s.windowIndex = 0;
                     s.modifiers = Qt::AltModifier;
                 }},
        ShotCase{"Screen", CaptureMode::screen, [](OverlaySession &s) { s.failure = QStringLiteral("The display could not be captured."); }},
        ShotCase{"Adjust", CaptureMode::area,
                 [](OverlaySession &s) {
                     s.selection = Rect(150, 120, 360, 240);
                     s.adjusting = true;
                     s.ratio = OverlaySession::Ratio{2, false};
                     s.legendAtTop = true;
                 }},
        ShotCase{"Loupe", CaptureMode::area,
                 [](OverlaySession &s) {
                     s.magnifierToggledOn = true;
                     s.anchor = Point{200, 100};
                     // The far corner is the pointer itself: 200 + 100.4 = 300.4 and 100 + 80.6 =
                     // 180.6, as in a drag from the anchor.
                     s.selection = Rect(200, 100, 100.4, 80.6);
                     s.pressDisplay = 1;
                     s.forceNewBatch = true;
                 }}),
    [](const testing::TestParamInfo<ShotCase> &i) { return std::string(i.param.name); });

TEST_F(ViewLayers, LoupeWithoutAStillIsABlackDisc)
{
    OverlayOptions options;
    options.loupe = LoupeMode::always;
    begin(CaptureMode::area, options);
    session().stills.erase(1);
    session().pointer = {300, 180};
    controller->refresh();
    const auto cluster = OverlayReadouts::pointerCluster(session(), view().viewDisplay());
    // Both levels are checked because the loupe is read through the cluster below.
    ASSERT_TRUE(cluster && cluster->loupe);
    QImage shot(1000, 560, QImage::Format_RGB32);
    // Red is neither of the colours expected below, so a pixel the view did not paint cannot pass
    // for black or white.
    shot.fill(Qt::red);
    view().render(&shot);
    const Rect c = OverlayReadouts::loupeCentre(*cluster->loupe);
    // Inside the centre square, and in a cell away from it: black.
    EXPECT_EQ(shot.pixel(int(c.minX()) + 4, int(c.minY()) + 4), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(int(cluster->loupe->minX()) + 36, int(cluster->loupe->minY()) + 68), qRgb(0, 0, 0));
    // The centre square's white frame.
    EXPECT_EQ(shot.pixel(int(c.minX()) - 2, int(c.minY()) + 4), qRgb(255, 255, 255));
}

} // namespace
