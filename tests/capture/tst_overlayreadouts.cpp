// The readouts beside the pointer and under an adjusted area, the tags and
// the loupe's geometry, computed from the session without drawing.

#include "capture/overlayreadoutpainter.h"
#include "capture/overlayreadouts.h"
#include "capture/overlaysession.h"

#include "printers.h"
#include "support/virtualdesktop.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Two displays side by side: 1440 × 900 points at 2× on the left and 1920 × 1080 at 1× starting at
// x = 1440. Together they are 3360 wide, and the expectations about crossing displays, about a
// view's own points and about the display map depend on these frames.
const DisplayInfo retina{1, QStringLiteral("UUID-1"), Rect(0, 0, 1440, 900), 2};
const DisplayInfo plain{2, QStringLiteral("UUID-2"), Rect(1440, 0, 1920, 1080), 1};

// Each test gets a fresh area-mode session by value and changes it freely. The pointer is on the
// 2× display, and there is no anchor or selection yet.
OverlaySession session()
{
    OverlaySession s;
    s.mode = CaptureMode::area;
    // The fractions are chosen to show rounding down to a device pixel: at 2× they give 1400.6 and
    // 901.6, which must become pixel 1400, 901 and so point 700, 450.5. Rounding to the nearest
    // pixel would give 1401, 902.
    s.pointer = {700.3, 450.8};
    s.displays = {retina, plain};
    return s;
}

// Flattens placed rows to their text in order, so one comparison checks the number of rows, their
// order and their wording without their frames.
QStringList texts(const QList<PlacedRow> &rows)
{
    QStringList out;
    for (const PlacedRow &r : rows)
        out << r.row.plainText();
    return out;
}

// The value 1.25 is exact in binary, so the last check pins a tie going up to 1.3, where rounding
// halves to even would print 1.2.
TEST(Readouts, NumbersPrintWholeOrWithOneDecimal)
{
    EXPECT_EQ(OverlayReadouts::numberText(2), "2");
    EXPECT_EQ(OverlayReadouts::numberText(1.5), "1.5");
    EXPECT_EQ(OverlayReadouts::numberText(1), "1");
    EXPECT_EQ(OverlayReadouts::numberText(1.25), "1.3");
}

TEST(Readouts, SizeRowAcrossDisplaysOfTwoScales)
{
    OverlaySession s = session();
    // This area runs from x = 1240 to 1640 and so crosses the border at 1440. The higher of the
    // two scales sets the pixel size, 400 × 2 by 300 × 2, and the part on the 1× display is
    // reported as upscaled. An area within one display prints the bare size at that display's own
    // scale.
    const ReadoutRow across = OverlayReadouts::sizeRow(s, Rect(1240, 100, 400, 300));
    EXPECT_EQ(across.plainText(), "800 × 600 px | ▭▭ @2× | 1× part upscaled");
    const ReadoutRow one = OverlayReadouts::sizeRow(s, Rect(100, 100, 400, 300));
    EXPECT_EQ(one.plainText(), "800 × 600 px");
    const ReadoutRow onPlain = OverlayReadouts::sizeRow(s, Rect(1500, 100, 400, 300));
    EXPECT_EQ(onPlain.plainText(), "400 × 300 px");

    // Two displays at 1.5× and 1×: the scale prints with its decimal.
    s.displays = {{1, std::nullopt, Rect(0, 0, 1000, 800), 1.5}, {2, std::nullopt, Rect(1000, 0, 1000, 800), 1}};
    // From x = 900 to 1100 the area lies half on each display, so 1.5 applies to the whole of it:
    // 200 × 1.5 = 300 and 100 × 1.5 = 150.
    EXPECT_EQ(OverlayReadouts::sizeRow(s, Rect(900, 0, 200, 100)).plainText(),
              "300 × 150 px | ▭▭ @1.5× | 1× part upscaled");
}

TEST(Readouts, PositionAndKeyRowsBesideThePointer)
{
    OverlaySession s = session();
    // In this mode the loupe waits for its toggle, which is off here, so the cluster holds just
    // the two rows.
    s.options.loupe = LoupeMode::toggleWithM;
    const auto c = OverlayReadouts::pointerCluster(s, retina);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->p, (Point{700, 450.5})); // on the 2× display's pixel grid
    EXPECT_EQ(texts(c->rows), QStringList({"700, 450 pt 1400, 901 px", "[←][→][↑][↓] 1 px [Shift] 10 px"}));
    // Right of and below the pointer, centred on the widest row.
    const double w = std::max(c->rows[0].frame.width(), c->rows[1].frame.width());
    for (const PlacedRow &r : c->rows)
        EXPECT_DOUBLE_EQ(r.frame.midX(), c->p.x + 16 + w / 2);
    // The first row starts 16 below the snapped pointer, not the raw one, and the second follows
    // 32 further down.
    EXPECT_EQ(c->rows[0].frame.minY(), c->p.y + 16);
    EXPECT_EQ(c->rows[1].frame.minY(), c->p.y + 16 + 32);
    EXPECT_FALSE(c->loupe);
    EXPECT_FALSE(OverlayReadouts::pointerCluster(s, plain)); // not on that display
}

TEST(Readouts, RowsFlipLeftAndUpNearTheBottomRightCorner)
{
    OverlaySession s = session();
    s.options.loupe = LoupeMode::always;
    // Ten points from the right and bottom edges, less than the 16-point gap between pointer and
    // rows, so neither side has room and the rows must go left and up.
    s.pointer = {1430, 890};
    const auto c = OverlayReadouts::pointerCluster(s, retina);
    ASSERT_TRUE(c);
    for (const PlacedRow &r : c->rows) {
        EXPECT_LT(r.frame.maxX(), c->p.x);
        EXPECT_LT(r.frame.maxY(), c->p.y);
    }
    // Flipping must keep the loupe on the display and clear of the rows, and the cluster's box has
    // to take it in.
    ASSERT_TRUE(c->loupe);
    EXPECT_TRUE(Rect(0, 0, 1440, 900).contains(*c->loupe));
    EXPECT_TRUE(c->box.contains(*c->loupe));
    for (const PlacedRow &r : c->rows)
        EXPECT_FALSE(c->loupe->intersects(r.frame));

    s.pointer = {10, 10}; // top-left: right and below, the loupe below the rows
    const auto tl = OverlayReadouts::pointerCluster(s, retina);
    for (const PlacedRow &r : tl->rows) {
        EXPECT_GT(r.frame.minX(), tl->p.x);
        EXPECT_GT(r.frame.minY(), tl->p.y);
        EXPECT_FALSE(tl->loupe->intersects(r.frame));
    }
    EXPECT_TRUE(Rect(0, 0, 1440, 900).contains(*tl->loupe));
}

TEST(Readouts, NoRowsLeaveTheSquareAroundThePointer)
{
    OverlaySession s = session();
    s.options.showPositionRow = false;
    s.options.showKeyHintRow = false;
    s.options.loupe = LoupeMode::whileHoldingM;
    // Without rows or loupe there is still a cluster. Its box is 41 points square, from 20 before
    // the snapped pointer to 21 after it: with the pointer at 700, 450.5 it starts at 680, 430.5.
    auto c = OverlayReadouts::pointerCluster(s, retina);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->rows.isEmpty());
    EXPECT_EQ(c->box, Rect(c->p.x - 20, c->p.y - 20, 41, 41));
    s.magnifierKeyHeld = true; // the loupe still shows without rows
    c = OverlayReadouts::pointerCluster(s, retina);
    ASSERT_TRUE(c->loupe);
    EXPECT_TRUE(c->box.contains(*c->loupe));
}

TEST(Readouts, DraggingShowsTheSizeOnceTheAreaHasExtent)
{
    OverlaySession s = session();
    // An anchor marks a drag in progress. With a selection of no width and no height the rows stay
    // as they were before the drag.
    s.anchor = Point{100, 100};
    s.selection = Rect(100, 100, 0, 0);
    s.pointer = {100, 100};
    auto c = OverlayReadouts::pointerCluster(s, retina);
    EXPECT_EQ(c->rows.size(), 2); // position rows until it has a width or a height
    // One side with extent is enough to switch: 0 × 40 points at 2× reads 0 × 80 px, and that size
    // row replaces both the position row and the key row.
    s.selection = Rect(100, 100, 0, 40);
    s.pointer = {100, 140};
    c = OverlayReadouts::pointerCluster(s, retina);
    EXPECT_EQ(texts(c->rows), QStringList({"0 × 80 px"}));
    // The position setting governs the size row too. With it off nothing takes the row's place,
    // and the key hints do not come back during the drag.
    s.options.showPositionRow = false;
    EXPECT_TRUE(OverlayReadouts::pointerCluster(s, retina)->rows.isEmpty());
}

// Each mode listens to its own flag: the holding mode ignores the toggle, the toggle mode ignores
// a held key, and the always mode shows the loupe with both flags off.
TEST(Readouts, LoupeFollowsItsSetting)
{
    OverlaySession s = session();
    struct Case
    {
        LoupeMode mode;
        bool held, toggled, shows;
    };
    for (const Case c : {Case{LoupeMode::always, false, false, true}, Case{LoupeMode::whileHoldingM, false, true, false},
                         Case{LoupeMode::whileHoldingM, true, false, true}, Case{LoupeMode::toggleWithM, true, false, false},
                         Case{LoupeMode::toggleWithM, false, true, true}}) {
        s.options.loupe = c.mode;
        s.magnifierKeyHeld = c.held;
        s.magnifierToggledOn = c.toggled;
        EXPECT_EQ(OverlayReadouts::loupeShows(s), c.shows) << int(c.mode) << c.held << c.toggled;
    }
}

TEST(Readouts, RatioPieces)
{
    OverlaySession s = session(); // 1:1, 4:3, 3:2, 16:9
    EXPECT_EQ(ReadoutRow{OverlayReadouts::ratioPieces(s, false)}.plainText(), "[0] Free*");
    // Index 1 is 4:3 and the flag turns it round to 3:4. The printed digit is the index plus one,
    // because 0 stands for Free, and the star marks the current choice. The second argument of
    // ratioPieces chooses between the current ratio alone and the whole list.
    s.ratio = OverlaySession::Ratio{1, true};
    EXPECT_EQ(ReadoutRow{OverlayReadouts::ratioPieces(s, false)}.plainText(), "[2] 3:4*");
    EXPECT_EQ(ReadoutRow{OverlayReadouts::ratioPieces(s, true)}.plainText(),
              "[0] Free [1] 1:1 [2] 3:4* [3] 3:2 [4] 16:9");
    // An index past the four ratios falls back to Free instead of reading beyond the list.
    s.ratio = OverlaySession::Ratio{9, false}; // outside the list
    EXPECT_EQ(ReadoutRow{OverlayReadouts::ratioPieces(s, false)}.plainText(), "[0] Free*");
    // With no ratios configured there is nothing to choose, so even Free disappears.
    s.options.ratios.clear();
    EXPECT_TRUE(OverlayReadouts::ratioPieces(s, true).isEmpty());
}

// A finished selection under adjustment: the flag is set and there is no anchor, so the session is
// not in the middle of drawing.
OverlaySession adjusting(Rect selection)
{
    OverlaySession s = session();
    s.selection = selection;
    s.adjusting = true;
    return s;
}

TEST(Readouts, AdjustColumnRowsAndPlacement)
{
    OverlaySession s = adjusting(Rect(200, 200, 400, 300));
    // The area ends at y = 500 and the column starts 14 below it, level with the area's left edge.
    // Two rows of 24 with a gap of 6 make the height of 54, and the second row starts 30 down.
    auto c = OverlayReadouts::adjustColumn(s, retina, false);
    ASSERT_TRUE(c);
    EXPECT_EQ(texts(c->rows), QStringList({"800 × 600 px | [0] Free*",
                                           "[←][→][↑][↓] move [Alt] + arrows resize [tab] corner [Shift] 10 px"}));
    EXPECT_EQ(c->box.minY(), 500 + 14); // below the area
    EXPECT_EQ(c->box.minX(), 200);
    EXPECT_EQ(c->box.height(), 30 * 2 - 6);
    EXPECT_EQ(c->rows[1].frame.minY(), c->box.minY() + 30);

    // The area ends at 880, so a gap of 14 and a column of 54 would reach 948, past the display's
    // 900. Above the area the column ends at 486.
    s.selection = Rect(200, 500, 400, 380); // near the bottom: above
    c = OverlayReadouts::adjustColumn(s, retina, false);
    EXPECT_EQ(c->box.maxY(), 500 - 14);

    // Neither side has room, so the column goes inside and ends at 886. Its left edge would be 0
    // and is moved to the 4-point margin.
    s.selection = Rect(0, 0, 1440, 900); // the whole display: inside, along the bottom
    c = OverlayReadouts::adjustColumn(s, retina, false);
    EXPECT_EQ(c->box.maxY(), 900 - 14);
    EXPECT_EQ(c->box.minX(), 4);

    // Starting at the area's left edge, 1400, would leave 40 points for the column, so it shifts
    // left until it ends at 1436.
    s.selection = Rect(1400, 200, 30, 30); // near the right edge: pulled in
    c = OverlayReadouts::adjustColumn(s, retina, false);
    EXPECT_EQ(c->box.maxX(), 1440 - 4);

    // On the second display, in that view's own points.
    s.selection = Rect(1500, 100, 200, 100);
    c = OverlayReadouts::adjustColumn(s, plain, false);
    // The view's origin is subtracted: 1500 − 1440 = 60 across, and 100 + 100 + 14 = 214 down.
    EXPECT_EQ(c->box.minX(), 60);
    EXPECT_EQ(c->box.minY(), 214);
}

TEST(Readouts, AdjustColumnWithoutOptionalRows)
{
    OverlaySession s = adjusting(Rect(200, 200, 400, 300));
    // The position setting controls the size text and the hint setting controls the key row, which
    // leaves the ratio pieces alone in the first row.
    s.options.showKeyHintRow = false;
    s.options.showPositionRow = false;
    EXPECT_EQ(texts(OverlayReadouts::adjustColumn(s, retina, false)->rows), QStringList({"[0] Free*"}));
    // With no row left there is no column at all, unlike the pointer's cluster, which stays with
    // an empty list of rows.
    s.options.ratios.clear();
    EXPECT_FALSE(OverlayReadouts::adjustColumn(s, retina, false));
    s.options.showPositionRow = true;
    EXPECT_EQ(texts(OverlayReadouts::adjustColumn(s, retina, false)->rows), QStringList({"800 × 600 px"}));
    // The hint takes the adjust key's cap from the options, so a key of its own replaces Alt in
    // the text.
    s.options.adjustKey = AdjustKey::key(40, QStringLiteral("K"));
    s.options.showKeyHintRow = true;
    EXPECT_EQ(OverlayReadouts::adjustColumn(s, retina, false)->rows[1].row.plainText(),
              "[←][→][↑][↓] move [K] + arrows resize [tab] corner [Shift] 10 px");
    // The column is placed against the selection, so without one there is none, even while
    // adjusting is set.
    s.selection.reset();
    EXPECT_FALSE(OverlayReadouts::adjustColumn(s, retina, false));
}

TEST(Readouts, RatioChipsAreTargetsWhereTheyAreDrawn)
{
    OverlaySession s = adjusting(Rect(200, 200, 400, 300));
    // The expanded list gives five chips, Free and four ratios. Their targets are derived from the
    // placed column, so a change to the row's layout has to move the clickable rectangles along
    // with the drawing.
    const auto c = OverlayReadouts::adjustColumn(s, retina, true);
    const QList<ChoiceTarget> targets = OverlayReadouts::choiceTargets(*c);
    ASSERT_EQ(targets.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(targets[i].number, i);
        EXPECT_EQ(targets[i].rect.minY(), c->rows[0].frame.minY());
        EXPECT_EQ(targets[i].rect.height(), 24);
        EXPECT_TRUE(c->rows[0].frame.contains(targets[i].rect.center()));
        if (i > 0) {
            EXPECT_EQ(targets[i].rect.minX(), targets[i - 1].rect.maxX() + 2);
        }
    }
    // The row ends 9 points after the last chip (18 − 9, less the 6 a trailing choice gives back).
    EXPECT_DOUBLE_EQ(c->rows[0].frame.maxX(), targets.back().rect.maxX() + 3);

    // Hovering reaches slightly beyond the row's frame: 3 points to the left still count and 5 do
    // not. The key row below does not count as the ratio row.
    EXPECT_TRUE(OverlayReadouts::hoversRatioRow(*c, c->rows[0].frame.center()));
    EXPECT_TRUE(OverlayReadouts::hoversRatioRow(*c, {c->rows[0].frame.minX() - 3, c->rows[0].frame.midY()}));
    EXPECT_FALSE(OverlayReadouts::hoversRatioRow(*c, {c->rows[0].frame.minX() - 5, c->rows[0].frame.midY()}));
    EXPECT_FALSE(OverlayReadouts::hoversRatioRow(*c, c->rows[1].frame.center())); // the key row
}

TEST(Readouts, RowWidthRule)
{
    const ReadoutRow empty;
    // An empty row is its side margins, 9 on each side.
    EXPECT_EQ(OverlayReadouts::rowWidth(empty), 18);
    const ReadoutRow row{{RulePiece{}, DisplayIconPiece{}, RulePiece{}}};
    // After the margins the terms follow the pieces: rule 1, gap 8, icon 30, gap 6, rule 1, which
    // makes 64.
    EXPECT_EQ(OverlayReadouts::rowWidth(row), 18 + 1 + 8 + 30 + 6 + 1);
    const ReadoutRow choices{{ChoicePiece{"1", "1:1", false}}};
    // A row ending in a choice is 6 narrower than margins plus piece, the same 6 that the chip
    // test takes off the row's right end.
    EXPECT_EQ(OverlayReadouts::rowWidth(choices), 18 + OverlayReadouts::pieceWidth(choices.pieces[0]) - 6);
}

TEST(Readouts, WindowTagAboveTheWindowOrInsideAtTheTop)
{
    OverlaySession s = session();
    s.mode = CaptureMode::window;
    s.windows = {WindowInfo{QStringLiteral("Editor"), Rect(100, 200, 640, 480), 7}};
    s.windowIndex = 0;
    // The last argument is the display that the window belongs to. It sets the scale of the pixel
    // size separately from the view being drawn.
    auto tag = OverlayReadouts::tagLayout(s, retina, "eDP-1", retina);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->origin, (Point{100, 200 - 36}));
    EXPECT_FALSE(tag->withMap);
    ASSERT_EQ(tag->pieces.size(), 3);
    EXPECT_EQ(tag->pieces[0].text, "Editor");
    EXPECT_EQ(tag->pieces[1].text, "640 × 480 pt");
    EXPECT_EQ(tag->pieces[2].text, "1280 × 960 px");

    // A tag 36 above y = 0 would be off the display, so it goes inside the window at y = 10, and
    // its x is moved from −20 to the 4-point margin.
    s.windows[0].frame = Rect(-20, 0, 640.4, 480.5); // touching the top, beyond the left edge
    tag = OverlayReadouts::tagLayout(s, retina, "eDP-1", plain);
    EXPECT_EQ(tag->origin, (Point{4, 10}));
    EXPECT_EQ(tag->pieces[1].text, "640 × 481 pt"); // halves away from zero
    EXPECT_EQ(tag->pieces[2].text, "640 × 481 px"); // the window's display's scale

    // The window is still in the list, but with none picked there is no tag.
    s.windowIndex.reset();
    EXPECT_FALSE(OverlayReadouts::tagLayout(s, retina, "eDP-1", std::nullopt));
}

TEST(Readouts, ScreenTagOnlyOnThePointersDisplay)
{
    OverlaySession s = session();
    s.mode = CaptureMode::screen;
    // In screen mode the name passed in is the title, and the tag is aligned by its right end: it
    // stops 32 points short of the display's right edge, whatever its width.
    auto tag = OverlayReadouts::tagLayout(s, retina, "eDP-1", std::nullopt);
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->withMap);
    EXPECT_EQ(tag->pieces[0].text, "eDP-1");
    EXPECT_EQ(tag->pieces[1].text, "1440 × 900 pt");
    EXPECT_EQ(tag->pieces[2].text, "2880 × 1800 px");
    EXPECT_EQ(tag->origin, (Point{1440 - 32 - tag->width(), 56}));
    // The pointer is on the first display, so the second one's view gets no tag.
    EXPECT_FALSE(OverlayReadouts::tagLayout(s, plain, "HDMI-1", std::nullopt));
    s.mode = CaptureMode::area;
    EXPECT_FALSE(OverlayReadouts::tagLayout(s, retina, "eDP-1", std::nullopt));
}

TEST(Readouts, DisplayMap)
{
    const Rect m(0, 0, 30, 12);
    // The displays are scaled together to fit 30 × 12 by the tighter side. For 1440 × 900 that is
    // 12 / 900, giving 19.2 × 12, and each rectangle then loses half a unit on every side: 18.2 ×
    // 11.
    auto map = OverlayReadouts::displayMap({retina}, 1, m);
    ASSERT_EQ(map.size(), 1);
    EXPECT_TRUE(map[0].isThis);
    EXPECT_DOUBLE_EQ(map[0].rect.width(), 1440 * 12.0 / 900 - 1); // 12 high binds
    EXPECT_EQ(map[0].rect.height(), 11);
    // Here the width is tighter: 30 / 1000 gives 30 × 3, and 29 × 2 after the inset.
    map = OverlayReadouts::displayMap({{1, {}, Rect(0, 0, 1000, 100), 1}}, 1, m);
    EXPECT_EQ(map[0].rect, Rect(0.5, 0.5, 29, 2)); // 30 wide binds
    // The two displays span 3360 × 1080, so the width binds again and the second starts at 1440 ×
    // 30 / 3360, about 12.86, plus the half-unit inset.
    map = OverlayReadouts::displayMap({retina, plain}, 2, m);
    EXPECT_FALSE(map[0].isThis);
    EXPECT_TRUE(map[1].isThis);
    EXPECT_DOUBLE_EQ(map[1].rect.minX() - 0.5, 1440 * 30.0 / 3360);
    EXPECT_TRUE(OverlayReadouts::displayMap({}, 1, m).isEmpty());
}

TEST(Readouts, LoupeCentreAndCut)
{
    // The loupe's side of 136 is 17 pixels magnified 8 times. An odd count gives a true middle
    // pixel: 8 pixels of 8 come before it, so it starts 64 in from each edge.
    const Rect l(100, 200, 136, 136);
    EXPECT_EQ(OverlayReadouts::loupeCentre(l), Rect(164, 264, 8, 8));
    // Pointer at (50, 60) on a 2× still of 400 × 300 pixels: the 17 × 17 pixels around (100, 120).
    auto cut = OverlayReadouts::loupeCut({400, 300}, {50, 60}, 2, l);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->pixels, QRect(92, 112, 17, 17));
    EXPECT_EQ(cut->target, l);
    // Near the top-left corner the cut is smaller and starts further in.
    cut = OverlayReadouts::loupeCut({400, 300}, {1, 2}, 2, l);
    EXPECT_EQ(cut->pixels, QRect(0, 0, 11, 13));
    EXPECT_EQ(cut->target, Rect(100 + 6 * 8, 200 + 4 * 8, 11 * 8, 13 * 8));
    // Pixel 1000, 1000 is far outside the still, so nothing is left to cut.
    EXPECT_FALSE(OverlayReadouts::loupeCut({400, 300}, {500, 500}, 2, l));
    // The pointer's own pixel lands on the centre square.
    EXPECT_EQ(OverlayReadouts::toLoupe(Rect(100, 120, 1, 1), {50, 60}, 2, l), OverlayReadouts::loupeCentre(l));
}

TEST(Readouts, PointerArmsPointAwayFromAnAreaBeingDrawn)
{
    OverlaySession s = session();
    // With no drag going on, the crosshair keeps its four arms.
    EXPECT_EQ(OverlayReadouts::pointerArms(s), CrosshairGeometry::Arms::all);
    s.anchor = Point{100, 100};
    s.selection = Rect(100, 100, 200, 100);
    // The pointer is at the area's bottom-right corner, so the left and up arms would run along
    // the selection's edges and are dropped.
    s.pointer = {300, 200};
    EXPECT_EQ(OverlayReadouts::pointerArms(s), CrosshairGeometry::Arms::right | CrosshairGeometry::Arms::down);
    // Once an edge is being adjusted, the arms are complete again although the anchor and
    // selection are unchanged.
    s.adjustEdges = SelectionEdges::right;
    EXPECT_EQ(OverlayReadouts::pointerArms(s), CrosshairGeometry::Arms::all);
}

TEST(Readouts, CentreDotContrast)
{
    OverlaySession s = session();
    QImage image(2880, 1800, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The left 1440 pixels turn black, which is x below 720 in points. The probe at 800 therefore
    // reads white pixel 1600, and the one at 100 reads black pixel 200.
    for (int y = 0; y < 1800; ++y)
        for (int x = 0; x < 1440; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    EXPECT_FALSE(OverlayReadouts::pointerIsOnLight(s, retina, {800, 100})); // no still: not light
    // Stills are looked up by display id, here 1, and carry their own scale.
    s.stills[1] = FrozenScreen{image, 2, {}};
    EXPECT_TRUE(OverlayReadouts::pointerIsOnLight(s, retina, {800, 100}));
    EXPECT_FALSE(OverlayReadouts::pointerIsOnLight(s, retina, {100, 100}));
    EXPECT_FALSE(OverlayReadouts::pointerIsOnLight(s, retina, {1500, 100})); // outside the still
}

} // namespace

// ---- Pointer markers, drawn

namespace {

struct MarkerCase
{
    CrosshairStyleKind style;
    bool lightStill;
    QRgb centre; // the pointer's own pixel
};

// Lets GoogleTest print a failing case by style and background instead of as raw bytes.
void PrintTo(const MarkerCase &c, std::ostream *os)
{
    *os << rawValue(c.style).toStdString() << (c.lightStill ? " on light" : " on dark");
}

class PointerMarker : public testing::TestWithParam<MarkerCase>
{};

TEST_P(PointerMarker, CentreDotContrastsWithTheFrozenPixel)
{
    // The still and the canvas are separate images: the colour choice is to come from the still,
    // while the marker is drawn on the canvas.
    const MarkerCase &c = GetParam();
    const DisplayInfo view{1, std::nullopt, Rect(0, 0, 60, 60), 1};
    OverlaySession s;
    s.displays = {view};
    s.pointer = {30, 30};
    s.options.crosshair = c.style;
    QImage still(60, 60, QImage::Format_RGB32);
    still.fill(c.lightStill ? Qt::white : Qt::black);
    s.stills[1] = FrozenScreen{still, 1, {}};

    QImage canvas(60, 60, QImage::Format_RGB32);
    // Mid grey matches none of the expected colours, so a marker that leaves the pixel unpainted
    // fails the test.
    canvas.fill(QColor(128, 128, 128));
    QPainter p(&canvas);
    ReadoutPainter::drawPointer(p, {30, 30}, s, view);
    // The painter is ended first, so the drawing is complete when the pixel is read.
    p.end();
    EXPECT_EQ(canvas.pixel(30, 30), c.centre);
}

// The styles with a dot run on both backgrounds and must give black on light and white on dark.
INSTANTIATE_TEST_SUITE_P(
    All, PointerMarker,
    testing::Values(MarkerCase{CrosshairStyleKind::white, true, qRgb(0, 0, 0)},
                    MarkerCase{CrosshairStyleKind::white, false, qRgb(255, 255, 255)},
                    MarkerCase{CrosshairStyleKind::grey, true, qRgb(0, 0, 0)},
                    MarkerCase{CrosshairStyleKind::grey, false, qRgb(255, 255, 255)},
                    MarkerCase{CrosshairStyleKind::handle, true, qRgb(0, 0, 0)},
                    MarkerCase{CrosshairStyleKind::handle, false, qRgb(255, 255, 255)},
                    // No dot: the cross's dark line runs through the pixel either way.
                    MarkerCase{CrosshairStyleKind::cross, true, qRgb(0x1C, 0x1C, 0x1E)},
                    MarkerCase{CrosshairStyleKind::cross, false, qRgb(0x1C, 0x1C, 0x1E)}),
    [](const testing::TestParamInfo<MarkerCase> &i) {
        // GoogleTest accepts letters, digits and underscores in these names and needs them unique,
        // so the background is joined on without the space that PrintTo uses.
        return rawValue(i.param.style).toStdString() + (i.param.lightStill ? "OnLight" : "OnDark");
    });

} // namespace
