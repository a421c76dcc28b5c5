/*
 * Checks the small picker for where a mark's text goes: nine places inside the mark and eight
 * outside it. The list of places and their positions is tested first, then how a style selects one
 * of them, how the selected chip is painted over its neighbours, and what clicks report. The
 * picker passes a click to its callback and waits for a new style, so the owner decides whether
 * the selection moves.
 */
#include "review/inspector/textspots.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Spot = TextSpots::Spot;
using Vertical = MarkTextStyle::Vertical;
using Align = MarkTextStyle::Align;
using Outside = MarkTextStyle::Outside;

// Weight and ink are fixed, as the tests here vary nothing but the place.
MarkTextStyle style(Vertical v, Align a, std::optional<Outside> outside = std::nullopt)
{
    return {v, a, MarkWeight::medium, MarkTextStyle::Ink::mark, outside};
}

// Clicks the picker where its own point is, as the pointer would.
void clickAt(TextSpots &spots, QPoint at)
{
    // Takes the child on top at that point, so a place covered by the chip is hit as a real
    // pointer would hit it. The point is then converted to that child's coordinates.
    QWidget *target = spots.childAt(at);
    ASSERT_NE(target, nullptr) << at.x() << "," << at.y();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&spots, at));
}

} // namespace

TEST(TextSpots, SeventeenPlacesInsideFirst)
{
    const QList<Spot> &all = TextSpots::spots();
    ASSERT_EQ(all.size(), 17);
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(all[i].outside.has_value()) << i;
    EXPECT_EQ(all[0], (Spot{Vertical::top, Align::left, std::nullopt}));
    // The inside places run row by row, three to a row: index 5 is the second row's third place,
    // middle right.
    EXPECT_EQ(all[5], (Spot{Vertical::middle, Align::right, std::nullopt}));
    // The outside places follow in the order of the enum's values, so index 9 has value 0. The
    // list and the enum must change together.
    for (int i = 9; i < 17; ++i)
        EXPECT_EQ(all[i], (Spot{Vertical::middle, Align::centre, Outside(Outside::Value(i - 9))}));
    // The first and last inside places give the corners of the grid; the outside places at 18 and
    // 87 lie beyond them.
    EXPECT_EQ(all[0].position(), QPointF(39, 27));
    EXPECT_EQ(all[8].position(), QPointF(149, 69));
    EXPECT_EQ(all[12].position(), QPointF(18, 48));
    EXPECT_EQ(all[16].position(), QPointF(149, 87));
    EXPECT_EQ(all[0].label(), "top left");
    EXPECT_EQ(all[4].label(), "middle centre");
    EXPECT_EQ(all[16].label(), "Outside, bottomRight");
}

TEST(TextSpots, SelectsTheStylesPlace)
{
    // The style names bottom right as well as outside top, so the test shows which of the two
    // counts.
    TextSpots spots(style(Vertical::bottom, Align::right, Outside::top), [](const Spot &) {});
    EXPECT_EQ(spots.selected().position(), QPointF(94, 9)) << "outside wins over the inside place";
    EXPECT_TRUE(spots.button(spots.selected())->isChecked());

    spots.setStyle(style(Vertical::middle, Align::centre));
    EXPECT_EQ(spots.selected().position(), QPointF(94, 48));
    EXPECT_FALSE(spots.selected().outside.has_value());
    // Counts over all the places, to show that the earlier button was unchecked when the style
    // changed.
    int checked = 0;
    for (const Spot &s : TextSpots::spots())
        checked += spots.button(s)->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(spots.button(spots.selected()));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->state().checked);

    QAbstractButton *topLeft = spots.button(TextSpots::spots()[0]);
    EXPECT_EQ(topLeft->toolTip(), "top left");
    EXPECT_EQ(topLeft->accessibleName(), "Text top left");
    EXPECT_EQ(spots.button(TextSpots::spots()[4])->toolTip(), "middle centre");
    EXPECT_EQ(spots.button(TextSpots::spots()[16])->toolTip(), "Outside, bottomRight");
}

TEST(TextSpots, TheChipCoversItsNeighbours)
{
    TextSpots spots(style(Vertical::top, Align::centre), [](const Spot &) {});
    const QImage shot = spots.grab().toImage();
    // The chip reaches 13 pixels to each side, so 11 to the left of its centre is still 2 pixels
    // inside the edge.
    EXPECT_EQ(shot.pixelColor(94 - 11, 27), Theme::foreground()) << "the chip is 26 wide around (94, 27)";
    EXPECT_EQ(shot.pixelColor(39, 69), Theme::tertiary()) << "another place's dot";
    EXPECT_NE(shot.pixelColor(94, 48), Theme::foreground());
    // The chip's neighbour raised below it: its place lies under the chip.
    QWidget *top = spots.childAt(QPoint(94, 27));
    // childAt gives the topmost child, so this shows that the selected button is stacked above its
    // neighbours.
    EXPECT_EQ(top, spots.button(spots.selected()));
}

TEST(TextSpots, ClicksReportThePlaceAlsoWhenSelected)
{
    QList<Spot> chosen;
    TextSpots spots(style(Vertical::bottom, Align::right), [&](const Spot &s) { chosen.append(s); });
    clickAt(spots, QPoint(18, 48));
    // The first click did not move the selection, so this one falls on the place that is still
    // selected, and it has to be reported all the same.
    clickAt(spots, QPoint(149, 69));
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0], (Spot{Vertical::middle, Align::centre, Outside::left}));
    EXPECT_EQ(chosen[1], (Spot{Vertical::bottom, Align::right, std::nullopt})) << "the selected place again";
    EXPECT_EQ(spots.selected(), chosen[1]) << "the picker keeps the style it was given";
}
