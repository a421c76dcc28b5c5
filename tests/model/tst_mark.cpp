/*
 * Checks the values worked out from a mark and the copies made from it. A mark joins a kind, which
 * holds the geometry, with optional fields; the effective getters settle which field wins and what
 * applies when one is absent. Bounds and offsets run as tables with one row per kind or special
 * shape. withRect() and offsetBy() return a new mark and leave the fields that hold no position as
 * they were.
 */
#include "model/mark.h"

#include <gtest/gtest.h>

namespace {

using K = Mark::Kind;

// Draws a fresh id on each call, so tests that compare whole marks start from one mark and its
// copy, not from two calls.
Mark makeMark(K kind, MarkColor color = MarkColor::red, MarkWeight weight = MarkWeight::medium)
{
    return Mark::make(QUuid::createUuid(), std::move(kind), color, weight);
}

TEST(Mark, MakeLeavesOptionalFieldsAbsent)
{
    const QUuid id = QUuid::createUuid();
    // After the weight come rotation, lines, size step, custom colour and look, by position.
    // Fields such as head and text are not set here and must start out absent.
    const Mark m = Mark::make(id, K::Step{{4, 5}}, MarkColor::blue, MarkWeight::large, 0.5,
                              QList<Rect>{Rect(1, 2, 3, 4)}, 2, 0x123456, MarkLook::minimal);
    EXPECT_EQ(m.id, id);
    EXPECT_EQ(m.rotation, 0.5);
    EXPECT_EQ(m.sizeStep, 2);
    EXPECT_EQ(m.hex, 0x123456u);
    EXPECT_TRUE(m.isMinimal());
    EXPECT_FALSE(m.head);
    EXPECT_FALSE(m.text);
    EXPECT_FALSE(m.reach);
    EXPECT_FALSE(m.leaderWidth);
    EXPECT_EQ(m.kind.type(), K::step);
    EXPECT_EQ(m.kind.name(), "step");
}

TEST(Mark, KindNames)
{
    // The cast walks the cases by number, which needs them to run from 0 to caseCount - 1 without
    // gaps. A case whose name does not read back fails here.
    for (int i = 0; i < K::caseCount; ++i) {
        const auto c = static_cast<K::Case>(i);
        EXPECT_EQ(K::fromName(K::name(c)), c);
    }
    EXPECT_EQ(K::name(K::curvedArrow), "curvedArrow");
    EXPECT_FALSE(K::fromName(u"Arrow"));
}

TEST(Mark, AbsentFlagDiffersFromFalse)
{
    Mark a = makeMark(K::Rect{Rect(0, 0, 10, 10)});
    Mark b = a;
    EXPECT_EQ(a, b);
    // An optional flag has three states: absent, false and true. Equality must keep absent apart
    // from false, or a lost flag would go unnoticed in comparisons.
    b.dashed = false;
    EXPECT_NE(a, b);
    a.dashed = false;
    EXPECT_EQ(a, b);
}

TEST(Mark, KindEqualityComparesCaseAndPayload)
{
    EXPECT_NE(K(K::Arrow{{0, 0}, {1, 1}}), K(K::Line{{0, 0}, {1, 1}}));
    EXPECT_EQ(K(K::Path{{{0, 0}, {1, 1}}}), K(K::Path{{{0, 0}, {1, 1}}}));
    EXPECT_NE(K(K::Path{{{0, 0}, {1, 1}}}), K(K::Path{{{0, 0}}}));
    EXPECT_NE(K(K::Image{Rect(0, 0, 1, 1), "a.png", false}), K(K::Image{Rect(0, 0, 1, 1), "a.png", true}));
}

TEST(Mark, EffectiveHeads)
{
    Mark line = makeMark(K::Line{{0, 0}, {10, 0}});
    Mark arrow = makeMark(K::Arrow{{0, 0}, {10, 0}});
    EXPECT_EQ(line.effectiveHead(), ArrowHead::none);
    EXPECT_EQ(arrow.effectiveHead(), ArrowHead::classic);
    EXPECT_EQ(arrow.effectiveStartHead(), ArrowHead::none);

    // bothEnds repeats the end head at the start, so a line, whose end head defaults to none,
    // still shows none there.
    line.bothEnds = true;
    arrow.bothEnds = true;
    EXPECT_EQ(line.effectiveStartHead(), ArrowHead::none);
    EXPECT_EQ(arrow.effectiveHead(), ArrowHead::classic);
    EXPECT_EQ(arrow.effectiveStartHead(), ArrowHead::classic);

    arrow.startHead = ArrowHead::dot; // wins over bothEnds
    EXPECT_EQ(arrow.effectiveStartHead(), ArrowHead::dot);
    arrow.startHead.reset();
    arrow.bothEnds = false;
    EXPECT_EQ(arrow.effectiveStartHead(), ArrowHead::none);
    arrow.head = ArrowHead::bar;
    arrow.bothEnds = true;
    EXPECT_EQ(arrow.effectiveStartHead(), ArrowHead::bar);
}

TEST(Mark, EffectiveLineWidth)
{
    // The order of precedence is lineWidth, then hairline, then weight: large gives 2, the
    // hairline flag brings it down to 0.5, and an explicit 3 beats both.
    Mark m = makeMark(K::Rect{Rect(0, 0, 1, 1)}, MarkColor::red, MarkWeight::small);
    EXPECT_EQ(m.effectiveLineWidth(), 1);
    m.weight = MarkWeight::medium;
    EXPECT_EQ(m.effectiveLineWidth(), 1.5);
    m.weight = MarkWeight::large;
    EXPECT_EQ(m.effectiveLineWidth(), 2);
    m.hairline = true;
    EXPECT_EQ(m.effectiveLineWidth(), 0.5);
    m.lineWidth = 3;
    EXPECT_EQ(m.effectiveLineWidth(), 3);
}

TEST(Mark, TextContrastAndBrightness)
{
    Mark m = makeMark(K::Rect{Rect(0, 0, 1, 1)}, MarkColor::orange);
    EXPECT_TRUE(m.prefersDarkText());
    EXPECT_TRUE(m.isBright());
    m.hex = 0xF2A03D; // the same value as a custom colour goes by luminance
    EXPECT_FALSE(m.prefersDarkText());
    EXPECT_EQ(m.rgb(), 0xF2A03Du);
    m.hex = 0xFFFFFF;
    EXPECT_TRUE(m.prefersDarkText());
    for (const MarkColor c : MarkColor::allCases()) {
        // The custom colour is cleared first, since a hex value left from above takes precedence
        // over the palette colour, as rgb() has just shown.
        m.hex.reset();
        m.color = c;
        EXPECT_EQ(m.isBright(), c.isLight()) << c.rawValue().toStdString();
    }
}

TEST(Mark, SizeScale)
{
    Mark m = makeMark(K::Step{{0, 0}});
    EXPECT_EQ(m.sizeScale(), 1);
    // The scale is 2 to the power of the step, and a negative step counts as 0: step 4 gives 16,
    // step -1 gives 1.
    const std::pair<qint64, double> cases[] = {{-1, 1}, {0, 1}, {1, 2}, {4, 16}};
    for (const auto &[step, scale] : cases) {
        m.sizeStep = step;
        EXPECT_EQ(m.sizeScale(), scale) << step;
    }
    // Unbounded doubling would reach infinity at this step, so the scale has to be limited.
    m.sizeStep = std::numeric_limits<qint64>::max();
    EXPECT_TRUE(std::isfinite(m.sizeScale()));
}

TEST(Mark, Endpoints)
{
    EXPECT_EQ(makeMark(K::Ruler{{1, 2}, {3, 4}}).endpoints(), (Segment{{1, 2}, {3, 4}}));
    EXPECT_EQ(makeMark(K::CurvedArrow{{1, 2}, {9, 9}, {3, 4}}).endpoints(), (Segment{{1, 2}, {3, 4}}));
    EXPECT_EQ(makeMark(K::Path{{{0, 0}, {5, 5}, {7, 1}}}).endpoints(), (Segment{{0, 0}, {7, 1}}));
    EXPECT_FALSE(makeMark(K::Path{{{3, 3}}}).endpoints());
    EXPECT_FALSE(makeMark(K::Callout{{0, 0}, {1, 1}, "x"}).endpoints());
}

TEST(Mark, CurveBounds)
{
    // Half way along, the curve reaches half the control's height, 2 * 0.5 * 0.5 * 100 = 50, so
    // the box does not extend to the control point.
    EXPECT_EQ(Mark::curveBounds({0, 0}, {50, 100}, {100, 0}), Rect(0, 0, 100, 50));
    // A control on the chord adds nothing beyond the ends.
    EXPECT_EQ(Mark::curveBounds({0, 0}, {50, 50}, {100, 100}), Rect(0, 0, 100, 100));
    // A control beyond the end: the curve still stays inside the ends on that axis.
    EXPECT_EQ(Mark::curveBounds({0, 0}, {200, 0}, {100, 0}), Rect(0, 0, 100 + 100.0 / 3, 0));
}

struct BoundsCase
{
    const char *name;
    K kind;
    Rect bounds;
};

void PrintTo(const BoundsCase &c, std::ostream *os) { *os << c.name; }

class MarkBounds : public testing::TestWithParam<BoundsCase>
{};

TEST_P(MarkBounds, ByKind) { EXPECT_EQ(makeMark(GetParam().kind).bounds(), GetParam().bounds); }

// Boxes come out with non-negative sizes: the flipped rectangle starts at 10 - 4 = 6 and 10 - 6 =
// 4. The magnifier's box joins two circles, 5 to 15 on both axes around the spot, and 80 to 120 by
// 30 to 70 around the other centre, which gives 5 to 120 by 5 to 70. A single point gives an empty
// box at that point, but a path without points gives the null rectangle.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MarkBounds,
    testing::Values(
        BoundsCase{"Arrow", K::Arrow{{110, 80}, {10, 20}}, Rect(10, 20, 100, 60)},
        BoundsCase{"Callout", K::Callout{{5, 5}, {1, 9}, "n"}, Rect(1, 5, 4, 4)},
        BoundsCase{"Swatch", K::Swatch{{5, 5}, {9, 1}, 0}, Rect(5, 1, 4, 4)},
        BoundsCase{"CurvedArrow", K::CurvedArrow{{0, 0}, {50, 100}, {100, 0}}, Rect(0, 0, 100, 50)},
        BoundsCase{"Step", K::Step{{7, 8}}, Rect(7, 8, 0, 0)},
        BoundsCase{"Text", K::Text{{7, 8}, "t"}, Rect(7, 8, 0, 0)},
        BoundsCase{"Path", K::Path{{{10, 10}, {50, 60}}}, Rect(10, 10, 40, 50)},
        BoundsCase{"PathOfOnePoint", K::Path{{{3, 4}}}, Rect(3, 4, 0, 0)},
        BoundsCase{"EmptyPath", K::Path{}, Rect::null()},
        BoundsCase{"Magnifier", K::Magnifier{{10, 10}, 5, {100, 50}, 20}, Rect(5, 5, 115, 65)},
        BoundsCase{"FlippedRect", K::Rect{Rect(10, 10, -4, -6)}, Rect(6, 4, 4, 6)},
        BoundsCase{"Hide", K::Hide{Rect(1, 2, 3, 4), HideStyle::blur}, Rect(1, 2, 3, 4)},
        BoundsCase{"Image", K::Image{Rect(1, 2, 0, 0), "a.png", true}, Rect(1, 2, 0, 0)}),
    [](const testing::TestParamInfo<BoundsCase> &info) { return std::string(info.param.name); });

TEST(Mark, AcceptsLabelAndRotates)
{
    EXPECT_TRUE(makeMark(K::Arrow{}).acceptsLabel());
    EXPECT_TRUE(makeMark(K::Path{}).acceptsLabel());
    EXPECT_FALSE(makeMark(K::Step{}).acceptsLabel());
    EXPECT_FALSE(makeMark(K::Highlight{}).acceptsLabel());
    for (const HideStyle s : HideStyle::allCases()) {
        // Whether a hide mark takes a label depends on its style, not on its kind alone. A style
        // added later is expected to take none unless it is listed here.
        const bool redacts = s == HideStyle::redact || s == HideStyle::lineRedact
            || s == HideStyle::wordRedact;
        EXPECT_EQ(makeMark(K::Hide{Rect(), s}).acceptsLabel(), redacts) << s.rawValue().toStdString();
    }
    EXPECT_TRUE(makeMark(K::Text{}).isRotatable());
    EXPECT_TRUE(makeMark(K::Ellipse{}).isRotatable());
    EXPECT_FALSE(makeMark(K::Highlight{}).isRotatable());
    Mark m = makeMark(K::Rect{});
    EXPECT_EQ(m.angle(), 0);
    m.rotation = 1.25;
    EXPECT_EQ(m.angle(), 1.25);
}

TEST(Mark, RectOfRectBasedKinds)
{
    EXPECT_EQ(makeMark(K::Scribble{Rect(1, 2, 3, 4)}).rect(), Rect(1, 2, 3, 4));
    EXPECT_EQ(makeMark(K::Image{Rect(1, 2, -3, 4), "a", false}).rect(), Rect(1, 2, -3, 4));
    // A step and a magnifier have bounds but no rectangle of their own, so rect() gives no value
    // rather than a computed box.
    EXPECT_FALSE(makeMark(K::Step{}).rect());
    EXPECT_FALSE(makeMark(K::Magnifier{}).rect());
}

TEST(Mark, WithRectPerKind)
{
    const Rect r(5, 6, 7, 8);
    const Mark arrow = makeMark(K::Arrow{{0, 0}, {1, 1}});
    EXPECT_EQ(arrow.withRect(r), arrow);

    Mark hide = makeMark(K::Hide{Rect(0, 0, 1, 1), HideStyle::wordRedact});
    hide.lines = QList<Rect>{Rect(0, 0, 1, 1)};
    const Mark moved = hide.withRect(r);
    EXPECT_EQ(moved.kind, K(K::Hide{r, HideStyle::wordRedact}));
    EXPECT_EQ(moved.lines, hide.lines); // no other field changes

    const Mark image = makeMark(K::Image{Rect(0, 0, 1, 1), "layer.png", true});
    // Only the rectangle is replaced; the asset and the behind flag stay.
    EXPECT_EQ(image.withRect(r).kind, K(K::Image{r, "layer.png", true}));
    EXPECT_EQ(makeMark(K::Spotlight{}).withRect(r).rect(), r);
}

struct OffsetCase
{
    const char *name;
    K kind;
    K moved; // by (10, -5)
};

void PrintTo(const OffsetCase &c, std::ostream *os) { *os << c.name; }

class MarkOffset : public testing::TestWithParam<OffsetCase>
{};

TEST_P(MarkOffset, MovesEveryPointAndKeepsTheRest)
{
    Mark m = makeMark(GetParam().kind);
    // Set whatever the kind, since lines and reach hold positions and must move along with the
    // kind's own points. The corner (1, 1) becomes (11, -4), while sizes and colours stay.
    m.lines = QList<Rect>{Rect(1, 1, 2, 2), Rect(3, 3, 1, 1)};
    m.reach = Rect(-4, 0, 10, 10);
    m.hex = 0x112233;
    const Mark moved = m.offsetBy(10, -5);
    EXPECT_EQ(moved.kind, GetParam().moved);
    EXPECT_EQ(moved.lines, (QList<Rect>{Rect(11, -4, 2, 2), Rect(13, -2, 1, 1)}));
    EXPECT_EQ(moved.reach, Rect(6, -5, 10, 10));
    EXPECT_EQ(moved.hex, m.hex);
    EXPECT_EQ(moved.color, m.color);
}

// What is not a position stays: for the magnifier both centres move, (50, 50) to (60, 45), but the
// radii 5 and 20 do not change. A new kind needs a row here to be covered.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MarkOffset,
    testing::Values(
        OffsetCase{"Arrow", K::Arrow{{0, 0}, {1, 2}}, K::Arrow{{10, -5}, {11, -3}}},
        OffsetCase{"Line", K::Line{{0, 0}, {1, 2}}, K::Line{{10, -5}, {11, -3}}},
        OffsetCase{"Ruler", K::Ruler{{0, 0}, {1, 2}}, K::Ruler{{10, -5}, {11, -3}}},
        OffsetCase{"CurvedArrow", K::CurvedArrow{{0, 0}, {1, 1}, {2, 0}},
                   K::CurvedArrow{{10, -5}, {11, -4}, {12, -5}}},
        OffsetCase{"Rect", K::Rect{Rect(0, 0, 3, 3)}, K::Rect{Rect(10, -5, 3, 3)}},
        OffsetCase{"Spotlight", K::Spotlight{Rect(0, 0, 3, 3)}, K::Spotlight{Rect(10, -5, 3, 3)}},
        OffsetCase{"Ellipse", K::Ellipse{Rect(0, 0, 3, 3)}, K::Ellipse{Rect(10, -5, 3, 3)}},
        OffsetCase{"Highlight", K::Highlight{Rect(0, 0, 3, 3)}, K::Highlight{Rect(10, -5, 3, 3)}},
        OffsetCase{"Scribble", K::Scribble{Rect(0, 0, 3, 3)}, K::Scribble{Rect(10, -5, 3, 3)}},
        OffsetCase{"Hide", K::Hide{Rect(0, 0, 3, 3), HideStyle::hatch},
                   K::Hide{Rect(10, -5, 3, 3), HideStyle::hatch}},
        OffsetCase{"Step", K::Step{{1, 1}}, K::Step{{11, -4}}},
        OffsetCase{"Text", K::Text{{1, 1}, "s"}, K::Text{{11, -4}, "s"}},
        OffsetCase{"Image", K::Image{Rect(0, 0, 3, 3), "a.png", true},
                   K::Image{Rect(10, -5, 3, 3), "a.png", true}},
        OffsetCase{"Path", K::Path{{{0, 0}, {1, 1}}}, K::Path{{{10, -5}, {11, -4}}}},
        OffsetCase{"Callout", K::Callout{{0, 0}, {1, 1}, "c"}, K::Callout{{10, -5}, {11, -4}, "c"}},
        OffsetCase{"Swatch", K::Swatch{{0, 0}, {1, 1}, 0xABCDEF},
                   K::Swatch{{10, -5}, {11, -4}, 0xABCDEF}},
        OffsetCase{"Magnifier", K::Magnifier{{0, 0}, 5, {50, 50}, 20},
                   K::Magnifier{{10, -5}, 5, {60, 45}, 20}}),
    [](const testing::TestParamInfo<OffsetCase> &info) { return std::string(info.param.name); });

} // namespace
