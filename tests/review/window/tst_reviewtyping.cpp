#include "menubar/copiedmessage.h"
#include "review/canvas/canvasview.h"
#include "review/reviewfixture.h"
#include "review/window/reviewhudwindow.h"
#include "ui/motion.h"

#include <QApplication>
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
        const QPointF at = canvas->toView({200, 150}).toQt();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at.toPoint());
        return canvas;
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

} // namespace
