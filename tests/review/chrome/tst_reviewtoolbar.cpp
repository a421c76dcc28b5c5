/*
 * Checks the review tool bar as a shown widget joined to a ReviewController. Tests send pointer
 * events and clicks to its buttons and read the outcome from the controller, the buttons' state or
 * the pixels of a grab. Changes also run the other way: commits on the controller and a new tool
 * list in the settings must show in the bar without a call to it. The hover delay is stepped
 * through with the fixture's advance().
 */
#include "review/reviewfixture.h"

#include "review/chrome/reviewpalette.h"
#include "review/chrome/reviewtoolbar.h"
#include "review/chrome/toolbarbuttons.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::ReviewFixture;
using testsupport::rectMark;

struct ToolBarFixture : ReviewFixture
{
    std::unique_ptr<ReviewToolBar> bar;

    ToolBarFixture()
    {
        bar = std::make_unique<ReviewToolBar>(*controller);
        // The bar is created without a parent or layout, so it gets its size by hand before
        // positions are read.
        bar->resize(bar->sizeHint());
        bar->show();
    }
    // Runs before the base fixture is torn down, so the bar goes while the controller it was built
    // on still exists.
    ~ToolBarFixture() { bar.reset(); }

    // Finds a button by its tool, so tests do not depend on the order of the bar. The result is
    // null for a tool that is not on it.
    [[nodiscard]] ToolButton *button(ReviewTool tool) const
    {
        for (ToolButton *b : bar->toolButtons())
            if (b->tool() == tool)
                return b;
        return nullptr;
    }
    // A point inside the button's fill clear of its icon and letter.
    [[nodiscard]] QColor fillPixel(QWidget *b) const
    {
        // The whole bar is grabbed, so a translucent fill is seen over the surface beneath it. (3,
        // 17) is near the left edge at half the button's height of 34.
        return bar->grab().toImage().pixelColor(b->geometry().topLeft() + QPoint(3, 17));
    }
};

// Sends the event straight to the widget without moving the pointer. No other button gets a leave
// event from this, so a test that needs one calls leave() itself.
void enter(QWidget *w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// The tolerance absorbs rounding when colours are blended. Alpha is not compared.
void expectNear(const QColor &a, const QColor &b, int tolerance = 3)
{
    EXPECT_NEAR(a.red(), b.red(), tolerance) << a.name().toStdString() << " vs " << b.name().toStdString();
    EXPECT_NEAR(a.green(), b.green(), tolerance) << a.name().toStdString() << " vs " << b.name().toStdString();
    EXPECT_NEAR(a.blue(), b.blue(), tolerance) << a.name().toStdString() << " vs " << b.name().toStdString();
}

} // namespace

TEST(ReviewToolBar, DefaultLayout)
{
    ToolBarFixture f;
    const QRectF surface = f.bar->surface();
    EXPECT_EQ(surface.width(), 48);
    ASSERT_EQ(f.bar->toolButtons().size(), 15);
    QList<ReviewTool> shown;
    for (int i = 0; i < 15; ++i) {
        const QRect g = f.bar->toolButtons()[i]->geometry();
        // Buttons are 34 high with gaps of 2, so their tops are 36 apart after a margin of 6: the
        // third starts at 78.
        EXPECT_EQ(g.top() - surface.top(), 6 + 36 * i) << i;
        EXPECT_EQ(g.size(), QSize(36, 34));
        // QRect::center() rounds down, so a button 36 wide reports its left edge plus 17, one less
        // than the true middle. An odd surface width would cancel that one, as its own middle is
        // then cut down by int().
        EXPECT_EQ(g.center().x(), int(surface.center().x()) - 1 + (int(surface.width()) % 2));
        shown.append(f.bar->toolButtons()[i]->tool());
    }
    EXPECT_EQ(shown, f.controller->barTools());
    EXPECT_EQ(shown.first(), ReviewTool::select);

    const QRectF divider = f.bar->dividerRect();
    EXPECT_EQ(divider.size(), QSizeF(26, 1));
    // QRect::bottom() is the last row inside the rectangle, hence the 1. The 2 is the gap after a
    // button and the 4 the space above the divider.
    EXPECT_EQ(divider.top(), f.bar->toolButtons().last()->geometry().bottom() + 1 + 2 + 4);
    // QRectF::bottom() is the true edge, so no 1 is added here.
    int y = int(divider.bottom()) + 4 + 2;
    for (CommandButton *b : {f.bar->undoButton(), f.bar->redoButton(), f.bar->clearButton()}) {
        EXPECT_EQ(b->geometry().top(), y);
        EXPECT_EQ(b->size(), QSize(36, 30));
        y += 32;
    }
    // The loop leaves y one gap past the last button: the 2 takes that gap back, and the 6 is the
    // lower margin.
    EXPECT_EQ(f.bar->barHeight(), y - 2 + 6 - int(surface.top()));
    EXPECT_EQ(f.bar->toolButtons()[1]->accessibleName(), QStringLiteral("Arrow (A)"));
    EXPECT_EQ(f.button(ReviewTool::hide)->toolTip(), QStringLiteral("Hide (pixelate, redact)  B"));
    EXPECT_EQ(f.bar->undoButton()->toolTip(), QStringLiteral("Undo (Ctrl+Z)"));
    EXPECT_EQ(f.bar->redoButton()->toolTip(), QStringLiteral("Redo (Ctrl+Shift+Z)"));
    EXPECT_EQ(f.bar->clearButton()->accessibleName(), QStringLiteral("Clear all annotations"));
}

TEST(ReviewToolBar, AnEmptyToolListKeepsSelect)
{
    ToolBarFixture f;
    // The spy has to exist before the setting changes, or it would miss the signal.
    QSignalSpy height(f.bar.get(), &ReviewToolBar::barHeightChanged);
    f.model->settings().setReviewToolBar(QStringList{});
    ASSERT_EQ(f.bar->toolButtons().size(), 1);
    EXPECT_EQ(f.bar->toolButtons().first()->tool(), ReviewTool::select);
    EXPECT_EQ(height.count(), 1);
    // Margin, one tool button, gap, divider with 4 on either side, gap, three command buttons with
    // two gaps, margin: 153 in all.
    EXPECT_EQ(f.bar->barHeight(), 6 + 34 + 2 + 9 + 2 + 3 * 30 + 2 * 2 + 6);
}

TEST(ReviewToolBar, ActiveAndHoveredFills)
{
    ToolBarFixture f;
    ToolButton *arrow = f.button(ReviewTool::arrow);
    ToolButton *rect = f.button(ReviewTool::rect);
    ASSERT_EQ(f.controller->tool(), ReviewTool::arrow);
    EXPECT_TRUE(arrow->isActive());
    EXPECT_TRUE(arrow->isChecked());  // reported selected
    EXPECT_FALSE(rect->isActive());

    expectNear(f.fillPixel(arrow), reviewPrimary());
    // Its icon is drawn in ink on the light fill.
    const QImage grab = f.bar->grab().toImage();
    // Looks for the darkest pixel in the 16 × 16 square centred in the 36 × 34 button. One pixel
    // close to the ink is enough, which allows for thin strokes with soft edges.
    int darkest = 255;
    for (int y = 9; y < 25; ++y)
        for (int x = 10; x < 26; ++x)
            darkest = std::min(darkest, QColor(grab.pixel(arrow->geometry().topLeft() + QPoint(x, y))).lightness());
    EXPECT_LE(darkest, QColor(reviewInk()).lightness() + 12);

    // Read before the pointer enters, as the hovered colour is worked out from it.
    const QColor resting = f.fillPixel(rect);
    enter(rect);
    enter(arrow);
    EXPECT_TRUE(rect->isHovering());
    // White at a tenth of full strength moves a channel a tenth of the way to 255: 55 becomes 75.
    const auto over = [&](int c) { return int(std::lround(c + 0.10 * (255 - c))); };
    expectNear(f.fillPixel(rect), QColor(over(resting.red()), over(resting.green()), over(resting.blue())));
    expectNear(f.fillPixel(arrow), reviewPrimary());  // keeps its fill under the pointer
    leave(rect);
    expectNear(f.fillPixel(rect), resting);
}

TEST(ReviewToolBar, HoverReportsTheToolAndClicksSetIt)
{
    ToolBarFixture f;
    ReviewController &c = *f.controller;
    ToolButton *ellipse = f.button(ReviewTool::ellipse);
    enter(f.button(ReviewTool::arrow));
    EXPECT_TRUE(c.inspectorShown());
    EXPECT_EQ(c.inspectorAnchor(), std::optional(ReviewTool(ReviewTool::arrow)));
    leave(f.button(ReviewTool::arrow));
    // Entering the next button after leaving the last moves the inspector over to it.
    enter(ellipse);
    EXPECT_EQ(c.inspectorAnchor(), std::optional(ReviewTool(ReviewTool::ellipse)));
    EXPECT_EQ(c.previewTool(), std::optional(ReviewTool(ReviewTool::ellipse)));
    leave(ellipse);
    // 349 ms and then one more close in on the delay: the inspector must still be there just
    // before 350 ms and be gone at it.
    f.advance(std::chrono::milliseconds(349));
    EXPECT_TRUE(c.inspectorShown());
    f.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(c.inspectorShown()) << "leaving the buttons hides it 0.35 s later";
    enter(f.button(ReviewTool::crop));
    EXPECT_FALSE(c.inspectorShown()) << "crop has no inspector";

    QTest::mouseClick(ellipse, Qt::LeftButton, {}, QPoint(18, 17));
    EXPECT_EQ(f.controller->tool(), ReviewTool::ellipse);
    EXPECT_TRUE(ellipse->isActive());
    EXPECT_FALSE(f.button(ReviewTool::arrow)->isActive());

    // The current tool's button still calls setTool, which drops the selection.
    f.controller->setSelectedMarkID(QUuid::createUuid());
    QTest::mouseClick(ellipse, Qt::LeftButton, {}, QPoint(18, 17));
    EXPECT_EQ(f.controller->selectedMarkID(), std::nullopt);
    EXPECT_TRUE(ellipse->isActive());
}

TEST(ReviewToolBar, CommandsFollowHistoryAndAnnotations)
{
    ToolBarFixture f;
    const QUuid id = f.file({100, 100});
    f.controller->load(id);
    for (CommandButton *b : {f.bar->undoButton(), f.bar->redoButton(), f.bar->clearButton()}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->ink(), reviewFaint());
    }
    // A click on the disabled button must leave the annotations empty.
    QTest::mouseClick(f.bar->undoButton(), Qt::LeftButton);
    EXPECT_TRUE(f.controller->annotations().isEmpty());

    // The commit goes to the controller, so the buttons can learn of it from there alone.
    f.controller->commit(Annotations::make({rectMark(Rect(10, 10, 20, 20))}));
    EXPECT_TRUE(f.bar->undoButton()->isEnabled());
    EXPECT_EQ(f.bar->undoButton()->ink(), reviewSecondary());
    EXPECT_FALSE(f.bar->redoButton()->isEnabled());
    EXPECT_TRUE(f.bar->clearButton()->isEnabled());
    QTest::mouseClick(f.bar->undoButton(), Qt::LeftButton);
    EXPECT_TRUE(f.controller->annotations().marks.isEmpty());
    EXPECT_TRUE(f.bar->redoButton()->isEnabled());
    QTest::mouseClick(f.bar->redoButton(), Qt::LeftButton);
    EXPECT_EQ(f.controller->annotations().marks.size(), 1);
}

TEST(ReviewToolBar, BackgroundOrRestartAloneLeaveClearAllOff)
{
    ToolBarFixture f;
    Annotations background;
    background.canvasBackground = CanvasBackground::white;
    Annotations restart;
    restart.stepRestart = 4;
    for (const Annotations &a : {background, restart}) {
        // A new file for each case, so an enabled undo comes from this commit and not from the
        // case before.
        f.controller->load(f.file({100, 100}));
        f.controller->commit(a);
        ASSERT_EQ(f.controller->annotations(), a);
        ASSERT_TRUE(f.bar->undoButton()->isEnabled());
        EXPECT_FALSE(f.bar->clearButton()->isEnabled());
    }
}

TEST(ReviewToolBar, ClearAllIsOneUndoStepAndKeepsTheRestart)
{
    ToolBarFixture f;
    f.controller->load(f.file({100, 100}));
    // The mark lies from x = -20 to -10, left of the image, whose own pixels start at 0.
    Mark outside = rectMark(Rect(-20, 10, 10, 10));
    outside.reach = Rect(-20, 10, 10, 10);
    Annotations marked = Annotations::make({outside, rectMark(Rect(30, 30, 20, 20))}, Rect(0, 0, 60, 60), 5);
    marked.canvasBackground = CanvasBackground::white;
    f.controller->commit(marked);
    // Read back from the controller, since the committed value can gain parts: originalOrigin is
    // not set above but must be there now.
    const Annotations before = f.controller->annotations();
    ASSERT_TRUE(before.originalOrigin.has_value());
    ASSERT_TRUE(before.crop.has_value());
    f.controller->setSelectedMarkID(before.marks[0].id);

    QTest::mouseClick(f.bar->clearButton(), Qt::LeftButton);
    // The whole value is compared, so marks, crop, background and originalOrigin must all be gone
    // and the restart of 5 be the one thing left.
    Annotations expected;
    expected.stepRestart = 5;
    EXPECT_EQ(f.controller->annotations(), expected);
    EXPECT_EQ(f.controller->selectedMarkID(), std::nullopt);
    EXPECT_FALSE(f.bar->clearButton()->isEnabled());

    // A single undo has to bring everything back; clearing in several steps would leave part of it
    // missing here.
    QTest::mouseClick(f.bar->undoButton(), Qt::LeftButton);
    EXPECT_EQ(f.controller->annotations(), before);
}
