/*
 * Checks the SVG path reader at its two stages: tokens() splits a text into commands and numbers,
 * and path() turns a text into a QPainterPath. The table tests compare a path written out as
 * segment strings, or the token list itself. A run of random texts then bounds the steps of both
 * passes and requires finite coordinates. The arc tests look at points instead, because an arc
 * arrives as a chain of lines whose count, end and distance from the centre show how it was built.
 */
#include <gtest/gtest.h>

#include "review/chrome/reviewsvgpath.h"

#include <QRandomGenerator>
#include <QString>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ReviewSVGPath::Token;

// Six significant digits keep the expected strings short, such as 2.66667. Values below 1e-9
// become 0, so neither rounding residue nor a negative zero makes two equal paths differ.
std::string num(qreal v)
{
    if (std::abs(v) < 1e-9)
        v = 0;
    return QString::number(v, 'g', 6).toStdString();
}

std::string pt(QPointF p)
{
    return "(" + num(p.x()) + "," + num(p.y()) + ")";
}

// A path as its drawn parts: "M(x,y)" starts a subpath, "L(x,y)" a line,
// "C(c1)(c2)(end)" a cubic.
std::vector<std::string> segments(const QPainterPath &path)
{
    std::vector<std::string> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            out.push_back("M" + pt(e));
        } else if (e.isLineTo()) {
            out.push_back("L" + pt(e));
        } else if (e.isCurveTo()) {
            // Qt stores a cubic as three elements: this one holds the first control point, the
            // next two the second control point and the end. The loop has to pass over those two,
            // as they are no segments of their own.
            out.push_back("C" + pt(e) + pt(path.elementAt(i + 1)) + pt(path.elementAt(i + 2)));
            i += 2;
        }
    }
    return out;
}

// The expected list uses the notation of segments(), so its numbers must be written as num()
// prints them.
struct PathCase
{
    const char *name;
    const char *data;
    std::vector<std::string> drawn;
};

class Parse : public testing::TestWithParam<PathCase> {};

TEST_P(Parse, DrawsTheseSegments)
{
    EXPECT_EQ(segments(ReviewSVGPath::path(QString::fromUtf8(GetParam().data))), GetParam().drawn)
        << GetParam().data;
}

// Some rows follow from the current point. After a cubic, S mirrors its last control point about
// its end: (5, 5) about (6, 6) gives (7, 7). After a line there is none to mirror, so the current
// point is used. In "M1 1c1 0 1 1 2 2" all three points count from (1, 1), not from one another.
// Closing goes back to the subpath's start, so "l1 0" after it runs from (1, 1) to (2, 1) and Qt
// shows a new move first.
INSTANTIATE_TEST_SUITE_P(
    All, Parse,
    testing::Values(
        PathCase{"horizontal", "M2 8h11", {"M(2,8)", "L(13,8)"}},
        PathCase{"pairsAfterMoveAreLines", "M0 0 4 0 4 4", {"M(0,0)", "L(4,0)", "L(4,4)"}},
        PathCase{"relativeMoveThenRelativeLine", "m1 1 2 0", {"M(1,1)", "L(3,1)"}},
        PathCase{"numbersBeforeAnyCommandMove", "3 4 5 6", {"M(3,4)", "L(5,6)"}},
        PathCase{"smoothReflectsLastCubic",
                 "M0 0C1 1 2 2 3 3 4 4 5 5 6 6S8 8 9 9",
                 {"M(0,0)", "C(1,1)(2,2)(3,3)", "C(4,4)(5,5)(6,6)", "C(7,7)(8,8)(9,9)"}},
        PathCase{"smoothAfterLineUsesCurrentPoint", "M0 0L5 5S6 6 7 7", {"M(0,0)", "L(5,5)", "C(5,5)(6,6)(7,7)"}},
        PathCase{"numbersAfterCloseIgnored", "M0 0Z5 5L1 1", {"M(0,0)", "L(1,1)"}},
        PathCase{"unknownLetterSkipsItsNumbers", "M0 0T5 5L1 1", {"M(0,0)", "L(1,1)"}},
        PathCase{"relativeVerticalAndHorizontal", "M1 1v2h-1V0H4", {"M(1,1)", "L(1,3)", "L(0,3)", "L(0,0)", "L(4,0)"}},
        PathCase{"relativeCubicFromItsStart", "M1 1c1 0 1 1 2 2", {"M(1,1)", "C(2,1)(2,2)(3,3)"}},
        PathCase{"missingOperandsReadZero", "M2 2L5", {"M(2,2)", "L(5,0)"}},
        PathCase{"closeReturnsToStart", "M1 1L4 1L4 4zl1 0", {"M(1,1)", "L(4,1)", "L(4,4)", "L(1,1)", "M(1,1)", "L(2,1)"}},
        PathCase{"empty", "", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReviewSVGPath, QuadraticIsOneQuadCurve)
{
    // The equal cubic has its control points two thirds of the way from each end to the
    // quadratic's own: from (0, 0) towards (4, 0) is (2.66667, 0), and from (4, 4) towards it is
    // (4, 1.33333).
    const QPainterPath p = ReviewSVGPath::path(u"M0 0Q4 0 4 4");
    EXPECT_EQ(p.currentPosition(), QPointF(4, 4));
    // Qt keeps a quadratic as the equivalent cubic.
    EXPECT_EQ(segments(p), (std::vector<std::string>{"M(0,0)", "C(2.66667,0)(4,1.33333)(4,4)"}));
}

struct TokenCase
{
    const char *name;
    const char *text;
    std::vector<Token> tokens;
};

Token n(double v)
{
    return Token::numberToken(v);
}
Token c(char16_t ch)
{
    return Token::commandToken(QChar(ch));
}

class Tokens : public testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, ReadsThese)
{
    const QList<Token> read = ReviewSVGPath::tokens(QString::fromUtf8(GetParam().text));
    // The list is copied into a vector because both sides of the comparison need the same type.
    EXPECT_EQ(std::vector<Token>(read.begin(), read.end()), GetParam().tokens) << GetParam().text;
}

// The fourth and fifth numbers of an arc are flags of one digit each, so "0114 4" reads as 0, 1,
// 14 and 4. The count starts again after seven numbers, which is why "1010 3" in a second set
// reads as 1, 0, 10 and 3. After L the same digits "0114" are the single number 114. An exponent
// sign without digits ends the number: a small e is then skipped, a capital E becomes a command.
INSTANTIATE_TEST_SUITE_P(
    All, Tokens,
    testing::Values(TokenCase{"secondPointStartsANumber", "1.5.5", {n(1.5), n(0.5)}},
                    TokenCase{"minusStartsANumber", "3-2", {n(3), n(-2)}},
                    TokenCase{"loneMinusDropped", "-", {}},
                    TokenCase{"lonePointDropped", "M.", {c(u'M')}},
                    TokenCase{"exponent", "1e-3", {n(0.001)}},
                    TokenCase{"exponentUpperPlus", "2E+2 1.5e1", {n(200), n(15)}},
                    TokenCase{"eWithoutDigitsSkipped", "1e 2", {n(1), n(2)}},
                    TokenCase{"capitalEWithoutDigitsIsACommand", "1E", {n(1), c(u'E')}},
                    TokenCase{"lowerEAloneSkipped", "e5", {n(5)}},
                    TokenCase{"arcFlagsTouchTheEndPoint",
                              "A1.5 1.5 0 0114 4",
                              {c(u'A'), n(1.5), n(1.5), n(0), n(0), n(1), n(14), n(4)}},
                    TokenCase{"secondArcFlagsToo",
                              "a1 1 0 0 1 2 2 1 1 0 1010 3",
                              {c(u'a'), n(1), n(1), n(0), n(0), n(1), n(2), n(2), n(1), n(1), n(0), n(1), n(0),
                               n(10), n(3)}},
                    TokenCase{"flagsOnlyAfterArcs", "L0114", {c(u'L'), n(114)}},
                    TokenCase{"otherCharactersSkipped", "M1\t2#3", {c(u'M'), n(1), n(2), n(3)}},
                    TokenCase{"overflowDropped", "1e999 2", {n(2)}}),
    [](const auto &info) { return std::string(info.param.name); });

// Any text ends, each pass within as many steps as the text has characters.
TEST(ReviewSVGPath, RandomTextAlwaysEndsWithinItsLength)
{
    const QString alphabet = QStringLiteral("MmLlHhVvCcSsQqAaZzTtEe0123456789.-+, \n");
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator rng(20261214);
    for (int round = 0; round < 10000; ++round) {
        QString text;
        // Lengths run from 0 to 200, so the empty text is among them.
        const int length = int(rng.bounded(201));
        for (int i = 0; i < length; ++i)
            text += alphabet[int(rng.bounded(alphabet.size()))];
        ReviewSVGPath::Steps steps;
        const QPainterPath p = ReviewSVGPath::path(text, &steps);
        ASSERT_LE(steps.tokenizer, length) << text.toStdString();
        // The parser is held to the number of tokens, a tighter bound than the length: "M0 0" has
        // four characters but three tokens.
        ASSERT_LE(steps.parser, int(ReviewSVGPath::tokens(text).size())) << text.toStdString();
        // The alphabet can form exponents too large for a double, and none of that may reach the
        // path as an infinity or NaN.
        for (int i = 0; i < p.elementCount(); ++i)
            ASSERT_TRUE(std::isfinite(p.elementAt(i).x) && std::isfinite(p.elementAt(i).y)) << text.toStdString();
    }
}

// Only the line segments an arc adds after its start.
std::vector<QPointF> arcPoints(const char *data)
{
    const QPainterPath p = ReviewSVGPath::path(QString::fromUtf8(data));
    std::vector<QPointF> out;
    // Element 0 is the move that opens the data. The count is the arc's own as long as the data is
    // one move and one arc.
    for (int i = 1; i < p.elementCount(); ++i)
        out.push_back(p.elementAt(i));
    return out;
}

TEST(ReviewSVGPathArc, ZeroRadiusOrNoMoveIsOneLine)
{
    // A zero in either radius is enough to turn the arc into a straight line.
    for (const char *data : {"M1 1A0 3 0 0 1 5 5", "M1 1A3 0 0 0 1 5 5"}) {
        const auto pts = arcPoints(data);
        ASSERT_EQ(pts.size(), 1u) << data;
        EXPECT_EQ(pts[0], QPointF(5, 5)) << data;
    }
    // The line to the point itself has no length, and Qt keeps none.
    EXPECT_TRUE(arcPoints("M5 5A3 3 0 1 1 5 5").empty());
    // The next command still starts from (5, 5), so the dropped arc leaves the path as if it were
    // not there.
    EXPECT_EQ(segments(ReviewSVGPath::path(u"M5 5A3 3 0 1 1 5 5L6 5")), (std::vector<std::string>{"M(5,5)", "L(6,5)"}));
}

TEST(ReviewSVGPathArc, QuarterTurnIsFourSegmentsEndingExactly)
{
    // The last arc turns by about 57°, less than three eighths of π, and still gets four segments,
    // so the count does not shrink in step with short turns.
    for (const char *data : {"M0 0A10 10 0 0 1 10 10", "M0 0a10 10 0 0 0 10 10", "M3 4A2 2 0 0 1 4.5 5.2"}) {
        const QPainterPath p = ReviewSVGPath::path(QString::fromUtf8(data));
        const auto pts = arcPoints(data);
        ASSERT_EQ(pts.size(), 4u) << data;
        EXPECT_EQ(p.currentPosition(), pts.back());
    }
    // A following command starts at the arc's end, so the end must be the point given in the data.
    EXPECT_EQ(arcPoints("M0 0A10 10 0 0 1 10 10").back(), QPointF(10, 10));
    EXPECT_EQ(arcPoints("M3 4A2 2 0 0 1 4.5 5.2").back(), QPointF(4.5, 5.2));
}

// Radii of 1 cannot reach 10 away: they grow to 5 and make a half circle,
// above the chord with the sweep flag on and below it with the flag off.
TEST(ReviewSVGPathArc, SmallRadiiScaleToAHalfCircle)
{
    for (const auto &[data, apexY] : {std::pair{"M0 0A1 1 0 0 1 10 0", -5.0}, std::pair{"M0 0A1 1 0 0 0 10 0", 5.0}}) {
        const auto pts = arcPoints(data);
        ASSERT_EQ(pts.size(), 8u) << data;  // π in eighths of π
        EXPECT_EQ(pts.back(), QPointF(10, 0));
        // Of eight equal parts of a half turn, the fourth ends at the apex, and index 3 holds it.
        // Since y grows downwards, -5 is above the chord.
        EXPECT_NEAR(pts[3].x(), 5, 1e-9) << data;
        EXPECT_NEAR(pts[3].y(), apexY, 1e-9) << data;
        for (QPointF q : pts)
            EXPECT_NEAR(std::hypot(q.x() - 5, q.y()), 5, 1e-9) << data;
    }
}

TEST(ReviewSVGPathArc, LargeArcGoesTheLongWay)
{
    // A radius-5 circle through (0, 0) and (5, 5): the long way round is
    // three quarters of a turn, twelve eighths of π.
    const auto small = arcPoints("M0 0A5 5 0 0 1 5 5");
    // The large-arc flag alone differs. With the same sweep the two arcs lie on different circles:
    // the short one about (0, 5), the long one about (5, 0).
    const auto large = arcPoints("M0 0A5 5 0 1 1 5 5");
    EXPECT_EQ(small.size(), 4u);
    EXPECT_EQ(large.size(), 12u);
    EXPECT_EQ(large.back(), QPointF(5, 5));
}

} // namespace
