/*
 * Drives the aspect-ratio editor through its field, buttons, accessible actions and drop events,
 * then checks what reached the settings. The editor and the tests share one settings object: a
 * change made in the editor is read back from there, and a list set there shows up in the editor's
 * chips. Adding opens a field, and Return either appends the ratio and closes the field or leaves
 * it open with a reason. Two parameterised suites cover the accepted and refused texts and the
 * target slots of a move; the rest cover removal, the limit on entries, naming and foreign drops.
 */
#include "windows/ratioseditor.h"

#include "settingsfixture.h"
#include "ui/settingskit.h"
#include "windows/chiprow.h"
#include "windows/tokenchip.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

namespace {

// Each label has to parse, since the result is dereferenced without a check. Pass only literals
// that AspectRatio accepts.
QList<AspectRatio> ratiosOf(const QStringList &labels)
{
    QList<AspectRatio> out;
    for (const QString &label : labels)
        out << *AspectRatio::parse(label);
    return out;
}

QStringList labelsOf(const QList<AspectRatio> &ratios)
{
    QStringList out;
    for (const AspectRatio &r : ratios)
        out << r.label();
    return out;
}

class Ratios : public testing::Test
{
protected:
    testsupport::SettingsFixture fx;
    // Declared after fx because it is built from the fixture's settings and workspace; members are
    // destroyed in reverse, so the editor also goes first.
    RatiosEditor editor{*fx.settings, fx.workspace()};

    // The isVisible checks on the field, note and button need a shown window: a child of a hidden
    // widget reports false whatever its own state.
    Ratios() { editor.show(); }

    [[nodiscard]] QStringList labels() const { return labelsOf(fx.settings->ratios()); }
    // setText replaces whatever a refused attempt left in the field, so commits can follow one
    // another without clearing it first. Return is a real key event, so the editor's own accept
    // path runs.
    void commit(const QString &text)
    {
        editor.startAdding();
        editor.field()->setText(text);
        QTest::keyClick(editor.field(), Qt::Key_Return);
    }
};

} // namespace

struct CommitCase
{
    const char *text;
    const char *problem; // none: accepted
};

class RatioCommit : public Ratios, public testing::WithParamInterface<CommitCase> {};

TEST_P(RatioCommit, AcceptsOrTellsWhy)
{
    ASSERT_EQ(labels(), (QStringList{"1:1", "4:3", "3:2", "16:9"}));
    commit(QString::fromUtf8(GetParam().text));
    // An accepted text grows the list from four to five and closes the emptied field. A refused
    // one beeps once and keeps both the field and the typed text, so it can be corrected.
    if (!GetParam().problem) {
        EXPECT_EQ(labels().size(), 5);
        EXPECT_FALSE(editor.isAdding());
        EXPECT_TRUE(editor.field()->text().isEmpty());
        EXPECT_TRUE(editor.problem().isEmpty());
        EXPECT_EQ(fx.workspace().beepCount(), 0);
        return;
    }
    EXPECT_EQ(editor.problem(), QString::fromUtf8(GetParam().problem));
    EXPECT_EQ(editor.note()->text(), editor.problem());
    EXPECT_TRUE(editor.note()->isVisible());
    EXPECT_EQ(fx.workspace().beepCount(), 1);
    EXPECT_TRUE(editor.isAdding());
    EXPECT_TRUE(editor.field()->isVisible());
    EXPECT_EQ(editor.field()->text(), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(labels(), (QStringList{"1:1", "4:3", "3:2", "16:9"}));
}

const char *const notARatio = "Type width:height in whole numbers up to 99, like 16:9.";

// Duplicates are judged by value but reported with the typed numbers: 32x18 equals 16:9 (both
// halved), yet the note says 32:18. Spaces are ignored, and x, / and the multiplication sign work
// as separators, while a capital X does not. Zero and 100 fall outside the range.
INSTANTIATE_TEST_SUITE_P(
    Texts, RatioCommit,
    testing::Values(CommitCase{" 4 x 3 ", "4:3 is already in the list."},
                    CommitCase{"32x18", "32:18 is already in the list."},
                    CommitCase{"2:2", "2:2 is already in the list."},
                    CommitCase{"21/9", nullptr}, CommitCase{"7\u00D75", nullptr},
                    CommitCase{"2:1:1", notARatio}, CommitCase{"0:5", notARatio},
                    CommitCase{"100:1", notARatio}, CommitCase{"16:", notARatio},
                    CommitCase{"abc", notARatio}, CommitCase{"", notARatio},
                    CommitCase{"16X9", notARatio}));

TEST_F(Ratios, AcceptedRatiosKeepTheirNumbersAndGoLast)
{
    commit(QStringLiteral("21/9"));
    // 21:9 is not reduced to 7:3, neither in the list nor in the stored JSON.
    EXPECT_EQ(labels(), (QStringList{"1:1", "4:3", "3:2", "16:9", "21:9"}));
    EXPECT_FALSE(editor.field()->isVisible());
    EXPECT_EQ(fx.stored().value("ratios").toArray().last().toObject(), (QJsonObject{{"width", 21}, {"height", 9}}));

    // The shorter list makes 16:9 free again. The doubled colon in 16::9 still yields 16:9, and
    // 2:4 is then refused because it equals 1:2.
    fx.settings->setRatios(ratiosOf({"1:2"}));
    commit(QStringLiteral("16::9"));
    commit(QStringLiteral("2:4"));
    EXPECT_EQ(editor.problem(), "2:4 is already in the list.");
    EXPECT_EQ(labels(), (QStringList{"1:2", "16:9"}));
    fx.settings->setRatios(ratiosOf({"1:2"}));
    // The refused 2:4 left adding open, so it is ended here before the next text. A leading plus
    // sign is accepted and dropped from the label.
    editor.cancelAdding();
    commit(QStringLiteral("+16:9"));
    EXPECT_EQ(labels(), (QStringList{"1:2", "16:9"}));
}

TEST_F(Ratios, EscClosesTheFieldAndClearsTheNoteButRemovingKeepsIt)
{
    commit(QStringLiteral("abc"));
    ASSERT_FALSE(editor.problem().isEmpty());
    // Removing a chip while a refused text is open changes the list but must not disturb the note,
    // which belongs to the field.
    editor.removeRatio(0);
    EXPECT_EQ(editor.problem(), notARatio);
    EXPECT_EQ(labels(), (QStringList{"4:3", "3:2", "16:9"}));
    QTest::keyClick(editor.field(), Qt::Key_Escape);
    EXPECT_FALSE(editor.isAdding());
    EXPECT_FALSE(editor.field()->isVisible());
    EXPECT_TRUE(editor.field()->text().isEmpty());
    EXPECT_TRUE(editor.problem().isEmpty());
    EXPECT_FALSE(editor.note()->isVisible());
    QTest::mouseClick(editor.addButton(), Qt::LeftButton);
    EXPECT_TRUE(editor.isAdding());
    EXPECT_TRUE(editor.field()->text().isEmpty());
}

struct MoveCase
{
    // A gap between chips, counted before the dragged one is taken out: 0 is in front of the
    // first, 4 behind the last.
    int slot;
    QStringList expected;
};

class RatioMove : public Ratios, public testing::WithParamInterface<MoveCase> {};

TEST_P(RatioMove, MovesTheDraggedRatioToTheSlot)
{
    editor.moveRatio(1, GetParam().slot);
    EXPECT_EQ(labels(), GetParam().expected);
}

// The ratio at index 1 moves each time. Slot 3 puts it after 3:2, at index 2 once it has left its
// old place. Slots 1 and 2 are the gaps on its own two sides, so nothing changes; 9 and -3 are out
// of range and ignored.
INSTANTIATE_TEST_SUITE_P(Slots, RatioMove,
                         testing::Values(MoveCase{3, {"1:1", "3:2", "4:3", "16:9"}},
                                         MoveCase{0, {"4:3", "1:1", "3:2", "16:9"}},
                                         MoveCase{4, {"1:1", "3:2", "16:9", "4:3"}},
                                         MoveCase{1, {"1:1", "4:3", "3:2", "16:9"}},
                                         MoveCase{2, {"1:1", "4:3", "3:2", "16:9"}},
                                         MoveCase{9, {"1:1", "4:3", "3:2", "16:9"}},
                                         MoveCase{-3, {"1:1", "4:3", "3:2", "16:9"}}));

TEST_F(Ratios, MoveActionsSwapNeighbours)
{
    EXPECT_TRUE(runAccessibleAction(editor.chips()[1], QStringLiteral("Move right")));
    EXPECT_EQ(labels(), (QStringList{"1:1", "3:2", "4:3", "16:9"}));
    // Moving outward at either end leaves the order alone; there is no wrapping round.
    runAccessibleAction(editor.chips()[0], QStringLiteral("Move left"));
    runAccessibleAction(editor.chips()[3], QStringLiteral("Move right"));
    EXPECT_EQ(labels(), (QStringList{"1:1", "3:2", "4:3", "16:9"}));
    runAccessibleAction(editor.chips()[3], QStringLiteral("Move left"));
    EXPECT_EQ(labels(), (QStringList{"1:1", "3:2", "16:9", "4:3"}));
    // Here the source index is out of range, one below the first and one past the last, and the
    // call is ignored.
    editor.moveRatio(-1, 2);
    editor.moveRatio(4, 0);
    EXPECT_EQ(labels(), (QStringList{"1:1", "3:2", "16:9", "4:3"}));
}

TEST_F(Ratios, ThePlusButtonShowsWhileEightOrFewerAreListed)
{
    // The limit is nine: at eight the button still shows, the ninth entry hides it, and removing
    // index 8 brings it back.
    fx.settings->setRatios(ratiosOf({"1:1", "2:1", "3:1", "4:1", "5:1", "6:1", "7:1", "8:1"}));
    EXPECT_TRUE(editor.addButton()->isVisible());
    EXPECT_EQ(editor.addButton()->toolTip(), "Add a ratio");
    commit(QStringLiteral("9:1"));
    EXPECT_EQ(labels().size(), 9);
    EXPECT_FALSE(editor.addButton()->isVisible());
    EXPECT_FALSE(editor.field()->isVisible());
    editor.removeRatio(8);
    EXPECT_TRUE(editor.addButton()->isVisible());
}

TEST_F(Ratios, RemovingEveryRatioStoresAnEmptyList)
{
    // Chip 0 is fetched anew on each pass, because a removal shifts the others down and the
    // earlier pointer may no longer be valid.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(editor.chips()[0]->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(fx.settings->ratios().isEmpty());
    // An empty array has to be stored, so that reading the settings again gives an empty list and
    // not the four starting ratios.
    EXPECT_EQ(fx.stored().value("ratios"), QJsonValue(QJsonArray()));
    EXPECT_TRUE(fx.reread()->ratios().isEmpty());
    EXPECT_TRUE(editor.chips().isEmpty());
    EXPECT_TRUE(editor.addButton()->isVisible());
}

TEST_F(Ratios, ChipsAreNamedForAccessibility)
{
    fx.settings->setRatios(ratiosOf({"1:1", "4:3", "16:9"}));
    ASSERT_EQ(editor.chips().size(), 3);
    // The spoken name begins with the position counted from one, so index 2 reads as 3.
    EXPECT_EQ(editor.chips()[2]->accessibleName(), "3: 16:9");
    EXPECT_EQ(editor.chips()[2]->removeButton()->toolTip(), "Remove 16:9");
}

TEST_F(Ratios, APatternChipCannotLandHere)
{
    QMimeData data;
    data.setText(QStringLiteral("tobrinel-name-token:0"));
    // One pixel inside the right edge, beyond the last chip, so an accepted drop goes to the end
    // of the list.
    const QPoint at(editor.row()->width() - 1, 1);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(editor.row(), &enter);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(editor.row(), &drop);
    QApplication::processEvents();
    EXPECT_EQ(labels(), (QStringList{"1:1", "4:3", "3:2", "16:9"}));
    // The same point with the ratio prefix does move index 0 to the end, which shows that the
    // first drop was refused for its text and not for its position.
    data.setText(QStringLiteral("tobrinel-ratio:0"));
    QDragEnterEvent again(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(editor.row(), &again);
    QDropEvent move(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(editor.row(), &move);
    QApplication::processEvents();
    EXPECT_EQ(labels(), (QStringList{"4:3", "3:2", "16:9", "1:1"}));
}
