#include "export/annotationrenderer.h"
#include "export/imagecompare.h"
#include "export/labelchips.h"
#include "export/markbounds.h"
#include "export/marktextlayout.h"
#include "export/shapedline.h"
#include "support/scriptsamples.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// Text of every script the chips and labels meet, laid out by the renderer
// and by Qt's own text layout in the same font: the renderer must draw what
// Qt draws, and put carets, clicks and selections where Qt's layout has them.

namespace {

using namespace AnnotationRenderer;

using Sample = testsupport::ScriptSample;

constexpr double kFontSize = 14;
const double kKern = -0.005 * kFontSize;  // the chips' letter spacing

LabelFont sampleFont() { return labelFont(kFontSize, 0.3); }

// Qt's own layout of a line, in the font the renderer lays it out in.
struct QtLine
{
    explicit QtLine(const QString &text, double kern = kKern)
        : layout(text, shapingFont(sampleFont(), kern))
    {
        layout.setFormats(scriptFaces(text, layout.font()));
        line = testsupport::layOutOneLine(layout);
        scale = sampleFont().size / layout.font().pixelSize();
    }

    QTextLayout layout;
    QTextLine line;
    double scale = 1;  // from the layout's size to the line's
};

// A picture of the line at a zoom, its baseline starting at `at`.
constexpr QPointF kAt(6, 24);
QImage blank(const TextLine &line, double zoom)
{
    QImage image(QSize(int(std::ceil((line.width + 12) * zoom)), int(std::ceil(36 * zoom))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage drawnByTheRenderer(const TextLine &line, double zoom)
{
    QImage image = blank(line, zoom);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(zoom, zoom);
    line.draw(p, Point::fromQt(kAt));
    return image;
}

QImage drawnByQt(QtLine &qt, const TextLine &line, double zoom)
{
    QImage image = blank(line, zoom);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(zoom * qt.scale, zoom * qt.scale);
    p.setPen(line.color);
    qt.layout.draw(&p, QPointF(kAt.x() / qt.scale, kAt.y() / qt.scale - qt.line.ascent()));
    return image;
}

// Qt's own drawing of selections, the letters left out (but for colour glyphs,
// which take no pen).
QImage selectedByQt(QtLine &qt, const TextLine &line, double zoom, const QList<QTextLayout::FormatRange> &selections)
{
    QImage image = blank(line, zoom);
    QPainter p(&image);
    p.scale(zoom * qt.scale, zoom * qt.scale);
    p.setPen(Qt::transparent);
    qt.layout.draw(&p, QPointF(kAt.x() / qt.scale, kAt.y() / qt.scale - qt.line.ascent()), selections);
    return image;
}

int inkPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

class TextShapingTest : public testing::TestWithParam<Sample>
{
};

TEST_P(TextShapingTest, DrawsWhatQtDrawsOfTheSameLayout)
{
    const Sample &s = GetParam();
    const TextLine line = layoutLine(s.text, sampleFont(), QColor(20, 30, 200), kKern);
    QtLine qt(s.text);
    // Glyph 0 is a font's "missing glyph" box.
    for (const QGlyphRun &run : qt.line.glyphRuns())
        ASSERT_FALSE(run.glyphIndexes().contains(0u))
            << "no font for some of it in " << run.rawFont().familyName().toStdString()
            << ": the fallback fonts come with scripts/install-deps";
    EXPECT_NEAR(line.width, qt.line.horizontalAdvance() * qt.scale, 1e-6);
    for (const double zoom : {1.0, 8.0}) {
        const QImage ours = drawnByTheRenderer(line, zoom);
        const QImage theirs = drawnByQt(qt, line, zoom);
        const int ink = inkPixels(theirs);
        ASSERT_GT(ink, 20) << "Qt drew nothing at zoom " << zoom;
        // Glyphs rasterised by the font engine and outlines filled by the
        // painter differ a little along the edges; a letter missing, a gap
        // where glyphs overlap or a picture not drawn differs in whole areas.
        const int differing = testsupport::pixelsDiffering(ours, theirs, 128);
        EXPECT_LE(differing, std::max(3, ink / 100)) << "zoom " << zoom << ", " << ink << " pixels of ink";
    }
}

TEST_P(TextShapingTest, CaretsAndClicksStandWhereQtsLayoutPutsThem)
{
    const Sample &s = GetParam();
    const TextLine line = layoutLine(s.text, sampleFont(), Qt::black, kKern);
    QtLine qt(s.text);
    ASSERT_EQ(line.carets.length(), s.text.size());
    for (int p = 0; p <= s.text.size(); ++p)
        EXPECT_NEAR(line.carets.caretX(p), qt.line.cursorToX(p) * qt.scale, 1e-6) << "position " << p;
    // Clicks from before the line to past its end, in steps that meet no
    // edge exactly.
    for (double x = -3.01; x < line.width + 3; x += 0.137) {
        const qsizetype at = line.carets.positionAt(x);
        EXPECT_EQ(at, testsupport::clickedPosition(qt.layout, qt.line, x / qt.scale)) << "x " << x;
        EXPECT_TRUE(qt.layout.isValidCursorPosition(int(at))) << "x " << x << ": inside a cluster";
    }
}

// The columns where a selection shows: where the picture with it differs
// from the one without it, in some row of the line (colour glyphs are drawn
// over the selection in both).
QList<bool> selectedColumns(const QImage &selected, const QImage &plain, int top, int bottom)
{
    QList<bool> covered(selected.width());
    for (int x = 0; x < selected.width(); ++x) {
        for (int y = std::max(top, 0); y < std::min(bottom, selected.height()) && !covered[x]; ++y)
            covered[x] = selected.pixel(x, y) != plain.pixel(x, y);
    }
    return covered;
}

TEST_P(TextShapingTest, ASelectionCoversWhatQtHighlightsForIt)
{
    const Sample &s = GetParam();
    const TextLine line = layoutLine(s.text, sampleFont(), Qt::black, kKern);
    QtLine qt(s.text);
    const double zoom = 4;
    // Every character (cluster) alone, and runs that cross directions, from
    // one cluster's start to another's.
    QList<int> starts;
    for (int p = 0; p < s.text.size(); p = qt.layout.nextCursorPosition(p))
        starts.append(p);
    QList<std::pair<int, int>> ranges;
    for (qsizetype i = 0; i < starts.size(); ++i)
        ranges.append({starts[i], i + 1 < starts.size() ? starts[i + 1] : int(s.text.size())});
    ranges.append({0, starts[starts.size() / 2]});
    ranges.append({starts[starts.size() / 3], int(s.text.size())});

    const QImage plain = selectedByQt(qt, line, zoom, {});
    const int top = int((kAt.y() - qt.line.ascent() * qt.scale) * zoom) + 1;
    const int bottom = int((kAt.y() + qt.line.descent() * qt.scale) * zoom) - 1;
    for (const auto &[from, to] : ranges) {
        QTextLayout::FormatRange selection;
        selection.start = from;
        selection.length = to - from;
        selection.format.setBackground(Qt::black);
        selection.format.setForeground(Qt::transparent);
        const QList<bool> theirs = selectedColumns(selectedByQt(qt, line, zoom, {selection}), plain, top, bottom);

        const QList<std::pair<double, double>> spans = line.carets.spans(from, to);
        int wrong = 0;
        for (qsizetype x = 0; x < theirs.size(); ++x) {
            const double centre = (double(x) + 0.5) / zoom - kAt.x();
            bool ours = false;
            bool nearEdge = false;
            for (const auto &[left, right] : spans) {
                ours = ours || (centre >= left && centre <= right);
                nearEdge = nearEdge || std::abs(centre - left) * zoom < 1.5 || std::abs(centre - right) * zoom < 1.5;
            }
            wrong += ours != theirs[x] && !nearEdge;
        }
        EXPECT_EQ(wrong, 0) << "characters " << from << " to " << to;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, TextShapingTest, testing::ValuesIn(testsupport::scriptSamples()),
                         [](const testing::TestParamInfo<Sample> &info) { return std::string(info.param.name); });

// A wrapped label's lines take their carets from the paragraph's layout.
TEST(TextShaping, WrappedLinesKeepTheCaretsOfTheParagraphsLayout)
{
    const QString text = QStringLiteral("שלום עולם and 123 more words here");
    const LabelFont font = sampleFont();
    const double wrap = 70;
    const QList<LabelLine> lines = breakLabelLines(text, font, Qt::black, wrap);
    ASSERT_GE(lines.size(), 3);

    QTextLayout layout(text, shapingFont(font, 0));
    layout.setFormats(scriptFaces(text, layout.font()));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double k = font.size / layout.font().pixelSize();
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine())
        l.setLineWidth(wrap / k);
    layout.endLayout();
    ASSERT_EQ(layout.lineCount(), lines.size());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine q = layout.lineAt(i);
        const LabelLine &l = lines[i];
        ASSERT_EQ(l.range.start, q.textStart());
        ASSERT_EQ(l.line.carets.length(), q.textLength());
        for (int p = 0; p <= q.textLength(); ++p)
            EXPECT_NEAR(l.line.carets.caretX(p), q.cursorToX(q.textStart() + p) * k, 1e-6) << "line " << i;
        // Where Qt answers a position of the line before (right of a line of
        // a right-to-left paragraph), the click keeps to its own line.
        for (double x = -1.01; x < l.line.width + 2; x += 0.31) {
            const int own = std::clamp(q.xToCursor(x / k), q.textStart(), q.textStart() + q.textLength());
            EXPECT_EQ(l.line.carets.positionAt(x) + q.textStart(), own) << "line " << i << " x " << x;
        }
    }
}

// The glyphs of a colour emoji font have no outlines: they are drawn as the
// font draws them, and asking for outlines must not leave Qt's layout of the
// same text narrower afterwards.
bool isEmojiYellow(QRgb c)
{
    return qAlpha(c) > 200 && qRed(c) > 200 && qGreen(c) > 140 && qBlue(c) < 110;
}

int yellowPixels(const QImage &image)
{
    int n = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            n += isEmojiYellow(argb.pixel(x, y));
    return n;
}

bool hasColourEmojiFont()
{
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setStyleStrategy(QFont::NoFontMerging);
    return QRawFont::fromFont(font).familyName() == QStringLiteral("Noto Color Emoji");
}

TEST(TextShaping, AColourEmojiIsDrawnAndKeepsItsWidth)
{
    ASSERT_TRUE(hasColourEmojiFont()) << "fonts-noto-color-emoji is not installed (scripts/install-deps)";
    const QString text = QStringLiteral("ok 👍 ok");
    const TextLine first = layoutLine(text, sampleFont(), Qt::white, kKern);
    ASSERT_EQ(first.colourGlyphs.size(), 1);
    EXPECT_GT(yellowPixels(drawnByTheRenderer(first, 1)), 40) << "the thumb is not drawn";
    // The line cache holds the last 32 lines: these push it out.
    for (int i = 0; i < 40; ++i)
        (void)layoutLine(QStringLiteral("line %1").arg(i), sampleFont(), Qt::white, kKern);
    const TextLine again = layoutLine(text, sampleFont(), Qt::white, kKern);
    EXPECT_DOUBLE_EQ(again.width, first.width);
    QtLine qt(text);
    EXPECT_NEAR(qt.line.horizontalAdvance() * qt.scale, first.width, 1e-6);
    // The picture stands between the words, not over them.
    const QRectF box = first.colourGlyphs.front().box;
    EXPECT_GT(box.left(), first.carets.caretX(2));
    EXPECT_LT(box.right(), first.carets.caretX(6) + 1e-6);
}

// A text mark with an emoji, rendered as every copy and save renders it.
TEST(TextShaping, ARenderedTextMarkShowsItsEmoji)
{
    ASSERT_TRUE(hasColourEmojiFont()) << "fonts-noto-color-emoji is not installed (scripts/install-deps)";
    QImage base(220, 80, QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::white);
    const Mark text = Mark::make(QUuid::createUuid(), MarkKind::Text{{10, 10}, QStringLiteral("ok 👍 ok")},
                                 MarkColor::blue, MarkWeight::medium);
    for (const double scale : {1.0, 2.0}) {
        const Result<QImage, RenderFailure> out =
            render(base.scaled(base.size() * scale), Annotations::make({text}), {}, {}, scale);
        ASSERT_TRUE(out);
        EXPECT_GT(yellowPixels(*out), 40 * scale * scale) << "scale " << scale;
    }
}

// Letters of a script the look's face lacks and whose shaping needs a face
// made for it: laid out in such a face (every letter found), with nothing
// said in the log, while the look's face keeps the rest of the line.

// What Qt logs while `work` runs on a thread of its own (a fresh font cache:
// Qt says what it says about a face once per thread).
QStringList loggedWhile(const std::function<void()> &work)
{
    static std::mutex lock;
    static QStringList *logged = nullptr;
    QStringList messages;
    {
        const std::lock_guard guard(lock);
        logged = &messages;
    }
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        const std::lock_guard guard(lock);
        if (logged)
            logged->append(m);
    });
    std::thread(work).join();
    qInstallMessageHandler(previous);
    const std::lock_guard guard(lock);
    logged = nullptr;
    return messages;
}

struct FaceCase
{
    const char *name;
    QString text;
    QString devanagari;  // the part in Devanagari
};

void PrintTo(const FaceCase &c, std::ostream *os) { *os << c.name; }

class ScriptFaceTest : public testing::TestWithParam<FaceCase>
{
};

TEST_P(ScriptFaceTest, DevanagariIsShapedInAFaceThatHasItAndLatinKeepsTheLooksFace)
{
    const FaceCase &c = GetParam();
    ASSERT_TRUE(QFontDatabase::families(QFontDatabase::Devanagari).contains(QStringLiteral("Lohit Devanagari")))
        << "fonts-lohit-deva comes with scripts/install-deps";

    // The chips' line, a label's lines and a rendered callout, as the tray's
    // thumbnail workers and an export lay them out: on a thread of their own.
    TextLine chip;
    QList<LabelLine> label;
    const QStringList logged = loggedWhile([&] {
        chip = layoutLine(c.text, sampleFont(), Qt::black, kKern);
        label = breakLabelLines(c.text, sampleFont(), Qt::black, std::nullopt);
        QImage base(320, 160, QImage::Format_ARGB32_Premultiplied);
        base.fill(Qt::white);
        (void)render(base,
                     Annotations::make({Mark::make(QUuid::createUuid(), MarkKind::Callout{{120, 20}, {60, 90}, c.text},
                                                   MarkColor::blue, MarkWeight::medium)}),
                     {}, {}, 2);
    });
    for (const QString &m : logged)
        EXPECT_FALSE(m.contains(QStringLiteral("OpenType support missing"))) << m.toStdString();
    ASSERT_EQ(label.size(), 1);

    QtLine qt(c.text);
    QtLine unkerned(c.text, 0); // as labels lay text out
    bool devanagariSeen = false;
    for (const QGlyphRun &run : qt.line.glyphRuns()) {
        EXPECT_FALSE(run.glyphIndexes().contains(0u)) << run.rawFont().familyName().toStdString();
        const bool inDevanagari = run.rawFont().familyName() == QStringLiteral("Lohit Devanagari");
        devanagariSeen = devanagariSeen || inDevanagari;
        if (!inDevanagari) {
            EXPECT_EQ(run.rawFont().familyName(), QStringLiteral("Inter"));
        }
    }
    EXPECT_EQ(devanagariSeen, !c.devanagari.isEmpty());
    // The renderer draws what that layout draws: the chip's line and the label's.
    for (const auto &[line, layout] : {std::pair{&chip, &qt}, std::pair{&label.front().line, &unkerned}}) {
        EXPECT_NEAR(line->width, layout->line.horizontalAdvance() * layout->scale, 1e-6);
        const QImage ours = drawnByTheRenderer(*line, 4);
        const QImage theirs = drawnByQt(*layout, *line, 4);
        EXPECT_LE(testsupport::pixelsDiffering(ours, theirs, 128), std::max(3, inkPixels(theirs) / 100));
    }
    if (c.text != c.devanagari)
        return;
    // A line all in Devanagari is as wide as in that face alone.
    QFont face = shapingFont(sampleFont(), kKern);
    face.setFamilies({QStringLiteral("Lohit Devanagari")});
    QTextLayout alone(c.text, face);
    const QTextLine aloneLine = testsupport::layOutOneLine(alone);
    for (const QGlyphRun &run : aloneLine.glyphRuns())
        ASSERT_EQ(run.rawFont().familyName(), QStringLiteral("Lohit Devanagari"));
    EXPECT_NEAR(chip.width, aloneLine.horizontalAdvance() * qt.scale, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, ScriptFaceTest,
    testing::Values(FaceCase{"Devanagari", QStringLiteral("नमस्ते दुनिया"), QStringLiteral("नमस्ते दुनिया")},
                    FaceCase{"DevanagariWithDanda", QStringLiteral("नमस्ते।"), QStringLiteral("नमस्ते।")},
                    FaceCase{"DevanagariAmidLatin", QStringLiteral("Build 42: क्षत्रिय 7 ready"), QStringLiteral("क्षत्रिय")},
                    FaceCase{"DevanagariFirst", QStringLiteral("(क्षत्रिय) ok"), QStringLiteral("क्षत्रिय")},
                    FaceCase{"Latin", QStringLiteral("AVAWAY To Ty"), QString()}),
    [](const testing::TestParamInfo<FaceCase> &info) { return std::string(info.param.name); });

// Characters no installed font has (a Gujarati letter, a lone surrogate):
// Qt shapes them with a stand-in font that has no file. The line is laid out,
// its carets stand, and each such character is drawn as Qt's missing-glyph
// box, in a line alone, beside covered letters and in every mark that lays
// text out.
struct Uncovered
{
    const char *name;
    QString text;
    qsizetype at;  // the first character no font has
};

void PrintTo(const Uncovered &c, std::ostream *os) { *os << c.name; }

class UncoveredText : public testing::TestWithParam<Uncovered>
{
};

TEST_P(UncoveredText, IsLaidOutAndDrawnAsMissingGlyphBoxes)
{
    const Uncovered &u = GetParam();
    const TextLine line = layoutLine(u.text, sampleFont(), Qt::black, kKern);
    QtLine qt(u.text);
    EXPECT_NEAR(line.width, qt.line.horizontalAdvance() * qt.scale, 1e-6);
    ASSERT_EQ(line.carets.length(), u.text.size());
    EXPECT_TRUE(line.colourGlyphs.isEmpty());
    // Ink between the carets around the first uncovered character.
    const qsizetype next = qt.layout.nextCursorPosition(int(u.at));
    const double left = std::min(line.carets.caretX(u.at), line.carets.caretX(next));
    const double right = std::max(line.carets.caretX(u.at), line.carets.caretX(next));
    ASSERT_GT(right - left, 1) << "no room for the box";
    const QImage drawn = drawnByTheRenderer(line, 4);
    const QRect box = QRectF(QPointF((kAt.x() + left) * 4, 0), QPointF((kAt.x() + right) * 4, drawn.height()))
                          .toAlignedRect();
    EXPECT_GT(inkPixels(drawn.copy(box)), 60) << "the missing character is not drawn";

    for (const Mark &mark : {Mark::make(QUuid::createUuid(), MarkKind::Text{{10, 10}, u.text}, MarkColor::red,
                                        MarkWeight::medium),
                             Mark::make(QUuid::createUuid(), MarkKind::Callout{{120, 20}, {60, 90}, u.text},
                                        MarkColor::blue, MarkWeight::medium)}) {
        const Rect bounds = markBounds(mark, 1, 1);
        EXPECT_TRUE(std::isfinite(bounds.width()) && bounds.width() > 0);
        QImage base(260, 140, QImage::Format_ARGB32_Premultiplied);
        base.fill(Qt::white);
        const Result<QImage, RenderFailure> out = render(base, Annotations::make({mark}), {}, {}, 1);
        ASSERT_TRUE(out);
        EXPECT_NE(*out, base);
    }
}

INSTANTIATE_TEST_SUITE_P(
    NoFontHas, UncoveredText,
    testing::Values(Uncovered{"Gujarati", QStringLiteral("\u0AAA\u0AAB"), 0},
                    Uncovered{"LoneSurrogate", QString(QChar(0xD800)), 0},
                    Uncovered{"GujaratiAmidLatin", QStringLiteral("ab \u0AAA cd"), 3},
                    Uncovered{"SurrogateAfterGujarati", QStringLiteral("\u0AAA") + QChar(0xD800) + QStringLiteral("x"), 0}),
    [](const testing::TestParamInfo<Uncovered> &info) { return std::string(info.param.name); });

} // namespace
