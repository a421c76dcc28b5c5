#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "menubar/copiedmessage.h"
#include "review/canvas/canvasview.h"
#include "review/chrome/reviewpalette.h"
#include "review/chrome/reviewtoolbar.h"
#include "review/chrome/toolbarbuttons.h"
#include "review/inspector/colourpicker.h"
#include "review/inspector/hidesamples.h"
#include "review/inspector/inspectorpanel.h"
#include "review/inspector/inspectorparts.h"
#include "review/inspector/paintrow.h"
#include "review/inspector/reviewinspector.h"
#include "review/inspector/segmentedrow.h"
#include "review/reviewfixture.h"
#include "review/window/reviewhostingview.h"
#include "review/window/reviewhudwindow.h"
#include "review/window/reviewview.h"
#include "ui/motion.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVariantAnimation>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

// The inspector in the real review window over real files: keys go to the
// window's native window (the review's key table sees them first, as on the
// desktop), and clicks go to the widget under the pointer through the
// application, so that what a control leaves goes on to its parents.

namespace {

using testsupport::rectMark;
using testsupport::ReviewFixture;
using namespace std::chrono_literals;

struct InspectorWindowTest : ReviewFixture, testing::Test
{
    PlatformDisplay display;

    InspectorWindowTest()
    {
        CopiedMessageController::setCompositingOverride(false);
        Motion::useWorkspace(&platform.virtualWorkspace());
        platform.virtualWorkspace().setReduceMotion(true);
        display.id = 1;
        display.name = QStringLiteral("virtual-1");
        display.frame = Rect(0, 0, 1920, 1080);
        display.isMain = true;
        display.workArea = Rect(0, 25, 1920, 1055);
        link.screen = TrayScreen{display, display.visibleFrame()};
    }
    ~InspectorWindowTest() override
    {
        settle();
        controller.reset();
        Motion::useWorkspace(nullptr);
        CopiedMessageController::setCompositingOverride(std::nullopt);
    }

    [[nodiscard]] ReviewHUDWindow *window() const { return controller->hudWindow(); }
    [[nodiscard]] QWindow *native() const { return window()->windowHandle(); }
    [[nodiscard]] ReviewView *view() const { return window()->findChild<ReviewHostingView *>()->view(); }
    [[nodiscard]] ReviewInspector *inspector() const { return view()->inspector(); }
    [[nodiscard]] InspectorPanel *panel() const { return inspector()->panel(); }
    [[nodiscard]] CanvasView *canvas() const { return qobject_cast<CanvasView *>(controller->canvasView()); }

    void open(const QUuid &id)
    {
        controller->open(id);
        window()->activateWindow();
        QApplication::setActiveWindow(window());
        QCoreApplication::processEvents();
    }
    // Opens a capture and selects a rectangle on it; the inspector shows it.
    Mark openWithSelectedRect(QSize size = {800, 600})
    {
        open(file(size));
        const Mark mark = rectMark({100, 100, 200, 150});
        controller->setTool(ReviewTool::select);
        controller->addMark(mark);
        controller->setSelectedMarkID(mark.id);
        controller->showInspector(ReviewTool::rect);
        QCoreApplication::processEvents();
        return mark;
    }

    // A point of `widget` in the window.
    [[nodiscard]] QPoint at(const QWidget *widget, QPoint p) const { return widget->mapTo(window(), p); }
    [[nodiscard]] QPoint centreOf(const QWidget *widget) const { return at(widget, widget->rect().center()); }

    // The widget a press at `p` (window coordinates) goes to, as Qt finds it.
    [[nodiscard]] QWidget *under(QPoint p) const
    {
        QWidget *w = window()->childAt(p);
        return w ? w : window();
    }
    // Presses, moves and releases come from the window system to the native
    // window: Qt finds the widget under the pointer, gives it the focus its
    // policy asks for, and hands on to its parents what it leaves.
    void click(QPoint p)
    {
        QTest::mousePress(native(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(native(), Qt::LeftButton, {}, p);
        QCoreApplication::processEvents();
    }
    // As X11 gives it: press, release, a double click in place of the second
    // press, release; the last two to the widget the first press went to.
    void doubleClick(QPoint p)
    {
        const QPointer<QWidget> target = under(p);
        QTest::mousePress(native(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(native(), Qt::LeftButton, {}, p);
        if (target) {
            const QPoint local = target->mapFrom(window(), p);
            QMouseEvent dbl(QEvent::MouseButtonDblClick, local, window()->mapToGlobal(p), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &dbl);
        }
        if (target) {
            const QPoint local = target->mapFrom(window(), p);
            QMouseEvent up(QEvent::MouseButtonRelease, local, window()->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
            QApplication::sendEvent(target, &up);
        }
        QCoreApplication::processEvents();
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(native(), Qt::LeftButton, {}, from);
        QTest::mouseMove(native(), from + (to - from) / 2);
        QTest::mouseMove(native(), to);
        QTest::mouseRelease(native(), Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(native(), Qt::Key(k), modifiers);
        // The canvas asks for the keyboard on the next turn after a change.
        QCoreApplication::processEvents();
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            key(c.toUpper().unicode());
    }

    [[nodiscard]] PaintRow *colourRow() const
    {
        InspectorRow *row = panel()->rowNamed(QStringLiteral("Colour"));
        return row ? dynamic_cast<PaintRow *>(row->content()) : nullptr;
    }
    [[nodiscard]] SegmentedRow *weights() const
    {
        InspectorRow *row = panel()->rowNamed(QStringLiteral("Weight"));
        return row ? dynamic_cast<SegmentedRow *>(row->content()) : nullptr;
    }
    // Opens the colour picker with the add button.
    ColourPicker *openPicker()
    {
        PaintRow *row = colourRow();
        if (!row || !row->addButton())
            return nullptr;
        click(centreOf(row->addButton()));
        return colourRow() ? colourRow()->picker() : nullptr;
    }

    // The window as the backing store holds it, as drawn on the screen.
    [[nodiscard]] QImage shown() const
    {
        window()->repaint();
        return window()->screen()->grabWindow(window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// A user clicks where no control is: on the header beside the title, on a
// row's label, in the padding of a segmented row, one point beside a
// swatch. The panel keeps those clicks: the review stays open and nothing
// changes, single or double.
TEST_F(InspectorWindowTest, ClicksOnThePanelBetweenItsControlsLeaveTheReviewOpen)
{
    const Mark mark = openWithSelectedRect();
    ASSERT_TRUE(inspector()->isVisible());
    ASSERT_EQ(panel()->header()->subtitle(), QStringLiteral("1 selected"));
    const Annotations before = controller->annotations();

    ASSERT_NE(panel()->rowNamed(QStringLiteral("Weight")), nullptr);
    ASSERT_NE(weights(), nullptr);
    ASSERT_NE(colourRow(), nullptr);
    const struct
    {
        const char *name;
        std::function<QPoint()> point;
    } spots[] = {
        {"header", [&] { return at(panel()->header(), {panel()->header()->width() - 8, 12}); }},
        {"row label", [&] { return centreOf(panel()->rowNamed(QStringLiteral("Weight"))->findChild<QLabel *>()); }},
        {"between segments", [&] { return at(weights(), {weights()->width() / 2, 0}); }},
        {"beside a swatch",
         [&] {
             const QAbstractButton *swatch = colourRow()->swatches().front();
             return at(swatch, {2, swatch->height() / 2});
         }},
        {"panel's bottom padding", [&] { return at(inspector(), {100, inspector()->height() - 1}); }},
    };
    for (const auto &spot : spots) {
        click(spot.point());
        EXPECT_TRUE(controller->isReviewOpen()) << spot.name;
        EXPECT_EQ(controller->selectedMarkID(), mark.id) << spot.name;
        doubleClick(spot.point());
        EXPECT_TRUE(controller->isReviewOpen()) << spot.name << ", double";
        EXPECT_EQ(controller->annotations(), before) << spot.name;
    }
    // The inspector's own controls still take their clicks: "L" under
    // Weight, and a double click on "S" makes it small again.
    click(centreOf(weights()->segment(2)));
    EXPECT_EQ(controller->selectedMark()->weight, MarkWeight::large);
    doubleClick(centreOf(weights()->segment(0)));
    EXPECT_EQ(controller->selectedMark()->weight, MarkWeight::small);
    QAbstractButton *blue = nullptr;
    for (QAbstractButton *b : colourRow()->swatches())
        if (b->toolTip() == QStringLiteral("Blue"))
            blue = b;
    ASSERT_NE(blue, nullptr);
    doubleClick(centreOf(blue));
    EXPECT_EQ(controller->selectedMark()->color, MarkColor::blue);
    EXPECT_TRUE(controller->isReviewOpen());

    // Away from the panel a click is the canvas's and the backdrop's: the
    // first drops the selection, the next closes the review.
    click({1000, 1040});
    EXPECT_EQ(controller->selectedMarkID(), std::nullopt);
    click({1000, 1040});
    EXPECT_FALSE(controller->isReviewOpen());
}

// Beside, above and below the drawn panel the pointer is over what lies
// there: with the picture zoomed in under the column, a rectangle dragged
// from just below the panel is drawn.
TEST_F(InspectorWindowTest, BesideThePanelTheCanvasTakesThePointer)
{
    open(file({1600, 1200}));
    controller->setZoom(2.0);
    controller->setTool(ReviewTool::rect);
    controller->showInspector(ReviewTool::rect);
    QCoreApplication::processEvents();
    ASSERT_TRUE(inspector()->isVisible());
    const QRect panelInWindow(at(inspector(), {0, 0}), inspector()->size());
    ASSERT_EQ(panelInWindow.width(), 212);

    const QPoint below(panelInWindow.center().x(), panelInWindow.bottom() + 21);
    ASSERT_TRUE(canvas()->imageRect().toQt().contains(canvas()->mapFrom(window(), below))) << "the picture lies there";
    EXPECT_EQ(under(below), canvas());
    const QPoint above(panelInWindow.center().x(), panelInWindow.top() - 21);
    EXPECT_EQ(under(above), canvas());
    drag(below, below + QPoint(80, 60));
    ASSERT_EQ(controller->annotations().marks.size(), 1);
    EXPECT_TRUE(controller->annotations().marks.front().kind.is<Mark::Kind::Rect>());
    EXPECT_TRUE(controller->isReviewOpen());
}

// While hidden the inspector takes no part in the window's painting: beside
// the tool bar the backdrop is dimmed like everywhere else.
TEST_F(InspectorWindowTest, TheHiddenInspectorLeavesTheBackdropDimmed)
{
    QImage contents(1920, 1080, QImage::Format_RGB32);
    contents.fill(QColor(200, 180, 160));
    platform.virtualDisplays().addDisplay(display, contents);
    ShareableContentCache content(platform);
    ScreenCapturer capturer(platform, content);
    controller->setCapturer(&capturer);
    openWithSelectedRect({200, 150});
    ASSERT_FALSE(view()->backdrop().isNull());

    for (const bool shownFirst : {true, false}) {
        if (shownFirst) {
            controller->showInspector(ReviewTool::rect);
            QCoreApplication::processEvents();
            ASSERT_TRUE(inspector()->isVisible());
        }
        controller->hideInspector();
        QCoreApplication::processEvents();
        EXPECT_FALSE(inspector()->isVisible());
        const QImage image = shown();
        ASSERT_FALSE(image.isNull());
        const QColor far = image.pixelColor(1000, 1000);
        const QPoint column = view()->inspector()->columnOrigin().toPoint() + QPoint(106, 200);
        // Beside the bar, past the reach of its shadow.
        for (const QPoint p : {column, column + QPoint(0, 300), column + QPoint(-60, 0), column + QPoint(100, 500)})
            EXPECT_EQ(image.pixelColor(p), far) << p.x() << ", " << p.y() << (shownFirst ? " after showing" : "");
        EXPECT_NE(far, QColor(Qt::black));
    }
    settle();
    controller.reset();
}

// Typing a hex colour for the selected mark keeps the keyboard in the field
// through every live preview: the mark takes the whole colour, and letters
// never reach the review's keys.
TEST_F(InspectorWindowTest, TypingAHexColourKeepsTheKeyboardInTheField)
{
    const Mark mark = openWithSelectedRect();
    ColourPicker *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), picker->field());
    ASSERT_TRUE(controller->isTypingHex());

    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("00CC88"));
    EXPECT_EQ(picker->field()->text(), QStringLiteral("00CC88"));
    EXPECT_EQ(QApplication::focusWidget(), picker->field());
    ASSERT_TRUE(controller->selectedMark());
    EXPECT_EQ(controller->selectedMark()->hex, 0x00CC88u);
    EXPECT_EQ(controller->selectedMarkID(), mark.id);
    EXPECT_EQ(controller->tool(), ReviewTool::select) << "C and E stayed in the field";

    // Further letters go on into the field too, and Return adds the colour.
    key(Qt::Key_Backspace);
    type(QStringLiteral("E"));
    EXPECT_EQ(picker->field()->text(), QStringLiteral("00CC8E"));
    key(Qt::Key_Return);
    EXPECT_FALSE(colourRow()->adding());
    EXPECT_EQ(controller->selectedMark()->hex, 0x00CC8Eu);
    EXPECT_TRUE(controller->isReviewOpen());
}

// A text being retyped, its colour picked in the colour row's picker: however
// the picker closes (Return adds the typed colour, Esc or a second click on
// the add button cancels it), the keyboard is the text's again: the letters
// typed next go on into it and reach "capture.json", and Escape ends the edit.
struct PickerLetGoTest;

struct PickerClosing
{
    const char *name;
    std::function<void(PickerLetGoTest &)> close;
    std::optional<quint32> hex;  // the text's colour afterwards
};

struct PickerLetGoTest : InspectorWindowTest, testing::WithParamInterface<PickerClosing>
{
};

TEST_P(PickerLetGoTest, LettersTypedAfterThePickerClosesGoOnIntoTheText)
{
    const QUuid id = file({800, 600});
    open(id);
    const Mark mark = Mark::make(QUuid::createUuid(), Mark::Kind::Text{{300, 300}, QStringLiteral("Hello")},
                                 MarkColor::blue, MarkWeight::medium);
    controller->setTool(ReviewTool::select);
    controller->addMark(mark);
    QCoreApplication::processEvents();
    doubleClick(at(canvas(), canvas()->toView(controller->markFrame(mark).center()).toQt().toPoint()));
    ASSERT_TRUE(controller->isEditingText()) << "the double click opens the text";
    ASSERT_NE(canvas()->textView(), nullptr);
    ASSERT_EQ(QApplication::focusWidget(), canvas()->textView());
    controller->showInspector(ReviewTool::text);
    QCoreApplication::processEvents();

    ColourPicker *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), picker->field());
    ASSERT_TRUE(controller->isEditingText()) << "a click in the inspector leaves the edit open";
    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("00CC88"));
    GetParam().close(*this);
    ASSERT_FALSE(colourRow()->adding()) << "the picker stayed open";
    EXPECT_EQ(QApplication::focusWidget(), canvas()->textView());

    type(QStringLiteral(" ok"));
    ASSERT_NE(canvas()->textView(), nullptr);
    EXPECT_EQ(canvas()->textView()->text(), QStringLiteral("Hello ok"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->isEditingText()) << "Escape ends the edit";
    EXPECT_TRUE(controller->isReviewOpen());
    settle();
    const std::optional<Annotations> saved = stored(id);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->marks.size(), 1);
    const auto *text = saved->marks.front().kind.get<Mark::Kind::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->string, QStringLiteral("Hello ok"));
    EXPECT_EQ(saved->marks.front().hex, GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(
    Closings, PickerLetGoTest,
    testing::Values(PickerClosing{"return", [](PickerLetGoTest &t) { t.key(Qt::Key_Return); }, 0x00CC88u},
                    PickerClosing{"escape", [](PickerLetGoTest &t) { t.key(Qt::Key_Escape); }, std::nullopt},
                    PickerClosing{"add_button_again",
                                  [](PickerLetGoTest &t) { t.click(t.centreOf(t.colourRow()->addButton())); },
                                  std::nullopt}),
    [](const testing::TestParamInfo<PickerClosing> &info) { return std::string(info.param.name); });

// A focused part of the picker sees its keys before the review's table: the
// arrows step the square and the bar, not the captures; Esc cancels the
// pick, not the selection or the review.
TEST_F(InspectorWindowTest, ThePickersPartsTakeTheirKeysBeforeTheReview)
{
    const QUuid first = file({800, 600});
    file({800, 600}); // a second capture: → would step to it
    open(first);
    const Mark mark = rectMark({100, 100, 200, 150});
    controller->setTool(ReviewTool::select);
    controller->addMark(mark);
    controller->setSelectedMarkID(mark.id);
    controller->showInspector(ReviewTool::rect);
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->position(), 1);

    for (const bool square : {true, false}) {
        ColourPicker *picker = openPicker();
        ASSERT_NE(picker, nullptr);
        QWidget *part = square ? picker->square() : picker->hueBar();
        click(centreOf(part));
        ASSERT_EQ(QApplication::focusWidget(), part);
        const double saturation = picker->saturation();
        const double hue = picker->hue();
        key(Qt::Key_Right);
        key(Qt::Key_Right, Qt::ShiftModifier);
        if (square) {
            EXPECT_NEAR(picker->saturation(), std::min(1.0, saturation + 0.11), 0.02);
        } else {
            EXPECT_NEAR(picker->hue(), std::min(360.0, hue + 11), 1.5);
        }
        key(Qt::Key_Left);
        EXPECT_EQ(controller->position(), 1) << "the arrows stayed in the picker";
        EXPECT_EQ(controller->captureID(), first);
        if (square) {
            const double brightness = picker->brightness();
            key(Qt::Key_Down);
            EXPECT_NEAR(picker->brightness(), brightness - 0.01, 0.011);
        }
        const std::optional<quint32> picked = controller->selectedMark()->hex;
        EXPECT_TRUE(picked.has_value()) << "the mark follows the pick";
        key(Qt::Key_Escape);
        EXPECT_FALSE(colourRow()->adding()) << "Esc cancels the pick";
        EXPECT_TRUE(controller->isReviewOpen());
        ASSERT_EQ(controller->selectedMarkID(), mark.id);
        EXPECT_EQ(controller->selectedMark()->hex, mark.hex) << "and takes its preview back";
        EXPECT_EQ(controller->selectedMark()->color, mark.color);
    }
    // Back with the canvas, the keys are the review's again.
    key(Qt::Key_Escape);
    EXPECT_EQ(controller->selectedMarkID(), std::nullopt);
    key(Qt::Key_Right);
    EXPECT_EQ(controller->position(), 2);
}

// With the picker open, every other row shows what was chosen, then and
// after the picker has closed.
TEST_F(InspectorWindowTest, OtherRowsFollowTheirChoicesWhileThePickerIsOpen)
{
    open(file({800, 600}));
    controller->setTool(ReviewTool::rect);
    controller->showInspector(ReviewTool::rect);
    QCoreApplication::processEvents();
    ColourPicker *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    PaintRow *row = colourRow();

    ASSERT_NE(weights(), nullptr);
    click(centreOf(weights()->segment(2)));
    EXPECT_EQ(controller->toolWeight(), MarkWeight::large);
    EXPECT_EQ(weights()->selected(), 2) << "L shows as chosen";
    EXPECT_EQ(colourRow(), row) << "the colour row stays";
    EXPECT_TRUE(row->adding());
    EXPECT_EQ(row->picker(), picker);

    click(centreOf(row->addButton()));
    EXPECT_FALSE(colourRow()->adding());
    EXPECT_EQ(weights()->selected(), 2) << "and still after the picker closed";

    // With a mark selected the choice ends the pick and shows on the mark.
    const Mark mark = rectMark({100, 100, 200, 150});
    controller->setTool(ReviewTool::select);
    controller->addMark(mark);
    controller->setSelectedMarkID(mark.id);
    controller->showInspector(ReviewTool::rect);
    QCoreApplication::processEvents();
    ASSERT_NE(openPicker(), nullptr);
    click(centreOf(weights()->segment(0)));
    EXPECT_EQ(controller->selectedMark()->weight, MarkWeight::small);
    EXPECT_EQ(weights()->selected(), 0);
}

// With nothing selected the colour row shows the tool's colour for the side
// under the pointer: the light side's over the white half of the capture,
// the dark side's over the black half.
TEST_F(InspectorWindowTest, TheColourRowFollowsTheSideUnderThePointer)
{
    open(file({800, 600}));
    blackenRightHalf();
    ReviewToolMemory memory = controller->toolMemory();
    ReviewToolMemory::Entry entry = memory.entry(ReviewToolMemory::Slot::rect);
    entry.light = MarkColor::orange;
    entry.dark = MarkColor::blue;
    memory.setEntry(ReviewToolMemory::Slot::rect, entry);
    controller->rememberTools(memory);
    controller->setTool(ReviewTool::rect);
    controller->showInspector(ReviewTool::rect);
    QCoreApplication::processEvents();

    const auto moveTo = [&](Point pixel) {
        const QPoint p = at(canvas(), canvas()->toView(pixel).toQt().toPoint());
        QTest::mouseMove(native(), p);
        QCoreApplication::processEvents();
    };
    const auto chosen = [&]() -> std::optional<QString> {
        if (!colourRow())
            return std::nullopt;
        for (QAbstractButton *b : colourRow()->swatches())
            if (b->isChecked())
                return b->toolTip();
        return std::nullopt;
    };
    moveTo({700, 300});
    ASSERT_FALSE(controller->hoverIsLight());
    EXPECT_EQ(chosen(), QStringLiteral("Blue"));
    moveTo({100, 300});
    ASSERT_TRUE(controller->hoverIsLight());
    EXPECT_EQ(chosen(), QStringLiteral("Orange"));
    moveTo({700, 300});
    EXPECT_EQ(chosen(), QStringLiteral("Blue"));
}

// The hide styles' grid lies whole in its row: its rings and the labels of
// the last column ("Line", "Marker") are not cut.
TEST_F(InspectorWindowTest, TheHideStyleGridIsNotCut)
{
    open(file({800, 600}));
    controller->setTool(ReviewTool::hide);
    controller->showInspector(ReviewTool::hide);
    QCoreApplication::processEvents();
    InspectorRow *row = panel()->rowNamed(QStringLiteral("Style"));
    ASSERT_NE(row, nullptr);
    auto *grid = dynamic_cast<HideStyleGrid *>(row->content());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->width(), grid->sizeHint().width());
    EXPECT_EQ(grid->visibleRegion(), QRegion(grid->rect()));
    // The samples line up with the rows' text, 12 points in from the panel's edge.
    const QRect sample = grid->sampleRect(HideStyle::blur).toAlignedRect();
    EXPECT_EQ(at(grid, sample.topLeft()).x() - at(inspector(), {0, 0}).x(), 12);
    EXPECT_EQ(at(grid, grid->sampleRect(HideStyle::lineRedact).toAlignedRect().topRight()).x()
                  - at(inspector(), {0, 0}).x(),
              212 - 12 - 1);
}

// Moving from one tool button to another while the inspector shows, the
// panel slides to the new button over its 0.12 s instead of jumping.
TEST_F(InspectorWindowTest, ThePanelSlidesFromButtonToButton)
{
    platform.virtualWorkspace().setReduceMotion(false);
    open(file({800, 600}));
    controller->setTool(ReviewTool::select);
    const QList<ReviewTool> bar = controller->barTools();
    ASSERT_GE(bar.size(), 6);
    controller->showInspector(bar[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->inspectorShown() == 1; }, 2000));
    const int from = inspector()->y();
    QList<int> seen;
    QObject listening; // the review outlives this body
    QObject::connect(controller.get(), &ReviewController::inspectorMotionChanged, &listening,
                     [&] { seen.append(inspector()->y()); });
    controller->showInspector(bar[5]);
    EXPECT_EQ(seen.front(), from) << "it starts where it was";
    // Halfway through, held there: a loaded machine's late frames would
    // otherwise skip straight to the end.
    QVariantAnimation *running = nullptr;
    for (QVariantAnimation *a : controller->findChildren<QVariantAnimation *>())
        if (a->state() == QAbstractAnimation::Running)
            running = a;
    ASSERT_NE(running, nullptr);
    running->pause();
    running->setCurrentTime(running->duration() / 2);
    const int to = from + 4 * ReviewToolBar::pitch;
    EXPECT_GT(inspector()->y(), from) << "it passes the buttons between";
    EXPECT_LT(inspector()->y(), to) << "it passes the buttons between";
    running->resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector()->y() == to; }, 2000));
}

// The picker fades in and out by its own painting, without warnings.
TEST_F(InspectorWindowTest, ThePickerFadesWithoutPainterWarnings)
{
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (m.contains(QStringLiteral("QPainter")) || m.contains(QStringLiteral("save/restore")))
            warnings.append(m);
    });
    platform.virtualWorkspace().setReduceMotion(false);
    openWithSelectedRect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->inspectorShown() == 1; }, 2000));
    ColourPicker *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    const QPointer<ColourPicker> guard(picker);
    EXPECT_LT(picker->fade(), 1) << "it fades in";
    ASSERT_TRUE(QTest::qWaitFor([&] {
        (void)shown();
        return guard && guard->fade() == 1;
    }, 3000));
    click(centreOf(colourRow()->addButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        (void)shown();
        return !guard;
    }, 3000));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// The review's tool tips are drawn in its own dark colours, and a tool
// button's tip stands above the button, clear of the inspector beside it.
TEST_F(InspectorWindowTest, ToolTipsInTheReviewsColoursClearOfTheInspector)
{
    openWithSelectedRect();
    ReviewToolBar *bar = view()->toolBar();
    ToolButton *button = nullptr;
    for (ToolButton *b : bar->toolButtons())
        if (b->tool() == ReviewTool::rect)
            button = b;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(inspector()->isVisible());
    const QPoint pointer = button->rect().center();
    QHelpEvent help(QEvent::ToolTip, pointer, button->mapToGlobal(pointer));
    QApplication::sendEvent(button, &help);
    QWidget *tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w;
        return tip != nullptr;
    }, 2000));
    EXPECT_EQ(tip->palette().color(QPalette::ToolTipBase), reviewToastFill());
    EXPECT_EQ(tip->palette().color(QPalette::ToolTipText), reviewPrimary());
    const QRect tipOnScreen = tip->geometry();
    const QRect panelOnScreen(inspector()->mapToGlobal(QPoint(0, 0)), inspector()->size());
    EXPECT_FALSE(tipOnScreen.intersects(panelOnScreen));
    EXPECT_LE(tipOnScreen.bottom(), button->mapToGlobal(QPoint(0, 0)).y()) << "above the button";
}

// The panel's fill reads over what lies behind it: a white picture or a
// black one under it changes its colour only slightly.
TEST_F(InspectorWindowTest, ThePanelsFillHidesWhatLiesBehindIt)
{
    QList<QColor> fills;
    for (const QColor behind : {QColor(Qt::white), QColor(Qt::black)}) {
        open(file({1600, 1200}, 1, std::nullopt, false, behind));
        controller->setZoom(2.0);
        controller->setTool(ReviewTool::rect);
        controller->showInspector(ReviewTool::rect);
        QCoreApplication::processEvents();
        ASSERT_TRUE(canvas()->imageRect().toQt().contains(canvas()->mapFrom(window(), centreOf(inspector()))));
        const QImage image = shown();
        // A point of the panel right of the header's title, where nothing is drawn.
        fills.append(image.pixelColor(at(panel()->header(), {panel()->header()->width() - 8, 12})));
    }
    for (const auto channel : {&QColor::red, &QColor::green, &QColor::blue})
        EXPECT_LE(std::abs((fills[0].*channel)() - (fills[1].*channel)()), 16);
}

} // namespace
