/*
 * Tests the small widgets the inspector is built from: the wrapping layout, the segmented row, the
 * chevron glyph and the menu button, and also the hold that keeps the inspector up. Layout and
 * drawing are checked by exact rectangles and by pixels of grabbed images. The menu and hold tests
 * run on a review controller whose time is moved by advance(), so a hide that is due later can be
 * checked without waiting. Opening a menu needs an active window, which the menu fixture provides
 * on request.
 */
#include "review/inspector/inspectormenu.h"
#include "review/inspector/segmentedrow.h"
#include "review/inspector/wraprow.h"
#include "review/reviewfixture.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::ReviewFixture;

QList<QSizeF> sizes(std::initializer_list<QSizeF> list) { return QList<QSizeF>(list); }

} // namespace

// Two children of 60 with a gap of 8 take 128; a third would need 196, more than 188, so the four
// make two rows of 18 and a height of 44. In the last case three of 45 take 151 and the fourth
// would reach 204.
TEST(WrapRow, MeasuresRowsAtTheWidthOrAt188)
{
    const QList<QSizeF> four(4, QSizeF(60, 18));
    EXPECT_EQ(WrapRow::measure(four, 8, 188), QSizeF(128, 44));
    EXPECT_EQ(WrapRow::measure({}, 8, 188), QSizeF(0, 0));
    EXPECT_EQ(WrapRow::measure(sizes({{30, 10}, {200, 12}, {30, 10}}), 8, 188), QSizeF(188, 10 + 8 + 12 + 8 + 10))
        << "the wide child stands alone and the width is capped";
    EXPECT_EQ(WrapRow::measure(QList<QSizeF>(4, QSizeF(45, 10)), 8), QSizeF(151, 28)) << "no width: wraps at 188";
}

// The second row starts at 20 + 18 + 8 = 46: the tallest child sets the height of a row, not the
// last one.
TEST(WrapRow, PlacesTopAlignedRows)
{
    const QList<QRectF> frames =
        WrapRow::place(sizes({{60, 18}, {60, 10}, {60, 18}, {60, 18}}), 8, QRectF(10, 20, 188, 100));
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames[0], QRectF(10, 20, 60, 18));
    EXPECT_EQ(frames[1], QRectF(78, 20, 60, 10)) << "a shorter child sits at the top of its row";
    EXPECT_EQ(frames[2], QRectF(10, 46, 60, 18));
    EXPECT_EQ(frames[3], QRectF(78, 46, 60, 18));
}

TEST(WrapRow, LaysOutWidgetsWithHeightForWidth)
{
    QWidget host;
    auto *layout = new WrapRow(8, &host);
    QList<QWidget *> children;
    for (int i = 0; i < 4; ++i) {
        auto *w = new QWidget(&host);
        // A fixed size gives the layout the same 60 by 18 items as the static tests above.
        w->setFixedSize(60, 18);
        layout->addWidget(w);
        children.append(w);
    }
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->heightForWidth(188), 44);
    // All four need 4 * 60 + 3 * 8 = 264, which fits in 300, so one row is enough.
    EXPECT_EQ(layout->heightForWidth(300), 18);
    // Called directly, so the children are placed without showing the host.
    layout->setGeometry(QRect(10, 20, 188, 44));
    EXPECT_EQ(children[2]->geometry(), QRect(10, 46, 60, 18));
}

TEST(SegmentedRow, EqualSegmentsAndTheSelectionPassedIn)
{
    QList<int> chosen;
    QList<std::pair<int, QColor>> labels;
    // The label callback paints nothing and just records its calls, which leaves the middle of a
    // segment free for the pixel check.
    SegmentedRow row(3, 1, [&](int i) { chosen.append(i); },
                     [&](QPainter &, const QRectF &, int i, const QColor &c) { labels.append({i, c}); });
    row.resize(188, SegmentedRow::rowHeight);
    EXPECT_EQ(row.sizeHint().height(), 28);
    for (int i = 0; i < 3; ++i) {
        const QRectF r = row.segmentRect(i);
        // 2 are kept free on each side, so three segments share 184 of the 188. In height the same
        // margin leaves 24 of 28.
        EXPECT_DOUBLE_EQ(r.x(), 2 + i * 184.0 / 3);
        EXPECT_DOUBLE_EQ(r.width(), 184.0 / 3);
        EXPECT_DOUBLE_EQ(r.height(), 24);
    }
    const QImage shot = row.grab().toImage();
    // Counted right after the first grab, since each later grab paints again and adds to the list.
    EXPECT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[1].second, Theme::ink());
    EXPECT_EQ(labels[0].second, Theme::secondary());
    // x 94 is the middle of the row and so of segment 1, which runs from about 63 to 125.
    EXPECT_EQ(shot.pixelColor(94, 14), Theme::foreground()) << "the selected segment's fill";

    QTest::mouseClick(row.segment(1), Qt::LeftButton, {}, row.segment(1)->rect().center());
    QTest::mouseClick(row.segment(0), Qt::LeftButton, {}, row.segment(0)->rect().center());
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(chosen, (QList<int>{1, 0}));
    // A click only reports its index. The owner has to call setSelected, and until then the
    // buttons' checked state must match the old selection too.
    EXPECT_EQ(row.selected(), 1) << "the row keeps what it was given";
    EXPECT_TRUE(row.segment(1)->isChecked());
    EXPECT_FALSE(row.segment(0)->isChecked());
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row.segment(1));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->state().checked);

    // 5 is out of range for three segments and is treated like no selection.
    for (std::optional<int> none : {std::optional<int>(), std::optional<int>(5)}) {
        row.setSelected(none);
        EXPECT_EQ(row.selected(), std::nullopt);
        EXPECT_NE(row.grab().toImage().pixelColor(94, 14), Theme::foreground());
    }
}

TEST(SegmentedRow, NoSegmentsDrawsOnlyTheBackground)
{
    int labels = 0;
    SegmentedRow row(0, std::nullopt, [](int) {}, [&](QPainter &, const QRectF &, int, const QColor &) { ++labels; });
    row.resize(188, 28);
    const QImage shot = row.grab().toImage();
    EXPECT_EQ(labels, 0);
    EXPECT_EQ(row.count(), 0);
    // Two far apart points have the same colour, so no segment's fill is drawn.
    EXPECT_EQ(shot.pixelColor(94, 14), shot.pixelColor(20, 14));
}

TEST(UpDownGlyph, RunsThroughTheChevronPoints)
{
    const QPainterPath path = UpDownGlyph::path(QRectF(0, 0, 8, 10));
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.append(QPointF(path.elementAt(i)));
    // Two chevrons of three points each, the upper with its tip at (4, 1) and the lower at (4, 9).
    EXPECT_EQ(points, (QList<QPointF>{{1.5, 3.5}, {4, 1}, {6.5, 3.5}, {1.5, 6.5}, {4, 9}, {6.5, 6.5}}));
    // The frame is twice as wide and starts at 10, so the tip's x becomes 10 + 4 * 2 = 18 while y
    // stays 1.
    EXPECT_EQ(UpDownGlyph::path(QRectF(10, 0, 16, 10)).elementAt(1), QPointF(18, 1)) << "scaled to its frame";
}

namespace {

// A menu button in a window of its own beside the review controller. The window owns the menu, and
// the item actions write their titles to ran through a captured this, so the fixture must stay
// where it was made.
struct MenuOnReview : ReviewFixture
{
    QWidget window;
    InspectorMenu *menu = nullptr;
    QList<QString> ran;

    MenuOnReview()
    {
        // Makes one action per title. The pointer is kept and not the text, which is fine for
        // string literals because they live as long as the program.
        const auto note = [this](const char *title) { return [this, title] { ran.append(QString::fromUtf8(title)); }; };
        menu = new InspectorMenu(QStringLiteral("Match"), std::nullopt,
                                 {{QStringLiteral("Match"), std::nullopt, true, note("Match")},
                                  {QStringLiteral("Transparent"), std::nullopt, false, note("Transparent")},
                                  {QStringLiteral("White"), 0xFFFFFF, true, note("White")},
                                  {QStringLiteral("Black"), std::nullopt, false, note("Black")}},
                                 &window);
        menu->move(20, 30);
        window.setGeometry(100, 100, 300, 200);
    }

    // The menu opens only while a window is active, so tests that open it assert on this first.
    // False means the window did not become active in time.
    bool activate()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

TEST(InspectorMenu, OpensBelowItsButtonWithChecksAndSwatches)
{
    MenuOnReview f;
    ASSERT_TRUE(f.activate());
    f.menu->showMenu();
    QMenu *open = f.menu->openMenu();
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(open->pos(), f.menu->mapToGlobal(QPoint(0, InspectorMenu::buttonHeight + 4)));
    const QList<QAction *> actions = open->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    // Match and White are both checked: the items do not exclude each other.
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_TRUE(actions[0]->isCheckable() && actions[3]->isCheckable());
    EXPECT_FALSE(actions[2]->icon().isNull());
    EXPECT_EQ(actions[2]->icon().pixmap(14, 14).size(), QSize(14, 14));
    EXPECT_TRUE(actions[0]->icon().isNull());
    // Triggering an action from code does not close the menu, hence the close() at the end.
    actions[1]->trigger();
    EXPECT_EQ(f.ran, QList<QString>{QStringLiteral("Transparent")});
    open->close();
}

TEST(InspectorMenu, AnOpenMenuKeepsTheInspectorUp)
{
    MenuOnReview f;
    ReviewController &c = *f.controller;
    ASSERT_TRUE(f.activate());
    c.showInspector(ReviewController::Tool::rect);
    f.menu->showMenu();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // Asks for the hide while the menu is open. Closing the menu is then enough for it to happen
    // within 350 ms, with no second request.
    c.scheduleInspectorHide();
    f.advance(std::chrono::milliseconds(2000));
    EXPECT_TRUE(c.inspectorShown());
    f.menu->openMenu()->close();
    f.advance(std::chrono::milliseconds(350));
    EXPECT_FALSE(c.inspectorShown());
}

TEST(InspectorMenu, NothingOpensWithoutAnActiveWindow)
{
    MenuOnReview f;
    // An earlier test may have left a window active, which would let the menu open.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    f.menu->showMenu();
    EXPECT_EQ(f.menu->openMenu(), nullptr);
}

TEST(InspectorMenu, SwatchImageIsAnInsetRoundedSquare)
{
    const QImage image = InspectorMenu::swatchImage(0x3F7FE3);
    EXPECT_EQ(image.size(), QSize(14, 14));
    EXPECT_EQ(image.pixelColor(7, 7), QColor(0x3F, 0x7F, 0xE3));
    EXPECT_EQ(image.pixelColor(0, 7).alpha(), 0) << "inset by 1";
    // The third argument scales the pixels: 14 at a factor of 2 gives 28.
    EXPECT_EQ(InspectorMenu::swatchImage(0x3F7FE3, 14, 2).size(), QSize(28, 28));
}

TEST(HoldInspector, CountsOpenPopoversAndHidesAfterTheLast)
{
    ReviewFixture f;
    ReviewController &c = *f.controller;
    c.showInspector(ReviewController::Tool::rect);
    holdInspector(true, c);
    EXPECT_EQ(c.inspectorHolds(), 1);
    // The pointer leaving would hide the inspector, but the count of 1 holds it for the whole 1000
    // ms.
    c.hoverInspector(false);
    f.advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(c.inspectorShown());
    holdInspector(false, c);
    EXPECT_EQ(c.inspectorHolds(), 0);
    f.advance(std::chrono::milliseconds(350));
    EXPECT_FALSE(c.inspectorShown());

    c.showInspector(ReviewController::Tool::rect);
    // A release with no hold before it leaves the count at 0; a negative count would make the next
    // hold come to nothing.
    holdInspector(false, c);
    EXPECT_EQ(c.inspectorHolds(), 0) << "never below 0";
    f.advance(std::chrono::milliseconds(350));
    EXPECT_FALSE(c.inspectorShown()) << "and the hide is still asked for";
}
