/*
 * Checks the review editor's keyboard handling at two levels. The table tests pass a key, its
 * modifiers and a state straight to ReviewKeys::commandFor and compare the command it returns. The
 * later tests send key events through the controller's handleKey and look at the effects on
 * annotations, tool, zoom and window. In both, the settings key works even while something is
 * being typed, and plain keys are offered to a canvas callback before the rest of the table
 * decides.
 */
#include "review/editor/reviewkeys.h"
#include "review/reviewfixture.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Tool = ReviewController::Tool;
using ReviewKeys::Action;
using ReviewKeys::Command;
using testsupport::ReviewFixture;
using testsupport::rectMark;

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Super = Qt::MetaModifier;
// The keypad flag does not make a key count as modified: Key_Left with it still means previous and
// is still offered to the canvas.
constexpr auto Keypad = Qt::KeypadModifier;
constexpr auto None = Qt::NoModifier;

struct KeyCase
{
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    ReviewKeys::State state;
    // Takes a bare Action, or an Action with a Tool in braces for the rows that choose one.
    Command expected;
    // Whether the key must be offered to the canvas. Rows decided earlier, by typing or by a
    // modifier, leave it out and so expect false.
    bool canvasAsked = false;
};

// gtest finds this by argument lookup and prints the row's name in a failure instead of dumping
// the struct's bytes.
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

// The states are filled by position: text being edited, hex being typed, the current tool, a mark
// selected. The flags are plain bools, so swapping two of them in the struct would still compile
// and change what the rows mean.
const ReviewKeys::State plain{};
const ReviewKeys::State editing{true, false, Tool::arrow, false};
const ReviewKeys::State typingHex{false, true, Tool::arrow, false};
const ReviewKeys::State crop{false, false, Tool::crop, false};
const ReviewKeys::State selected{false, false, Tool::select, true};

class ReviewKeyTable : public testing::TestWithParam<KeyCase>
{
};

} // namespace

// Every row of the table once, the masks and the order of the rows.
TEST_P(ReviewKeyTable, MapsKeysToCommands)
{
    const KeyCase &c = GetParam();
    bool asked = false;
    // The callback records that it was asked and declines the key, so the command still comes from
    // the table below it.
    const Command got = ReviewKeys::commandFor({c.key, c.modifiers}, c.state, [&](int) {
        asked = true;
        return false;
    });
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(asked, c.canvasAsked);
}

// Several rows pin the order of decisions. Escape cancels a crop with the crop tool, deselects
// when a mark is selected and closes otherwise. Ctrl+Enter copies and closes even in the crop
// state, because modified keys are settled before the crop keys. The group switch flag is masked
// out, so Ctrl+Z with it is still undo, while Super is not masked and makes the same key pass. Row
// names become test names, so they must be unique and contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReviewKeyTable,
    testing::Values(
        KeyCase{"settings", Qt::Key_Comma, Ctrl, plain, Action::openSettings},
        KeyCase{"settingsWhileTypingHex", Qt::Key_Comma, Ctrl, typingHex, Action::openSettings},
        KeyCase{"letterWhileEditing", Qt::Key_R, None, editing, Action::pass},
        KeyCase{"undoWhileTypingHex", Qt::Key_Z, Ctrl, typingHex, Action::pass},
        KeyCase{"applyCrop", Qt::Key_Return, None, crop, Action::applyCrop, true},
        KeyCase{"applyCropKeypadEnter", Qt::Key_Enter, Keypad, crop, Action::applyCrop, true},
        KeyCase{"cancelCrop", Qt::Key_Escape, None, crop, Action::cancelCrop, true},
        KeyCase{"clearCropDraft", Qt::Key_Backspace, None, crop, Action::clearCropDraft, true},
        KeyCase{"clearCropDraftDelete", Qt::Key_Delete, None, crop, Action::clearCropDraft, true},
        KeyCase{"letterLeavesCrop", Qt::Key_A, None, crop, {Action::chooseTool, Tool::arrow}, true},
        KeyCase{"returnWithoutCrop", Qt::Key_Return, None, plain, Action::pass, true},
        KeyCase{"copyAndClose", Qt::Key_Return, Ctrl, plain, Action::copyAndClose},
        KeyCase{"copyAndCloseKeypad", Qt::Key_Enter, Ctrl | Keypad, crop, Action::copyAndClose},
        KeyCase{"undo", Qt::Key_Z, Ctrl, plain, Action::undo},
        KeyCase{"undoCapsLockIgnored", Qt::Key_Z, Ctrl | Qt::GroupSwitchModifier, plain, Action::undo},
        KeyCase{"copy", Qt::Key_C, Ctrl, plain, Action::copy},
        KeyCase{"paste", Qt::Key_V, Ctrl, plain, Action::pass},
        KeyCase{"duplicate", Qt::Key_D, Ctrl, plain, Action::duplicate},
        KeyCase{"save", Qt::Key_S, Ctrl, plain, Action::save},
        KeyCase{"fit", Qt::Key_0, Ctrl, plain, Action::zoomToFit},
        KeyCase{"actual", Qt::Key_1, Ctrl, plain, Action::zoomActual},
        KeyCase{"zoomInEqual", Qt::Key_Equal, Ctrl, plain, Action::zoomIn},
        KeyCase{"zoomInPlus", Qt::Key_Plus, Ctrl, plain, Action::zoomIn},
        KeyCase{"zoomOutMinus", Qt::Key_Minus, Ctrl, plain, Action::zoomOut},
        KeyCase{"zoomOutMinusSign", 0x2212, Ctrl, plain, Action::zoomOut},
        KeyCase{"ctrlOther", Qt::Key_Q, Ctrl, plain, Action::pass},
        KeyCase{"discard", Qt::Key_Backspace, Ctrl | Alt, plain, Action::discard},
        KeyCase{"discardNotWithDelete", Qt::Key_Delete, Ctrl | Alt, plain, Action::pass},
        KeyCase{"redo", Qt::Key_Z, Ctrl | Shift, plain, Action::redo},
        KeyCase{"zoomInShiftPlus", Qt::Key_Plus, Ctrl | Shift, plain, Action::zoomIn},
        KeyCase{"superCtrlZ", Qt::Key_Z, Ctrl | Super, plain, Action::pass},
        KeyCase{"shiftLetter", Qt::Key_R, Shift, plain, Action::pass},
        KeyCase{"deleteMark", Qt::Key_Backspace, None, selected, Action::deleteMark, true},
        KeyCase{"deselect", Qt::Key_Escape, None, selected, Action::deselect, true},
        KeyCase{"close", Qt::Key_Escape, None, plain, Action::close, true},
        KeyCase{"previous", Qt::Key_Left, Keypad, plain, Action::previous, true},
        KeyCase{"next", Qt::Key_Right, None, plain, Action::next, true},
        KeyCase{"toolLetter", Qt::Key_R, None, plain, {Action::chooseTool, Tool::rect}, true},
        KeyCase{"cropLetter", Qt::Key_C, None, plain, {Action::chooseTool, Tool::crop}, true},
        KeyCase{"otherKey", Qt::Key_F5, None, plain, Action::pass, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReviewKeyTableCanvas, TakesPlainKeysBeforeTheToolLetters)
{
    const Command got = ReviewKeys::commandFor({Qt::Key_T, Qt::NoModifier}, plain, [](int key) {
        return key == Qt::Key_T;
    });
    // A key the canvas accepts ends the lookup with its own action, and that action counts as
    // handled, so the key goes no further.
    EXPECT_EQ(got, Command(Action::canvas));
    EXPECT_TRUE(got.handled());
}

namespace {

// A capture open in review, shown in a stand-in window.
struct KeysOnReview : ReviewFixture
{
    QWidget window;
    QList<QUuid> ids;

    // At least one capture is needed, since the first id is loaded. The others are filed first, so
    // moving on after a discard has somewhere to go.
    explicit KeysOnReview(int captures = 1)
    {
        for (int i = 0; i < captures; ++i)
            ids.append(file());
        controller->load(ids.first());
        controller->setWindow(&window);
        window.show();
    }

    // Calls the handler directly, without focus or event delivery. The result says whether the
    // review took the key; false leaves it to others.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return controller->handleKey(event);
    }
};

} // namespace

TEST(ReviewKeys, UndoRedoZoomAndTheKeysLeftAlone)
{
    KeysOnReview f;
    ReviewController &c = *f.controller;
    const Mark mark = rectMark(Rect(10, 10, 50, 40));
    c.addMark(mark);
    EXPECT_TRUE(f.press(Qt::Key_Z, Ctrl));
    EXPECT_TRUE(c.annotations().marks.isEmpty());
    // Shift is allowed here because plus is typed with Shift on many keyboards. Zooming is not an
    // edit, so the redo that follows still finds its entry.
    EXPECT_TRUE(f.press(Qt::Key_Plus, Ctrl | Shift));
    EXPECT_EQ(c.zoom(), std::optional(1.5)) << "from the fit of 1";
    EXPECT_TRUE(f.press(Qt::Key_Z, Ctrl | Shift));
    ASSERT_EQ(c.annotations().marks.size(), 1);
    EXPECT_EQ(c.annotations().marks.first().id, mark.id);

    // Were Super ignored, this would run undo and remove the mark again, which the count below
    // would show.
    EXPECT_FALSE(f.press(Qt::Key_Z, Ctrl | Super));
    EXPECT_EQ(c.annotations().marks.size(), 1);
    EXPECT_FALSE(f.press(Qt::Key_V, Ctrl));

    // Zoom was 1.5, so it is set to exactly 1 before the spy is attached. The key is still handled
    // although nothing changes.
    c.setZoom(1.0);
    QSignalSpy zoomSpy(&c, &ReviewController::zoomChanged);
    EXPECT_TRUE(f.press(Qt::Key_1, Ctrl));
    EXPECT_EQ(zoomSpy.count(), 0) << "Ctrl+1 at 1 tells nobody";
}

TEST(ReviewKeys, EscapeDeselectsThenCloses)
{
    KeysOnReview f;
    ReviewController &c = *f.controller;
    const Mark mark = rectMark(Rect(10, 10, 50, 40));
    c.addMark(mark);
    c.setSelectedMarkID(mark.id);
    // The first Escape is used up by the selection and leaves the window open; only with nothing
    // selected does the next one close it.
    EXPECT_TRUE(f.press(Qt::Key_Escape));
    EXPECT_EQ(c.selectedMarkID(), std::nullopt);
    EXPECT_TRUE(f.window.isVisible());
    EXPECT_TRUE(f.press(Qt::Key_Escape));
    EXPECT_FALSE(f.window.isVisible());
}

TEST(ReviewKeys, CropKeys)
{
    KeysOnReview f;
    ReviewController &c = *f.controller;
    c.setTool(Tool::crop);
    c.setCropDraft(Rect(10, 10, 100, 80));
    // Backspace removes only the draft and keeps the crop tool, so a new area can be drawn
    // straight away.
    EXPECT_TRUE(f.press(Qt::Key_Backspace));
    EXPECT_EQ(c.tool(), Tool::crop);
    EXPECT_EQ(c.cropDraft(), std::nullopt);

    c.setCropDraft(Rect(10, 10, 100, 80));
    // Escape leaves the tool and drops the draft without writing it to the annotations. Only
    // Return, below, turns the draft into the crop.
    EXPECT_TRUE(f.press(Qt::Key_Escape));
    EXPECT_NE(c.tool(), Tool::crop);
    EXPECT_EQ(c.annotations().crop, std::nullopt) << "cancelling leaves the crop";

    c.setTool(Tool::crop);
    c.setCropDraft(Rect(10, 10, 100, 80));
    EXPECT_TRUE(f.press(Qt::Key_Return));
    EXPECT_NE(c.tool(), Tool::crop);
    EXPECT_EQ(c.annotations().crop, std::optional(Rect(10, 10, 100, 80)));
}

TEST(ReviewKeys, EditingTakesLettersButNotTheSettingsKey)
{
    KeysOnReview f;
    ReviewController &c = *f.controller;
    int settingsOpened = 0;
    c.openSettings = [&] { ++settingsOpened; };
    c.setEditingText(true);
    // False lets the letter reach the text being edited. The tool staying on arrow shows that the
    // key did not also act as a shortcut.
    EXPECT_FALSE(f.press(Qt::Key_R));
    EXPECT_EQ(c.tool(), Tool::arrow);
    c.setEditingText(false);
    c.setTypingHex(true);
    // The settings key is looked up before the typing check, so it works in the hex field, where
    // Ctrl+Z would be left alone.
    EXPECT_TRUE(f.press(Qt::Key_Comma, Ctrl));
    EXPECT_EQ(settingsOpened, 1);
    c.setTypingHex(false);
    EXPECT_TRUE(f.press(Qt::Key_R));
    EXPECT_EQ(c.tool(), Tool::rect);
}

TEST(ReviewKeys, CanvasKeysComeFirst)
{
    KeysOnReview f;
    ReviewController &c = *f.controller;
    QList<int> offered;
    c.canvasKey = [&](int key) {
        offered.append(key);
        return key == Qt::Key_Return;
    };
    // Without the crop tool, the table passes Return on unhandled, so true can only come from the
    // canvas.
    EXPECT_TRUE(f.press(Qt::Key_Return));
    EXPECT_TRUE(f.press(Qt::Key_R));
    EXPECT_EQ(c.tool(), Tool::rect) << "a key the canvas leaves goes on down the table";
    // There is nothing to undo here, yet the key still counts as handled: the result depends on
    // the command found, not on whether it changed something.
    EXPECT_TRUE(f.press(Qt::Key_Z, Ctrl));
    EXPECT_EQ(offered, (QList<int>{Qt::Key_Return, Qt::Key_R})) << "keys with modifiers skip the canvas";
}

TEST(ReviewKeys, DiscardAndCopyAndClose)
{
    KeysOnReview f(2);
    ReviewController &c = *f.controller;
    EXPECT_TRUE(f.press(Qt::Key_Backspace, Ctrl | Alt));
    ASSERT_EQ(f.link.callsNamed("discard").size(), 1);
    EXPECT_EQ(f.link.callsNamed("discard").first().ids, QList<QUuid>{f.ids[0]});
    // After the discard the review moves to the remaining capture by itself and stays open.
    EXPECT_EQ(c.captureID(), f.ids[1]);

    QList<double> copied;
    // Replaces the hook so the test can tell when the copy is done.
    c.showCopied = [&](const QImage &, double scale) { copied.append(scale); };
    EXPECT_TRUE(f.press(Qt::Key_Enter, Ctrl | Keypad));
    // The copy finishes after the key press returns, so the test waits for the hook, for five
    // seconds at the most, before it looks at the results.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !copied.isEmpty(); }, 5000));
    // The copy must name the capture that became open after the discard, not the one first loaded.
    EXPECT_EQ(f.link.callsNamed("copy").first().ids, QList<QUuid>{f.ids[1]});
    EXPECT_FALSE(f.window.isVisible());
}
