/*
 * Checks where a chosen colour, weight or fill ends up. Paint goes straight to a selected mark and
 * into the tool memory; with nothing selected it is held as pending for the current tool. A colour
 * pick runs from beginColourPick() through any previews to an add or a cancel, and counts as one
 * continuous edit in the undo history. Both fixtures open a capture in their constructor, so a
 * test starts with a loaded controller.
 */
#include "review/reviewfixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using Tool = ReviewController::Tool;
using Slot = ReviewToolMemory::Slot;
using testsupport::ReviewFixture;
using testsupport::rectMark;

// The arrow runs 20 to the right and 20 down from the given point.
Mark arrowAt(Point from)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{from, from + Point{20, 20}}, MarkColor::red,
                      MarkWeight::medium);
}

// A capture open in review, white on its left half and black on its right.
struct HalfAndHalf : ReviewFixture
{
    QUuid id;
    // Starts at x = 300 on a canvas 400 wide, so the whole arrow lies on the black half.
    Mark arrow = arrowAt({300, 100});

    HalfAndHalf()
    {
        id = file({400, 200}, 1, Annotations::make({arrow}));
        controller->load(id);
        blackenRightHalf();
    }
};

} // namespace

TEST(ReviewLooks, APaintOnASelectedMarkIsRememberedOnItsSide)
{
    HalfAndHalf f;
    ReviewController &c = *f.controller;
    c.setSelectedMarkID(f.arrow.id);
    c.applyPaint({MarkColor::blue, std::nullopt});
    EXPECT_EQ(c.annotations().marks[0].color, MarkColor::blue);
    // The arrow lies on black, so only the dark side of the stored entry turns blue and the light
    // side keeps its red.
    const QJsonObject arrow = f.storedEntry("arrow");
    EXPECT_EQ(arrow.value("dark"), QJsonValue("blue"));
    EXPECT_EQ(arrow.value("light"), QJsonValue("red"));
    EXPECT_EQ(c.history().undo.size(), 1);
}

TEST(ReviewLooks, APaintWithNothingSelectedWaitsForTheToolsNextMark)
{
    HalfAndHalf f;
    ReviewController &c = *f.controller;
    c.setToolValue(Tool::arrow);
    // The settings are read before the paint, to show that a pending colour is not written to
    // disk.
    const QByteArray settings = storefixtures::readFile(f.settingsPath());
    c.applyPaint({MarkColor::blue, std::nullopt});
    EXPECT_EQ(c.pendingColor(), (ReviewController::PendingColors{{Slot::arrow, {MarkColor::blue, std::nullopt}}}));
    EXPECT_EQ(storefixtures::readFile(f.settingsPath()), settings);
    EXPECT_EQ(c.toolPaint(), (MarkPaint{MarkColor::blue, std::nullopt}));
    EXPECT_EQ(c.pendingColor().size(), 1) << "reading it takes nothing";
    EXPECT_EQ(c.annotations().marks[0].color, MarkColor::red);

    // The pending colour belongs to the arrow's slot, so another tool does not pick it up.
    c.setToolValue(Tool::select);
    EXPECT_EQ(c.toolPaint(), (MarkPaint{MarkColor::red, std::nullopt}));
    EXPECT_EQ(c.toolWeight(), MarkWeight::medium);
}

TEST(ReviewLooks, StyleTargetsFollowThePreviewedTool)
{
    HalfAndHalf f;
    ReviewController &c = *f.controller;
    c.setSelectedMarkID(f.arrow.id);
    EXPECT_EQ(c.styleTool(), Tool::arrow);
    EXPECT_EQ(c.styleMark()->id, f.arrow.id);
    // The previewed tool wins over the selection: the arrow stays selected, but it is no longer
    // the mark that style changes go to.
    c.setPreviewTool(Tool::ellipse);
    EXPECT_EQ(c.styleTool(), Tool::ellipse);
    EXPECT_EQ(c.styleMark(), std::nullopt);
    EXPECT_EQ(c.styleEntry(), ReviewToolMemory::Entry::defaults(Slot::ellipse));
    // The fill therefore lands in the ellipse's memory and leaves the selected arrow alone.
    c.setFill(40);
    EXPECT_EQ(c.toolMemory().entry(Slot::ellipse).fill, 40);
    EXPECT_EQ(c.annotations().marks[0].fill, std::nullopt);
    // The crop tool has no style to remember, hence no entry.
    c.setPreviewTool(Tool::crop);
    EXPECT_EQ(c.styleEntry(), std::nullopt);
}

namespace {

// A rect selected in an open capture, with one edit made before the pick.
struct Picking : ReviewFixture
{
    QUuid id;
    Mark frame = rectMark(Rect(10, 10, 50, 50));
    // The state that both undo and cancel must return to. It is taken after the weight edit, so
    // one undo entry exists before the pick begins.
    Annotations beforePick;

    Picking()
    {
        id = file({200, 100}, 1, Annotations::make({frame}));
        controller->load(id);
        controller->setSelectedMarkID(frame.id);
        controller->setWeight(MarkWeight::small); // an earlier, unrelated edit
        beforePick = controller->annotations();
    }
    // Looks the mark up on each call, so it shows the latest edit.
    [[nodiscard]] const Mark &mark() const { return controller->annotations().marks[0]; }
};

} // namespace

TEST(ReviewColourPick, PreviewsAndTheAddMakeOneUndoEntry)
{
    Picking f;
    ReviewController &c = *f.controller;
    c.beginColourPick();
    c.previewColour(0x112233);
    c.previewColour(0x445566);
    c.previewColour(0x778899);
    c.addCustomColour(0x778899);
    EXPECT_EQ(f.mark().hex, 0x778899u);
    EXPECT_FALSE(c.isPickingColor());
    EXPECT_EQ(c.continuousEdit(), ContinuousEdit::none);
    // One entry for the earlier weight edit and one for the whole pick, however many previews it
    // had.
    EXPECT_EQ(c.history().undo.size(), 2);
    EXPECT_EQ(c.toolMemory().customColors, QList<quint32>{0x778899});
    c.undo();
    EXPECT_EQ(c.annotations(), f.beforePick);
}

TEST(ReviewColourPick, CancelAfterPreviewsRestoresTheColour)
{
    Picking f;
    ReviewController &c = *f.controller;
    const auto undoBefore = c.history().undo;
    c.beginColourPick();
    c.previewColour(0x112233);
    c.previewColour(0x445566);
    c.cancelColourPick();
    EXPECT_EQ(c.annotations(), f.beforePick);
    // Cancelling takes the pick's own entry away again and, unlike an undo, leaves nothing to
    // redo.
    EXPECT_EQ(c.history().undo, undoBefore);
    EXPECT_TRUE(c.history().redo.isEmpty());
    EXPECT_EQ(c.continuousEdit(), ContinuousEdit::none);
    f.settle();
    EXPECT_EQ(f.stored(f.id), f.beforePick);
}

TEST(ReviewColourPick, CancelWithoutPreviewsChangesNothing)
{
    Picking f;
    ReviewController &c = *f.controller;
    const auto historyBefore = c.history();
    c.beginColourPick();
    c.cancelColourPick();
    EXPECT_EQ(c.annotations(), f.beforePick);
    EXPECT_EQ(c.history(), historyBefore);
    EXPECT_FALSE(c.isPickingColor());
}

TEST(ReviewColourPick, AnUnrelatedEditEndsThePickAndAnEqualOneDoesNot)
{
    Picking f;
    ReviewController &c = *f.controller;
    c.beginColourPick();
    c.previewColour(0x112233);
    c.commit(c.annotations()); // equal: nothing happens
    EXPECT_TRUE(c.isPickingColor());

    Mark moved = f.mark();
    moved.kind = Mark::Kind::Rect{Rect(20, 20, 50, 50)};
    c.updateMark(moved);
    EXPECT_FALSE(c.isPickingColor());
    EXPECT_EQ(c.continuousEdit(), ContinuousEdit::none);
    EXPECT_EQ(f.mark().hex, 0x112233u) << "the preview stays";
    // The three entries are the weight edit, the preview and the move.
    EXPECT_EQ(c.history().undo.size(), 3) << "the move is its own entry";
    // The pick is already over, so this cancel must not take back the move.
    c.cancelColourPick();
    EXPECT_EQ(f.mark().rect(), Rect(20, 20, 50, 50));
}

TEST(ReviewColourPick, APaletteValueIsPlainPaletteColour)
{
    Picking f;
    ReviewController &c = *f.controller;
    c.beginColourPick();
    // This value is the palette's red, so the mark gets the named colour without a hex value and
    // the list of custom colours stays unset.
    c.addCustomColour(0xE5484D);
    EXPECT_EQ(f.mark().color, MarkColor::red);
    EXPECT_EQ(f.mark().hex, std::nullopt);
    EXPECT_EQ(c.toolMemory().customColors, std::nullopt);
}

TEST(ReviewColourPick, UndoDuringAPickEndsItSoCancelTakesNothingBack)
{
    Picking f;
    ReviewController &c = *f.controller;
    c.beginColourPick();
    c.previewColour(0x112233);
    // Undo removes the preview and closes the pick. If the pick stayed open, the cancel that
    // follows could also take back the weight edit.
    c.undo();
    EXPECT_FALSE(c.isPickingColor());
    EXPECT_EQ(c.annotations(), f.beforePick);
    c.cancelColourPick();
    EXPECT_EQ(c.annotations(), f.beforePick);
    EXPECT_EQ(c.history().undo.size(), 1) << "the earlier edit is still there";
    c.undo();
    EXPECT_EQ(f.mark().weight, f.frame.weight);
}
