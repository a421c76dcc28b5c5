// What is under way in the review when its capture changes or its window
// closes: two captures of one batch in the real window, driven as a user
// drives it (keys to the window's native window, clicks through it), with
// each capture's "capture.json" read back after every interleaving.
#include "export/imageencoder.h"
#include "menubar/copiedmessage.h"
#include "review/canvas/canvasfixture.h"
#include "review/canvas/canvasview.h"
#include "review/chrome/reviewtoolbar.h"
#include "review/chrome/toolbarbuttons.h"
#include "review/inspector/colourpicker.h"
#include "review/inspector/inspectorpanel.h"
#include "review/inspector/inspectorparts.h"
#include "review/inspector/paintrow.h"
#include "review/inspector/reviewinspector.h"
#include "review/reviewfixture.h"
#include "review/window/reviewhostingview.h"
#include "review/window/reviewhudwindow.h"
#include "review/window/reviewnavigation.h"
#include "review/window/reviewview.h"
#include "ui/motion.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using testsupport::ReviewFixture;
using namespace std::chrono_literals;

// Two white captures of one batch: A with a red rectangle stored, B with a
// blue one. The window shows at once (no compositor, no motion).
struct ReloadTest : ReviewFixture, testing::Test
{
    QUuid a;
    QUuid b;

    ReloadTest()
    {
        CopiedMessageController::setCompositingOverride(false);
        platform.virtualWorkspace().setReduceMotion(true);
        Motion::useWorkspace(&platform.virtualWorkspace());
        const PlatformDisplay d = testsupport::virtualDisplay({0, 0, 1920, 1080}, {0, 25, 1920, 1055});
        link.screen = TrayScreen{d, d.visibleFrame()};
        a = file({400, 300}, 1, marked(Rect(40, 40, 120, 80), MarkColor::red));
        b = file({400, 300}, 1, marked(Rect(200, 150, 120, 80), MarkColor::blue));
    }
    ~ReloadTest() override
    {
        files->releaseWrites();
        settle();
        controller.reset();
        Motion::useWorkspace(nullptr);
        CopiedMessageController::setCompositingOverride(std::nullopt);
    }

    static Annotations marked(Rect r, MarkColor colour)
    {
        Annotations out;
        out.marks.append(testsupport::rectMark(r, colour));
        return out;
    }

    // Opens the review on a capture as the tray does and lays the window out.
    void open(const QUuid &capture)
    {
        controller->open(capture);
        ASSERT_TRUE(window()->isVisible());
        view()->resize(window()->size());
        view()->relayout();
    }

    ReviewHUDWindow *window() const { return controller->hudWindow(); }
    ReviewView *view() const { return window()->findChild<ReviewHostingView *>()->view(); }
    QWindow *native() const { return window()->windowHandle(); }
    CanvasView *canvas() const { return qobject_cast<CanvasView *>(controller->canvasView()); }

    // A widget's point in the window's coordinates.
    QPoint inWindow(const QWidget *w, QPoint at) const { return w->mapTo(window(), at); }
    QPoint centreOf(const QWidget *w) const { return inWindow(w, w->rect().center()); }
    // A canvas pixel of the open capture in the window's coordinates.
    QPoint atPixel(Point pixel) const { return inWindow(canvas(), canvas()->toView(pixel).toQt().toPoint()); }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(native(), k, modifiers); }
    void click(QPoint at) { QTest::mouseClick(native(), Qt::LeftButton, Qt::NoModifier, at); }
    void clickPixel(Point pixel) { click(atPixel(pixel)); }
    // A press, two moves and a release on the canvas.
    void dragPixels(Point from, Point to)
    {
        QTest::mousePress(native(), Qt::LeftButton, Qt::NoModifier, atPixel(from));
        QTest::mouseMove(native(), atPixel(from + (to - from) * 0.5));
        QTest::mouseMove(native(), atPixel(to));
        QTest::mouseRelease(native(), Qt::LeftButton, Qt::NoModifier, atPixel(to));
    }
    // The rectangle tool chosen by its letter and a rectangle drawn with it;
    // the new mark is then selected with the select tool.
    void drawRect(Rect r)
    {
        key(Qt::Key_R);
        dragPixels(r.origin, Point{r.maxX(), r.maxY()});
    }
    // The window's own "Next capture" and "Previous capture" buttons.
    void next() { click(centreOf(view()->navigation()->nextButton())); }
    void previous() { click(centreOf(view()->navigation()->previousButton())); }
    // A press on the backdrop between the content and the held card.
    void clickBackdrop()
    {
        const QRect content = view()->contentArea();
        click(QPoint(content.right() + 12, content.center().y()));
    }

    ToolButton *toolButton(ReviewTool tool) const
    {
        for (ToolButton *button : view()->toolBar()->toolButtons())
            if (button->tool() == tool)
                return button;
        return nullptr;
    }
    // Rests the pointer on a tool's button: the inspector shows its look.
    void hover(ReviewTool tool)
    {
        ToolButton *button = toolButton(tool);
        ASSERT_NE(button, nullptr);
        // From the canvas onto the button, as the pointer comes.
        QTest::mouseMove(native(), atPixel({200, 150}));
        QTest::mouseMove(native(), atPixel({210, 160}));
        QTest::mouseMove(native(), centreOf(button));
        ASSERT_TRUE(controller->inspectorShown());
    }
    PaintRow *paintRow() const
    {
        InspectorRow *row = view()->inspector()->panel()->rowNamed(QStringLiteral("Colour"));
        return row ? dynamic_cast<PaintRow *>(row->content()) : nullptr;
    }
    // Opens the colour picker from a tool's inspector: for the selected
    // mark, else for the tool's next mark.
    void openPicker(ReviewTool tool)
    {
        hover(tool);
        PaintRow *row = paintRow();
        ASSERT_NE(row, nullptr);
        click(centreOf(row->addButton()));
        ASSERT_TRUE(controller->isPickingColor());
        ASSERT_NE(paintRow(), nullptr);
        ASSERT_NE(paintRow()->picker(), nullptr);
        ASSERT_EQ(controller->inspectorHolds(), 1);
    }
    // Opens the picker of the selected mark and moves its colour once: one
    // live preview on the mark.
    void pickOnce(ReviewTool tool)
    {
        openPicker(tool);
        QWidget *square = paintRow()->picker()->square();
        click(inWindow(square, QPoint(square->width() / 4, square->height() / 4)));
        ASSERT_EQ(controller->continuousEdit(), ContinuousEdit::recorded);
    }
    // The pointer rests on a tool's button, then leaves for the canvas: the
    // inspector hides 0.35 s later unless something holds it.
    [[nodiscard]] bool inspectorHidesAfterAVisit(ReviewTool tool)
    {
        hover(tool);
        QTest::mouseMove(native(), atPixel({200, 150}));
        advance(400ms);
        return !controller->inspectorShown();
    }

    [[nodiscard]] qsizetype undoEntries(const QUuid &capture) const
    {
        return controller->histories().value(capture).undo.size();
    }
    [[nodiscard]] qsizetype redoEntries(const QUuid &capture) const
    {
        return controller->histories().value(capture).redo.size();
    }
};

TEST_F(ReloadTest, APickLeftOpenIsCancelledOnItsOwnCaptureWhenTheNextOneOpens)
{
    open(a);
    // B gets an edit of its own in this run, so that it has an undo entry
    // a stray cancel could take.
    next();
    ASSERT_EQ(controller->captureID(), b);
    drawRect({60, 60, 100, 60});
    settle();
    const Annotations bAfterEdit = *stored(b);
    ASSERT_EQ(bAfterEdit.marks.size(), 2);
    ASSERT_EQ(undoEntries(b), 1);

    previous();
    ASSERT_EQ(controller->captureID(), a);
    drawRect({200, 180, 100, 60});
    settle();
    const Annotations aBeforePick = *stored(a);
    const Mark picked = aBeforePick.marks.last();
    ASSERT_EQ(controller->selectedMarkID(), picked.id);
    pickOnce(ReviewTool::rect);
    settle();
    ASSERT_TRUE(controller->annotations().marks.last().hex) << "the preview shows while the pick runs";
    ASSERT_EQ(*stored(a), aBeforePick) << "and stays unstored";

    next();
    EXPECT_EQ(controller->captureID(), b);
    EXPECT_FALSE(controller->isPickingColor());
    EXPECT_EQ(controller->inspectorHolds(), 0);
    settle();
    EXPECT_EQ(*stored(a), aBeforePick) << "the cancelled pick takes its preview back from A";
    EXPECT_EQ(*stored(b), bAfterEdit) << "B keeps its own edit";
    EXPECT_EQ(controller->annotations(), bAfterEdit);
    EXPECT_EQ(undoEntries(b), 1);
    EXPECT_EQ(undoEntries(a), 1) << "the pick leaves no step";

    previous();
    EXPECT_EQ(controller->annotations(), aBeforePick);
    // Undo in A takes back A's rectangle, and only that.
    key(Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(stored(a)->marks.size(), 1);
    EXPECT_EQ(*stored(b), bAfterEdit);
}

// A pick's previews, from the square and from the screen, show on the mark
// but leave "capture.json" as it was until the colour is added: Escape
// leaves it so, a click on "Add" stores the colour shown.
TEST_F(ReloadTest, APicksPreviewsAreStoredOnlyWhenTheColourIsAdded)
{
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::white);
    screen.setPixel(10, 10, qRgb(0x12, 0x34, 0x56));
    platform.virtualDisplays().addDisplay(testsupport::virtualDisplay({0, 0, 1920, 1080}, {0, 25, 1920, 1055}), screen);
    open(a);
    drawRect({200, 180, 100, 60});
    settle();
    const Annotations beforePick = *stored(a);
    const Mark picked = beforePick.marks.last();
    ASSERT_EQ(controller->selectedMarkID(), picked.id);
    const auto shownHex = [&] { return controller->annotations().marks.last().hex; };
    const auto fileBytes = [&] {
        QFile f(recordPath(a));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray fileBefore = fileBytes();

    for (const bool add : {false, true}) {
        SCOPED_TRACE(add ? "added" : "escaped");
        pickOnce(ReviewTool::rect);
        settle();
        ASSERT_TRUE(shownHex()) << "the square's colour shows on the mark";
        EXPECT_EQ(fileBytes(), fileBefore) << "the square's preview was stored";

        // A colour from the screen: shown, not stored.
        click(centreOf(paintRow()->picker()->samplerButton()));
        QPointer<QWidget> sampler;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && (w->windowFlags() & Qt::X11BypassWindowManagerHint))
                    sampler = w;
            return sampler != nullptr;
        }, 5000));
        QTest::mouseClick(sampler->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        EXPECT_EQ(shownHex(), 0x123456u);
        EXPECT_TRUE(controller->isPickingColor());
        settle();
        EXPECT_EQ(fileBytes(), fileBefore) << "the sampled preview was stored";

        if (add) {
            click(centreOf(paintRow()->picker()->addButton()));
            EXPECT_FALSE(controller->isPickingColor());
            settle();
            ASSERT_TRUE(stored(a));
            EXPECT_EQ(stored(a)->marks.last().hex, 0x123456u) << "the added colour was not stored";
            EXPECT_EQ(*stored(a), controller->annotations());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sampler || !sampler->isVisible(); }, 2000));
            key(Qt::Key_Escape);
            EXPECT_FALSE(controller->isPickingColor());
            EXPECT_EQ(controller->annotations(), beforePick) << "Escape leaves the colour shown";
            settle();
            EXPECT_EQ(fileBytes(), fileBefore) << "Escape changed capture.json";
            EXPECT_EQ(undoEntries(a), 1) << "the cancelled pick leaves no step";
        }
    }
    EXPECT_EQ(undoEntries(a), 2) << "the rectangle, then the colour added";
}

TEST_F(ReloadTest, APickLeftOpenIsCancelledWhenTheWindowClosesAndLetsTheInspectorGo)
{
    open(a);
    next();
    drawRect({60, 60, 100, 60});
    settle();
    const Annotations bAfterEdit = *stored(b);
    previous();
    drawRect({200, 180, 100, 60});
    settle();
    const Annotations aBeforePick = *stored(a);
    pickOnce(ReviewTool::rect);

    clickBackdrop();
    ASSERT_FALSE(window()->isVisible());
    EXPECT_FALSE(controller->isPickingColor());
    EXPECT_EQ(controller->inspectorHolds(), 0);
    EXPECT_FALSE(controller->inspectorShown());
    settle();
    EXPECT_EQ(*stored(a), aBeforePick) << "a colour never added is not kept";

    // Opening B later touches neither capture.
    open(b);
    settle();
    EXPECT_EQ(*stored(b), bAfterEdit);
    EXPECT_EQ(*stored(a), aBeforePick);
    EXPECT_EQ(undoEntries(b), 1);
    // The inspector comes and goes with the pointer again.
    EXPECT_FALSE(controller->inspectorShown());
    EXPECT_TRUE(inspectorHidesAfterAVisit(ReviewTool::rect));

    // Back on A, its one step is the rectangle.
    open(a);
    EXPECT_EQ(controller->annotations(), aBeforePick);
    EXPECT_EQ(undoEntries(a), 1);
}

TEST_F(ReloadTest, APickForTheNextMarkLeftOpenEndsWhenTheWindowClosesAndReopeningTheCaptureKeepsNoHold)
{
    open(a);
    key(Qt::Key_R);
    ASSERT_FALSE(controller->selectedMarkID());
    openPicker(ReviewTool::rect);
    clickBackdrop();
    ASSERT_FALSE(window()->isVisible());
    EXPECT_FALSE(controller->isPickingColor());
    EXPECT_EQ(controller->inspectorHolds(), 0);

    // The same capture again: nothing about it changed, and nothing holds the inspector.
    open(a);
    EXPECT_FALSE(controller->isPickingColor());
    EXPECT_EQ(paintRow() ? paintRow()->adding() : false, false);
    EXPECT_TRUE(inspectorHidesAfterAVisit(ReviewTool::rect));
    settle();
    EXPECT_EQ(stored(a)->marks.size(), 1);
}

// A tool's state begun on one capture, then something that ends it, then
// the input that would finish the mark.
struct HalfMadeCase
{
    const char *name;
    Qt::Key toolKey;
    QList<Point> begun;  // clicks that begin the mark
    enum class End { nextCapture, closeAndReopen, sameToolAgain } end;
    bool finishWithReturn; // else with one more click
};

void PrintTo(const HalfMadeCase &c, std::ostream *out)
{
    *out << c.name;
}

class HalfMadeMark : public ReloadTest, public testing::WithParamInterface<HalfMadeCase>
{
};

TEST_P(HalfMadeMark, DoesNotOutliveWhatEndsIt)
{
    const HalfMadeCase &c = GetParam();
    open(a);
    key(c.toolKey);
    for (const Point &p : c.begun)
        clickPixel(p);
    QUuid finishedOn = a;
    switch (c.end) {
    case HalfMadeCase::End::nextCapture:
        key(Qt::Key_Right);
        finishedOn = b;
        break;
    case HalfMadeCase::End::closeAndReopen:
        clickBackdrop();
        ASSERT_FALSE(window()->isVisible());
        open(a);
        break;
    case HalfMadeCase::End::sameToolAgain:
        key(c.toolKey);
        break;
    }
    ASSERT_EQ(controller->captureID(), finishedOn);
    const Annotations before = *stored(finishedOn);
    if (c.finishWithReturn)
        key(Qt::Key_Return);
    else
        clickPixel({300, 250});
    EXPECT_FALSE(controller->isEditingText());
    EXPECT_EQ(controller->annotations(), before);
    settle();
    EXPECT_EQ(*stored(finishedOn), before);
    EXPECT_EQ(undoEntries(finishedOn), 0);
    EXPECT_EQ(stored(a)->marks.size(), 1);
    EXPECT_EQ(stored(b)->marks.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, HalfMadeMark,
    testing::Values(
        HalfMadeCase{"PathThenNext", Qt::Key_P, {{50, 200}, {150, 250}}, HalfMadeCase::End::nextCapture, true},
        HalfMadeCase{"PathThenClose", Qt::Key_P, {{50, 200}, {150, 250}}, HalfMadeCase::End::closeAndReopen, true},
        HalfMadeCase{"PathThenPathAgain", Qt::Key_P, {{50, 200}, {150, 250}}, HalfMadeCase::End::sameToolAgain,
                     true},
        HalfMadeCase{"MagnifierSpotThenNext", Qt::Key_M, {{80, 220}}, HalfMadeCase::End::nextCapture, false},
        HalfMadeCase{"MagnifierSpotThenMagnifierAgain", Qt::Key_M, {{80, 220}}, HalfMadeCase::End::sameToolAgain,
                     false},
        HalfMadeCase{"CalloutAnchorThenClose", Qt::Key_N, {{80, 220}}, HalfMadeCase::End::closeAndReopen, false},
        HalfMadeCase{"CalloutAnchorThenNext", Qt::Key_N, {{80, 220}}, HalfMadeCase::End::nextCapture, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReloadTest, AnEditWhoseWriteIsHeldBackIsShownAndKeptWhenTheCaptureIsOpenedAgain)
{
    const QString record = recordPath(a);
    open(a);
    files->holdWrites([record](const QString &path) { return path == record; });
    drawRect({200, 180, 100, 60});
    const Annotations edited = controller->annotations();
    ASSERT_EQ(edited.marks.size(), 2);
    const QColor edgeShown = controller->rendered().pixelColor(200, 200);
    ASSERT_NE(edgeShown, QColor(Qt::white));
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->held == 1; }, 20000)) << "the store is writing A";

    key(Qt::Key_Right);
    ASSERT_EQ(controller->captureID(), b);
    key(Qt::Key_Left);
    ASSERT_EQ(controller->captureID(), a);
    EXPECT_EQ(controller->annotations(), edited) << "the value last shown, not the one published before it";
    EXPECT_EQ(controller->rendered().pixelColor(200, 200), edgeShown);

    drawRect({60, 150, 80, 60});
    ASSERT_EQ(controller->annotations().marks.size(), 3);
    files->releaseWrites();
    settle();
    EXPECT_EQ(*stored(a), controller->annotations()) << "both rectangles are in A's record";
    EXPECT_EQ(undoEntries(a), 2);

    key(Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(*stored(a), edited);
    key(Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(stored(a)->marks.size(), 1);
    EXPECT_EQ(redoEntries(a), 2);
}

TEST_F(ReloadTest, APictureBroughtBackByUndoAfterAReloadIsDrawn)
{
    open(a);
    QImage green(60, 40, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    controller->addPictures({{*ImageEncoder::encode(green, ImageFormat::png, 1, 0.9), QStringLiteral("png")}},
                            {300, 220});
    settle();
    ASSERT_EQ(stored(a)->marks.size(), 2);
    const Mark picture = stored(a)->marks.last();
    ASSERT_TRUE(picture.isImage());
    ASSERT_EQ(controller->selectedMarkID(), picture.id);

    key(Qt::Key_Delete);
    settle();
    ASSERT_EQ(stored(a)->marks.size(), 1);
    next();
    previous();
    ASSERT_EQ(controller->captureID(), a);
    EXPECT_TRUE(controller->layerImages().isEmpty()) << "nothing names the picture at this load";

    key(Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(stored(a)->marks.size(), 2);
    EXPECT_EQ(controller->layerImages().size(), 1);
    EXPECT_TRUE(testsupport::near(controller->rendered().pixelColor(300, 220), QColor(0, 200, 0), 8));
    const std::optional<QImage> copied = controller->flattenedImage();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(testsupport::near(copied->pixelColor(300, 220), QColor(0, 200, 0), 8)) << "what Ctrl+Return shows";

    // Redo takes it away again, and a further undo brings it back drawn.
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    next();
    previous();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(testsupport::near(controller->rendered().pixelColor(300, 220), QColor(0, 200, 0), 8));
}

} // namespace
