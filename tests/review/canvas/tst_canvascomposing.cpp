#include "review/canvas/typingcanvas.h"

#include "review/canvas/labeltextview.h"

#include <QInputMethodEvent>

#include <gtest/gtest.h>

#include <cmath>

// An input method's composing (pre-edit) text in the in-place editor: shown at
// the caret, underlined and laid out with the text, but neither typed nor
// stored until the input method commits it.

namespace {

using testsupport::TypingCanvas;

enum class Place { text, callout, label };
enum class Ending { commitAsShown, commitConverted, commitReplacing, cancel, escape };

struct ComposeCase
{
    Place place;
    Ending ending;
};

std::string caseName(const testing::TestParamInfo<ComposeCase> &info)
{
    static const char *const places[] = {"Text", "Callout", "Label"};
    static const char *const endings[] = {"CommitAsShown", "CommitConverted", "CommitReplacing", "Cancel", "Escape"};
    return std::string(places[int(info.param.place)]) + endings[int(info.param.ending)];
}

const QString kComposing = QStringLiteral("nihon");

struct ComposeCanvas : TypingCanvas
{
    Place place = Place::text;

    // An editor open in `place` with "ab" typed and the caret between a and b.
    void open(Place where)
    {
        place = where;
        switch (where) {
        case Place::text:
            startText({300, 200});
            type(QStringLiteral("ab"));
            break;
        case Place::callout: {
            const Mark callout = add(Mark::make(QUuid::createUuid(),
                                                Mark::Kind::Callout{{300, 200}, {200, 100}, QStringLiteral("ab")},
                                                MarkColor::blue, MarkWeight::medium));
            controller->setSelectedMarkID(callout.id);
            key(Qt::Key_Return);
            break;
        }
        case Place::label: {
            // An arrow's label is free: its editor grows with the text.
            const Mark arrow = add(Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{{200, 300}, {400, 300}},
                                              MarkColor::red, MarkWeight::medium));
            controller->setSelectedMarkID(arrow.id);
            key(Qt::Key_Return);
            type(QStringLiteral("ab"));
            break;
        }
        }
        key(Qt::Key_Left);
    }
    // The input method's events: a composing text with its caret, a commit
    // (replacing a range around the insertion point), the composing's end.
    void compose(const QString &text, int caret)
    {
        QInputMethodEvent event(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, caret, 1)});
        QApplication::sendEvent(editor(), &event);
    }
    void commit(const QString &text, int replaceFrom = 0, int replaceLength = 0)
    {
        QInputMethodEvent event;
        event.setCommitString(text, replaceFrom, replaceLength);
        QApplication::sendEvent(editor(), &event);
    }
    void stopComposing()
    {
        QInputMethodEvent event;
        QApplication::sendEvent(editor(), &event);
    }

    // What the editing state holds as typed (not what is shown).
    [[nodiscard]] QString heldString() const
    {
        if (place == Place::label) {
            const std::optional<Mark> &m = canvas->state().editingText;
            return m && m->text ? m->text->string : QStringLiteral("<none>");
        }
        return typedString();
    }
    [[nodiscard]] QString storedString() const
    {
        if (marks().isEmpty())
            return QStringLiteral("<none>");
        const Mark &m = marks().back();
        if (place == Place::label)
            return m.text ? m.text->string : QStringLiteral("<no label>");
        return ownString(m);
    }

    // Per column of the editor's text between positions `from` and `to` of the
    // shown text: whether something is drawn in the band just under the
    // baseline, where the composing text's underline lies (the letters used
    // here have no descenders).
    [[nodiscard]] double underlinedShare(qsizetype from, qsizetype to) const
    {
        LabelTextView *e = editor();
        // Drawn over nothing: only what the editor paints has any alpha.
        QImage image(e->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        e->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const LabelEditorLayout::Placement &placement = *e->placement();
        const double v = e->viewScale();
        const QPointF offset = e->frameRect().topLeft() - QPointF(e->pos());
        const double baseline = offset.y() + placement.lines[0].baseline.y * v;
        const int top = int(std::ceil(baseline));
        const int bottom = int(std::floor(baseline + placement.font.descent * v));
        const int left = int(std::ceil(offset.x() + e->xOf(from) * v)) + 1;
        const int right = int(std::floor(offset.x() + e->xOf(to) * v)) - 1;
        int marked = 0;
        int columns = 0;
        for (int x = left; x <= right; ++x, ++columns) {
            for (int y = top; y <= bottom; ++y) {
                if (qAlpha(image.pixel(x, y)) > 128) {
                    ++marked;
                    break;
                }
            }
        }
        return columns > 0 ? double(marked) / columns : -1;
    }
};

class CanvasComposing : public testing::TestWithParam<ComposeCase>
{
};

TEST_P(CanvasComposing, TheComposingTextIsShownButNotTypedUntilCommitted)
{
    const ComposeCase &c = GetParam();
    ComposeCanvas f;
    f.open(c.place);
    LabelTextView *editor = f.editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->model().cursor(), 1);
    const int entries = f.undoEntries();
    const int marks = int(f.marks().size());
    const QRectF before = editor->frameRect();

    f.compose(kComposing, 5);
    EXPECT_TRUE(editor->isComposing());
    EXPECT_EQ(editor->text(), QStringLiteral("ab")) << "what is composed is not text yet";
    EXPECT_EQ(editor->shownText(), QStringLiteral("anihonb"));
    EXPECT_EQ(f.heldString(), QStringLiteral("ab"));
    EXPECT_EQ(f.undoEntries(), entries);
    EXPECT_EQ(int(f.marks().size()), marks);
    if (c.place != Place::label) {
        ASSERT_TRUE(f.canvas->state().composedText);
        EXPECT_EQ(*f.canvas->state().composedText, QStringLiteral("anihonb")) << "the chip grows with it";
    }
    // Laid out with the text: the box grows, the caret stands after the composing text.
    const QRectF composing = editor->frameRect();
    EXPECT_GT(composing.width(), before.width() + 10);
    EXPECT_NEAR(editor->caretRect().left(), editor->xOf(6) + editor->caretWidth / 1.5, 1e-9);
    EXPECT_TRUE(editor->caretShown());
    // Candidate windows sit at the caret; the surrounding text is the typed text.
    EXPECT_EQ(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect(), editor->caret()->geometry());
    EXPECT_EQ(editor->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
    EXPECT_EQ(editor->inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
    EXPECT_GT(f.underlinedShare(1, 6), 0.9) << "the composing text is underlined";
    EXPECT_LT(f.underlinedShare(0, 1), 0.1) << "the typed text is not";

    QString typed;
    switch (c.ending) {
    case Ending::commitAsShown:
        f.commit(kComposing);
        typed = QStringLiteral("anihonb");
        EXPECT_EQ(editor->frameRect(), composing) << "committed, the text stands where it was shown";
        EXPECT_LT(f.underlinedShare(1, 6), 0.1) << "and is no longer underlined";
        break;
    case Ending::commitConverted:
        f.commit(QStringLiteral("日本"));
        typed = QStringLiteral("a日本b");
        break;
    case Ending::commitReplacing:
        // The input method takes back the "a" before the caret with its commit.
        f.commit(QStringLiteral("X"), -1, 1);
        typed = QStringLiteral("Xb");
        break;
    case Ending::cancel:
        f.stopComposing();
        typed = QStringLiteral("ab");
        EXPECT_EQ(editor->frameRect(), before) << "the box shrinks back";
        EXPECT_NEAR(editor->caretRect().left(), editor->xOf(1) + editor->caretWidth / 1.5, 1e-9);
        break;
    case Ending::escape:
        typed = QStringLiteral("ab");
        break;
    }
    if (c.ending != Ending::escape) {
        EXPECT_FALSE(editor->isComposing());
        EXPECT_EQ(editor->text(), typed);
        EXPECT_EQ(editor->shownText(), typed);
        EXPECT_EQ(f.heldString(), typed);
        EXPECT_FALSE(f.canvas->state().composedText);
        EXPECT_EQ(f.undoEntries(), entries) << "nothing is stored before the edit ends";
    }
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.editor(), nullptr);
    EXPECT_EQ(f.storedString(), typed) << "an uncommitted composing text is dropped with the edit";
    EXPECT_FALSE(f.canvas->state().composedText);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanvasComposing,
    testing::Values(ComposeCase{Place::text, Ending::commitAsShown}, ComposeCase{Place::text, Ending::commitConverted},
                    ComposeCase{Place::text, Ending::commitReplacing}, ComposeCase{Place::text, Ending::cancel},
                    ComposeCase{Place::text, Ending::escape}, ComposeCase{Place::callout, Ending::commitAsShown},
                    ComposeCase{Place::callout, Ending::cancel}, ComposeCase{Place::callout, Ending::escape},
                    ComposeCase{Place::label, Ending::commitAsShown}, ComposeCase{Place::label, Ending::commitReplacing},
                    ComposeCase{Place::label, Ending::cancel}, ComposeCase{Place::label, Ending::escape}),
    caseName);

// A commit is typing: with the letters typed after it, one step of the
// editor's own undo; the composing texts before it left no step.
TEST(CanvasComposing, ACommitIsOneUndoStepWithTheTypingAroundIt)
{
    ComposeCanvas f;
    f.open(Place::text);
    f.compose(QStringLiteral("n"), 1);
    f.compose(QStringLiteral("ni"), 2);
    f.compose(QStringLiteral("nih"), 3);
    f.commit(QStringLiteral("日"));
    f.type(QStringLiteral("!"));
    ASSERT_EQ(f.editor()->text(), QStringLiteral("a日!b"));
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.editor()->text(), QStringLiteral("ab"));
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.editor()->text(), QString());
    f.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    f.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.editor()->text(), QStringLiteral("a日!b"));
}

// The composing text takes a selection's place on the screen; the selection
// goes only when the commit replaces it, and comes back when composing stops.
TEST(CanvasComposing, ComposingOverASelectionReplacesItOnlyWhenCommitted)
{
    ComposeCanvas f;
    f.open(Place::text);
    f.key(Qt::Key_A, Qt::ControlModifier);
    f.compose(QStringLiteral("xy"), 1);
    EXPECT_EQ(f.editor()->shownText(), QStringLiteral("xy"));
    EXPECT_EQ(f.editor()->model().selectedText(), QStringLiteral("ab"));
    EXPECT_NEAR(f.editor()->caretRect().left(), f.editor()->xOf(1) + f.editor()->caretWidth / 1.5, 1e-9)
        << "the caret inside the composing text, where the input method puts it";
    f.stopComposing();
    EXPECT_EQ(f.editor()->shownText(), QStringLiteral("ab"));
    EXPECT_FALSE(f.editor()->caretShown()) << "the selection is back, so the caret hides";
    f.compose(QStringLiteral("xy"), 2);
    f.commit(QStringLiteral("xy"));
    EXPECT_EQ(f.editor()->text(), QStringLiteral("xy"));
}

// A key the input method lets through while it composes first settles the
// composing text (offscreen no input method commits it, so it is dropped).
TEST(CanvasComposing, AKeyWhileComposingActsOnTheTypedText)
{
    ComposeCanvas f;
    f.open(Place::text);
    f.compose(kComposing, 5);
    f.key(Qt::Key_Backspace);
    EXPECT_FALSE(f.editor()->isComposing());
    EXPECT_EQ(f.editor()->text(), QStringLiteral("b"));
    EXPECT_EQ(f.editor()->shownText(), QStringLiteral("b"));
}

} // namespace
