// The notch dot and the dock targets.
#include "../controller/trayfixture.h"

#include "app/animations.h"
#include "menubar/copiedmessage.h"
#include "support/virtualdesktop.h"
#include "tray/panel/docktargets.h"
#include "tray/panel/notchdot.h"
#include "ui/motion.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>

using namespace std::chrono_literals;
using trayfixture::topDisplay;

namespace {

// The last argument is the height kept free at the top: 27 leaves a visible frame of 1080 - 27 =
// 1053 points, the figure the dock target tests rely on.
const PlatformDisplay wide = topDisplay(1, Rect(0, 0, 1920, 1080), 27);
// This display starts at x = 1920, so a position that leaves out the display's origin gives a
// different number here, though not on the wide one. Its notch is 312 wide.
const PlatformDisplay notched = topDisplay(2, Rect(1920, 0, 1512, 982), 37, Size{312, 32});

// Each value except no stands for one condition under which the dot must vanish without a fade.
enum class Quiet { no, reduceMotion, animationsOff, noCompositor };

struct DotCase
{
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    Quiet quiet;
};

// Tests declared with TEST_F share this fixture but have no parameter, so they must not call
// GetParam().
class NotchDot : public testing::TestWithParam<DotCase>
{
protected:
    // Members are initialised before this body runs, so the platform already exists when Motion is
    // given its workspace.
    NotchDot()
    {
        Motion::useWorkspace(&platform->virtualWorkspace());
        CopiedMessageController::setCompositingOverride(true);
    }
    // These settings outlive the fixture and would leak into later tests. The body runs before the
    // members are destroyed, so Motion lets go of the workspace while the platform still exists.
    ~NotchDot() override
    {
        Motion::useWorkspace(nullptr);
        CopiedMessageController::setCompositingOverride(std::nullopt);
        setAnimationsEnabled(true);
    }
    // Takes a time since the start of the test, not a step: after advanceTo(2s), advanceTo(4999ms)
    // moves the clock by 2999 ms. Calls must therefore go forward in time.
    void advanceTo(Duration t) { platform->virtualClock().advance(t - (platform->clock().now() - start)); }

    // Must stay declared above start, whose initialiser reads this platform's clock.
    std::unique_ptr<VirtualPlatform> platform = testsupport::makeVirtualPlatform({});
    Instant start = platform->clock().now();
};

} // namespace

TEST_P(NotchDot, StaysThreeSecondsAfterTheLastFlashThenFades)
{
    const Quiet quiet = GetParam().quiet;
    platform->virtualWorkspace().setReduceMotion(quiet == Quiet::reduceMotion);
    setAnimationsEnabled(quiet != Quiet::animationsOff);
    // Replaces the override set by the constructor. Together these three lines switch off at most
    // one thing per case, so each reason is tested alone.
    CopiedMessageController::setCompositingOverride(quiet != Quiet::noCompositor);

    NotchDotPanel dot(*platform);
    dot.showOn(wide);
    EXPECT_TRUE(dot.isVisible());
    advanceTo(2s);
    // The second flash restarts the wait: the dot is due to go at 2 + 3 = 5 s rather than at 3 s,
    // hence the checks at 4999 ms and 5 s.
    dot.showOn(wide);
    advanceTo(4999ms);
    EXPECT_TRUE(dot.isVisible());
    EXPECT_EQ(dot.windowOpacity(), 1);
    advanceTo(5s);
    if (quiet != Quiet::no) {
        EXPECT_FALSE(dot.isVisible());
        EXPECT_FALSE(dot.isFading());
        return;
    }
    EXPECT_TRUE(dot.isVisible());
    // Halfway through a 200 ms fade from 5 s to 5.2 s, the opacity should be near 0.5. The wide
    // bounds leave room for easing and timer steps.
    advanceTo(5100ms);
    EXPECT_TRUE(dot.isFading());
    EXPECT_LT(dot.windowOpacity(), 0.6);
    EXPECT_GT(dot.windowOpacity(), 0.4);
    advanceTo(5200ms);
    EXPECT_FALSE(dot.isVisible());
}

INSTANTIATE_TEST_SUITE_P(All, NotchDot,
                         testing::Values(DotCase{"Fades", Quiet::no}, DotCase{"ReduceMotion", Quiet::reduceMotion},
                                         DotCase{"AnimationsOff", Quiet::animationsOff},
                                         DotCase{"NoCompositor", Quiet::noCompositor}),
                         [](const testing::TestParamInfo<DotCase> &info) { return std::string(info.param.name); });

TEST_F(NotchDot, ShowingItDuringTheFadeKeepsIt)
{
    NotchDotPanel dot(*platform);
    dot.showOn(wide);
    advanceTo(3100ms);
    ASSERT_TRUE(dot.isFading());
    dot.showOn(wide);
    EXPECT_FALSE(dot.isFading());
    EXPECT_EQ(dot.windowOpacity(), 1);
    // The interrupted fade would have ended at 3200 ms, so a dot still opaque here shows that it
    // was cancelled.
    advanceTo(3500ms);
    EXPECT_TRUE(dot.isVisible());
    EXPECT_EQ(dot.windowOpacity(), 1);
    // The wait counts from the second showing: 3100 + 3000 = 6100 ms, plus 200 ms of fade.
    advanceTo(6100ms + 200ms);
    EXPECT_FALSE(dot.isVisible());
}

TEST_F(NotchDot, SitsInTheMiddleOfTheTopPanelOrBesideTheNotch)
{
    NotchDotPanel dot(*platform);
    dot.showOn(wide);
    // The 6-point dot is centred both ways: 1920 / 2 - 3 = 957 and (27 - 6) / 2 = 10.5. The window
    // needs whole pixels, so its y is 10.
    EXPECT_EQ(dot.dotFrame(), Rect(957, 10.5, 6, 6));
    EXPECT_EQ(dot.geometry(), QRect(957, 10, 6, 6));
    dot.showOn(notched);
    // The notch's right edge is at 1512 / 2 + 312 / 2 = 912, and a gap of 6 gives 918 within the
    // display. Vertically, (37 - 6) / 2 = 15.5.
    EXPECT_EQ(dot.dotFrame(), Rect(1920 + 918, 15.5, 6, 6));
    EXPECT_TRUE(dot.mask().isEmpty());
    EXPECT_TRUE(dot.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(dot.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(dot.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(dot.windowFlags().testFlag(Qt::X11BypassWindowManagerHint));

    // Without a compositor the square window is cut round.
    CopiedMessageController::setCompositingOverride(false);
    // The mask is checked only after another showOn, and is in window coordinates, so it starts at
    // 0, 0.
    dot.showOn(wide);
    EXPECT_EQ(dot.mask(), QRegion(QRect(0, 0, 6, 6), QRegion::Ellipse));
}

// Dock targets ----------------------------------------------------------------------

namespace {

// Counts the view's paints.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    // Returning false lets the event go on to the view, which still paints as usual.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class DockTargets : public testing::Test
{
protected:
    DockTargets() { CopiedMessageController::setCompositingOverride(true); }
    ~DockTargets() override { CopiedMessageController::setCompositingOverride(std::nullopt); }

    // Handling one event can post others, such as the paint that follows a show, so a single pass
    // might not be enough.
    static void flush()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(DockTargets, TheNotchTargetReachesTheTopAndItsLabelSitsLow)
{
    const QList<DockTargetsView::Target> targets =
        DockTargetsView::targets(Rect(0, 27, 1920, 1053));
    ASSERT_EQ(targets.size(), 8);
    const DockTargetsView::Target &notch = targets[DockTarget::notch];
    // The zone is 200 wide around x = 960 and starts at 0 although the visible frame starts at 27.
    // Its middle would be y = 39.5, but the label is centred at 59, 20 above the lower edge.
    EXPECT_EQ(notch.zone, Rect(860, 0, 200, 79));
    EXPECT_EQ(notch.labelCentre, QPointF(960, 59));
    EXPECT_EQ(notch.label, "Notch");
    // Square above, rounded below.
    EXPECT_TRUE(notch.shape.contains(QPointF(860.5, 0.5)));
    EXPECT_TRUE(notch.shape.contains(QPointF(1059.5, 0.5)));
    EXPECT_FALSE(notch.shape.contains(QPointF(860.5, 78.5)));
    EXPECT_GT(notch.shape.boundingRect().top(), -0.01) << notch.shape.boundingRect().top();
    // The others are rounded all round and labelled in their middle.
    const DockTargetsView::Target &left = targets[DockTarget::left];
    EXPECT_FALSE(left.shape.contains(left.zone.toQt().topLeft() + QPointF(0.5, 0.5)));
    EXPECT_EQ(left.labelCentre, left.zone.toQt().center());

    QStringList labels;
    for (const DockTargetsView::Target &t : targets)
        labels.append(t.label);
    // The order matters as much as the text, because DockTarget values are used as indexes into
    // this list.
    EXPECT_EQ(labels, (QStringList{"Mini", "Mini", "Mini", "Mini", "Left", "Right", "Bottom · horizontal", "Notch"}));
}

TEST_F(DockTargets, ExactlyOneTargetIsLitAndOnlyAChangeRepaints)
{
    DockTargetsPanel panel;
    PaintCounter counter;
    panel.targets().installEventFilter(&counter);
    panel.showOn(wide, DockTarget::left);
    flush();
    EXPECT_EQ(panel.geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(panel.targets().visibleFrame(), Rect(0, 27, 1920, 1053));
    EXPECT_EQ(panel.targets().lit(), DockTarget::left);
    ASSERT_TRUE(panel.isVisible());
    // The counts so far serve as a baseline, since the number of paints a first showing takes is
    // not fixed. Requiring at least one proves that the filter sees them.
    const int redisplays = panel.targets().redisplays();
    const int paints = counter.paints;
    EXPECT_GE(paints, 1);

    for (int i = 0; i < 100; ++i)
        panel.showOn(wide, DockTarget::left);
    flush();
    EXPECT_EQ(panel.targets().redisplays(), redisplays);
    EXPECT_EQ(counter.paints, paints);

    panel.showOn(wide, DockTarget::notch);
    flush();
    EXPECT_EQ(panel.targets().redisplays(), redisplays + 1);
    // Exactly one more paint: moving the light from left to notch must not repaint once for each
    // target.
    EXPECT_EQ(counter.paints, paints + 1);
    EXPECT_EQ(panel.targets().lit(), DockTarget::notch);

    // Another display: the window follows its frame.
    panel.showOn(notched, DockTarget::notch);
    EXPECT_EQ(panel.geometry(), QRect(1920, 0, 1512, 982));
    // The frame is relative to the window, so x is 0 although the display starts at 1920, and the
    // height is 982 - 37 = 945.
    EXPECT_EQ(panel.targets().visibleFrame(), Rect(0, 37, 1512, 945));
}

TEST_F(DockTargets, TheLitTargetIsFilledAndStrokedInTheAccent)
{
    DockTargetsView view;
    view.resize(1920, 1080);
    view.setVisibleFrame(Rect(0, 27, 1920, 1053));
    view.setLit(DockTarget::bottom);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the image transparent wherever the view paints
    // nothing, so the alpha values below come from the targets alone.
    view.render(&image, {}, {}, QWidget::DrawChildren);
    const QList<DockTargetsView::Target> targets = DockTargetsView::targets(view.visibleFrame());
    const QRectF bottom = targets[DockTarget::bottom].zone.toQt();
    const QRectF left = targets[DockTarget::left].zone.toQt();
    // Inside the 4-point stroke: the accent itself; further in, the accent at 0.28.
    const QColor stroke = image.pixelColor(bottom.center().toPoint().x(), int(bottom.bottom()) - 2);
    EXPECT_EQ(stroke.rgb(), Theme::accent().rgb());
    // Six points below the top edge is past the 4-point stroke, and 30 from the left is well away
    // from the label in the middle.
    const QColor fill = image.pixelColor(int(bottom.left()) + 30, int(bottom.top()) + 6);
    // The tolerance covers 8-bit alpha: 0.28 * 255 = 71.4 is stored as a whole number, about
    // 0.278.
    EXPECT_NEAR(fill.alphaF(), 0.28, 0.01);
    // An unlit target: white at 0.07.
    const QColor other = image.pixelColor(int(left.left()) + 30, int(left.center().y()));
    EXPECT_NEAR(other.alphaF(), 0.07, 0.01);
    // Nothing between the targets.
    EXPECT_EQ(qAlpha(image.pixel(960, 500)), 0);
}

TEST_F(DockTargets, WithoutACompositorTheWindowIsCutToTheTargetsAndOpaque)
{
    CopiedMessageController::setCompositingOverride(false);
    DockTargetsPanel panel;
    panel.showOn(wide, DockTarget::right);
    const QRegion mask = panel.mask();
    const QList<DockTargetsView::Target> targets = DockTargetsView::targets(Rect(0, 27, 1920, 1053));
    // The display starts at 0, 0, so target coordinates and the window's mask coordinates agree
    // here.
    for (const DockTargetsView::Target &t : targets)
        EXPECT_TRUE(mask.contains(t.zone.toQt().center().toPoint())) << t.label.toStdString();
    EXPECT_FALSE(mask.contains(QPoint(960, 500)));
    EXPECT_FALSE(mask.contains(QPoint(13, 28))); // a rounded corner

    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    panel.targets().render(&image, {}, {}, QWidget::DrawChildren);
    const QRectF left = targets[DockTarget::left].zone.toQt();
    // Left is unlit, as right was shown. With compositing its fill has an alpha of only 0.07, but
    // here it must be fully opaque.
    EXPECT_EQ(qAlpha(image.pixel(int(left.left()) + 30, int(left.center().y()))), 255);
}
