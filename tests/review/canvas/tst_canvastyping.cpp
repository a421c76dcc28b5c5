/*
 * Opens the canvas's text editor in place, types into it through key, mouse and input method
 * events, and checks the marks, the undo list, the caret and the drawn pixels that come of it.
 * Every test builds its own TypingCanvas, opens an editor on a new or existing mark, and reads the
 * live text from the canvas state's `typing` or, for a label, `editingText`. Typed letters reach
 * the stored marks when the edit ends, by a key, a press outside, a call or another capture being
 * loaded. Checks of geometry lay the same string out again with AnnotationRenderer and scale the
 * result to the view, so editor and renderer are held to one layout.
 */
#include "review/canvas/typingcanvas.h"

#include "export/labelchips.h"
#include "export/marktextlayout.h"
#include "review/canvas/labeltextview.h"

#include <QClipboard>
#include <QHash>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

using testsupport::TypingCanvas;

// The chip's point comes before the anchor's, the reverse of the callout tool, where the first
// click sets the anchor and the second places the chip.
Mark calloutMark(Point chip, Point anchor, const QString &string)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Callout{chip, anchor, string}, MarkColor::blue,
                      MarkWeight::medium);
}

Mark typingArrow(Point from, Point to)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{from, to}, MarkColor::red, MarkWeight::medium);
}

// --- a new text ---

TEST(CanvasTyping, ATextClickTypedAndEscapedAddsOneSelectedTextCentredOnTheClick)
{
    TypingCanvas f;
    // Counted before the edit, so the check further down measures what this edit records and not
    // what the fixture had recorded before.
    const int entries = f.undoEntries();
    f.startText({300, 200});
    ASSERT_NE(f.editor(), nullptr);
    EXPECT_TRUE(f.controller->isEditingText());
    f.type(QStringLiteral("Hello"));
    EXPECT_EQ(f.typedString(), QStringLiteral("Hello"));
    EXPECT_TRUE(f.marks().isEmpty()) << "nothing is stored while typing";

    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.editor(), nullptr);
    EXPECT_FALSE(f.controller->isEditingText());
    ASSERT_EQ(f.marks().size(), 1);
    const Mark &text = f.marks().front();
    EXPECT_EQ(TypingCanvas::ownString(text), QStringLiteral("Hello"));
    EXPECT_EQ(f.undoEntries(), entries + 1);
    EXPECT_EQ(f.controller->selectedMarkID(), text.id);
    EXPECT_EQ(f.controller->tool(), ReviewTool::select);
    // The origin is the chip's top left corner. The click gives its left edge and its vertical
    // middle, so a chip 30 high clicked at y 200 has its origin at y 185. That is why x is
    // compared directly but y through the laid out box.
    const Point origin = text.kind.get<Mark::Kind::Text>()->origin;
    const Rect box = AnnotationRenderer::labelLayout(text, QStringLiteral("Hello"), origin,
                                                     f.controller->captureScale() * text.sizeScale()).box;
    EXPECT_DOUBLE_EQ(origin.x, 300);
    EXPECT_NEAR(box.midY(), 200, 1e-9);
    EXPECT_FALSE(f.canvas->state().typing);
}

TEST(CanvasTyping, AnEmptyEditAddsNothingAndSpacesAndBreaksAreTrimmedOnlyWhenStored)
{
    TypingCanvas f;
    f.startText({300, 200});
    f.key(Qt::Key_Escape);
    EXPECT_TRUE(f.marks().isEmpty());
    // An edit that stores nothing leaves the text tool on, where a stored text switches to select.
    // The plain click that follows can therefore open a second editor without choosing the tool
    // again.
    EXPECT_EQ(f.controller->tool(), ReviewTool::text);

    f.click({300, 200});
    f.type(QStringLiteral("  hi \n"));
    EXPECT_EQ(f.typedString(), QStringLiteral("  hi \n"));
    // The live chip holds the spaces and the second line.
    const Mark live = *f.canvas->state().typing;
    // Labels are laid out in the capture's units, scaled by both the capture and the mark's own
    // size. Leaving out either factor would give a box of another size than the editor's.
    const double u = f.controller->captureScale() * live.sizeScale();
    const Point origin = live.kind.get<Mark::Kind::Text>()->origin;
    const Rect liveBox = AnnotationRenderer::labelLayout(live, QStringLiteral("  hi \n"), origin, u).box;
    const Rect storedBox = AnnotationRenderer::labelLayout(live, QStringLiteral("hi"), origin, u).box;
    // The padding counts once however many lines there are, so two lines come to less than twice
    // the height of one: lines of 20 with 5 of padding above and below make 50 against 30, a ratio
    // of 1.67. The factor 1.5 holds as long as a line is higher than both paddings together.
    EXPECT_GT(liveBox.height(), storedBox.height() * 1.5);
    EXPECT_GT(liveBox.width(), storedBox.width());
    // The editor measures the untrimmed string, second line included. Only the height is compared
    // here, since the frame of a free text is wider than its box by the room for the caret.
    EXPECT_NEAR(f.editor()->frameRect().height(), liveBox.height() * f.canvas->viewScale(), 1e-6);

    f.key(Qt::Key_Escape);
    ASSERT_EQ(f.marks().size(), 1);
    EXPECT_EQ(TypingCanvas::ownString(f.marks().front()), QStringLiteral("hi"));
}

// --- the keys that end an edit ---

struct EndCase
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // True where the key must store the text and close the editor, false where it must put a line
    // break into the text and leave the edit open.
    bool ends;
};

// Carries just the parameter. The canvas is built in the test's body, so one case cannot leave an
// open editor or a stored mark to the next.
class CanvasTypingKeys : public testing::TestWithParam<EndCase>
{
};

TEST_P(CanvasTypingKeys, EndTheEditOrBreakTheLine)
{
    const EndCase &c = GetParam();
    TypingCanvas f;
    f.startText({300, 200});
    f.type(QStringLiteral("ab"));
    // Return and Enter come with a carriage return as their text, Escape with none. The stored
    // break must still be "\n", so the editor cannot simply insert what the event carries.
    f.key(c.key, c.modifiers, c.key == Qt::Key_Escape ? QString() : QStringLiteral("\r"));
    if (c.ends) {
        EXPECT_EQ(f.editor(), nullptr);
        ASSERT_EQ(f.marks().size(), 1);
        EXPECT_EQ(TypingCanvas::ownString(f.marks().front()), QStringLiteral("ab"));
    } else {
        ASSERT_NE(f.editor(), nullptr);
        EXPECT_EQ(f.typedString(), QStringLiteral("ab\n"));
        EXPECT_TRUE(f.marks().isEmpty());
    }
}

// Ctrl decides whether Return ends the edit, while Shift changes nothing for Return or Escape. The
// keypad's Enter reports KeypadModifier as well, so a handler that compared the modifiers with
// ControlModifier alone would miss that case.
INSTANTIATE_TEST_SUITE_P(
    Table, CanvasTypingKeys,
    testing::Values(EndCase{"Escape", Qt::Key_Escape, Qt::NoModifier, true},
                    EndCase{"ShiftEscape", Qt::Key_Escape, Qt::ShiftModifier, true},
                    EndCase{"CtrlReturn", Qt::Key_Return, Qt::ControlModifier, true},
                    EndCase{"CtrlKeypadEnter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true},
                    EndCase{"ReturnBreaksTheLine", Qt::Key_Return, Qt::NoModifier, false},
                    EndCase{"KeypadEnterBreaksTheLine", Qt::Key_Enter, Qt::KeypadModifier, false},
                    EndCase{"ShiftReturnBreaksTheLine", Qt::Key_Return, Qt::ShiftModifier, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CanvasTyping, ToolLettersAndReviewKeysGoIntoTheText)
{
    TypingCanvas f;
    f.startText({300, 200});
    // "r" is the rectangle's letter, Backspace would delete a selected mark,
    // arrows would step to another capture.
    f.type(QStringLiteral("ra"));
    // The caret goes between "r" and "a", Backspace takes the "r" before it, and the "x" goes in
    // at the start, which gives "xa". Had any of these keys gone to the review instead, the string
    // would differ.
    f.key(Qt::Key_Left);
    f.key(Qt::Key_Backspace);
    f.type(QStringLiteral("x"));
    EXPECT_EQ(f.typedString(), QStringLiteral("xa"));
    EXPECT_EQ(f.controller->tool(), ReviewTool::text);
    EXPECT_TRUE(f.controller->isEditingText());
}

// --- existing texts, callouts and labels ---

TEST(CanvasTyping, AnEmptiedCalloutIsDeletedAndOneUndoBringsItBack)
{
    TypingCanvas f;
    const Mark callout = f.add(calloutMark({300, 200}, {200, 100}, QStringLiteral("Note")));
    const int entries = f.undoEntries();
    f.controller->setTool(ReviewTool::select);
    f.controller->setSelectedMarkID(callout.id);
    f.key(Qt::Key_Return);  // Return on a selected callout retypes it
    ASSERT_NE(f.editor(), nullptr);
    // While a stored mark is retyped the controller names it as hidden, and it must stop doing so
    // when the edit ends, even if that edit deletes the mark.
    EXPECT_EQ(f.controller->hiddenMarkID(), callout.id);
    EXPECT_EQ(f.typedString(), QStringLiteral("Note"));
    // The caret opens behind the last letter, so four Backspaces are exactly enough to empty
    // "Note".
    EXPECT_EQ(f.editor()->model().cursor(), 4);
    for (int i = 0; i < 4; ++i)
        f.key(Qt::Key_Backspace);
    f.key(Qt::Key_Escape);
    EXPECT_TRUE(f.marks().isEmpty());
    EXPECT_EQ(f.undoEntries(), entries + 1);
    EXPECT_FALSE(f.controller->hiddenMarkID());
    f.controller->undo();
    ASSERT_EQ(f.marks().size(), 1);
    // The whole mark is compared, its id, place and look included, so a callout made anew with the
    // same string would not pass.
    EXPECT_EQ(f.marks().front(), callout);
}

TEST(CanvasTyping, RetypingATextKeepsItsPlaceAndStoresOnce)
{
    TypingCanvas f;
    const Mark text = f.add(Mark::make(QUuid::createUuid(), Mark::Kind::Text{{100, 100}, QStringLiteral("old")},
                                       MarkColor::red, MarkWeight::medium));
    const int entries = f.undoEntries();
    f.controller->setTool(ReviewTool::select);
    // A little inside the chip, whose top left corner is the text's origin at {100, 100}.
    f.doubleClick({110, 110});
    ASSERT_NE(f.editor(), nullptr);
    // Kept selected, as a mark whose label is edited: the inspector shows it.
    EXPECT_EQ(f.controller->selectedMarkID(), text.id);
    EXPECT_EQ(f.controller->hiddenMarkID(), text.id);
    f.type(QStringLiteral("er"));
    f.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(f.marks().size(), 1);
    EXPECT_EQ(f.marks().front().id, text.id);
    EXPECT_EQ(f.marks().front().kind.get<Mark::Kind::Text>()->origin, (Point{100, 100}));
    EXPECT_EQ(TypingCanvas::ownString(f.marks().front()), QStringLiteral("older"));
    // Two typed letters make one entry, because the review's undo records the finished edit and
    // not the keystrokes.
    EXPECT_EQ(f.undoEntries(), entries + 1);
    EXPECT_EQ(f.controller->selectedMarkID(), text.id);
    EXPECT_FALSE(f.controller->hiddenMarkID());
}

TEST(CanvasTyping, ARetypedTextTakesTheLookTheInspectorGivesItMeanwhile)
{
    TypingCanvas f;
    const Mark text = f.add(Mark::make(QUuid::createUuid(), Mark::Kind::Text{{100, 100}, QStringLiteral("old")},
                                       MarkColor::red, MarkWeight::medium));
    const int entries = f.undoEntries();
    f.controller->setTool(ReviewTool::select);
    f.doubleClick({110, 110});
    ASSERT_NE(f.editor(), nullptr);
    f.type(QStringLiteral("er"));
    // What the inspector's size and colour do with the selected mark.
    f.controller->setWeight(MarkWeight::large);
    f.controller->applyPaint(MarkPaint{MarkColor::blue, std::nullopt});
    ASSERT_NE(f.editor(), nullptr) << "restyling ended the edit";
    ASSERT_TRUE(f.canvas->state().typing);
    EXPECT_EQ(f.canvas->state().typing->weight, MarkWeight::large);
    EXPECT_EQ(f.canvas->state().typing->color, MarkColor::blue);
    EXPECT_EQ(f.typedString(), QStringLiteral("older")) << "restyling took the letters typed so far";
    // The editor's letters are laid out at the new size.
    const Mark live = *f.canvas->state().typing;
    // Laid out from the live mark, whose size scale follows the new weight. A box from the mark as
    // it was added would still have the medium size and could not show whether the editor
    // followed.
    const Rect box = AnnotationRenderer::labelLayout(live, QStringLiteral("older"), {100, 100},
                                                     f.controller->captureScale() * live.sizeScale()).box;
    EXPECT_NEAR(f.editor()->frameRect().height(), box.height() * f.canvas->viewScale(), 1e-6);

    f.type(QStringLiteral("!"));
    f.key(Qt::Key_Escape);
    ASSERT_EQ(f.marks().size(), 1);
    const Mark &stored = f.marks().front();
    EXPECT_EQ(stored.id, text.id);
    EXPECT_EQ(TypingCanvas::ownString(stored), QStringLiteral("older!"));
    EXPECT_EQ(stored.weight, MarkWeight::large);
    EXPECT_EQ(stored.color, MarkColor::blue);
    EXPECT_EQ(stored.kind.get<Mark::Kind::Text>()->origin, (Point{100, 100}));
    // The size, the colour and the finished text record one entry each. Restyling acts on the
    // stored mark at once, while the letters wait for the end of the edit.
    EXPECT_EQ(f.undoEntries(), entries + 3);
}

TEST(CanvasTyping, ANewTextTakesTheSizeAndColourChosenForItsToolMeanwhile)
{
    TypingCanvas f;
    f.startText({300, 200});
    f.type(QStringLiteral("ab"));
    ASSERT_TRUE(f.canvas->state().typing);
    const MarkWeight before = f.canvas->state().typing->weight;
    // Has to differ from the weight the tool starts with, or the check after setWeight would pass
    // with nothing changed. Medium and small give large, large gives small.
    const MarkWeight chosen = before == MarkWeight::large ? MarkWeight::small : MarkWeight::large;
    // Nothing is selected: the inspector sets the text tool's look.
    f.controller->setWeight(chosen);
    f.controller->applyPaint(MarkPaint{MarkColor::blue, std::nullopt});
    ASSERT_NE(f.editor(), nullptr);
    EXPECT_EQ(f.canvas->state().typing->weight, chosen);
    EXPECT_EQ(f.canvas->state().typing->color, MarkColor::blue);
    EXPECT_EQ(f.typedString(), QStringLiteral("ab"));
    f.type(QStringLiteral("c"));
    f.key(Qt::Key_Escape);

    ASSERT_EQ(f.marks().size(), 1);
    const Mark &stored = f.marks().front();
    EXPECT_EQ(TypingCanvas::ownString(stored), QStringLiteral("abc"));
    EXPECT_EQ(stored.weight, chosen);
    EXPECT_EQ(stored.color, MarkColor::blue);
    // The colour went into this text: the next one does not take it again.
    EXPECT_FALSE(f.controller->pendingColor().contains(ReviewToolMemory::Slot::text));
    // Unlike the colour, the size stays with the tool, so the next text starts with it.
    EXPECT_EQ(f.controller->toolMemory().entry(ReviewToolMemory::Slot::text).weight, chosen);

    // Another tool's look leaves the text alone.
    f.startText({300, 400});
    f.type(QStringLiteral("x"));
    // A copy, not a reference into the state, so the comparison at the end sees any change made to
    // the live mark in between.
    const Mark typing = *f.canvas->state().typing;
    ReviewToolMemory memory = f.controller->toolMemory();
    ReviewToolMemory::Entry arrow = memory.entry(ReviewToolMemory::Slot::arrow);
    // Flipped to a weight it does not have, so the memory handed back really differs from the one
    // before. The entry is edited in a copy and takes effect only through rememberTools.
    arrow.weight = arrow.weight == MarkWeight::small ? MarkWeight::large : MarkWeight::small;
    memory.setEntry(ReviewToolMemory::Slot::arrow, arrow);
    f.controller->rememberTools(memory);
    EXPECT_EQ(*f.canvas->state().typing, typing);
}

TEST(CanvasTyping, ADoubleClickOnARectEditsItsLabelInTheRememberedStyle)
{
    TypingCanvas f;
    const Mark rect = f.add(testsupport::rectMark(Rect(100, 100, 300, 200)));
    // Read before the edit, while the rect has no label of its own to take a style from.
    const MarkTextStyle remembered = f.controller->rememberedTextStyle(rect);
    f.controller->setTool(ReviewTool::select);
    f.click({150, 150});
    f.click({150, 150}, Qt::NoModifier, true);
    ASSERT_NE(f.editor(), nullptr);
    ASSERT_TRUE(f.canvas->state().editingText);
    // The live mark has a label as soon as the editor opens, empty but with its style set. The
    // stored mark gets one only if something is typed.
    ASSERT_TRUE(f.canvas->state().editingText->text);
    EXPECT_EQ(f.canvas->state().editingText->text->string, QString());
    EXPECT_EQ(f.canvas->state().editingText->text->style, remembered);
    EXPECT_EQ(f.controller->selectedMarkID(), rect.id);
    EXPECT_EQ(f.controller->hiddenMarkID(), rect.id);

    f.type(QStringLiteral("x"));
    f.key(Qt::Key_Escape);
    ASSERT_EQ(f.marks().size(), 1);
    ASSERT_TRUE(f.marks().front().text);
    EXPECT_EQ(*f.marks().front().text, (MarkText{QStringLiteral("x"), remembered}));
    EXPECT_EQ(f.controller->selectedMarkID(), rect.id);

    // Emptied, the label goes.
    f.key(Qt::Key_Return);
    ASSERT_NE(f.editor(), nullptr);
    EXPECT_EQ(f.editor()->text(), QStringLiteral("x"));
    f.key(Qt::Key_Backspace);
    f.key(Qt::Key_Escape);
    // Only the label is gone. The rect is a mark in its own right and stays, unlike a callout,
    // which is deleted once its string is emptied.
    EXPECT_FALSE(f.marks().front().text);
}

TEST(CanvasTyping, AnEmptyLabelEditLeavesNoLabelAndADeletedMarkDropsIt)
{
    TypingCanvas f;
    const Mark rect = f.add(testsupport::rectMark(Rect(100, 100, 300, 200)));
    const int entries = f.undoEntries();
    f.controller->setSelectedMarkID(rect.id);
    f.key(Qt::Key_Return);
    ASSERT_NE(f.editor(), nullptr);
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.marks().front().text);
    // Opening an editor gives the live mark an empty label, so ending it untouched must not count
    // as a change from no label to an empty one.
    EXPECT_EQ(f.undoEntries(), entries) << "nothing changed, nothing recorded";

    f.canvas->editLabel(rect);
    f.type(QStringLiteral("gone"));
    // Deleted meanwhile (say from the tray's discard of marks): the label is dropped.
    f.controller->setAnnotations(Annotations{});
    // The edit outlives its mark here and has to be ended by a call. It must neither bring the
    // rect back to hold the label nor stay open because its mark is missing.
    f.canvas->finishTextEditing();
    EXPECT_TRUE(f.marks().isEmpty());
    EXPECT_FALSE(f.controller->isEditingText());
}

// --- the caret ---

TEST(CanvasTyping, TheCaretFollowsTheViewScaleAndTheLineHeight)
{
    // A scale-2 capture at zoom 2 (view scale 1) and at zoom 4 (view scale 2).
    TypingCanvas f({800, 600}, 2);
    f.controller->setZoom(4.0);
    ASSERT_DOUBLE_EQ(f.canvas->viewScale(), 2);
    f.controller->setTool(ReviewTool::text);
    f.controller->setWeight(MarkWeight::medium);
    f.startText({400, 300});
    ASSERT_NE(f.editor(), nullptr);
    ASSERT_EQ(f.canvas->state().typing->weight, MarkWeight::medium);
    // Measured in the editor's own units, which the view scale multiplies: 0.75 at scale 2 is 1.5
    // view points on the screen.
    EXPECT_DOUBLE_EQ(f.editor()->caretWidth, 0.75);
    // The 2 is the capture's scale times a size scale of 1, which is why the medium weight is set
    // and asserted first.
    const double oneLine = AnnotationRenderer::labelLayout(*f.canvas->state().typing, QStringLiteral("a"), {}, 2)
                               .lineHeight;
    // The caret is as high as its line up to 34. One line has to lie below that limit for the
    // first check to see the line's height, and the 36.4 of two lines lies above it, so the caret
    // then stops at 34.
    ASSERT_LT(oneLine, 34);
    f.type(QStringLiteral("a"));
    EXPECT_DOUBLE_EQ(f.editor()->caretHeight, oneLine);
    EXPECT_NEAR(f.editor()->caretRect().height(), oneLine, 1e-9);
    f.type(QStringLiteral("\nb"));
    EXPECT_NEAR(f.editor()->lineHeight, 36.4, 1e-9);
    EXPECT_DOUBLE_EQ(f.editor()->caretHeight, 34);
    EXPECT_NEAR(f.editor()->caretRect().width(), 0.75, 1e-9);
}

// The selection in place shows on every colour a text or a callout takes:
// it stands out from the picture or chip it covers, and the letters in it
// stand out from it.
struct SelectionLook
{
    MarkColor colour;
    bool callout;
};

// GoogleTest finds this by the argument's type and prints the result in its messages in place of
// the struct's raw bytes. It has to stay in the same namespace as SelectionLook for that.
void PrintTo(const SelectionLook &l, std::ostream *os)
{
    *os << (l.callout ? "callout_" : "text_") << l.colour.rawValue().toStdString();
}

// The contrast ratio of two colours, 1 to 21.
double contrast(QRgb a, QRgb b)
{
    // The mask drops the alpha byte of the QRgb, leaving the plain red, green and blue value.
    const double la = MarkColor::luminance(a & 0xFFFFFF);
    const double lb = MarkColor::luminance(b & 0xFFFFFF);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `area` have.
QRgb commonest(const QImage &image, const QRect &area)
{
    // Alpha is set to full in each key, so pixels that differ in nothing else are counted
    // together.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000];
    // What an empty area returns. With a tie the winner depends on the hash's order, so the result
    // means something only where one colour clearly prevails, as a background behind letters does.
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

class CanvasSelectionLook : public testing::TestWithParam<SelectionLook>
{
};

TEST_P(CanvasSelectionLook, TheSelectionStandsOutFromWhatItCoversAndItsLettersFromIt)
{
    const SelectionLook &look = GetParam();
    TypingCanvas f;
    const QString text = QStringLiteral("Wide words");
    const Mark mark =
        look.callout ? Mark::make(QUuid::createUuid(), Mark::Kind::Callout{{420, 300}, {260, 160}, text}, look.colour,
                                  MarkWeight::medium)
                     : Mark::make(QUuid::createUuid(), Mark::Kind::Text{{420, 300}, text}, look.colour,
                                  MarkWeight::medium);
    f.add(mark);
    f.controller->setTool(ReviewTool::select);
    if (look.callout) {
        f.controller->setSelectedMarkID(mark.id);
        f.key(Qt::Key_Return);  // Return on a selected callout retypes it
    } else {
        f.doubleClick(f.controller->markFrame(mark).center());
    }
    LabelTextView *editor = f.editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->text(), text);
    ASSERT_EQ(editor->model().cursor(), text.size());
    // Taken with the editor already open and nothing selected, so what the two pictures show
    // differently in the word's area comes from the selection and not from opening the edit.
    const QImage before = f.canvas->grab().toImage();

    // The first word, selected with the keys.
    f.key(Qt::Key_Home);
    f.key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(editor->model().selectedText(), QStringLiteral("Wide"));
    const QImage after = f.canvas->grab().toImage();
    // One rect is expected because the word lies on one line and reads in one direction.
    const QList<QRectF> rects = editor->rangeRects(0, 4, true);
    ASSERT_EQ(rects.size(), 1);
    const double v = editor->viewScale();
    // The rects are in the editor's unscaled units. Scaling them and adding the frame's corner
    // gives points of the canvas, which is what was grabbed.
    const QRectF shown(editor->frameRect().topLeft() + rects.front().topLeft() * v, rects.front().size() * v);
    // Whole pixels inside it.
    const QRect area(QPoint(int(std::ceil(shown.left())) + 1, int(std::ceil(shown.top())) + 1),
                     QPoint(int(std::floor(shown.right())) - 2, int(std::floor(shown.bottom())) - 2));
    // The area is drawn in from the edges so that half covered pixels do not count: a highlight
    // from 10.3 to 50.7 leaves columns 12 to 48. The size is asserted because an area with no
    // pixels would give a meaningless fill.
    ASSERT_GT(area.width(), 10);
    ASSERT_GT(area.height(), 10);

    // Letters cover less of the area than what lies behind them, so the commonest colour is the
    // background: the chip's before, the selection's after.
    const QRgb covered = commonest(before, area);
    const QRgb fill = commonest(after, area);
    EXPECT_GE(contrast(covered, fill), 3.0) << "the selection " << QColor(fill).name().toStdString()
                                             << " barely shows on " << QColor(covered).name().toStdString();
    // Its letters: the pixels that stand out most from it.
    double letters = 1;
    // The greatest contrast is taken, not an average, because smoothed letter edges blend into the
    // fill and only the middle of a stroke shows the letters' full colour.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            letters = std::max(letters, contrast(after.pixel(x, y), fill));
    EXPECT_GE(letters, 4.5) << "the selected letters barely show on " << QColor(fill).name().toStdString();
}

// Counts through the colours by their numeric values, so it relies on these being consecutive from
// red to lavender. A colour added outside that range would not be tested.
QList<SelectionLook> selectionLooks()
{
    QList<SelectionLook> looks;
    for (const bool callout : {false, true})
        for (int c = MarkColor::red; c <= MarkColor::lavender; ++c)
            looks.append({MarkColor(MarkColor::Value(c)), callout});
    return looks;
}

INSTANTIATE_TEST_SUITE_P(Colours, CanvasSelectionLook, testing::ValuesIn(selectionLooks()),
                         [](const testing::TestParamInfo<SelectionLook> &info) {
                             return std::string(info.param.callout ? "callout_" : "text_")
                                 + info.param.colour.rawValue().toStdString();
                         });

TEST(CanvasTyping, TheCaretBlinksOnTheClockHidesOverASelectionAndShowsAfterAKey)
{
    TypingCanvas f;
    f.startText({300, 200});
    f.type(QStringLiteral("abc"));
    LabelTextView *editor = f.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->caretShown());
    // The caret changes every 530 ms. The clock reads 520, 540, 1070 and 1600 at the four checks,
    // so the first falls just short of a change and the others 10 ms past the ones at 530, 1060
    // and 1590.
    f.advance(520ms);
    EXPECT_TRUE(editor->caretShown());
    f.advance(20ms);
    EXPECT_FALSE(editor->caretShown());
    f.advance(530ms);
    EXPECT_TRUE(editor->caretShown());
    f.advance(530ms);
    EXPECT_FALSE(editor->caretShown());
    f.type(QStringLiteral("d"));
    EXPECT_TRUE(editor->caretShown()) << "a keystroke shows the caret at once";
    // The two waits of 300 ms add up to more than one blink. The caret is still shown after them
    // only if the Left between them started the count again.
    f.advance(300ms);
    f.key(Qt::Key_Left);
    f.advance(300ms);
    EXPECT_TRUE(editor->caretShown()) << "a move restarts the rhythm";

    f.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_FALSE(editor->caretShown());
    EXPECT_FALSE(editor->isBlinking());
    // Long enough for several blinks, so a timer still running behind the selection would have
    // shown the caret in one of them.
    f.advance(2000ms);
    EXPECT_FALSE(editor->caretShown());
    // Ends the selection and leaves the caret on its right side, before the "d" of "abcd". That
    // leaves End one letter to move past.
    f.key(Qt::Key_Right);
    EXPECT_TRUE(editor->caretShown());

    // The caret stands after the character before the insertion point.
    const double before = editor->caretRect().left();
    f.key(Qt::Key_End);
    EXPECT_GT(editor->caretRect().left(), before);
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.platform.virtualClock().pendingCount(), 0u) << "the blink stops with the editor";
}

// --- letters where the label will be ---

// The box around the white ink inside a chip, in view points.
QRect inkBox(const QImage &image, const QRect &within)
{
    // Starts as a null rect, which united() ignores, so the result stays empty if no ink is found.
    // All three channels must be bright, which rules out the red chip, but a white capture would
    // count as ink, so `within` has to lie inside the chip.
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box;
}

class CanvasTypingZoom : public testing::TestWithParam<double>
{
};

TEST_P(CanvasTypingZoom, TheEditorsLettersAreTheStoredLabelsLetters)
{
    TypingCanvas f;
    f.controller->setZoom(GetParam());
    // White letters on a red chip over the white capture.
    f.controller->setTool(ReviewTool::text);
    f.controller->applyPaint(MarkPaint{MarkColor::red, std::nullopt});
    f.startText({400, 300});
    f.type(QStringLiteral("Hewlett 42\nAgby"));
    f.advance(530ms);  // the caret blinks out of the picture
    ASSERT_FALSE(f.editor()->caretShown());
    const Mark typed = *f.canvas->state().typing;
    const double u = f.controller->captureScale() * typed.sizeScale();
    const AnnotationRenderer::LabelLayout l =
        AnnotationRenderer::labelLayout(typed, f.typedString(), typed.kind.get<Mark::Kind::Text>()->origin, u);
    const double v = f.canvas->viewScale();
    // Both corners move in by 0.8 of the padding: far enough to keep the white capture out, while
    // a fifth of the padding stays free around the letters in case they shift.
    const Point topLeft = f.canvas->toView(l.box.origin + Point{l.padX * 0.8, l.padY * 0.8});
    const Point bottomRight = f.canvas->toView(l.box.origin + Point{l.box.width() - l.padX * 0.8,
                                                                      l.box.height() - l.padY * 0.8});
    const QRect within = QRectF(topLeft.toQt(), bottomRight.toQt()).toAlignedRect();
    const QRect typing = inkBox(f.grab(), within);
    f.key(Qt::Key_Escape);
    // A stored text is left selected. Clearing that keeps anything drawn for the selection out of
    // the second picture, so the two differ in the letters alone.
    f.controller->setSelectedMarkID(std::nullopt);
    const QRect stored = inkBox(f.grab(), within);
    ASSERT_FALSE(typing.isEmpty());
    ASSERT_FALSE(stored.isEmpty());
    // Makes sure whole lines were found and not a few stray pixels, which could agree in both
    // pictures by chance. The bound grows with the zoom as the letters do.
    EXPECT_GT(stored.width(), 40 * v);
    EXPECT_LE(std::abs(typing.left() - stored.left()), 1);
    EXPECT_LE(std::abs(typing.right() - stored.right()), 1);
    EXPECT_LE(std::abs(typing.top() - stored.top()), 1);
    EXPECT_LE(std::abs(typing.bottom() - stored.bottom()), 1);
}

// The name function knows just these two zooms. Another value would also be called "Two", and
// names in a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Zooms, CanvasTypingZoom, testing::Values(1.0, 2.0),
                         [](const auto &info) { return info.param == 1.0 ? "One" : "Two"; });

TEST(CanvasTyping, ZoomingWhileTypingKeepsTheEditorOverTheText)
{
    TypingCanvas f;
    f.startText({400, 300});
    f.type(QStringLiteral("zoom"));
    const Mark typed = *f.canvas->state().typing;
    const Point origin = typed.kind.get<Mark::Kind::Text>()->origin;
    f.controller->setZoom(2.0);
    ASSERT_DOUBLE_EQ(f.canvas->viewScale(), 2);
    const QRectF frame = f.editor()->frameRect();
    const Point at = f.canvas->toView(origin);
    EXPECT_NEAR(frame.left(), at.x, 1e-6);
    EXPECT_NEAR(frame.top(), at.y, 1e-6);
    const Rect box = AnnotationRenderer::labelLayout(typed, QStringLiteral("zoom"), origin, 1).box;
    EXPECT_NEAR(frame.height(), box.height() * 2, 1e-6);
    // The caret's room is added after scaling and does not grow with the box: a box 50 wide gives
    // a frame of 102 at scale 2.
    EXPECT_NEAR(frame.width(), box.width() * 2 + 2, 1e-6) << "two view points for the caret";
    EXPECT_TRUE(f.controller->isEditingText()) << "zooming does not end the edit";
}

TEST(CanvasTyping, ALabelEditorIsCentredOnAFreeLabelAndTakesAWrapBoxsWidth)
{
    TypingCanvas f;
    f.controller->setZoom(2.0);
    const double v = f.canvas->viewScale();
    // An arrow's label has no wrap box: centred on the label, at least 40 points wide.
    Mark arrow = f.add(typingArrow({200, 300}, {400, 300}));
    f.canvas->editLabel(arrow);
    f.type(QStringLiteral("x"));
    QRectF frame = f.editor()->frameRect();
    Mark labelled = *f.canvas->state().editingText;
    const auto free = AnnotationRenderer::markTextLayout(labelled, 1);
    ASSERT_TRUE(free);
    // The layout's frame is in the label's own coordinates, so its centre has to go through the
    // transform before it can be compared with a place on the capture.
    const Point centre = Point::fromQt(free->transform.map(free->frame.center().toQt()));
    EXPECT_NEAR(frame.center().x(), f.canvas->toView(centre).x, 1e-6);
    EXPECT_NEAR(frame.center().y(), f.canvas->toView(centre).y, 1e-6);
    EXPECT_GE(frame.width(), 40);
    f.key(Qt::Key_Escape);

    // A rect's label wraps inside it: the editor takes the box's width and wraps there.
    Mark rect = f.add(testsupport::rectMark(Rect(350, 250, 120, 100)));
    f.canvas->editLabel(rect);
    f.type(QStringLiteral("several words that\nwrap here"));
    frame = f.editor()->frameRect();
    labelled = *f.canvas->state().editingText;
    const auto wrapped = AnnotationRenderer::markTextLayout(labelled, 1);
    ASSERT_TRUE(wrapped && wrapped->wrapBox);
    // Exactly the box's width, with no extra room for the caret as a free text has. A wider editor
    // could wrap at other words than the stored label.
    EXPECT_NEAR(frame.width(), wrapped->wrapBox->width() * v, 1e-6);
    ASSERT_TRUE(f.editor()->placement());
    EXPECT_GE(f.editor()->placement()->lines.size(), 2);
    EXPECT_EQ(f.editor()->placement()->lines.size(), wrapped->lines.size());
    // The lines hold the string in order: only the line break falls between them.
    QString joined;
    qsizetype next = 0;
    // Whatever lies between two lines is filled in from the text: the first paragraph ends at 18
    // and the next starts at 19, so the "\n" is put back. Since this would also put back a space
    // lost in wrapping, the space is checked on its own below.
    for (const auto &line : f.editor()->placement()->lines) {
        if (line.start != next)
            joined += f.editor()->text().mid(next, line.start - next);
        joined += f.editor()->text().mid(line.start, line.length);
        next = line.end();
    }
    EXPECT_EQ(joined, f.editor()->text());
    EXPECT_EQ(f.editor()->text().mid(f.editor()->placement()->lines[0].end() - 1, 1), QStringLiteral(" "))
        << "a wrapped line keeps the space it broke on";
    // The caret stands on the last line, at its end.
    const auto &last = f.editor()->placement()->lines.back();
    EXPECT_NEAR(f.editor()->caretRect().center().y(), last.top + last.height / 2, 1e-6);
}

// --- presses during an edit ---

TEST(CanvasTyping, ACalloutPressDuringANewCalloutEndsTheEdit)
{
    TypingCanvas f;
    f.controller->setTool(ReviewTool::callout);
    f.click({100, 100});
    f.click({300, 200});
    ASSERT_NE(f.editor(), nullptr);
    // Empty: the press only closes the editor.
    f.click({500, 400});
    EXPECT_EQ(f.editor(), nullptr);
    EXPECT_TRUE(f.marks().isEmpty());
    EXPECT_EQ(f.controller->tool(), ReviewTool::callout);
    // The callout tool is still on, so the same press could have begun the next callout. It has to
    // be used up by closing the empty editor.
    EXPECT_FALSE(f.canvas->state().calloutAnchor) << "the press set no anchor";

    f.click({100, 100});
    f.click({300, 200});
    f.type(QStringLiteral("Look"));
    // Not empty: the callout is added, the tool is select, and the press on
    // the new chip selects it and starts its drag.
    f.press({300, 200});
    ASSERT_EQ(f.marks().size(), 1);
    const Mark callout = f.marks().front();
    EXPECT_EQ(TypingCanvas::ownString(callout), QStringLiteral("Look"));
    EXPECT_EQ(f.controller->tool(), ReviewTool::select);
    EXPECT_EQ(f.controller->selectedMarkID(), callout.id);
    // The press is not yet released, so the drag it began is still there. The release that follows
    // ends it where it started and the chip does not move.
    EXPECT_TRUE(f.canvas->state().drag);
    f.release({300, 200});
}

TEST(CanvasTyping, APressWithAnotherToolEndsTheEditAndGoesOn)
{
    TypingCanvas f;
    // Covers 300 to 400 both ways, so the later click at {350, 350} hits it well away from the
    // text at {100, 100}.
    const Mark rect = f.add(testsupport::rectMark(Rect(300, 300, 100, 100)));
    f.startText({100, 100});
    f.type(QStringLiteral("t"));
    f.controller->setTool(ReviewTool::arrow);
    EXPECT_TRUE(f.controller->isEditingText()) << "changing the tool does not end an edit";
    // The new text switches to select, so the press then selects the rect.
    f.click({350, 350});
    EXPECT_EQ(f.editor(), nullptr);
    ASSERT_EQ(f.marks().size(), 2);
    // The new text is stored behind the rect, so it is the last of the marks.
    EXPECT_EQ(TypingCanvas::ownString(f.marks().back()), QStringLiteral("t"));
    EXPECT_EQ(f.controller->tool(), ReviewTool::select);
    EXPECT_EQ(f.controller->selectedMarkID(), rect.id);
}

// --- another capture ---

TEST(CanvasTyping, LoadingAnotherCaptureStoresTheTextInTheOneItWasTypedIn)
{
    TypingCanvas f;
    const QUuid a = f.id;
    const QUuid b = f.file({800, 600});
    f.startText({300, 200});
    f.type(QStringLiteral("for A"));
    const QList<QUuid> ids = f.controller->siblings().ids;
    ASSERT_TRUE(ids.contains(b));
    // Steps by the distance between the two captures in the list, so their order does not matter:
    // with A at 1 and B at 0 the step is -1.
    f.controller->step(int(ids.indexOf(b) - ids.indexOf(a)));
    ASSERT_EQ(f.controller->captureID(), b);
    EXPECT_EQ(f.editor(), nullptr);
    EXPECT_FALSE(f.controller->isEditingText());
    EXPECT_TRUE(f.controller->annotations().marks.isEmpty());
    // What is stored for a capture is read back only after this, once the writing has had its
    // chance to finish.
    f.settle();
    const std::optional<Annotations> inA = f.stored(a);
    ASSERT_TRUE(inA);
    ASSERT_EQ(inA->marks.size(), 1);
    EXPECT_EQ(TypingCanvas::ownString(inA->marks.front()), QStringLiteral("for A"));
    const std::optional<Annotations> inB = f.stored(b);
    // No stored annotations and an empty list are both fine for B. What must not happen is that
    // the text typed over A turns up here.
    EXPECT_TRUE(!inB || inB->marks.isEmpty());

    // The tray opening A while typing in B does the same.
    f.startText({300, 200});
    f.type(QStringLiteral("for B"));
    f.controller->load(a);
    f.settle();
    ASSERT_TRUE(f.stored(b));
    // value(0) gives a default mark if the list is empty, so a text that was not stored fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(TypingCanvas::ownString(f.stored(b)->marks.value(0)), QStringLiteral("for B"));
    EXPECT_EQ(f.stored(a)->marks.size(), 1);
}

// --- input methods, clipboard and the editor's own undo ---

TEST(CanvasTyping, AnInputMethodsCommitGoesInAtTheCaret)
{
    TypingCanvas f;
    f.startText({300, 200});
    f.type(QStringLiteral("ab"));
    f.key(Qt::Key_Left);
    QInputMethodEvent compose(QStringLiteral("nihon"), {});
    QApplication::sendEvent(f.editor(), &compose);
    EXPECT_EQ(f.typedString(), QStringLiteral("ab")) << "what is being composed is not text yet";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(f.editor(), &commit);
    EXPECT_EQ(f.typedString(), QStringLiteral("a日本b"));
    // The caret stood at 1, behind the "a", and the two committed characters take one position
    // each, so it ends at 3, before the "b".
    EXPECT_EQ(f.editor()->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
    EXPECT_EQ(f.editor()->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("a日本b"));
    EXPECT_TRUE(f.editor()->inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());
}

TEST(CanvasTyping, TheEditorsOwnUndoLeavesTheReviewsUndoAlone)
{
    TypingCanvas f;
    f.add(testsupport::rectMark(Rect(500, 400, 100, 100)));
    const int entries = f.undoEntries();
    f.startText({300, 200});
    f.type(QStringLiteral("one"));
    // Going left and back right leaves the caret where it was but splits the typing, so undo takes
    // " two" away and keeps "one".
    f.key(Qt::Key_Left);
    f.key(Qt::Key_Right);
    f.type(QStringLiteral(" two"));
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.typedString(), QStringLiteral("one"));
    EXPECT_EQ(f.marks().size(), 1) << "the rect is still there";
    EXPECT_EQ(f.undoEntries(), entries);
    f.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.typedString(), QStringLiteral("one two"));
    f.key(Qt::Key_Escape);
    // The undo and redo inside the editor leave no trace in the review: the whole edit is one
    // entry, made when it is stored.
    EXPECT_EQ(f.undoEntries(), entries + 1);
}

TEST(CanvasTyping, CutCopyAndPasteArePlainText)
{
    TypingCanvas f;
    f.startText({300, 200});
    f.type(QStringLiteral("copy me"));
    // Selects back to the start of the word, without the space before it, so the cut leaves "copy
    // " with the caret behind the space.
    f.key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    f.key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("me"));
    EXPECT_EQ(f.typedString(), QStringLiteral("copy "));
    // A break of two characters, as other programs may put on the clipboard. Pasting must turn it
    // into a single "\n", or positions in the text would no longer match its lines.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\r\nb"));
    f.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.typedString(), QStringLiteral("copy a\nb"));
    f.key(Qt::Key_A, Qt::ControlModifier);
    f.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy a\nb"));
}

TEST(CanvasTyping, ClicksInTheEditorPlaceTheCaretAndADoubleClickSelectsAWord)
{
    TypingCanvas f;
    f.startText({300, 200});
    f.type(QStringLiteral("one two\nthree"));
    LabelTextView *editor = f.editor();
    const auto &lines = editor->placement()->lines;
    ASSERT_EQ(lines.size(), 2);
    // The middle of "two" on the first line, then the start of the second.
    const QPointF inTwo(editor->xOf(5) + 1, lines[0].top + lines[0].height / 2);
    // In "one two\nthree" the second word starts at 4, the break is at 7 and the second line
    // starts at 8. The point lies just right of position 5, so it is nearer to 5 than to 6.
    EXPECT_EQ(editor->positionAt(inTwo), 5);
    EXPECT_EQ(editor->positionAt(QPointF(0, lines[1].top + 1)), 8);
    // A point above the text counts as on the first line, and one past its end gives 7, the place
    // before the break, not 8, which is already on the second line.
    EXPECT_EQ(editor->positionAt(QPointF(1e6, -50)), 7) << "far right of the first line: its end";

    const double v = editor->viewScale();
    // The event goes straight to the editor, so its point must be in the widget's own coordinates:
    // the frame's corner less the widget's position, plus the scaled place in the text.
    const QPointF widgetPoint = editor->frameRect().topLeft() - QPointF(editor->pos()) + inTwo * v;
    QMouseEvent dbl(QEvent::MouseButtonDblClick, widgetPoint, editor->mapToGlobal(widgetPoint), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &dbl);
    EXPECT_EQ(editor->model().selectedText(), QStringLiteral("two"));
    EXPECT_TRUE(f.controller->isEditingText()) << "a press in the editor does not end it";
}

} // namespace
