#include "export/textlinefinder.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <ostream>

using TextLineFinder::Band;
using TextLineFinder::Ink;


void PrintTo(const Rect &r, std::ostream *os)
{
    *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

namespace TextLineFinder {
void PrintTo(const Band &b, std::ostream *os) { *os << "[" << b.start << ", " << b.end << ")"; }
} // namespace TextLineFinder

namespace {

QImage filled(int w, int h, QColor ground, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage img(w, h, format);
    img.fill(ground);
    return img;
}

void block(QImage &img, int x, int y, int w, int h, QColor c = Qt::black)
{
    QPainter p(&img);
    p.fillRect(x, y, w, h, c);
}

// A row of equal blocks: count blocks of the given width, `gap` blank columns apart.
int blocks(QImage &img, int x, int y, int h, int count, int width, int gap, QColor c = Qt::black)
{
    for (int i = 0; i < count; ++i)
        block(img, x + i * (width + gap), y, width, h, c);
    return count * width + (count - 1) * gap;
}

Rect whole(const QImage &img) { return Rect(0, 0, img.width(), img.height()); }

// An ink map made directly from rows: '#' is ink.
Ink inkOf(const std::vector<std::string> &rows)
{
    Ink ink;
    ink.width = int(rows.front().size());
    ink.height = int(rows.size());
    ink.r = Rect(0, 0, ink.width, ink.height);
    for (const std::string &row : rows)
        for (char c : row)
            ink.inked.push_back(c == '#' ? 1 : 0);
    return ink;
}

// An ink map with one inked column per band, the bands as [start, end) rows.
Ink inkOfBands(int height, const std::vector<Band> &bands)
{
    std::vector<std::string> rows(std::size_t(height), std::string("...."));
    for (const Band &b : bands)
        for (int y = b.start; y < b.end; ++y)
            rows[std::size_t(y)] = "#...";
    return inkOf(rows);
}

} // namespace

TEST(TextLineFinder, BlackBlocksOnWhiteGiveOneTightRectanglePerLine)
{
    QImage img = filled(300, 120, Qt::white);
    const int w1 = blocks(img, 20, 10, 12, 6, 8, 5);
    const int w2 = blocks(img, 41, 40, 14, 3, 20, 9);
    const int w3 = blocks(img, 7, 80, 11, 10, 4, 2);

    const QList<Rect> lines = TextLineFinder::lines(img, whole(img));

    const QList<Rect> expected{Rect(20, 10, w1, 12), Rect(41, 40, w2, 14), Rect(7, 80, w3, 11)};
    EXPECT_EQ(lines, expected);
}

TEST(TextLineFinder, LinesKeepToTheRegionAndWorkOnEveryImageFormat)
{
    QImage drawn = filled(200, 60, Qt::white, QImage::Format_RGB32);
    blocks(drawn, 10, 20, 10, 16, 4, 6);  // 10 .. 163, a block every 10 columns
    for (QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGB888,
          QImage::Format_Grayscale8, QImage::Format_Indexed8, QImage::Format_Mono, QImage::Format_RGBA64}) {
        const QImage img = drawn.convertToFormat(format);
        // The region cuts the line at 50.5 and 120.2: it covers whole pixels 50 .. 120.
        const QList<Rect> lines = TextLineFinder::lines(img, Rect(120.2, 15, -69.7, 20));
        ASSERT_EQ(lines.size(), 1u) << format;
        EXPECT_EQ(lines[0], Rect(50, 20, 71, 10)) << format;
    }
}

struct GapCase
{
    int bandHeight;
    int blankColumns;
    std::size_t words;
};

void PrintTo(const GapCase &c, std::ostream *os) { *os << c.bandHeight << " rows, " << c.blankColumns << " blank"; }

class WordGap : public testing::TestWithParam<GapCase> {};

TEST_P(WordGap, SplitsWordsOnlyAtGapsAsWideAsTheBandAllows)
{
    const GapCase c = GetParam();
    QImage img = filled(160, 40, Qt::white);
    blocks(img, 30, 12, c.bandHeight, 4, 6, c.blankColumns);

    const QList<Rect> words = TextLineFinder::words(img, whole(img));

    ASSERT_EQ(words.size(), c.words);
    for (const Rect &w : words) {
        EXPECT_EQ(w.minY(), 12);
        EXPECT_EQ(w.height(), c.bandHeight);
    }
    EXPECT_EQ(words.front().minX(), 30);
    EXPECT_EQ(words.back().maxX(), 30 + 4 * 6 + 3 * c.blankColumns);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, WordGap,
    testing::Values(GapCase{9, 1, 1}, GapCase{9, 2, 4}, GapCase{10, 2, 1}, GapCase{10, 3, 4}, GapCase{4, 1, 1},
                    GapCase{4, 2, 4}, GapCase{20, 4, 1}, GapCase{20, 5, 4}),
    [](const testing::TestParamInfo<GapCase> &info) {
        return "Height" + std::to_string(info.param.bandHeight) + "Blank" + std::to_string(info.param.blankColumns);
    });

TEST(TextLineFinder, WordGapRoundsHalvesAwayAndNeverFallsBelowTwo)
{
    EXPECT_EQ(TextLineFinder::wordGap(4), 2);
    EXPECT_EQ(TextLineFinder::wordGap(9), 2);
    EXPECT_EQ(TextLineFinder::wordGap(10), 3);
    EXPECT_EQ(TextLineFinder::wordGap(50), 14);  // 13.5
    EXPECT_EQ(TextLineFinder::wordGap(0), 2);
}

struct BandCase
{
    const char *name;
    int height;
    std::vector<Band> bands;
    std::vector<Band> expected;
};

void PrintTo(const BandCase &c, std::ostream *os) { *os << c.name; }

class RowBands : public testing::TestWithParam<BandCase> {};

TEST_P(RowBands, ThinBandsJoinTheirNearerNeighbour)
{
    const BandCase &c = GetParam();
    EXPECT_EQ(TextLineFinder::rowBands(inkOfBands(c.height, c.bands)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowBands,
    testing::Values(
        BandCase{"TwoPixelsOneAboveJoinBelow", 60, {{2, 12}, {25, 27}, {28, 38}}, {{2, 12}, {25, 38}}},
        BandCase{"ThinAtTopJoinsBelow", 40, {{0, 2}, {15, 25}}, {{0, 25}}},
        BandCase{"ThinAtBottomJoinsAbove", 40, {{5, 15}, {30, 32}}, {{5, 32}}},
        BandCase{"EqualGapsJoinAbove", 60, {{0, 10}, {13, 15}, {18, 28}}, {{0, 15}, {18, 28}}},
        BandCase{"NearerAboveWins", 60, {{0, 10}, {12, 14}, {18, 28}}, {{0, 14}, {18, 28}}},
        // 0.4 × 10 = 4: a band of exactly 4 rows is not thin.
        BandCase{"ThresholdIsStrict", 60, {{0, 10}, {20, 24}, {40, 50}}, {{0, 10}, {20, 24}, {40, 50}}},
        // Two thin bands in a row: the first joins the second, and the pair stays thin.
        BandCase{"ThinPairJoinsOnward", 60, {{0, 10}, {30, 31}, {32, 33}, {35, 45}}, {{0, 10}, {30, 45}}},
        // Thin is measured against the tallest band: equal bands all stay.
        BandCase{"EqualBandsStay", 30, {{0, 1}, {5, 6}}, {{0, 1}, {5, 6}}},
        BandCase{"SingleBand", 30, {{3, 5}}, {{3, 5}}},
        BandCase{"NoInk", 30, {}, {}}),
    [](const testing::TestParamInfo<BandCase> &info) { return std::string(info.param.name); });

TEST(TextLineFinder, JoinRunsCountsBlankColumnsBetweenInk)
{
    const std::vector<std::uint8_t> flags{0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(TextLineFinder::joinRuns(flags, 2), (std::vector<TextLineFinder::Run>{{1, 4}, {7, 7}, {11, 11}}));
    EXPECT_EQ(TextLineFinder::joinRuns(flags, 3), (std::vector<TextLineFinder::Run>{{1, 7}, {11, 11}}));
    EXPECT_EQ(TextLineFinder::joinRuns(flags, 4), (std::vector<TextLineFinder::Run>{{1, 11}}));
    EXPECT_TRUE(TextLineFinder::joinRuns(std::vector<std::uint8_t>(5, 0), 2).empty());
}

TEST(TextLineFinder, ColumnInkOnlyLooksAtTheBandsRows)
{
    const Ink ink = inkOf({"#....", ".#...", "..#..", "....#"});
    EXPECT_EQ(TextLineFinder::columnInk(ink, {1, 3}), (std::vector<std::uint8_t>{0, 1, 1, 0, 0}));
}

struct StripeCase
{
    int rows;
    bool inked;
};

void PrintTo(const StripeCase &c, std::ostream *os) { *os << c.rows << " rows"; }

class Smoothing : public testing::TestWithParam<StripeCase> {};

// A stripe of up to six rows with a ground of its own is measured against the
// ground around it; a taller one is a ground of its own.
TEST_P(Smoothing, ShortStripesAreMeasuredAgainstTheRowsAround)
{
    const StripeCase c = GetParam();
    QImage img = filled(120, 60, Qt::white);
    block(img, 0, 20, 120, c.rows, QColor(150, 150, 150));

    const std::optional<Ink> ink = TextLineFinder::inkMap(img, whole(img));

    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->at(60, 20 + c.rows / 2), c.inked);
    EXPECT_FALSE(ink->at(60, 10));
}

INSTANTIATE_TEST_SUITE_P(Rows, Smoothing,
                         testing::Values(StripeCase{1, true}, StripeCase{6, true}, StripeCase{7, false},
                                         StripeCase{12, false}),
                         [](const testing::TestParamInfo<StripeCase> &info) {
                             return "Rows" + std::to_string(info.param.rows);
                         });

TEST(TextLineFinder, WordsInsideDropsTheWordTheRectangleCuts)
{
    QImage img = filled(400, 80, Qt::white);
    // Four words of three letters each; letters 1 apart, words 8 apart.
    QList<Rect> drawn;
    int x = 20;
    for (int i = 0; i < 4; ++i) {
        const int w = blocks(img, x, 30, 12, 3, 7, 1);
        drawn.emplace_back(x, 30, w, 12);
        x += w + 8;
    }
    // Cuts the last word in half, with room above and below the line.
    const Rect selection(10, 20, drawn[3].midX() - 10, 35);

    const QList<Rect> inside = TextLineFinder::wordsInside(img, selection);
    EXPECT_EQ(inside, QList<Rect>(drawn.begin(), drawn.begin() + 3));

    const QList<Rect> joined = TextLineFinder::wordLines(img, selection);
    EXPECT_EQ(joined, QList<Rect>{drawn[0].united(drawn[2])});

    // words() still answers the cut half.
    const QList<Rect> all = TextLineFinder::words(img, selection);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_LT(all[3].maxX(), drawn[3].maxX());
}

TEST(TextLineFinder, WordLinesJoinOnlyWordsWithTheSameTopAndBottom)
{
    const QList<Rect> words{Rect(10, 20, 30, 12), Rect(50, 21, 30, 11), Rect(90, 20, 30, 12),
                                  Rect(130, 20, 30, 13), Rect(5, 60, 10, 12)};
    const QList<Rect> expected{Rect(10, 20, 110, 12), Rect(50, 21, 30, 11), Rect(130, 20, 30, 13),
                                     Rect(5, 60, 10, 12)};
    EXPECT_EQ(TextLineFinder::joinWordLines(words), expected);
}

TEST(TextLineFinder, RefineWordGrowsToTheWholeWordAndItsLine)
{
    QImage img = filled(300, 200, Qt::white);
    blocks(img, 40, 50, 14, 4, 8, 2);  // one word: 40 .. 78, rows 50 .. 64
    blocks(img, 100, 50, 14, 2, 8, 2);  // the next word, 22 columns on

    // A rectangle over the middle two letters and the lower half of the line,
    // reaching four rows below it: the word grows up to the line's top and
    // keeps the rows it was given.
    const Rect refined = TextLineFinder::refineWord(img, Rect(52, 58, 12, 10));
    EXPECT_EQ(refined, Rect(40, 50, 38, 18));
}

TEST(TextLineFinder, RefineWordIgnoresInkThatRunsPastItsWindow)
{
    QImage img = filled(300, 400, Qt::white);
    block(img, 100, 0, 20, 400);  // a rule from top to bottom, through the word
    blocks(img, 60, 200, 12, 2, 6, 1);

    // The rule's rows run past the window both ways: the word keeps its rows.
    const Rect refined = TextLineFinder::refineWord(img, Rect(104, 196, 8, 20));
    EXPECT_EQ(refined.minY(), 196);
    EXPECT_EQ(refined.maxY(), 216);

    // Ink that reaches the image's own edge is kept: it ends there.
    QImage edge = filled(300, 60, Qt::white);
    block(edge, 100, 0, 20, 30);
    EXPECT_EQ(TextLineFinder::refineWord(edge, Rect(104, 10, 8, 8)), Rect(100, 0, 20, 30));
}

TEST(TextLineFinder, RefineWordAnswersAWordWithoutInkUnchanged)
{
    const QImage img = filled(100, 100, Qt::white);
    const Rect word(10.5, 10, 20, 20);
    EXPECT_EQ(TextLineFinder::refineWord(img, word), word);
}

struct NothingCase
{
    const char *name;
    Rect rect;
};

void PrintTo(const NothingCase &c, std::ostream *os) { *os << c.name; }

class AnswersNothing : public testing::TestWithParam<NothingCase> {};

TEST_P(AnswersNothing, FromEveryEntry)
{
    QImage img = filled(200, 100, Qt::white);
    blocks(img, 10, 10, 20, 10, 10, 3);  // ink everywhere a region could look
    blocks(img, 10, 50, 20, 10, 10, 3);
    const Rect r = GetParam().rect;

    EXPECT_FALSE(TextLineFinder::inkMap(img, r));
    EXPECT_TRUE(TextLineFinder::lines(img, r).empty());
    EXPECT_TRUE(TextLineFinder::words(img, r).empty());
    EXPECT_TRUE(TextLineFinder::wordsInside(img, r).empty());
    EXPECT_TRUE(TextLineFinder::wordLines(img, r).empty());
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Regions, AnswersNothing,
    testing::Values(NothingCase{"ThreeWide", Rect(12, 10, 3, 50)}, NothingCase{"ThreeHigh", Rect(10, 12, 100, 3)},
                    NothingCase{"WhollyOutside", Rect(300, 10, 100, 50)},
                    NothingCase{"AboveTheImage", Rect(10, -80, 100, 50)},
                    NothingCase{"TouchingTheEdge", Rect(200, 0, 40, 40)},
                    NothingCase{"ThreeInsideAfterClipping", Rect(197, 10, 40, 40)},
                    NothingCase{"Null", Rect::null()}, NothingCase{"NotANumber", Rect(kNaN, 0, 50, 50)},
                    NothingCase{"Infinite", Rect(0, 0, kInf, 50)}),
    [](const testing::TestParamInfo<NothingCase> &info) { return std::string(info.param.name); });

TEST(TextLineFinder, NullImageAnswersNothing)
{
    EXPECT_TRUE(TextLineFinder::lines(QImage(), Rect(0, 0, 50, 50)).empty());
    EXPECT_TRUE(TextLineFinder::wordLines(QImage(), Rect(0, 0, 50, 50)).empty());
}

// Dense letters take most of each row inside a tight selection; the columns
// beside it still show the panel, so the letters, not the gaps, are the ink.
TEST(TextLineFinder, TightSelectionOnAPanelFindsThePanelThroughTheMargins)
{
    QImage img = filled(500, 100, Qt::white);
    const QColor panel(40, 110, 220);
    block(img, 50, 20, 400, 60, panel);
    const int w = blocks(img, 180, 40, 12, 10, 10, 4, QColor(250, 250, 250));
    const Rect tight(180, 40, w, 12);

    const QList<Rect> words = TextLineFinder::words(img, tight);

    ASSERT_EQ(words.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(words[std::size_t(i)], Rect(180 + 14 * i, 40, 10, 12));
    EXPECT_EQ(TextLineFinder::lines(img, tight), QList<Rect>{tight});
}

struct Ground
{
    const char *name;
    QColor image;
    QColor panel;  // the ground the text stands on
    QColor ink;
};

struct TextCase
{
    int pixelSize;
    Ground ground;
};

void PrintTo(const TextCase &c, std::ostream *os) { *os << c.ground.name << " " << c.pixelSize << " px"; }

class RealText : public testing::TestWithParam<TextCase> {};

TEST_P(RealText, FindsEveryDrawnLineOnce)
{
    const TextCase c = GetParam();
    const QStringList texts{
        QStringLiteral("Quickly jumping over the lazy dog, 42 times."),
        QStringLiteral("mean sun in a warm room"),
        QStringLiteral("Invoice #1187 (paid), just in time: $3,905.10"),
        QStringLiteral("gypsy quay, jiggly ivy; Ji\u00f1a's \u00c9clair"),
        QStringLiteral("i j . , - ~ ok"),
    };
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(c.pixelSize);
    const QFontMetrics fm(font);
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("Inter"));
    // Lines a little looser than the font's own spacing, as an interface sets them.
    const int spacing = fm.lineSpacing() + int(std::lround(0.25 * c.pixelSize));

    QImage img = filled(60 + fm.horizontalAdvance(texts[2]) + 80, 40 + spacing * int(texts.size()) + 40,
                        c.ground.image, QImage::Format_RGB32);
    const QRect panel(30, 20, img.width() - 60, img.height() - 40);
    struct Drawn
    {
        int baseline;
        QRect ink;
    };
    std::vector<Drawn> drawn;
    {
        QPainter p(&img);
        p.fillRect(panel, c.ground.panel);
        p.setFont(font);
        p.setPen(c.ground.ink);
        int baseline = 40 + fm.ascent();
        for (const QString &t : texts) {
            p.drawText(60, baseline, t);
            drawn.push_back({baseline, fm.tightBoundingRect(t).translated(60, baseline)});
            baseline += spacing;
        }
    }

    const QList<Rect> lines = TextLineFinder::lines(img, Rect::fromQt(QRectF(panel)));

    ASSERT_EQ(lines.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Drawn &want = drawn[i];
        const Rect got = lines[i];
        // The box holds its own line's ink (anti-aliasing gives or takes a
        // pixel) and nothing of the lines above or below.
        EXPECT_NEAR(got.minY(), want.ink.top(), 2) << i;
        EXPECT_NEAR(got.maxY(), want.ink.bottom() + 1, 2) << i;
        EXPECT_NEAR(got.minX(), want.ink.left(), 2) << i;
        EXPECT_NEAR(got.maxX(), want.ink.right() + 1, 2) << i;
        EXPECT_LE(got.minY(), want.baseline - fm.xHeight()) << i;
        EXPECT_GE(got.maxY(), want.baseline) << i;
    }

    // The same lines again from their words, each word grown to itself.
    const QList<Rect> joined = TextLineFinder::wordLines(img, Rect::fromQt(QRectF(panel)));
    EXPECT_EQ(joined, lines);
}

const Ground kWhite{"White", Qt::white, Qt::white, QColor(20, 20, 20)};
const Ground kDark{"DarkGrey", QColor(48, 48, 48), QColor(48, 48, 48), QColor(225, 225, 225)};
const Ground kPanel{"Panel", Qt::white, QColor(52, 120, 246), Qt::white};

std::vector<TextCase> textCases()
{
    std::vector<TextCase> cases;
    for (const Ground &g : {kWhite, kDark, kPanel})
        for (int size : {11, 12, 13, 14, 16, 18, 20, 24})
            cases.push_back({size, g});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Inter, RealText, testing::ValuesIn(textCases()),
                         [](const testing::TestParamInfo<TextCase> &info) {
                             return std::string(info.param.ground.name) + std::to_string(info.param.pixelSize) + "px";
                         });
