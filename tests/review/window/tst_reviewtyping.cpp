#include "menubar/copiedmessage.h"
#include "review/canvas/canvasview.h"
#include "review/chrome/reviewtoolbar.h"
#include "review/chrome/toolbarbuttons.h"
#include "review/inspector/inspectorpanel.h"
#include "review/inspector/inspectorparts.h"
#include "review/inspector/reviewinspector.h"
#include "review/inspector/segmentedrow.h"
#include "review/reviewfixture.h"
#include "review/window/reviewhostingview.h"
#include "review/window/reviewhudwindow.h"
#include "review/window/reviewnavigation.h"
#include "review/window/reviewview.h"
#include "ui/motion.h"

#include <QApplication>
#include <QBackingStore>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using testsupport::ReviewFixture;
using namespace std::chrono_literals;

// The real review window over real files, without a compositor (no fades);
// keys are sent to its native window, which hands them to the review's key
// table and then to the focused widget, as the desktop does.
struct ReviewTypingTest : ReviewFixture, testing::Test
{
    ReviewTypingTest()
    {
        CopiedMessageController::setCompositingOverride(false);
        Motion::useWorkspace(&platform.virtualWorkspace());
        PlatformDisplay d;
        d.id = 1;
        d.name = QStringLiteral("virtual-1");
        d.frame = Rect(0, 0, 1920, 1080);
        d.isMain = true;
        d.workArea = Rect(0, 25, 1920, 1055);
        link.screen = TrayScreen{d, d.visibleFrame()};
    }
    ~ReviewTypingTest() override
    {
        settle();
        controller.reset();
        Motion::useWorkspace(nullptr);
        CopiedMessageController::setCompositingOverride(std::nullopt);
    }

    CanvasView *open(const QUuid &id)
    {
        controller->open(id);
        ReviewHUDWindow *window = controller->hudWindow();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        auto *canvas = qobject_cast<CanvasView *>(controller->canvasView());
        // The canvas has laid itself out at the window's size.
        QCoreApplication::processEvents();
        return canvas;
    }
    [[nodiscard]] QWindow *native() const { return controller->hudWindow()->windowHandle(); }
    // QTest types strings into widgets only.
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(native(), c.toLatin1());
    }
    // Opens the capture and clicks with the text tool: a new text is typed.
    CanvasView *startText(const QUuid &id)
    {
        CanvasView *canvas = open(id);
        if (!canvas)
            return nullptr;
        controller->setTool(ReviewTool::text);
        QTest::mouseClick(native(), Qt::LeftButton, {}, inWindow(canvas, canvas->toView({200, 150}).toQt()));
        return canvas;
    }

    [[nodiscard]] ReviewView *view() const
    {
        return controller->hudWindow()->findChild<ReviewHostingView *>()->view();
    }
    // A point of a widget in its window's coordinates.
    [[nodiscard]] QPoint inWindow(const QWidget *widget, QPointF at) const
    {
        return widget->mapTo(controller->hudWindow(), at.toPoint());
    }
    // The pointer on the tool bar's button of a tool: the inspector shows
    // that tool's look, or the selected mark's; true once it has faded in
    // (it lets the pointer through until then).
    bool pointAtTool(ReviewTool tool)
    {
        for (ToolButton *button : view()->toolBar()->toolButtons())
            if (button->tool() == tool)
                QTest::mouseMove(native(), inWindow(button, button->rect().center()));
        return QTest::qWaitFor([&] { return view()->inspectorShown() == 1; }, 5000);
    }
    // The inspector's size segments (S, M, L) as shown now; null without them.
    [[nodiscard]] SegmentedRow *sizes() const
    {
        InspectorRow *row = view()->inspector()->panel()->rowNamed(QStringLiteral("Size"));
        if (!row)
            return nullptr;
        // SegmentedRow has no meta-object of its own: findChild would take any widget.
        for (QWidget *child : row->findChildren<QWidget *>())
            if (auto *segments = dynamic_cast<SegmentedRow *>(child))
                return segments;
        return nullptr;
    }
    // A click through the window on the inspector's size `index`.
    bool clickSize(int index)
    {
        SegmentedRow *row = sizes();
        if (!row || !row->isVisible())
            return false;
        QAbstractButton *segment = row->segment(index);
        QTest::mouseMove(native(), inWindow(segment, segment->rect().center()));
        QTest::mouseClick(native(), Qt::LeftButton, {}, inWindow(segment, segment->rect().center()));
        return true;
    }
};

TEST_F(ReviewTypingTest, KeysThroughTheWindowGoIntoTheTextNotToTheReview)
{
    const QUuid id = file({800, 600});
    CanvasView *canvas = startText(id);
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas->textView(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), canvas->textView());
    // "r" would pick the rectangle tool, Backspace delete a mark, Ctrl+Z undo.
    typeText(QStringLiteral("rect"));
    QTest::keyClick(native(), Qt::Key_Backspace);
    EXPECT_EQ(canvas->textView()->text(), QStringLiteral("rec"));
    EXPECT_EQ(controller->tool(), ReviewTool::text);
    // The editor's own undo: the deletion, then the typing.
    QTest::keyClick(native(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas->textView()->text(), QStringLiteral("rect"));
    QTest::keyClick(native(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas->textView()->text(), QString());
    typeText(QStringLiteral("ok"));
    QTest::keyClick(native(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(canvas->textView(), nullptr);
    ASSERT_EQ(controller->annotations().marks.size(), 1);
    EXPECT_EQ(controller->annotations().marks.front().kind.get<Mark::Kind::Text>()->string, QStringLiteral("ok"));
    EXPECT_TRUE(controller->isReviewOpen()) << "Ctrl+Return ended the edit, not the review";
    // Back in the review's hands: Return on the selected text retypes it.
    QCoreApplication::processEvents();
    QTest::keyClick(native(), Qt::Key_Return);
    ASSERT_NE(canvas->textView(), nullptr);
    EXPECT_EQ(canvas->textView()->text(), QStringLiteral("ok"));
}

TEST_F(ReviewTypingTest, AClickOnTheInspectorLeavesTheKeyboardToANewTextAndSizesIt)
{
    const QUuid id = file({800, 600});
    CanvasView *canvas = startText(id);
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas->textView(), nullptr);
    typeText(QStringLiteral("ab"));
    ASSERT_TRUE(pointAtTool(ReviewTool::text));
    ASSERT_TRUE(clickSize(2)) << "no sizes in the inspector";
    ASSERT_NE(canvas->textView(), nullptr) << "the click ended the edit";
    EXPECT_EQ(QApplication::focusWidget(), canvas->textView()) << "the inspector took the keyboard";
    ASSERT_TRUE(canvas->state().typing);
    EXPECT_EQ(canvas->state().typing->weight, MarkWeight::large) << "the size waits for the next text";

    typeText(QStringLiteral("c"));
    EXPECT_EQ(canvas->textView()->text(), QStringLiteral("abc"));
    QTest::keyClick(native(), Qt::Key_Escape);
    EXPECT_EQ(canvas->textView(), nullptr);
    ASSERT_EQ(controller->annotations().marks.size(), 1);
    const Mark &text = controller->annotations().marks.front();
    EXPECT_EQ(text.kind.get<Mark::Kind::Text>()->string, QStringLiteral("abc"));
    EXPECT_EQ(text.weight, MarkWeight::large);
    EXPECT_TRUE(controller->isReviewOpen());
}

TEST_F(ReviewTypingTest, ATextRetypedAfterADoubleClickTakesTheSizeChosenMeanwhile)
{
    const QUuid id = file({800, 600});
    CanvasView *canvas = startText(id);
    ASSERT_NE(canvas, nullptr);
    typeText(QStringLiteral("word"));
    QTest::keyClick(native(), Qt::Key_Escape);
    ASSERT_EQ(controller->annotations().marks.size(), 1);
    const Mark stored = controller->annotations().marks.front();
    ASSERT_EQ(stored.weight, MarkWeight::medium);
    ASSERT_EQ(controller->tool(), ReviewTool::select);

    // Press, release, double click, release, as Qt delivers a double click.
    const Point middle = controller->markFrame(stored).center();
    QTest::mouseDClick(native(), Qt::LeftButton, {}, inWindow(canvas, canvas->toView(middle).toQt()));
    ASSERT_NE(canvas->textView(), nullptr) << "the double click did not open the text";
    EXPECT_EQ(canvas->textView()->text(), QStringLiteral("word"));
    typeText(QStringLiteral("s"));

    ASSERT_TRUE(pointAtTool(ReviewTool::text));
    ASSERT_TRUE(clickSize(2)) << "no sizes in the inspector";
    ASSERT_NE(canvas->textView(), nullptr) << "the click ended the edit";
    EXPECT_EQ(QApplication::focusWidget(), canvas->textView()) << "the inspector took the keyboard";
    EXPECT_EQ(canvas->state().typing->weight, MarkWeight::large);
    typeText(QStringLiteral("!"));
    QTest::keyClick(native(), Qt::Key_Escape);

    ASSERT_EQ(controller->annotations().marks.size(), 1);
    const Mark &text = controller->annotations().marks.front();
    EXPECT_EQ(text.id, stored.id);
    EXPECT_EQ(text.kind.get<Mark::Kind::Text>()->string, QStringLiteral("words!"));
    EXPECT_EQ(text.weight, MarkWeight::large);
    EXPECT_EQ(controller->selectedMarkID(), stored.id);
    settle();
    const std::optional<Annotations> written = this->stored(id);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->marks.size(), 1);
    EXPECT_EQ(written->marks.front().kind.get<Mark::Kind::Text>()->string, QStringLiteral("words!"));
    EXPECT_EQ(written->marks.front().weight, MarkWeight::large);
}

// Qt on X11 delivers the second of two quick clicks as a double click only:
// each control of the review counts it as the click it is.
TEST_F(ReviewTypingTest, TwoQuickClicksOnTheChromeActTwice)
{
    const QUuid first = file({400, 300});
    file({400, 300});
    file({400, 300});
    CanvasView *canvas = open(first);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(controller->position(), 1);
    ReviewNavigation *navigation = view()->navigation();
    QAbstractButton *next = navigation->nextButton();
    QTest::mouseDClick(native(), Qt::LeftButton, {}, inWindow(next, next->rect().center()));
    EXPECT_EQ(controller->position(), 3);

    // Three steps placed, then two undone with a double click on undo.
    controller->setTool(ReviewTool::step);
    for (const Point at : {Point{100, 100}, Point{200, 100}, Point{300, 100}})
        QTest::mouseClick(native(), Qt::LeftButton, {}, inWindow(canvas, canvas->toView(at).toQt()));
    ASSERT_EQ(controller->annotations().marks.size(), 3);
    QWidget *undo = view()->toolBar()->undoButton();
    QTest::mouseDClick(native(), Qt::LeftButton, {}, inWindow(undo, undo->rect().center()));
    EXPECT_EQ(controller->annotations().marks.size(), 1);
}

TEST_F(ReviewTypingTest, ClosingTheWindowWhileTypingKeepsTheText)
{
    const QUuid id = file({800, 600});
    CanvasView *canvas = startText(id);
    ASSERT_NE(canvas, nullptr);
    typeText(QStringLiteral("kept"));
    controller->close();
    ASSERT_FALSE(controller->hudWindow()->isVisible());
    EXPECT_EQ(canvas->textView(), nullptr);
    EXPECT_FALSE(controller->isEditingText());
    settle();
    const std::optional<Annotations> stored = this->stored(id);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->marks.size(), 1);
    EXPECT_EQ(stored->marks.front().kind.get<Mark::Kind::Text>()->string, QStringLiteral("kept"));
}

// At a deep zoom the text's box covers the window and a key repaints only
// what it changes (and under the picture not the backdrop): after each key
// the window must show what a full paint of it draws.
TEST_F(ReviewTypingTest, KeysAtADeepZoomLeaveTheWindowAsAFullPaintDrawsIt)
{
    const QUuid id = file({800, 600});
    CanvasView *canvas = startText(id);
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas->textView(), nullptr);
    typeText(QStringLiteral("first line"));
    QTest::keyClick(native(), Qt::Key_Return);
    typeText(QStringLiteral("second"));
    controller->setZoom(16.0);
    controller->setViewCentre(Point{225, 160});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ReviewHUDWindow *window = controller->hudWindow();
    const auto shown = [&] {
        QBackingStore *store = window->backingStore();
        const auto *pixels = store ? dynamic_cast<const QImage *>(store->paintDevice()) : nullptr;
        return pixels ? pixels->convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
    };
    const auto drawnWhole = [&] { return window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    ASSERT_FALSE(shown().isNull());
    ASSERT_TRUE(shown() == drawnWhole()) << "the window differs from a full paint before any key";
    QTest::keyClick(native(), Qt::Key_Home);
    QTest::keyClick(native(), Qt::Key_Up);
    QTest::keyClick(native(), Qt::Key_Right);
    QTest::keyClick(native(), Qt::Key_Right);
    const std::vector<std::pair<std::string, std::function<void()>>> keys{
        {"a letter", [&] { typeText(QStringLiteral("x")); }},
        {"another", [&] { typeText(QStringLiteral("y")); }},
        {"a line break", [&] { QTest::keyClick(native(), Qt::Key_Return); }},
        {"the break taken back", [&] { QTest::keyClick(native(), Qt::Key_Backspace); }},
        {"a selection", [&] { QTest::keyClick(native(), Qt::Key_Down, Qt::ShiftModifier); }},
        {"the selection deleted", [&] { QTest::keyClick(native(), Qt::Key_Backspace); }},
    };
    for (const auto &[what, send] : keys) {
        send();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown() == drawnWhole()) << what << ": the window shows something other than a full paint";
    }
    EXPECT_TRUE(canvas->textView()->text().startsWith(QStringLiteral("fixy"))) << canvas->textView()->text().toStdString();
}

} // namespace
