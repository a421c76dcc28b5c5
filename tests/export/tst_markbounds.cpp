#include "export/markbounds.h"

#include "export/labelchips.h"
#include "export/marktextlayout.h"
#include "export/stepbadge.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <cmath>
#include <numbers>
#include <string>

using namespace AnnotationRenderer;

namespace {

using Style = MarkTextStyle;

Mark make(MarkKind kind, MarkWeight weight = MarkWeight::medium)
{
    return Mark::make(QUuid::createUuid(), std::move(kind), MarkColor::red, weight);
}

MarkText label(const QString &s, std::optional<Style::Outside> outside = {})
{
    return MarkText{s, Style{Style::Vertical::middle, Style::Align::centre, MarkWeight::medium, Style::Ink::mark,
                             outside}};
}

void expectRect(const Rect &actual, const Rect &expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.maxX(), expected.maxX(), tolerance);
    EXPECT_NEAR(actual.maxY(), expected.maxY(), tolerance);
}

Rect grownBy(const Rect &r, double d) { return Rect(r.minX() - d, r.minY() - d, r.width() + 2 * d, r.height() + 2 * d); }

} // namespace

TEST(MarkBounds, StandardMediumArrowReachesTenPointZeroFiveBeyondItsEnds)
{
    const Mark arrow = make(MarkKind::Arrow{{100, 50}, {300, 50}});
    expectRect(markBounds(arrow, 1, 1), Rect(100 - 10.05, 50 - 10.05, 200 + 20.1, 20.1));
    // Twice the scale, twice the margin; a size step doubles it again.
    expectRect(markBounds(arrow, 2, 1), grownBy(Rect(100, 50, 200, 0), 20.1));
    Mark stepped = arrow;
    stepped.sizeStep = 1;
    expectRect(markBounds(stepped, 2, 1), grownBy(Rect(100, 50, 200, 0), 40.2));
}

TEST(MarkBounds, StrokeMarginTakesTheLargerOfWidthAndHeads)
{
    // Minimal: w = 6, h = max(2.5, 6) = 6 → 2 + 4.6 × 6 / 2.
    Mark thick = make(MarkKind::Line{{0, 0}, {10, 10}});
    thick.look = MarkLook::minimal;
    thick.lineWidth = 6;
    expectRect(markBounds(thick, 1, 1), grownBy(Rect(0, 0, 10, 10), 2 + 13.8));
    // A hairline's heads are still measured by 2.5u.
    Mark hair = make(MarkKind::Path{{{0, 0}, {10, 0}, {10, 20}}});
    hair.look = MarkLook::minimal;
    hair.hairline = true;
    expectRect(markBounds(hair, 1, 1), grownBy(Rect(0, 0, 10, 20), 2 + 4.6 * 2.5 / 2));
    // A curved arrow's box is its curve's.
    const Mark curve = make(MarkKind::CurvedArrow{{0, 0}, {50, -100}, {100, 0}}, MarkWeight::large);
    expectRect(markBounds(curve, 1, 1), grownBy(Rect(0, -50, 100, 50), 2 + 4.6 * 5 / 2));
}

TEST(MarkBounds, BoxKindsGrowByHalfTheStrokeAndAUnit)
{
    const Rect r(10, 20, -60, 40);  // not standardized
    const Rect s(-50, 20, 60, 40);
    const QList<MarkKind> kinds{MarkKind::Rect{r},      MarkKind::Spotlight{r},
                                MarkKind::Ellipse{r},   MarkKind::Highlight{r},
                                MarkKind::Hide{r, HideStyle::blur}, MarkKind::Image{r, "a.png", true}};
    for (const MarkKind &k : kinds) {
        expectRect(markBounds(make(k, MarkWeight::large), 2, 1), grownBy(s, 5 + 2));
        Mark minimal = make(k, MarkWeight::large);
        minimal.look = MarkLook::minimal;
        expectRect(markBounds(minimal, 2, 1), grownBy(s, 2 + 2));
    }
}

TEST(MarkBounds, ScribbleHoldsItsZigzags)
{
    // Without lines the zigzag runs over the whole rectangle: h = 30, from
    // 6 before its left edge, in four whole curves of 30 (to 14 past its right
    // edge), bowing 0.45h = 13.5 about its middle, stroked 3 wide.
    const Mark plain = make(MarkKind::Scribble{Rect(100, 100, 100, 30)});
    expectRect(markBounds(plain, 1, 1), Rect(100 - 6 - 1.5, 100 - 2.75, 120 + 3, 30 + 5.5));
    // With lines: only those inside, each with its own height.
    Mark lined = make(MarkKind::Scribble{Rect(100, 100, 100, 60)});
    lined.lines = QList<Rect>{Rect(100, 100, 50, 10), Rect(100, 140, 90, 10), Rect(0, 300, 50, 10)};
    // h = 10: from 98 (less 1.5 for the pen, past the 2.75 margin); line 2
    // ends at 198, within the margin on the right.
    expectRect(markBounds(lined, 1, 1), Rect(96.5, 100 - 2.75, 202.75 - 96.5, 60 + 5.5));
    lined.lines = QList<Rect>{Rect(100, 140, 100, 10)};  // from 98 in eleven curves: 8 past the edge
    EXPECT_NEAR(markBounds(lined, 1, 1).maxX(), 208 + 1.5, 1e-9);
}

TEST(MarkBounds, StepBadgeNineIsSquareTenIsWider)
{
    const Mark step = make(MarkKind::Step{{100.3, 80.6}});
    const Rect nine = markBounds(step, 1, 9);
    const Rect ten = markBounds(step, 1, 10);
    // H = 26; 10 and up: round(1.42 × 26) = 37. Grown by u on each side.
    EXPECT_DOUBLE_EQ(nine.width(), 26 + 2);
    EXPECT_DOUBLE_EQ(nine.height(), 26 + 2);
    EXPECT_DOUBLE_EQ(ten.width(), 37 + 2);
    EXPECT_DOUBLE_EQ(ten.height(), 26 + 2);
    // The badge's origin is on whole pixels.
    EXPECT_DOUBLE_EQ(nine.minX() + 1, std::round(100.3 - 13));
    EXPECT_DOUBLE_EQ(nine.minY() + 1, std::round(80.6 - 13));
}

TEST(MarkBounds, StepBoundsAreTheDrawnBadgeAtFractionalScales)
{
    Mark step = make(MarkKind::Step{{50.25, 40.75}}, MarkWeight::small);
    step.sizeStep = 1;
    for (double scale : {1.0, 1.3, 1.7, 2.5}) {
        const double u = 2 * scale;
        for (qint64 n : {1, 9, 10, 123}) {
            const Rect badge = stepBadgeRect(n, step, {50.25, 40.75}, u);
            expectRect(markBounds(step, scale, n), grownBy(badge, u));
            EXPECT_DOUBLE_EQ(badge.minX(), std::round(badge.minX())) << scale << " " << n;
        }
    }
}

TEST(MarkBounds, ChipKindsHoldTheirChipAndPoints)
{
    const double u = 2;
    Mark text = make(MarkKind::Text{{40, 30}, "Hello there"});
    const Rect chip = *chipRect(text, u);
    expectRect(markBounds(text, 2, 1), grownBy(chip, u).united(grownBy(Rect(40, 30, 0, 0), 3 * u)));

    const Mark callout = make(MarkKind::Callout{{40, 30}, {300, 200}, "Note"});
    expectRect(markBounds(callout, 2, 1),
               grownBy(*chipRect(callout, u), u).united(grownBy(Rect(40, 30, 260, 170), 3 * u)));
}

TEST(MarkBounds, SwatchHoldsItsPixelRing)
{
    // The ring (radius 3u, stroke 1.2u) reaches 3.6u from the pixel, past the 3u margin.
    const Mark swatch = make(MarkKind::Swatch{{100, 100}, {20, 300}, 0x336699});
    const Rect b = markBounds(swatch, 1, 1);
    EXPECT_NEAR(b.minX(), 20 - 3.6, 1e-9);
    EXPECT_NEAR(b.maxY(), 300 + 3.6, 1e-9);
    const Rect chip = *chipRect(swatch, 1);
    EXPECT_NEAR(b.maxX(), chip.maxX() + 1, 1e-9);
    EXPECT_NEAR(b.minY(), 100 - 3, 1e-9);
}

TEST(MarkBounds, MagnifierGrowsByThreeUnits)
{
    const Mark m = make(MarkKind::Magnifier{{10, 10}, 5, {100, 100}, 40});
    expectRect(markBounds(m, 1, 1), grownBy(Rect(5, 5, 135, 135), 3));
}

TEST(MarkBounds, RulerChipUnlessUnitsAreNone)
{
    const Point from{50, 100}, to{250, 110};
    Mark ruler = make(MarkKind::Ruler{from, to});
    const Rect line = grownBy(Rect(50, 100, 200, 10), 8);
    const Rect chip = rulerChip(ruler, from, to, 1, 1).box;
    EXPECT_LT(chip.minY(), line.minY());  // above the line: it widens the bounds
    expectRect(markBounds(ruler, 1, 1), line.united(chip));  // absent units: both
    ruler.rulerUnits = RulerUnits::px;
    expectRect(markBounds(ruler, 1, 1), line.united(rulerChip(ruler, from, to, 1, 1).box));
    ruler.rulerUnits = RulerUnits::none;
    expectRect(markBounds(ruler, 1, 1), line);
}

TEST(MarkBounds, ThickRulerTicksWidenTheMargin)
{
    // Ticks 7u long, 10 wide: a corner reaches hypot(7, 5) > 8 on a diagonal.
    Mark ruler = make(MarkKind::Ruler{{0, 0}, {100, 100}});
    ruler.rulerUnits = RulerUnits::none;
    ruler.lineWidth = 10;
    expectRect(markBounds(ruler, 1, 1), grownBy(Rect(0, 0, 100, 100), std::hypot(7.0, 5.0)));
}

TEST(MarkBounds, RotatedRectangleIsTheBoxOfItsTurnedRectAndLabel)
{
    const Rect r(100, 100, 120, 40);
    Mark m = make(MarkKind::Rect{r});
    m.text = label("outside label", Style::Outside::right);
    m.rotation = 0.5;
    const double u = 1;
    QTransform turn;
    turn.translate(160, 120);
    turn.rotateRadians(0.5);
    turn.translate(-160, -120);
    const Rect own = grownBy(r, 3.5 / 2 + u);
    const auto layout = markTextLayout(m, u);
    ASSERT_TRUE(layout);
    const Rect expected = Rect::fromQt(turn.mapRect(own.toQt())).united(Rect::fromQt(turn.mapRect(layout->frame.toQt())));
    expectRect(markBounds(m, 1, 1), expected, 0.05);  // glyph ink stays inside the frame here

    // Unturned, the outside label widens the rectangle by its frame.
    m.rotation.reset();
    expectRect(markBounds(m, 1, 1), own.united(layout->frame), 1e-9);
}

TEST(MarkBounds, ArrowsKeepTheirBoundsWhenRotated)
{
    Mark arrow = make(MarkKind::Arrow{{0, 0}, {100, 0}});
    const Rect plain = markBounds(arrow, 1, 1);
    arrow.rotation = 1.0;
    EXPECT_EQ(markBounds(arrow, 1, 1), plain);
}

TEST(MarkBounds, EmptyLabelAddsNothing)
{
    const QList<Mark> marks{make(MarkKind::Rect{Rect(0, 0, 50, 50)}), make(MarkKind::Arrow{{0, 0}, {100, 0}}),
                            make(MarkKind::Ruler{{0, 0}, {100, 0}})};
    for (Mark m : marks) {
        const Rect plain = markBounds(m, 1, 1);
        m.text = label(QString(), Style::Outside::top);
        EXPECT_EQ(markBounds(m, 1, 1), plain) << m.kind.name().toStdString();
        m.text = label(QStringLiteral("x"), Style::Outside::top);
        EXPECT_NE(markBounds(m, 1, 1), plain) << m.kind.name().toStdString();
    }
}

TEST(MarkBounds, ArrowLabelAddsItsTurnedChip)
{
    Mark arrow = make(MarkKind::Arrow{{0, 0}, {0, 200}});  // straight down: the chip turns a quarter
    arrow.text = label("Down we go");
    const auto layout = markTextLayout(arrow, 1);
    ASSERT_TRUE(layout);
    const Rect chip = Rect::fromQt(layout->transform.mapRect(layout->chip->toQt()));
    expectRect(markBounds(arrow, 1, 1), grownBy(Rect(0, 0, 0, 200), 10.05).united(chip));
    // Above the stroke in the label's own frame is to the right of a downward stroke.
    EXPECT_GT(chip.maxX(), 10.05);
    EXPECT_GT(chip.minX(), 0);
}

TEST(MarkBounds, InsideLabelWiderThanATinyBoxWidensTheBounds)
{
    // Wrapped at the font size (18) inside a 4-wide box, centred: the text
    // runs out of the box's sides, and the bounds follow what is drawn.
    Mark m = make(MarkKind::Rect{Rect(100, 100, 8, 60)});
    m.text = label(QStringLiteral("WWWW"));
    m.text->style.size = MarkWeight::large;
    const auto layout = markTextLayout(m, 1);
    ASSERT_TRUE(layout);
    const Rect b = markBounds(m, 1, 1);
    for (qsizetype i = 0; i < layout->lines.size(); ++i) {
        const QRectF ink = layout->lines[i].glyphs.boundingRect().translated(layout->origins[i].toQt());
        EXPECT_LE(b.minX(), ink.left());
        EXPECT_GE(b.maxX(), ink.right());
    }
    EXPECT_LT(b.minX(), 100 - 3.5 / 2 - 1);
}
