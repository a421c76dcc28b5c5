#include "export/labelchips.h"
#include "export/shapedline.h"
#include "review/canvas/typingcanvas.h"
#include "support/scriptsamples.h"

#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>


// Text of every script retyped in place: the caret stands, a click lands and
// a selection shows where Qt's own layout of the line has them, and what a
// key removes is what was shown selected.

namespace {

using testsupport::ScriptSample;
using testsupport::TypingCanvas;

constexpr Point kOrigin{200, 200};

// Qt's layout of a text mark's line, in the font the renderer lays it out in.
struct QtChipLine
{
    QtChipLine(const Mark &mark, const QString &text, double u)
    {
        const AnnotationRenderer::LabelLayout l = AnnotationRenderer::labelLayout(mark, text, kOrigin, u);
        layout.setText(text);
        layout.setFont(AnnotationRenderer::shapingFont(l.font, l.kern));
        layout.setFormats(AnnotationRenderer::scriptFaces(text, layout.font()));
        line = testsupport::layOutOneLine(layout);
        scale = l.font.size / layout.font().pixelSize();
    }

    // The positions where a caret can stand, in order.
    [[nodiscard]] QList<qsizetype> caretPositions() const
    {
        QList<qsizetype> positions;
        for (int p = 0; p <= layout.text().size(); ++p) {
            if (layout.isValidCursorPosition(p))
                positions.append(p);
        }
        return positions;
    }

    // Where Qt draws the characters from `from` up to `to`: its glyph runs' boxes.
    [[nodiscard]] QList<std::pair<double, double>> drawn(int from, int to) const
    {
        QList<std::pair<double, double>> boxes;
        for (const QGlyphRun &run : line.glyphRuns(from, to - from))
            boxes.append({run.boundingRect().left() * scale, run.boundingRect().right() * scale});
        std::sort(boxes.begin(), boxes.end());
        return boxes;
    }

    QTextLayout layout;
    QTextLine line;
    double scale = 1;
};

struct ScriptCanvas : TypingCanvas
{
    explicit ScriptCanvas(const QString &text)
        : mark(Mark::make(QUuid::createUuid(), Mark::Kind::Text{kOrigin, text}, MarkColor::blue, MarkWeight::medium))
        , qt(mark, text, controller->captureScale() * mark.sizeScale())
    {
        add(mark);
        controller->setTool(ReviewTool::select);
        // Retyped as a user does: a double click on it.
        doubleClick(controller->markFrame(mark).center());
    }

    [[nodiscard]] const LabelEditorLayout::Line &line() const { return editor()->placement()->lines.front(); }
    // A click through the window on the middle of the line, near `x` (the
    // line's pixels from its baseline's start); answers the x it landed on.
    double clickOnLine(double x)
    {
        const double v = editor()->viewScale();
        const QPointF inBounds(line().baseline.x + x, line().top + line().height / 2);
        const QPoint at = (editor()->frameRect().topLeft() + inBounds * v).toPoint();
        QTest::mouseClick(canvas->windowHandle(), Qt::LeftButton, {}, at);
        return (QPointF(at).x() - editor()->frameRect().left()) / v - line().baseline.x;
    }

    // The caret's x on its line, from the line's baseline start.
    [[nodiscard]] double caretX() const
    {
        const qsizetype line = editor()->lineOf(editor()->model().cursor());
        return editor()->caretRect().left() - editor()->caretWidth / 1.5
            - editor()->placement()->lines[line].baseline.x;
    }
    // A key through the window; answers whether it moved the insertion point.
    bool press(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const qsizetype before = editor()->model().cursor();
        key(k, modifiers);
        return editor()->model().cursor() != before;
    }

    Mark mark;
    QtChipLine qt;
};

class CanvasScriptsTest : public testing::TestWithParam<ScriptSample>
{
};

TEST_P(CanvasScriptsTest, TheCaretAndClicksStandWhereTheLinesLayoutPutsThem)
{
    const ScriptSample &s = GetParam();
    ScriptCanvas f(s.text);
    LabelTextView *editor = f.editor();
    ASSERT_NE(editor, nullptr) << "the double click did not open the text";
    ASSERT_EQ(editor->text(), s.text);

    // From the line's left end to its right, a key at a time: the caret
    // stands where Qt's layout puts each position and moves right (or stays
    // where two positions share a place), past every position once.
    for (qsizetype i = 0; i <= s.text.size() && f.press(Qt::Key_Left); ++i) {
    }
    QList<qsizetype> seen;
    double lastX = -std::numeric_limits<double>::infinity();
    do {
        const qsizetype cursor = editor->model().cursor();
        const double x = f.caretX();
        EXPECT_NEAR(x, f.qt.line.cursorToX(int(cursor)) * f.qt.scale, 1e-6) << "position " << cursor;
        EXPECT_GE(x, lastX - 1e-6) << "Right took the caret left to position " << cursor;
        EXPECT_FALSE(seen.contains(cursor)) << "position " << cursor << " again";
        lastX = x;
        seen.append(cursor);
    } while (seen.size() <= s.text.size() && f.press(Qt::Key_Right));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, f.qt.caretPositions());

    // Clicks along the line, from before its start to past its end.
    const double width = f.line().text.width;
    for (int i = 0; i <= 24; ++i) {
        const double x = f.clickOnLine(-2 + (width + 4) * i / 24);
        EXPECT_EQ(editor->model().cursor(), testsupport::clickedPosition(f.qt.layout, f.qt.line, x / f.qt.scale))
            << "x " << x;
        EXPECT_FALSE(editor->model().hasSelection());
    }
    EXPECT_TRUE(f.controller->isEditingText()) << "a click in the editor does not end it";
}

TEST_P(CanvasScriptsTest, WhatShiftAndTheArrowBackSelectFromTheEndIsWhatBackspaceRemoves)
{
    const ScriptSample &s = GetParam();
    ScriptCanvas f(s.text);
    LabelTextView *editor = f.editor();
    ASSERT_NE(editor, nullptr);
    // Back from the end: leftwards in a line that reads left to right,
    // rightwards in one that reads right to left.
    const Qt::Key back = s.text.isRightToLeft() ? Qt::Key_Right : Qt::Key_Left;
    f.key(Qt::Key_End);
    f.key(back, Qt::ShiftModifier);
    f.key(back, Qt::ShiftModifier);
    const qsizetype from = editor->model().selectionStart();
    ASSERT_LT(from, s.text.size());
    ASSERT_EQ(editor->model().selectionEnd(), s.text.size());

    // The highlight lies over the glyphs of exactly those characters.
    const QList<QRectF> shown = editor->rangeRects(from, s.text.size(), true);
    const QList<std::pair<double, double>> drawn = f.qt.drawn(int(from), int(s.text.size()));
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_FALSE(drawn.isEmpty());
    const double baseline = f.line().baseline.x;
    for (const QRectF &r : shown) {
        bool over = false;
        for (const auto &[left, right] : drawn)
            over = over || (r.left() - baseline >= left - 1e-6 && r.right() - baseline <= right + 1e-6);
        EXPECT_TRUE(over) << "a highlight from " << r.left() - baseline << " to " << r.right() - baseline
                          << " covers no selected character";
    }
    for (const auto &[left, right] : drawn) {
        bool covered = false;
        for (const QRectF &r : shown)
            covered = covered || (r.left() - baseline <= left + 1e-6 && r.right() - baseline >= right - 1e-6);
        EXPECT_TRUE(covered) << "the selected glyphs from " << left << " to " << right << " are not highlighted";
    }

    f.key(Qt::Key_Backspace);
    EXPECT_EQ(editor->text(), s.text.left(from));
}

INSTANTIATE_TEST_SUITE_P(Scripts, CanvasScriptsTest, testing::ValuesIn(testsupport::scriptSamples()),
                         [](const testing::TestParamInfo<ScriptSample> &info) { return std::string(info.param.name); });

// Right-to-left text and runs of the other direction in a line: Left and
// Right move the caret the way the arrow points, as text fields do, and at a
// line's end on to the next line in reading order.
struct BidiSample
{
    const char *name;
    QString text;
};

void PrintTo(const BidiSample &s, std::ostream *os) { *os << s.name; }

class CanvasBidiMovesTest : public testing::TestWithParam<BidiSample>
{
};
class CanvasBidiSelectionTest : public testing::TestWithParam<BidiSample>
{
};

// Where a caret can stand in `text`: between its characters.
QList<qsizetype> characterBoundaries(const QString &text)
{
    QList<qsizetype> positions;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = 0; p >= 0; p = finder.toNextBoundary())
        positions.append(p);
    return positions;
}

// Whether the paragraph a position stands in reads from right to left.
bool readsRightToLeft(const QString &text, qsizetype position)
{
    const qsizetype from = position > 0 ? text.lastIndexOf(u'\n', position - 1) + 1 : 0;
    const qsizetype end = text.indexOf(u'\n', from);
    return text.mid(from, (end < 0 ? text.size() : end) - from).isRightToLeft();
}

// The arrow that reads on (or back) in the paragraph of the insertion point.
Qt::Key readingArrow(const ScriptCanvas &f, const QString &text, bool back)
{
    return readsRightToLeft(text, f.editor()->model().cursor()) == back ? Qt::Key_Right : Qt::Key_Left;
}

// From the first line's end where it starts reading (or the last line's where
// it stops, with `back`), each time with the arrow that reads on (or back) in
// the caret's line: every position once, line after line, the caret going
// the arrow's way along each line.
void walkThrough(ScriptCanvas &f, const QString &text, bool back)
{
    LabelTextView *editor = f.editor();
    f.key(back ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
    for (qsizetype i = 0; i <= text.size() && f.press(readingArrow(f, text, !back)); ++i) {
    }
    QList<qsizetype> seen{editor->model().cursor()};
    while (seen.size() <= text.size() + 1) {
        const qsizetype cursor = editor->model().cursor();
        const Qt::Key arrow = readingArrow(f, text, back);
        const qsizetype line = editor->lineOf(cursor);
        const double x = f.caretX();
        if (!f.press(arrow))
            break;
        const qsizetype now = editor->model().cursor();
        const char *name = arrow == Qt::Key_Right ? "Right" : "Left";
        EXPECT_FALSE(editor->model().hasSelection());
        EXPECT_FALSE(seen.contains(now)) << name << " from " << cursor << " went back to " << now;
        seen.append(now);
        const qsizetype nowLine = editor->lineOf(now);
        EXPECT_EQ(nowLine, line + (nowLine == line ? 0 : (back ? -1 : 1))) << name << " from " << cursor << " to " << now;
        if (nowLine == line && arrow == Qt::Key_Right) {
            EXPECT_GE(f.caretX(), x - 1e-6) << "Right took the caret left, from " << cursor << " to " << now;
        } else if (nowLine == line) {
            EXPECT_LE(f.caretX(), x + 1e-6) << "Left took the caret right, from " << cursor << " to " << now;
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, characterBoundaries(text));
}

TEST_P(CanvasBidiMovesTest, EachArrowMovesTheCaretItsWayPastEveryPositionOnce)
{
    const BidiSample &s = GetParam();
    ScriptCanvas f(s.text);
    ASSERT_NE(f.editor(), nullptr);
    ASSERT_EQ(f.editor()->text(), s.text);
    {
        SCOPED_TRACE("reading on");
        walkThrough(f, s.text, false);
    }
    {
        SCOPED_TRACE("reading back");
        walkThrough(f, s.text, true);
    }
}

TEST_P(CanvasBidiSelectionTest, ShiftLeftSelectsTheLetterLeftOfTheCaretAndAnArrowLeavesTheSelectionOnItsSide)
{
    const BidiSample &s = GetParam();
    ScriptCanvas f(s.text);
    LabelTextView *editor = f.editor();
    ASSERT_NE(editor, nullptr);
    // To the right end of the first line.
    f.key(Qt::Key_Home, Qt::ControlModifier);
    for (qsizetype i = 0; i <= s.text.size() && f.press(Qt::Key_Right); ++i) {
    }
    ASSERT_EQ(editor->lineOf(editor->model().cursor()), 0);
    const qsizetype rightEnd = editor->model().cursor();
    const double end = f.caretX();

    f.key(Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_TRUE(editor->model().hasSelection()) << "Shift+Left at the right end selected nothing";
    EXPECT_EQ(editor->model().anchor(), rightEnd);
    const qsizetype leftSide = editor->model().cursor();
    EXPECT_LT(f.caretX(), end) << "Shift+Left took the caret right";
    // One letter, the one drawn at the line's right end.
    const QList<QRectF> shown = editor->rangeRects(editor->model().selectionStart(), editor->model().selectionEnd(), true);
    ASSERT_EQ(shown.size(), 1);
    const double baseline = f.line().baseline.x;
    EXPECT_NEAR(shown.front().right() - baseline, f.line().text.width, 0.5);
    EXPECT_NEAR(shown.front().left() - baseline, f.caretX(), 0.5);
    EXPECT_EQ(LabelEditModel::nextCharacter(s.text, editor->model().selectionStart()), editor->model().selectionEnd());

    // Without Shift each arrow leaves the caret on the selection's side it points to.
    f.key(Qt::Key_Right);
    EXPECT_FALSE(editor->model().hasSelection());
    EXPECT_EQ(editor->model().cursor(), rightEnd) << "Right ended the selection on its left";
    f.key(Qt::Key_Left, Qt::ShiftModifier);
    f.key(Qt::Key_Left);
    EXPECT_FALSE(editor->model().hasSelection());
    EXPECT_EQ(editor->model().cursor(), leftSide) << "Left ended the selection on its right";
}

const BidiSample kArabicWithDigits{"arabic_with_digits", QStringLiteral("السلام 123 عليكم")};
const BidiSample kHebrewWithDigits{"hebrew_with_digits", QStringLiteral("שלום 2024 עולם")};
const BidiSample kArabicWithMarks{"arabic_with_marks", QStringLiteral("مَرْحَبًا 12")};
const BidiSample kHebrewRunInLeftToRight{"left_to_right_with_a_hebrew_run", QStringLiteral("abc שלום 45 def")};

std::string bidiName(const testing::TestParamInfo<BidiSample> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Lines, CanvasBidiMovesTest,
    testing::Values(kArabicWithDigits, kHebrewWithDigits, kArabicWithMarks, kHebrewRunInLeftToRight,
                    BidiSample{"two_right_to_left_lines", QStringLiteral("שלום 12\nعليكم")},
                    BidiSample{"left_to_right_then_right_to_left", QStringLiteral("ok 12 שלום\nעולם ok")}),
    bidiName);
INSTANTIATE_TEST_SUITE_P(Lines, CanvasBidiSelectionTest,
                         testing::Values(kArabicWithDigits, kHebrewWithDigits, kArabicWithMarks,
                                         kHebrewRunInLeftToRight),
                         bidiName);

// The words of the example: a right-to-left text starts at the right.
TEST(CanvasScripts, RightToLeftTextStartsAtTheRightAndEndsAtTheLeft)
{
    ScriptCanvas f(QStringLiteral("שלום עולם"));
    LabelTextView *editor = f.editor();
    ASSERT_NE(editor, nullptr);
    const double width = f.line().text.width;
    f.key(Qt::Key_Home);
    EXPECT_NEAR(editor->xOf(editor->model().cursor()) - f.line().baseline.x, width, 1e-6);
    f.key(Qt::Key_End);
    EXPECT_NEAR(editor->xOf(editor->model().cursor()) - f.line().baseline.x, 0, 1e-6);
    // Its first letter is selected where it stands, at the right end.
    f.key(Qt::Key_Home);
    f.key(Qt::Key_Right, Qt::ShiftModifier);
    const QList<QRectF> shown = editor->rangeRects(0, 1, true);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_NEAR(shown.front().right() - f.line().baseline.x, width, 0.5);
    EXPECT_LT(shown.front().left() - f.line().baseline.x, width);
    f.clickOnLine(width - 0.3);
    EXPECT_EQ(editor->model().cursor(), 0) << "a click at the right end goes before the first letter";
}

} // namespace

namespace {

// The editor's own drawing (no caret) over an opaque backdrop.
QImage editorDrawing(LabelTextView *editor, const QColor &backdrop)
{
    QImage image(editor->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(backdrop);
    editor->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// How far `c` lies from `from` towards `to`, 0 … 1, along the colour axis.
double coverage(const QColor &c, const QColor &from, const QColor &to)
{
    const double dr = to.redF() - from.redF(), dg = to.greenF() - from.greenF(), db = to.blueF() - from.blueF();
    const double along = (c.redF() - from.redF()) * dr + (c.greenF() - from.greenF()) * dg
                         + (c.blueF() - from.blueF()) * db;
    return std::clamp(along / (dr * dr + dg * dg + db * db), 0.0, 1.0);
}

} // namespace

// Letters that join keep their joined forms while selected: in the selection
// the letters are the same shapes as the line shows unselected (filled in the
// selection's colour), not the forms they take alone.
TEST(CanvasScripts, SelectedLettersInsideAJoinedWordKeepTheirJoinedForms)
{
    // "عليكم": the selection takes its two middle letters, joined on both sides.
    const QString text = QStringLiteral("السلام عليكم مرحبا");
    const qsizetype from = text.indexOf(QStringLiteral("عليكم")) + 1;
    ScriptCanvas f(text);
    LabelTextView *editor = f.editor();
    ASSERT_NE(editor, nullptr);
    const QColor backdrop(Qt::black);
    const QColor letters = f.line().text.color;
    f.key(Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(editor->model().cursor(), 0);
    // Reading on in a right-to-left line: leftwards.
    for (qsizetype i = 0; i < from; ++i)
        ASSERT_TRUE(f.press(Qt::Key_Left));
    ASSERT_EQ(editor->model().cursor(), from);
    const QImage unselected = editorDrawing(editor, backdrop);
    f.key(Qt::Key_Left, Qt::ShiftModifier);
    f.key(Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_EQ(editor->model().selectionStart(), from);
    ASSERT_EQ(editor->model().selectionEnd(), from + 2);
    const QImage selected = editorDrawing(editor, backdrop);

    // The selected letters come inverted: white or black on the letters' colour.
    const QList<QRectF> rects = editor->rangeRects(from, from + 2, false);
    ASSERT_FALSE(rects.isEmpty());
    int inked = 0, unlike = 0;
    for (const QRectF &inBounds : rects) {
        // In device pixels, a pixel in from the clip's edges.
        const double v = editor->viewScale();
        const QPointF offset = editor->frameRect().topLeft() - QPointF(editor->pos());
        const QRect r = QRectF((offset + inBounds.topLeft() * v) * 2, inBounds.size() * v * 2)
                            .toAlignedRect()
                            .adjusted(2, 1, -2, -1);
        QColor inverse;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor s = selected.pixelColor(x, y);
                if (!inverse.isValid() && coverage(s, letters, Qt::white) > 0.9)
                    inverse = Qt::white;
                if (!inverse.isValid() && coverage(s, letters, Qt::black) > 0.9)
                    inverse = Qt::black;
            }
        }
        ASSERT_TRUE(inverse.isValid()) << "no selected letter drawn";
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const double before = coverage(unselected.pixelColor(x, y), backdrop, letters);
                const double now = coverage(selected.pixelColor(x, y), letters, inverse);
                inked += before > 0.5 ? 1 : 0;
                unlike += std::abs(before - now) > 0.35 ? 1 : 0;
            }
        }
    }
    ASSERT_GT(inked, 20) << "the selection covers no letter";
    EXPECT_LE(unlike, inked / 50) << unlike << " of " << inked << " pixels differ from the unselected letters";
}
