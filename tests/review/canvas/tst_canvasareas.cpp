#include "review/canvas/typingcanvas.h"

#include <QBackingStore>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::TypingCanvas;

// Records the areas the canvas paints.
class PaintedAreas : public QObject
{
public:
    explicit PaintedAreas(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
    QRegion painted;
};

// A canvas whose drags and keystrokes repaint only what they change: after
// each step what the window shows must be what a full paint draws, and the
// far corners of the view must not have been painted again.
struct AreaCanvas : TypingCanvas
{
    AreaCanvas()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // What the window shows now: its backing store's pixels, in device pixels.
    [[nodiscard]] QImage shown() const
    {
        QBackingStore *store = canvas->backingStore();
        const auto *pixels = store ? dynamic_cast<const QImage *>(store->paintDevice()) : nullptr;
        return pixels ? pixels->convertToFormat(QImage::Format_RGB32) : QImage();
    }
    [[nodiscard]] QImage drawnWhole() const
    {
        return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Runs one step, lets the canvas paint, and checks what it painted;
    // with `partial` the far corners of the view must have been left alone.
    // What was painted.
    QRegion step(const std::function<void()> &action, const std::string &what, bool partial = true)
    {
        PaintedAreas areas(canvas.get());
        action();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QRegion painted = areas.painted;
        if (partial) {
            EXPECT_FALSE(painted.contains(QPoint(5, 5))) << what;
            EXPECT_FALSE(painted.contains(QPoint(1595, 995))) << what;
        }
        const QImage screen = shown();
        const QImage whole = drawnWhole();
        EXPECT_FALSE(screen.isNull()) << what;
        EXPECT_EQ(screen.size(), whole.size()) << what;
        EXPECT_TRUE(screen == whole) << what << ": the window shows something other than a full paint";
        return painted;
    }
};

struct DragCase
{
    const char *name;
    ReviewTool tool;
    Point from;
    QList<Point> steps;
    bool withSecondMark = false;  // a mark to line up with
};

void PrintTo(const DragCase &c, std::ostream *os)
{
    *os << c.name;
}

class CanvasAreaDrags : public ::testing::TestWithParam<DragCase>
{
};

TEST_P(CanvasAreaDrags, RepaintOnlyWhatTheyChange)
{
    const DragCase c = GetParam();
    AreaCanvas f;
    f.add(testsupport::rectMark(Rect(200, 200, 160, 100)));
    if (c.withSecondMark)
        f.add(testsupport::rectMark(Rect(520, 380, 120, 80), MarkColor::blue));
    f.controller->setTool(ReviewTool::select);
    f.click({280, 250});  // selects the rectangle
    f.controller->setTool(c.tool);
    QCoreApplication::processEvents();
    f.press(c.from);
    QCoreApplication::processEvents();
    // The first step lifts a stored mark out of the drawn image, which
    // draws the canvas again; every later one repaints only what it moves.
    for (qsizetype i = 0; i < c.steps.size(); ++i)
        f.step([&] { f.moveTo(c.steps[i]); }, std::string(c.name) + " step " + std::to_string(i), i > 0);
    f.release(c.steps.back());
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.shown() == f.drawnWhole()) << "after the release";
}

INSTANTIATE_TEST_SUITE_P(
    Drags, CanvasAreaDrags,
    ::testing::Values(
        DragCase{"moveAcross", ReviewTool::select, {280, 250}, {{290, 256}, {340, 300}, {420, 330}, {300, 200}}},
        // Past the left edge: the edge lights, then the canvas's growth shows with its chip.
        DragCase{"cornerPastTheEdge", ReviewTool::select, {200, 200}, {{100, 180}, {4, 170}, {-30, 160}, {40, 190}}},
        DragCase{"moveIntoLine", ReviewTool::select, {280, 250}, {{300, 300}, {400, 371}, {401, 420}, {250, 421}},
                 true},
        DragCase{"newRectangle", ReviewTool::rect, {450, 100}, {{470, 120}, {560, 200}, {700, 150}, {460, 90}}}),
    [](const ::testing::TestParamInfo<DragCase> &info) { return std::string(info.param.name); });

// Each keystroke in a text repaints the editor's box, old and new, and the
// chip under it; a line break and a deletion leave nothing behind.
TEST(CanvasAreas, KeystrokesRepaintOnlyTheEditorsBox)
{
    AreaCanvas f;
    f.startText({300, 200});
    ASSERT_NE(f.editor(), nullptr);
    QCoreApplication::processEvents();
    const QString text = QStringLiteral("Typed in place, one key at a time\nand a second line");
    for (const QChar ch : text)
        f.step([&] { f.type(QString(ch)); }, std::string("key ") + QString(ch).toStdString());
    for (int i = 0; i < 20; ++i)
        f.step([&] { f.key(Qt::Key_Backspace); }, "backspace " + std::to_string(i));
    EXPECT_EQ(f.typedString(), text.left(text.size() - 20));
}

// At a deep zoom the editor's box covers the view. A key in the middle of a
// line repaints the rest of that line, not the box; and whatever a key does
// (lines shifting, the chip growing and shrinking with its far-reaching
// shadows, a selection coming and going) the window shows what a full paint
// draws.
class CanvasAreasDeepZoom : public ::testing::TestWithParam<double>
{
};

const QString kThreeLines = QStringLiteral("First line of the note\nSecond line\nThird, the longest line");

// Zooms in on the text's editor and puts the insertion point after "Second"
// on its middle line; two letters typed there must each repaint no more than
// that line; then each of the editing keys below, the window as a full paint
// draws it after every one.
void typeInTheMiddleLine(AreaCanvas &f, double zoom)
{
    f.controller->setZoom(zoom);
    f.controller->setViewCentre(Point{330, 215});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    f.key(Qt::Key_Up);
    f.key(Qt::Key_Home);
    for (int i = 0; i < 6; ++i)
        f.key(Qt::Key_Right);
    QCoreApplication::processEvents();
    const double lineHeight = f.editor()->lineHeight * f.editor()->viewScale();
    ASSERT_GT(lineHeight, 0);
    for (const QString &letter : {QStringLiteral("x"), QStringLiteral("y")}) {
        const QRegion painted = f.step([&] { f.type(letter); }, "key " + letter.toStdString(), false);
        EXPECT_FALSE(painted.isEmpty());
        EXPECT_LE(painted.boundingRect().height(), 2 * lineHeight) << "key " << letter.toStdString();
    }
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        {"line break", [&] { f.type(QStringLiteral("\n")); }},
        {"join", [&] { f.key(Qt::Key_Backspace); }},
        {"longest line", [&] { f.type(QStringLiteral(", now the longest line of all")); }},
        {"shorter again", [&] { f.key(Qt::Key_Backspace, Qt::ControlModifier); }},
        {"select up", [&] { f.key(Qt::Key_Up, Qt::ShiftModifier); }},
        {"select further", [&] { f.key(Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier); }},
        {"delete the selection", [&] { f.key(Qt::Key_Backspace); }},
        {"undo", [&] { f.key(Qt::Key_Z, Qt::ControlModifier); }},
        {"everything", [&] { f.key(Qt::Key_A, Qt::ControlModifier); }},
        {"all gone", [&] { f.key(Qt::Key_Delete); }},
        {"a new first letter", [&] { f.type(QStringLiteral("W")); }},
    };
    for (const auto &[what, action] : steps)
        f.step(action, what, false);
    EXPECT_EQ(f.typedString(), QStringLiteral("W"));
}

// A new text, as the text tool makes it (without a chip).
TEST_P(CanvasAreasDeepZoom, KeystrokesRepaintOnlyWhatTheyChange)
{
    AreaCanvas f;
    f.startText({300, 200});
    ASSERT_NE(f.editor(), nullptr);
    f.type(kThreeLines);
    typeInTheMiddleLine(f, GetParam());
}

// A text on its chip retyped: the chip grows and shrinks with its
// far-reaching shadows.
TEST_P(CanvasAreasDeepZoom, ChipKeystrokesLeaveNothingBehind)
{
    AreaCanvas f;
    const Mark text = f.add(Mark::make(QUuid::createUuid(), Mark::Kind::Text{{300, 200}, kThreeLines}, MarkColor::red,
                                       MarkWeight::medium));
    ASSERT_FALSE(text.plain.value_or(false));
    f.controller->setSelectedMarkID(text.id);
    f.step([&] { f.key(Qt::Key_Return); }, "the text opened", false);
    ASSERT_NE(f.editor(), nullptr);
    typeInTheMiddleLine(f, GetParam());
}

// A mark's label typed in place: from its start to its end, at fit and at a
// deep zoom, the window shows what a full paint draws.
TEST_P(CanvasAreasDeepZoom, LabelKeystrokesLeaveNothingBehind)
{
    AreaCanvas f;
    const Mark rect = f.add(testsupport::rectMark(Rect(300, 200, 120, 60)));
    f.controller->setSelectedMarkID(rect.id);
    f.controller->setZoom(GetParam());
    f.controller->setViewCentre(Point{360, 270});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    f.step([&] { f.key(Qt::Key_Return); }, "the label opened", false);
    ASSERT_NE(f.editor(), nullptr);
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        {"a word", [&] { f.type(QStringLiteral("Label")); }},
        {"a longer line", [&] { f.type(QStringLiteral(" of the rectangle")); }},
        {"a line break", [&] { f.type(QStringLiteral("\nsecond")); }},
        {"a word less", [&] { f.key(Qt::Key_Backspace, Qt::ControlModifier); }},
        {"the break taken back", [&] { f.key(Qt::Key_Backspace); }},
        {"a selection", [&] { f.key(Qt::Key_Home, Qt::ShiftModifier); }},
        {"the selection deleted", [&] { f.key(Qt::Key_Backspace); }},
        {"a new word", [&] { f.type(QStringLiteral("Box")); }},
        {"the edit ended", [&] { f.key(Qt::Key_Escape); }},
    };
    for (const auto &[what, action] : steps)
        f.step(action, what, false);
    ASSERT_TRUE(f.marks().front().text);
    // The label wraps: Shift+Home took its last line.
    EXPECT_TRUE(f.marks().front().text->string.endsWith(QStringLiteral(" Box"))) << f.marks().front().text->string.toStdString();
}

// A callout retyped: its chip grows and shrinks with its tail.
TEST_P(CanvasAreasDeepZoom, CalloutKeystrokesLeaveNothingBehind)
{
    AreaCanvas f;
    const Mark callout = f.add(Mark::make(QUuid::createUuid(), Mark::Kind::Callout{{330, 230}, {280, 180}, QStringLiteral("Note")},
                                          MarkColor::blue, MarkWeight::medium));
    f.controller->setSelectedMarkID(callout.id);
    f.controller->setZoom(GetParam());
    f.controller->setViewCentre(Point{340, 240});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    f.step([&] { f.key(Qt::Key_Return); }, "the callout opened", false);
    ASSERT_NE(f.editor(), nullptr);
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        {"more words", [&] { f.type(QStringLiteral(" on the window")); }},
        {"a line break", [&] { f.type(QStringLiteral("\nagain")); }},
        {"a word less", [&] { f.key(Qt::Key_Backspace, Qt::ControlModifier); }},
        {"the break taken back", [&] { f.key(Qt::Key_Backspace); }},
        {"the edit ended", [&] { f.key(Qt::Key_Escape); }},
    };
    for (const auto &[what, action] : steps)
        f.step(action, what, false);
    EXPECT_EQ(TypingCanvas::ownString(f.marks().front()), QStringLiteral("Note on the window"));
}

// A callout whose chip stands just above a text, retyped at 445 %: the
// chip's lower shadow grows over the text and shrinks back, and the text
// under it shows as a full paint draws it after every key.
TEST(CanvasAreas, ACalloutChipOverATextLeavesNothingBehind)
{
    AreaCanvas f;
    f.add(Mark::make(QUuid::createUuid(), Mark::Kind::Text{{280, 262}, QStringLiteral("The text under the chip")},
                     MarkColor::red, MarkWeight::medium));
    const Mark callout = f.add(Mark::make(QUuid::createUuid(),
                                          Mark::Kind::Callout{{290, 228}, {250, 180}, QStringLiteral("Note")},
                                          MarkColor::blue, MarkWeight::medium));
    f.controller->setSelectedMarkID(callout.id);
    f.controller->setZoom(4.45);
    f.controller->setViewCentre(Point{330, 250});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    f.step([&] { f.key(Qt::Key_Return); }, "the callout opened", false);
    ASSERT_NE(f.editor(), nullptr);
    f.key(Qt::Key_End);
    for (const QChar c : QStringLiteral(" wide words"))
        f.step([&] { f.type(QString(c)); }, "key " + QString(c).toStdString(), false);
    for (int i = 0; i < 11; ++i)
        f.step([&] { f.key(Qt::Key_Backspace); }, "backspace " + std::to_string(i), false);
    EXPECT_EQ(f.typedString(), QStringLiteral("Note"));
}

INSTANTIATE_TEST_SUITE_P(Zooms, CanvasAreasDeepZoom, ::testing::Values(1.0, 4.0, 16.0),
                         [](const ::testing::TestParamInfo<double> &info) {
                             return "zoom" + std::to_string(int(info.param));
                         });

} // namespace
