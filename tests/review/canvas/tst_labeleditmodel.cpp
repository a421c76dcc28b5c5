/*
 * Checks the label editor's model through strings that carry their own cursor and selection marks.
 * A table case is parsed into a model, one edit runs on it, and the model is written back as a
 * marked string, so text, cursor and anchor are compared at once. The undo tests make several
 * calls on one model, because they check where one step ends and the next begins. The last test
 * calls the static position helpers on a text that holds a surrogate pair.
 */
#include "review/canvas/labeleditmodel.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A text with the cursor and anchor written into it: "|" is the cursor, "["
// the anchor when a selection is open ("ab[cd|" selects "cd").
LabelEditModel parse(const QString &marked)
{
    QString text;
    // -1 stands for a mark that did not occur; 0 could not, being a valid position.
    qsizetype cursor = -1;
    qsizetype anchor = -1;
    for (const QChar c : marked) {
        // Marks are not appended, so the text's size at a mark is the number of UTF-16 units
        // before it: "ab[cd|" gives anchor 2, cursor 4 and the text "abcd".
        if (c == u'|')
            cursor = text.size();
        else if (c == u'[')
            anchor = text.size();
        else
            text.append(c);
    }
    LabelEditModel m(text);
    // The anchor must be set first, without extending. The cursor's move then extends from it; in
    // the other order this move would collapse the selection.
    if (anchor >= 0)
        m.moveTo(anchor, false);
    if (cursor >= 0)
        m.moveTo(cursor, anchor >= 0);
    return m;
}

QString show(const LabelEditModel &m)
{
    QString out = m.text();
    const qsizetype cursor = m.cursor();
    const qsizetype anchor = m.anchor();
    // Insert the later mark first so the earlier position stays valid.
    if (m.hasSelection()) {
        if (cursor > anchor) {
            out.insert(cursor, u'|');
            out.insert(anchor, u'[');
        } else {
            // For "abcd" with cursor 1 and anchor 3, "[" goes in at 3 and then "|" at 1, which
            // gives "a|bc[d".
            out.insert(anchor, u'[');
            out.insert(cursor, u'|');
        }
    } else {
        out.insert(cursor, u'|');
    }
    return out;
}

// The strings are UTF-16 literals, so an emoji takes two units here as it does in QString, and the
// positions parse() counts agree with the model's.
struct EditCase
{
    const char *name;
    const char16_t *before;
    // Returns void, so the result of an edit such as deleteBackward() is dropped here;
    // NothingChangedRecordsNoStep checks it.
    std::function<void(LabelEditModel &)> edit;
    const char16_t *after;
};

class LabelEditing : public testing::TestWithParam<EditCase>
{
};

TEST_P(LabelEditing, GivesTheTextAndSelection)
{
    const EditCase &c = GetParam();
    LabelEditModel m = parse(QString::fromUtf16(c.before));
    c.edit(m);
    EXPECT_EQ(show(m), QString::fromUtf16(c.after));
}

// Some rows settle a choice. Position 3 in "one two" touches both a word and a space, and the word
// wins; position 2 in "a   b" lies within the spaces and selects 1 to 4. The 2 in replace(1, 2,
// ...) is a length, not an end: both "b" and "c" go. The last lambda makes each name part of a
// googletest name, so names must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LabelEditing,
    testing::Values(
        EditCase{"TypingInserts", u"ab|", [](auto &m) { m.insert(QStringLiteral("c")); }, u"abc|"},
        EditCase{"TypingReplacesTheSelection", u"a[bc|d", [](auto &m) { m.insert(QStringLiteral("x")); }, u"ax|d"},
        EditCase{"BackspaceRemovesTheCharacterBefore", u"ab|c", [](auto &m) { m.deleteBackward(false); }, u"a|c"},
        EditCase{"BackspaceAtTheStartDoesNothing", u"|abc", [](auto &m) { m.deleteBackward(false); }, u"|abc"},
        EditCase{"BackspaceRemovesTheSelection", u"a[bc|d", [](auto &m) { m.deleteBackward(false); }, u"a|d"},
        EditCase{"CtrlBackspaceRemovesTheWord", u"one two|", [](auto &m) { m.deleteBackward(true); }, u"one |"},
        EditCase{"DeleteRemovesTheCharacterAfter", u"a|bc", [](auto &m) { m.deleteForward(false); }, u"a|c"},
        EditCase{"CtrlDeleteRemovesToTheWordEnd", u"|one two", [](auto &m) { m.deleteForward(true); }, u"| two"},
        EditCase{"BackspaceTakesAWholeSurrogatePair", u"a\U0001F600|", [](auto &m) { m.deleteBackward(false); },
                 u"a|"},
        EditCase{"LeftStepsOverASurrogatePair", u"a\U0001F600|", [](auto &m) { m.moveLeft(false, false); },
                 u"a|\U0001F600"},
        EditCase{"LeftCollapsesASelectionToItsStart", u"a[bc|d", [](auto &m) { m.moveLeft(false, false); },
                 u"a|bcd"},
        EditCase{"RightCollapsesASelectionToItsEnd", u"a|bc[d", [](auto &m) { m.moveRight(false, false); },
                 u"abc|d"},
        EditCase{"ShiftLeftExtends", u"abc|", [](auto &m) { m.moveLeft(false, true); }, u"ab|c["},
        EditCase{"CtrlLeftGoesToTheWordStart", u"one two|", [](auto &m) { m.moveLeft(true, false); }, u"one |two"},
        EditCase{"CtrlRightSkipsSpacesThenTheWord", u"one| two three", [](auto &m) { m.moveRight(true, false); },
                 u"one two| three"},
        EditCase{"CtrlShiftRightSelectsTheWord", u"|one two", [](auto &m) { m.moveRight(true, true); },
                 u"[one| two"},
        EditCase{"SelectAll", u"ab|c", [](auto &m) { m.selectAll(); }, u"[abc|"},
        EditCase{"DoubleClickSelectsTheWord", u"one two three|", [](auto &m) { m.selectWord(5); },
                 u"one [two| three"},
        EditCase{"DoubleClickAtAWordsEndSelectsIt", u"one two|", [](auto &m) { m.selectWord(3); }, u"[one| two"},
        EditCase{"DoubleClickOnSpacesSelectsTheRun", u"a   b|", [](auto &m) { m.selectWord(2); }, u"a[   |b"},
        EditCase{"CutRemovesTheSelection", u"a[bc|d", [](auto &m) { m.cut(); }, u"a|d"},
        EditCase{"AnInputMethodReplacesBeforeTheCursor", u"abc|",
                 [](auto &m) { m.replace(1, 2, QStringLiteral("日本")); }, u"a日本|"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LabelEditUndo, TypingInARowIsOneStepAndAMoveStartsAnother)
{
    LabelEditModel m;
    for (const char *c : {"H", "e", "l", "l", "o"})
        m.insert(QString::fromLatin1(c));
    // Left and right bring the cursor back to 5, so the text and cursor are as before and the
    // moves alone part "!" from "Hello".
    m.moveLeft(false, false);
    m.moveRight(false, false);
    m.insert(QStringLiteral("!"));
    ASSERT_EQ(m.text(), QStringLiteral("Hello!"));
    EXPECT_TRUE(m.undo());
    EXPECT_EQ(m.text(), QStringLiteral("Hello"));
    EXPECT_TRUE(m.undo());
    EXPECT_EQ(m.text(), QString());
    EXPECT_FALSE(m.undo());
    EXPECT_TRUE(m.redo());
    EXPECT_EQ(show(m), QStringLiteral("Hello|"));
    EXPECT_TRUE(m.redo());
    EXPECT_EQ(show(m), QStringLiteral("Hello!|"));
    EXPECT_FALSE(m.redo());
}

TEST(LabelEditUndo, DeletionsAndPastesAreStepsOfTheirOwnAndAnEditDropsTheRedo)
{
    LabelEditModel m(QStringLiteral("ab"));
    m.deleteBackward(false);
    m.deleteBackward(false);
    m.paste(QStringLiteral("xy"));
    m.paste(QStringLiteral("z"));
    ASSERT_EQ(m.text(), QStringLiteral("xyz"));
    m.undo();
    EXPECT_EQ(m.text(), QStringLiteral("xy"));
    // The first of these two undos takes back the paste of "xy" and leaves an empty text; the
    // second brings back the "a".
    m.undo();
    m.undo();
    EXPECT_EQ(show(m), QStringLiteral("a|"));
    // Three undone steps are waiting for redo here, and one new edit discards them all.
    m.insert(QStringLiteral("q"));
    EXPECT_FALSE(m.canRedo());
    // A new text forgets what could be undone.
    m.setText(QStringLiteral("new"));
    EXPECT_FALSE(m.canUndo());
    EXPECT_EQ(show(m), QStringLiteral("new|"));
}

TEST(LabelEditUndo, NothingChangedRecordsNoStep)
{
    LabelEditModel m(QStringLiteral("ab"));
    m.moveTo(0, false);
    EXPECT_FALSE(m.deleteBackward(false));
    EXPECT_FALSE(m.insert(QString()));
    EXPECT_FALSE(m.canUndo());
}

TEST(LabelEditPositions, NeverSplitACharacter)
{
    // In UTF-16 units "a" is at 0, the pair at 1 and 2, "b" at 3, and the size is 4. Position 2
    // falls between the halves and snaps back to 1, while 99 and -3 are clamped to the ends.
    const QString text = QStringLiteral("a\U0001F600b");
    EXPECT_EQ(LabelEditModel::snapped(text, 2), 1);
    EXPECT_EQ(LabelEditModel::nextCharacter(text, 1), 3);
    EXPECT_EQ(LabelEditModel::previousCharacter(text, 3), 1);
    EXPECT_EQ(LabelEditModel::snapped(text, 99), 4);
    EXPECT_EQ(LabelEditModel::snapped(text, -3), 0);
}

} // namespace
