/*
 * Tests the file-name pattern editor by clicking its chips, typing in its text field and sending
 * it drag events, then comparing the stored pattern with the chips shown. Each change goes from
 * the editor to the settings, and the pattern's chips are then made anew from there. For this
 * reason the tests fetch the chips again after a change and run pending events before they rely on
 * positions. Moves are tested at three levels: direct calls with an index, accessible actions and
 * dropped payloads.
 */
#include "windows/namepatterneditor.h"

#include "settingsfixture.h"
#include "windows/chiprow.h"
#include "windows/tokenchip.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QJsonArray>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

namespace {

class PatternEditor : public testing::Test
{
protected:
    // Declared before the editor, which is constructed from its settings and must be destroyed
    // before them.
    testsupport::SettingsFixture fx;
    NamePatternEditor editor{*fx.settings};

    // Shown at once, so that the chips get a real geometry for clicks and drags and the marker can
    // be visible.
    PatternEditor() { editor.show(); }

    // Makes one text token for each string, so a pattern can be written and compared as a short
    // list of letters.
    void setPattern(const QStringList &texts)
    {
        QList<NameToken> pattern;
        for (const QString &t : texts)
            pattern << NameToken::text(t);
        fx.settings->setNamePattern(pattern);
    }
    // Reads the settings and not the chips, so it tells what was stored whatever the editor shows
    // at that moment.
    [[nodiscard]] QStringList texts() const
    {
        QStringList out;
        for (const NameToken &t : fx.settings->namePattern())
            out << t.literal;
        return out;
    }
    [[nodiscard]] QStringList chipTitles() const
    {
        QStringList out;
        for (TokenChip *chip : editor.patternChips())
            out << chip->title();
        return out;
    }
    // A drag from another view moving over the pattern row, then dropped.
    void dragOntoRow(const QString &text, QPoint at)
    {
        QWidget *row = editor.patternRow();
        QMimeData data;
        data.setText(text);
        // The order counts: QApplication hands the move and the drop to the widget that accepted
        // the enter. sendEvent() returns after delivery, so the events and their data can live on
        // the stack.
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(row, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(row, &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(row, &drop);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(PatternEditor, APaletteClickAppendsAndStoresAtOnce)
{
    fx.settings->setNamePattern({});
    ASSERT_EQ(editor.paletteChips().size(), 5);
    // One pointer serves for both clicks: a palette chip stays in place when the pattern changes,
    // unlike the chips of the pattern.
    TokenChip *date = editor.paletteChips()[0];
    QTest::mouseClick(date, Qt::LeftButton);
    QTest::mouseClick(date, Qt::LeftButton);
    // The same token may occur twice. Each one is stored as an object whose key is its kind, with
    // an empty object as the value for a date.
    EXPECT_EQ(fx.stored().value("namePattern").toArray(),
              QJsonArray({QJsonObject{{"date", QJsonObject{}}}, QJsonObject{{"date", QJsonObject{}}}}));
    QStringList titles, tips;
    for (TokenChip *chip : editor.paletteChips()) {
        titles << chip->title();
        tips << chip->toolTip();
        // Date is in the pattern twice by now, but this is about where the chip sits: palette
        // chips add, pattern chips remove, as their tool tips say.
        EXPECT_FALSE(chip->isInPattern());
    }
    EXPECT_EQ(titles, (QStringList{"Date", "Time", "Source app", "Sequence", "Batch name"}));
    EXPECT_EQ(tips, (QStringList{"Add Date", "Add Time", "Add Source app", "Add Sequence", "Add Batch name"}));
    ASSERT_EQ(editor.patternChips().size(), 2);
    EXPECT_EQ(editor.patternChips()[0]->toolTip(), "Remove Date");
    EXPECT_TRUE(editor.patternChips()[0]->isInPattern());
}

TEST_F(PatternEditor, TheTextFieldAddsTrimmedTextTokens)
{
    fx.settings->setNamePattern({});
    // Spaces and tabs go at both ends, while the space between the words stays.
    editor.textField()->setText(QStringLiteral("  hi there\t "));
    QTest::keyClick(editor.textField(), Qt::Key_Return);
    EXPECT_EQ(fx.settings->namePattern(), QList<NameToken>{NameToken::text("hi there")});
    // The curly quotes tell typed text from a token of the same name, such as the text Date from
    // the token Date.
    EXPECT_EQ(chipTitles(), QStringList{QStringLiteral("\u201Chi there\u201D")});
    EXPECT_TRUE(editor.textField()->text().isEmpty());

    // Nothing is left after trimming, so no token is added, but the field is emptied all the same.
    editor.textField()->setText(QStringLiteral("   "));
    QTest::keyClick(editor.textField(), Qt::Key_Return);
    EXPECT_EQ(fx.settings->namePattern().size(), 1);
    EXPECT_TRUE(editor.textField()->text().isEmpty());
    EXPECT_EQ(editor.textField()->placeholderText(), "Text");
}

TEST_F(PatternEditor, AClickRemovesExactlyThatChip)
{
    // Two equal Date tokens: removal has to go by position. Removing by value could take the first
    // one and leave the text in front.
    fx.settings->setNamePattern({NameToken::date(), NameToken::text("a"), NameToken::date()});
    QTest::mouseClick(editor.patternChips()[2], Qt::LeftButton);
    EXPECT_EQ(fx.settings->namePattern(), (QList<NameToken>{NameToken::date(), NameToken::text("a")}));
    QApplication::processEvents();  // the old chips go
    EXPECT_EQ(chipTitles(), (QStringList{"Date", QStringLiteral("\u201Ca\u201D")}));
}

// A double click on a chip as Qt on X11 delivers it: press and release (a
// click: the chip goes, and the next one takes its place), then the second
// press only as a double click, on the chip now there, a small shake of the
// hand, and the release. That is a second click, and no drag: the drag
// distance counts from the double click's press.
TEST_F(PatternEditor, ADoubleClickRemovesTwoChipsAndStartsNoDrag)
{
    setPattern({"A", "B", "C"});
    QApplication::processEvents();
    QWidget *row = editor.patternRow();
    // Taken once and used for all events, because the pointer stays put while the chips move up
    // beneath it.
    const QPoint at = editor.patternChips()[0]->geometry().center();
    const auto send = [&](QEvent::Type type, QPoint inRow, Qt::MouseButtons held) {
        // Looked up for each event: first this finds chip A and, after the new layout, chip B. A
        // failed assertion here leaves the lambda only, not the test.
        QWidget *target = row->childAt(inRow);
        ASSERT_NE(target, nullptr);
        const QPointF local = target->mapFrom(row, inRow);
        QMouseEvent event(type, local, target->mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(texts(), (QStringList{"B", "C"}));
    QApplication::processEvents(); // the chips are laid out again before the second press
    send(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    // Were a drag to start, this ends it at once instead of leaving it open.
    QCoreApplication::postEvent(row, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // One pixel each way is a distance of 2, well below Qt's default drag distance of 10, so this
    // must not start a drag.
    send(QEvent::MouseMove, at + QPoint(1, 1), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(1, 1), Qt::NoButton);
    EXPECT_EQ(texts(), QStringList{"C"});
    // Delivers the queued Escape within this test.
    QApplication::processEvents();
}

// A slot is a gap between tokens, counted while the dragged one is still in place: 0 is before the
// first token, 4 after the last of four.
struct DropCase
{
    int slot;
    QStringList expected;
};

class PatternDrop : public PatternEditor, public testing::WithParamInterface<DropCase> {};

TEST_P(PatternDrop, MovesTheDraggedTokenToTheSlot)
{
    setPattern({"A", "B", "C", "D"});
    editor.dropToken(1, GetParam().slot);
    EXPECT_EQ(texts(), GetParam().expected);
}

// The dragged token is B at index 1. Slot 3 lies between C and D; once B is taken out it lands at
// index 2, giving A, C, B, D. Slots 1 and 2 are the gaps on either side of B and change nothing,
// and slot 5 is past the end and is ignored.
INSTANTIATE_TEST_SUITE_P(Slots, PatternDrop,
                         testing::Values(DropCase{3, {"A", "C", "B", "D"}}, DropCase{0, {"B", "A", "C", "D"}},
                                         DropCase{4, {"A", "C", "D", "B"}}, DropCase{1, {"A", "B", "C", "D"}},
                                         DropCase{2, {"A", "B", "C", "D"}}, DropCase{5, {"A", "B", "C", "D"}}));

TEST_F(PatternEditor, MoveActionsSwapNeighboursAndStopAtTheEnds)
{
    setPattern({"A", "B", "C"});
    EXPECT_TRUE(runAccessibleAction(editor.patternChips()[1], QStringLiteral("Move right")));
    EXPECT_EQ(texts(), (QStringList{"A", "C", "B"}));
    // The chips are fetched again after the first move, so index 1 is now C.
    EXPECT_TRUE(runAccessibleAction(editor.patternChips()[1], QStringLiteral("Move left")));
    EXPECT_EQ(texts(), (QStringList{"C", "A", "B"}));
    // The return values are left unchecked here; what counts is that the pattern stays as it is at
    // both ends.
    runAccessibleAction(editor.patternChips()[0], QStringLiteral("Move left"));
    runAccessibleAction(editor.patternChips()[2], QStringLiteral("Move right"));
    EXPECT_EQ(texts(), (QStringList{"C", "A", "B"}));
    // Both arguments are token positions, unlike the gaps of dropToken(): with three tokens the
    // last valid position is 2, so 3 is out of range, as is -1.
    editor.moveToken(-1, 0);
    editor.moveToken(0, 3);
    EXPECT_EQ(texts(), (QStringList{"C", "A", "B"}));
}

TEST_F(PatternEditor, DroppedPayloadsMoveOnlyWithTheirPrefixAndIndex)
{
    setPattern({"A", "B", "C", "D"});
    QApplication::processEvents();
    const QPoint empty(editor.patternRow()->width() - 2, 2);  // after the last chip
    // In order: another prefix, no number, letters, a number with a letter after it, a number too
    // large for an int, a negative one, an index past the four tokens, and no prefix at all.
    const char *refused[] = {"tobrinel-ratio:1", "tobrinel-name-token:", "tobrinel-name-token:abc",
                             "tobrinel-name-token:1x", "tobrinel-name-token:99999999999999999999",
                             "tobrinel-name-token:-1", "tobrinel-name-token:7", "hello"};
    for (const char *text : refused) {
        dragOntoRow(QString::fromLatin1(text), empty);
        EXPECT_EQ(texts(), (QStringList{"A", "B", "C", "D"})) << text;
        // Besides leaving the order alone, a refused payload must leave no slot and no marker
        // behind.
        EXPECT_FALSE(editor.patternRow()->dropState()->drop()) << text;
        EXPECT_FALSE(editor.patternRow()->marker()->isVisible()) << text;
    }
    // Behind the last chip means slot 4, so B moves to the end, the same result as dropToken(1,
    // 4).
    dragOntoRow(QStringLiteral("tobrinel-name-token:1"), empty);
    EXPECT_EQ(texts(), (QStringList{"A", "C", "D", "B"}));
    EXPECT_FALSE(editor.patternRow()->marker()->isVisible());
}

// While a chip is dragged over the left half of chip 2 the marker stands 3
// points left of it; over the right half of the last chip, 3 points right of
// that chip. Leaving the chip takes the marker away.
TEST_F(PatternEditor, TheMarkerFollowsTheSlot)
{
    setPattern({"A", "B", "C", "D"});
    QApplication::processEvents();
    const QList<TokenChip *> chips = editor.patternChips();
    QMimeData data;
    data.setText(QStringLiteral("tobrinel-name-token:0"));
    // Positions are relative to the chip that gets the event, so x = 2 is in its left half.
    QDragEnterEvent enter(QPoint(2, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(chips[2], &enter);
    QDragMoveEvent left(QPoint(2, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(chips[2], &left);
    // The first number is the slot, the second the chip under the pointer. The left half of chip 2
    // gives the gap before it, slot 2.
    EXPECT_EQ(editor.patternRow()->dropState()->drop(), (TokenDrop::Slot{2, 2}));
    EXPECT_TRUE(editor.patternRow()->marker()->isVisible());
    EXPECT_EQ(editor.patternRow()->marker()->x(), chips[2]->x() - 3);

    QDragEnterEvent enterLast(QPoint(2, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(chips[3], &enterLast);
    // Two pixels from the right edge is in the right half, so the slot is the one after chip 3,
    // which is 4.
    QDragMoveEvent right(QPoint(chips[3]->width() - 2, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(chips[3], &right);
    EXPECT_EQ(editor.patternRow()->dropState()->drop(), (TokenDrop::Slot{4, 3}));
    // QRect::right() is the last pixel column inside the chip, so the first 1 leads to its actual
    // edge.
    EXPECT_EQ(editor.patternRow()->marker()->x(), chips[3]->geometry().right() + 1 + 1);

    QDragLeaveEvent leave;
    QApplication::sendEvent(chips[3], &leave);
    EXPECT_FALSE(editor.patternRow()->marker()->isVisible());
    EXPECT_EQ(editor.patternRow()->widths().value(3), chips[3]->width());
}
