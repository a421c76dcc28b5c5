/*
 * Checks how compact path data, such as "M1 1L2 2", is read into a QPainterPath. Table rows pass a
 * string through glyphPath, and describe() turns the resulting path back into text to compare with
 * the expected one. Where the data breaks off or turns malformed, the rows expect what was read
 * before that point to be kept and the rest dropped. Separate tests take an overflowing number,
 * the number scanner alone, and random input.
 */
#include <gtest/gtest.h>

#include "ui/boardicon.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

QString num(qreal v)
{
    // Tiny negatives would round to a negative zero, which can print as "-0" and fail the
    // comparison.
    if (std::abs(v) < 5e-7)
        v = 0;
    // Rounding to six decimals hides binary drift from relative steps, so 10.8 + 2.5 reads 13.3
    // whatever its last bits are.
    return QString::number(std::round(v * 1e6) / 1e6, 'g', 8);
}

QString pt(qreal x, qreal y)
{
    return num(x) + u',' + num(y);
}

// The path as text: "M1,1 L2,2 C1,1 2,2 3,3"; a closed subpath shows as the
// line back to its start.
QString describe(const QPainterPath &path)
{
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: parts << u'M' + pt(e.x, e.y); break;
        case QPainterPath::LineToElement: parts << u'L' + pt(e.x, e.y); break;
        case QPainterPath::CurveToElement: {
            // QPainterPath stores a cubic as three elements: the first control point, then two
            // data elements for the second control point and the end. They are read together here,
            // and the index skips the two data elements.
            const auto c2 = path.elementAt(i + 1);
            const auto end = path.elementAt(i + 2);
            parts << u'C' + pt(e.x, e.y) + u' ' + pt(c2.x, c2.y) + u' ' + pt(end.x, end.y);
            i += 2;
            break;
        }
        // Reached only by a data element with no curve before it; the "?" then makes the
        // comparison fail.
        case QPainterPath::CurveToDataElement: parts << QStringLiteral("?"); break;
        }
    }
    return parts.join(u' ');
}

// The name also becomes part of the test's name, so it must be unique and hold only letters and
// digits. The data is UTF-16 because it is read through a QStringView.
struct Case
{
    const char *name;
    const char16_t *data;
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failure prints the struct's raw bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class GlyphPathReading : public testing::TestWithParam<Case> {};

TEST_P(GlyphPathReading, Reads)
{
    EXPECT_EQ(describe(glyphPath(QStringView(GetParam().data))).toStdString(), GetParam().expected);
}

// A smooth curve mirrors the last control point about the current point: control 2,2 about 3,3
// gives 4,4. After a line there is none to mirror, so the current point itself is used. A drawing
// command after a close starts from the subpath's start, and the path then shows a fresh move
// there ("M2,2").
INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphPathReading,
    testing::Values(
        Case{"LinePairsRepeatTheCommand", u"M3.5 6L8 10.5 12.5 6", "M3.5,6 L8,10.5 L12.5,6"},
        // The pen: four relative lines, numbers run together, and the close.
        Case{"PenRelativeLinesAndClose", u"M10.8 2.7l2.5 2.5-7.6 7.6-3.1.6.6-3.1z",
             "M10.8,2.7 L13.3,5.2 L5.7,12.8 L2.6,13.4 L3.2,10.3 L10.8,2.7"},
        Case{"LeadingNumbersAreAMove", u"3 4 5 6", "M3,4 L5,6"},
        Case{"LineWithoutItsYIsDropped", u"M1 1 L5", "M1,1"},
        Case{"QuadraticEndsTheReading", u"M1 1Q2 2 3 3", "M1,1"},
        Case{"NumbersAfterCloseEnd", u"M0 0L1 1Z 2 2", "M0,0 L1,1 L0,0"},
        Case{"TabIsNoSeparator", u"M1 1\t2 2", "M1,1"},
        Case{"CarriageReturnIsNoSeparator", u"M1 1L2\r2", "M1,1"},
        Case{"LineFeedAndCommaSeparate", u"M1,1\nL2,2", "M1,1 L2,2"},
        Case{"ExponentEndsAtTheE", u"M0 0L1e-3 4", "M0,0"},
        Case{"ExponentAfterPairsEnds", u"M0 0 1e-3", "M0,0"},
        Case{"SmoothAfterLineUsesCurrentPoint", u"M0 0L2 2S5 5 6 6", "M0,0 L2,2 C2,2 5,5 6,6"},
        Case{"SmoothReflectsTheLastControl", u"M0 0C1 1 2 2 3 3S5 5 6 6", "M0,0 C1,1 2,2 3,3 C4,4 5,5 6,6"},
        Case{"RelativeCurvePairsFromTheStart", u"M1 2c1 1 2 2 3 3", "M1,2 C2,3 3,4 4,5"},
        Case{"RelativeSmooth", u"M0 0c1 0 2 1 2 2s1 2 2 2", "M0,0 C1,0 2,1 2,2 C2,3 3,4 4,4"},
        Case{"HorizontalAndVertical", u"M1 2h3v4H0V0", "M1,2 L4,2 L4,6 L0,6 L0,0"},
        Case{"RelativeMoveThenRelativeLines", u"m1 1 2 2", "M1,1 L3,3"},
        Case{"SignsStartNumbers", u"M1,1-2-2", "M1,1 L-2,-2"},
        Case{"SecondPointStartsANumber", u"M1 1L.5.5", "M1,1 L0.5,0.5"},
        Case{"PlusSign", u"M+1 +2", "M1,2"},
        Case{"LoneSignIsNoNumber", u"M1 1L- 2", "M1,1"},
        Case{"LonePointIsNoNumber", u"M1 1L. 2", "M1,1"},
        Case{"Empty", u"", ""},
        Case{"OnlySeparators", u" ,\n ", ""},
        Case{"OtherScriptDigitsAreNoNumber", u"M1 1L\u0663 4", "M1,1"},
        Case{"UnknownCharacterEnds", u"M1 1#2 2", "M1,1"},
        Case{"CloseThenMoveStartsAgain", u"M0 0L1 0L1 1zM5 5l1 0", "M0,0 L1,0 L1,1 L0,0 M5,5 L6,5"},
        Case{"RelativeAfterCloseFromSubpathStart", u"M2 2L4 2z l1 1", "M2,2 L4,2 L2,2 M2,2 L3,3"}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(GlyphPath, HugeNumbersEndTheReading)
{
    // Hundreds of digits overflow a double; the data is malformed, not infinite.
    const QString data = QStringLiteral("M1 1L") + QString(400, u'9') + QStringLiteral(" 2");
    EXPECT_EQ(describe(glyphPath(data)).toStdString(), "M1,1");
}

TEST(GlyphPath, ScannerReadsRunTogetherNumbers)
{
    // A sign or a second point starts the next number, so this splits into -3.1, .6, .6 and -3.1.
    PathScanner scanner(u"-3.1.6.6-3.1");
    std::vector<double> numbers;
    while (const auto n = scanner.number())
        numbers.push_back(*n);
    EXPECT_EQ(numbers, (std::vector<double>{-3.1, 0.6, 0.6, -3.1}));
    // Tells a scanner that ran out of text from one that stopped at something it could not read.
    EXPECT_TRUE(scanner.atEnd());
}

// Any input ends, and whatever is read is finite.
TEST(GlyphPath, RandomDataAlwaysEnds)
{
    const QString alphabet = QStringLiteral("MLHVCSZmlhvcszQAe0123456789.-+ ,\n\t\r#\u0663\u00BD");
    // The fixed seed gives the same strings on each run, so a failure can be repeated.
    QRandomGenerator random(18);
    for (int round = 0; round < 20000; ++round) {
        QString data;
        // Lengths run from 0 to 47, so empty data is among them.
        const int length = int(random.bounded(48));
        for (int i = 0; i < length; ++i)
            data += alphabet.at(int(random.bounded(int(alphabet.size()))));
        const QPainterPath path = glyphPath(data);
        for (int i = 0; i < path.elementCount(); ++i) {
            const auto e = path.elementAt(i);
            ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y)) << data.toStdString();
        }
    }
    // Code units from 1 to 0xD7FE, below the surrogates; this part checks only that the reading
    // returns.
    for (int round = 0; round < 2000; ++round) {
        QString data;
        const int length = int(random.bounded(32));
        for (int i = 0; i < length; ++i)
            data += QChar(char16_t(random.bounded(1, 0xD7FF)));
        (void)glyphPath(data);
    }
}

} // namespace
