#include "export/labelchips.h"
#include "review/canvas/typingcanvas.h"
#include "support/scriptsamples.h"

#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>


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
        line = testsupport::layOutOneLine(layout);
        scale = l.font.size / layout.font().pixelSize();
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

    // From the start, one character to the right at a time.
    f.key(Qt::Key_Home);
    for (qsizetype steps = 0; steps <= s.text.size(); ++steps) {
        const qsizetype cursor = editor->model().cursor();
        const double x = editor->caretRect().left() - editor->caretWidth / 1.5 - f.line().baseline.x;
        EXPECT_NEAR(x, f.qt.line.cursorToX(int(cursor)) * f.qt.scale, 1e-6) << "position " << cursor;
        if (cursor == s.text.size())
            break;
        f.key(Qt::Key_Right);
    }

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

TEST_P(CanvasScriptsTest, WhatShiftLeftShowsSelectedIsWhatBackspaceRemoves)
{
    const ScriptSample &s = GetParam();
    ScriptCanvas f(s.text);
    LabelTextView *editor = f.editor();
    ASSERT_NE(editor, nullptr);
    f.key(Qt::Key_End);
    f.key(Qt::Key_Left, Qt::ShiftModifier);
    f.key(Qt::Key_Left, Qt::ShiftModifier);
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
