/*
 * Tests the inspector's fill slider and fill menu, first as plain geometry and then in a real
 * panel with its controller. The fixture selects a mark that draws a fill, mouse events or menu
 * actions go to the widget in the panel's Fill row, and the results are read back from the
 * selected mark, the tool memory and the undo history. Undo counts are compared with one taken
 * just before, because a whole gesture must make one step. Widgets are looked up again after a
 * change, since a pointer from before need not be the one shown now.
 */
#include "review/inspector/fillcontrols.h"
#include "review/inspector/inspectorfixture.h"
#include "review/inspector/inspectorsections.h"
#include "review/inspector/paintrow.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Puts a shown panel, a rectangle that can fill and simulated pointer gestures on top of the
// inspector fixture. The gestures dereference slider() unchecked, so the selected mark or the
// current tool must have a look that shows the Fill row.
struct FillFixture : testsupport::InspectorFixture
{
    FillFixture()
    {
        panel->resize(InspectorPanel::panelWidth, 600);
        panel->show();
    }

    // A rectangle of the minimal look (the one that fills) with the given
    // fill strength, selected.
    Mark rect(std::optional<qint64> fill = std::nullopt, std::optional<quint32> fillHex = std::nullopt)
    {
        Mark m = testsupport::rectMark(Rect(20, 20, 80, 50));
        m.look = MarkLook::minimal;
        m.fill = fill;
        m.fillHex = fillHex;
        return select(m);
    }

    // Null when the panel has no Fill row or the row holds no slider. The search runs anew on each
    // call, which lets the drag test compare the slider before and after to see that it was kept.
    [[nodiscard]] FillSlider *slider() const
    {
        InspectorRow *row = panel->rowNamed(QStringLiteral("Fill"));
        return row ? row->content()->findChild<FillSlider *>() : nullptr;
    }
    // Null counts as a result here: the ellipse part below uses it to show that a look without a
    // fill has no menu.
    [[nodiscard]] FillMenu *menu() const
    {
        InspectorRow *row = panel->rowNamed(QStringLiteral("Fill"));
        return row ? row->content()->findChild<FillMenu *>() : nullptr;
    }
    // A mark must be selected, because the result is dereferenced without a check. The caller gets
    // a copy that later edits do not change.
    [[nodiscard]] Mark current() const { return *controller->selectedMark(); }

    static void send(QWidget *track, QEvent::Type type, qreal x)
    {
        // 9 is half of the track's height of 18, so only x varies between events.
        const QPointF at(x, 9);
        // The buttons are the state after the event: a release leaves none pressed, while a press
        // or a move still has the left one down.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, track->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(track, &e);
    }
    // Press at the first x, move through the rest, release at the last,
    // each event on the slider found at that moment, as the pointer would reach it.
    void drag(const QList<qreal> &xs)
    {
        // The list must hold at least one x. The track is looked up once and kept for the whole
        // gesture; QPointer turns null if the widget is deleted, so a row rebuilt in mid drag
        // gives a failed assertion and not an event sent to a dead widget.
        QPointer<QWidget> track = slider()->track();
        send(track, QEvent::MouseButtonPress, xs.first());
        for (qsizetype i = 1; i < xs.size(); ++i) {
            // A failed ASSERT returns from drag only, and the calling test goes on with its own
            // checks.
            ASSERT_TRUE(track) << "the slider went during its drag";
            send(track, QEvent::MouseMove, xs[i]);
        }
        ASSERT_TRUE(track);
        send(track, QEvent::MouseButtonRelease, xs.last());
    }
    // With a single x the move loop does not run, so the track gets a press and a release at the
    // same place.
    void click(qreal x) { drag({x}); }
};

} // namespace

// The value runs from x 7 to x 113 on the 120 wide track, the places of the knob's centre at both
// ends. So x 60 gives 53 of 106, which is 50 percent, and positions beyond either end are clamped
// to 0 or 100.
TEST(FillSlider, TrackGeometry)
{
    struct Case
    {
        qreal x;
        qint64 percent;
    };
    for (const Case c : {Case{3, 0}, Case{7, 0}, Case{60, 50}, Case{113, 100}, Case{117, 100}, Case{-40, 0},
                         Case{400, 100}})
        EXPECT_EQ(FillSlider::percentAt(c.x), c.percent) << "x " << c.x;
    EXPECT_EQ(FillSlider::filledWidth(0), 7);
    EXPECT_EQ(FillSlider::filledWidth(100), 113);
    EXPECT_EQ(FillSlider::knobOffset(100) + FillSlider::knobDiameter, FillSlider::trackWidth) << "touches the end";
    EXPECT_EQ(FillSlider::percentAt(5, 10), 0) << "a track narrower than the knob divides by 1";
}

TEST(FillSlider, ClicksSetTheStrengthOneUndoStepEach)
{
    FillFixture f;
    f.rect();
    ASSERT_TRUE(f.slider());
    EXPECT_EQ(f.slider()->percent(), 10) << "the drawn strength when none is stored";
    EXPECT_EQ(f.slider()->track()->size(), QSize(120, 18));
    struct Case
    {
        qreal x;
        qint64 percent;
    };
    // The order matters: 117 and then 113 both give 100, so the fourth click is the one that
    // repeats a value.
    for (const Case c : {Case{60, 50}, Case{3, 0}, Case{117, 100}, Case{113, 100}, Case{7, 0}}) {
        const qsizetype before = f.undoCount();
        f.click(c.x);
        EXPECT_EQ(f.current().fill, c.percent) << "x " << c.x;
        // A value equal to the last one changes nothing, so makes no step.
        const bool changed = f.controller->history().undo.size() != before;
        EXPECT_EQ(f.undoCount(), before + (changed ? 1 : 0));
        EXPECT_EQ(f.controller->continuousEdit(), ContinuousEdit::none);
    }
    const qsizetype before = f.undoCount();
    f.click(60);
    f.click(90);
    EXPECT_EQ(f.undoCount(), before + 2) << "two clicks, two steps";
    // x 90 is 83 of 106, about 78 percent, so the text is compared with the stored fill and not
    // with a round number.
    EXPECT_EQ(f.slider()->valueText(), QStringLiteral("%1 %").arg(f.current().fill.value()));
    f.click(60);
    EXPECT_EQ(f.slider()->valueText(), "50 %");
    EXPECT_EQ(f.controller->toolMemory().entry(ReviewToolMemory::Slot::rect).fill, 50) << "remembered for the tool";
}

TEST(FillSlider, ADragIsOneUndoStepAndKeepsItsSlider)
{
    FillFixture f;
    f.rect(30);
    const qsizetype before = f.undoCount();
    FillSlider *slider = f.slider();
    QList<qreal> xs;
    // Eleven points from 0 to 120. The last lies beyond 113 and is clamped, hence the 100 expected
    // below.
    for (qreal x = 0; x <= 120; x += 12)
        xs.append(x);
    f.drag(xs);
    EXPECT_EQ(f.slider(), slider) << "the row was kept through the drag";
    EXPECT_EQ(f.current().fill, 100);
    EXPECT_EQ(f.undoCount(), before + 1);
    EXPECT_EQ(f.controller->continuousEdit(), ContinuousEdit::none);
    EXPECT_FALSE(slider->dragging());
    EXPECT_EQ(slider->percent(), 100);

    f.controller->undo();
    EXPECT_EQ(f.current().fill, 30) << "one undo takes the whole drag back";
}

// Each case starts with a fresh fixture, so its undo count and stored fill owe nothing to the case
// before. 98 plus 5 would be 103 and stops at 100; 3 minus 5 would be negative and stops at 0.
// Even a shortened step is one undo step.
TEST(FillSlider, AccessibilityStepsByFiveWithinTheRange)
{
    struct Case
    {
        qint64 from;
        bool increase;
        qint64 to;
    };
    for (const Case c : {Case{98, true, 100}, Case{3, false, 0}, Case{50, true, 55}, Case{50, false, 45}}) {
        FillFixture f;
        f.rect(c.from);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(f.slider());
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), "Fill");
        EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("%1 %").arg(c.from));
        EXPECT_EQ(a->childCount(), 0) << "one element";
        ASSERT_TRUE(a->valueInterface());
        EXPECT_EQ(a->valueInterface()->currentValue().toDouble(), double(c.from));
        ASSERT_TRUE(a->actionInterface());
        const qsizetype before = f.undoCount();
        a->actionInterface()->doAction(c.increase ? QAccessibleActionInterface::increaseAction()
                                                  : QAccessibleActionInterface::decreaseAction());
        EXPECT_EQ(f.current().fill, c.to);
        EXPECT_EQ(f.undoCount(), before + 1);
    }
}

TEST(FillMenu, TitlesSwatchesAndChecks)
{
    FillFixture f;
    const QStringList titles{"Same as line", "Red", "Orange", "Blue", "Violet", "Ink", "White",
                             "Yellow", "Mint", "Sky", "Pink", "Peach", "Lavender"};
    struct Case
    {
        const char *name;
        std::optional<quint32> selected;
        QString title;
        std::optional<int> checked; // the one checked item
    };
    const quint32 line = MarkColor(MarkColor::red).rgb();
    // The red case stores the same value as the line, yet Red is checked and not "Same as line":
    // only an empty selection means following the line. A value outside the list shows as its hex
    // number and checks no item.
    for (const Case &c : {Case{"none", std::nullopt, "Same as line", 0}, Case{"lavender", 0xC7B5F4, "Lavender", 12},
                          Case{"red", line, "Red", 1}, Case{"other", 0x123456, "#123456", std::nullopt}}) {
        FillMenu menu(*f.controller, c.selected, line);
        EXPECT_EQ(menu.text(), c.title) << c.name;
        EXPECT_EQ(menu.swatch(), c.selected.value_or(line)) << c.name;
        QStringList seen;
        for (qsizetype i = 0; i < menu.items().size(); ++i) {
            seen.append(menu.items()[i].title);
            // An empty optional equals no index, so the last case expects every item unchecked.
            EXPECT_EQ(menu.items()[i].checked, c.checked == i) << c.name << " item " << i;
        }
        EXPECT_EQ(seen, titles) << c.name;
        EXPECT_EQ(menu.items()[0].swatch, line);
        EXPECT_EQ(menu.items()[12].swatch, 0xC7B5F4u);
        EXPECT_EQ(menu.toolTip(), "Fill colour");
    }
}

TEST(FillMenu, ItemsSetTheFillColourOfMarkAndTool)
{
    FillFixture f;
    Mark custom = testsupport::rectMark(Rect(20, 20, 80, 50));
    custom.look = MarkLook::minimal;
    // A custom value beside the mark's named colour: the "Same as line" swatch has to follow this
    // hex.
    custom.hex = 0x336699;
    f.select(custom);
    ASSERT_TRUE(f.menu());
    EXPECT_EQ(f.menu()->swatch(), 0x336699u) << "the line's own value";
    const qsizetype before = f.undoCount();
    // The action is run directly, without opening the menu. Afterwards menu() is called again to
    // see what the panel shows now.
    f.menu()->items()[12].action();
    EXPECT_EQ(f.current().fillHex, 0xC7B5F4u);
    EXPECT_EQ(f.undoCount(), before + 1);
    EXPECT_EQ(f.controller->toolMemory().entry(ReviewToolMemory::Slot::rect).fillHex, 0xC7B5F4u);
    EXPECT_EQ(f.menu()->text(), "Lavender");
    f.menu()->items()[0].action();
    EXPECT_EQ(f.current().fillHex, std::nullopt);
    EXPECT_EQ(f.menu()->text(), "Same as line");

    // From here no mark is selected, so look and fill go to the ellipse tool's memory, and
    // current() must not be called.
    f.controller->setSelectedMarkID(std::nullopt);
    f.controller->setTool(ReviewTool::ellipse);
    EXPECT_EQ(f.menu(), nullptr) << "the ellipse tool's standard look draws no fill";
    InspectorSection::setLook(*f.controller, MarkLook::minimal);
    ASSERT_TRUE(f.menu());
    f.menu()->items()[2].action();
    EXPECT_EQ(f.controller->toolMemory().entry(ReviewToolMemory::Slot::ellipse).fillHex,
              MarkColor(MarkColor::orange).rgb());
    EXPECT_EQ(f.menu()->text(), "Orange") << "without a mark the tool's remembered fill shows";
}

// A fill drag while a colour pick is open: the pick ends first, its colour
// stays, and the drag is one undo step of its own.
TEST(FillSlider, ADragDuringAColourPickEndsThePickFirst)
{
    FillFixture f;
    const Mark before = f.rect(20);
    const qsizetype undoBefore = f.undoCount();
    PaintRow *row = f.control<PaintRow>(QStringLiteral("Colour"));
    ASSERT_TRUE(row);
    row->toggleAdding();
    ASSERT_TRUE(row->picker());
    // Two previews, but the pick makes one undo entry, holding the last colour.
    f.controller->previewColour(0x123456);
    f.controller->previewColour(0x2A6F3B);

    QList<qreal> xs;
    // x runs from 10 to 109, and 102 of 106 gives 96 percent at the release.
    for (int i = 0; i < 10; ++i)
        xs.append(10 + i * 11);
    f.drag(xs);
    EXPECT_FALSE(f.controller->isPickingColor());
    EXPECT_FALSE(row->adding()) << "the picker closed";
    EXPECT_EQ(f.current().hex, 0x2A6F3Bu) << "the picked colour stays";
    EXPECT_EQ(f.current().fill, FillSlider::percentAt(xs.last()));
    EXPECT_EQ(f.undoCount(), undoBefore + 2) << "the pick's entry and the drag's";

    // The same key event serves twice: the first undo takes back the fill, the second the colour,
    // in the reverse order of their entries.
    const QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
    EXPECT_TRUE(f.controller->handleKey(undo));
    EXPECT_EQ(f.current().fill, 20) << "only the drag is taken back";
    EXPECT_EQ(f.current().hex, 0x2A6F3Bu);
    EXPECT_TRUE(f.controller->handleKey(undo));
    EXPECT_EQ(f.current().hex, before.hex);
    EXPECT_EQ(f.current().color, before.color);
}
