/*
 * Draws marks one at a time on a transparent canvas and fails when a clearly visible pixel falls
 * outside the rectangle markBounds reports, widened by the kind's shadow. cases() builds the table
 * of marks through make, outside and turned; the parameterised test runs once per row and repeats
 * the drawing at three scales. The row's step number goes both to drawMarks and to markBounds, so
 * the two measure the same digits. page and picture supply the pixels that marks may sample or
 * show, and pixelsOutside does the counting.
 */
#include "export/annotationrenderer.h"
#include "export/markbounds.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <ostream>
#include <string>

using namespace AnnotationRenderer;

// Every kind of mark, drawn alone on a clear canvas with a label: nothing it
// draws may lie outside its bounds, but for its soft shadow.

namespace {

using Style = MarkTextStyle;

constexpr QSize kCanvas{760, 560};
const Point kC{380, 280};  // the middle of the canvas: marks sit around it

// Offsets are from the canvas centre, so at(-90, 50) is (290, 330). The rows below stay within
// about a hundred units of it, which leaves room for labels and shadows at scale 2.
Point at(double x, double y) { return {kC.x + x, kC.y + y}; }
Rect rectAt(double x, double y, double w, double h) { return Rect(at(x, y), Size{w, h}); }

struct Case
{
    const char *name;
    Mark mark;
    // Number shown by a step mark, handed to both the drawing and the bounds; 9 and 10 in the
    // table cover one and two digits.
    qint64 step = 1;
};

// googletest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Gives the mark a long label whatever its kind, so a row that wants none must reset text. The
// label's size stays medium even when the mark's weight is large. The id is random, so the test
// reads it back from the mark for its step entry.
Mark make(MarkKind kind, MarkColor color, std::optional<MarkLook> look = {}, MarkWeight weight = MarkWeight::medium)
{
    Mark m = Mark::make(QUuid::createUuid(), std::move(kind), color, weight, {}, {}, {}, {}, look);
    m.text = MarkText{QStringLiteral("A label that is fairly long"),
                      Style{Style::Vertical::middle, Style::Align::centre, MarkWeight::medium, Style::Ink::mark, {}}};
    return m;
}

// Needs a mark that already has text, since the optional is dereferenced; marks from make do.
Mark outside(Mark m, Style::Outside where)
{
    m.text->style.outside = where;
    return m;
}

// The angle is in radians: 0.4 is about 23 degrees.
Mark turned(Mark m, double angle)
{
    m.rotation = angle;
    return m;
}

QList<Case> cases()
{
    QList<Case> out;
    // Takes the mark by value, so a mark changed after add would not reach the table.
    const auto add = [&](const char *name, Mark m, qint64 step = 1) { out.push_back({name, std::move(m), step}); };
    add("arrow", make(MarkKind::Arrow{at(-90, 50), at(90, -40)}, MarkColor::red));
    {
        Mark m = make(MarkKind::Arrow{at(90, 50), at(-90, -40)}, MarkColor::blue, MarkLook::minimal);
        m.head = ArrowHead::open;
        m.startHead = ArrowHead::dot;
        m.lineWidth = 4;
        add("arrowMinimal", m);
    }
    {
        Mark m = make(MarkKind::Arrow{at(-90, 0), at(90, 0)}, MarkColor::white, {}, MarkWeight::large);
        m.head = ArrowHead::bar;
        m.startHead = ArrowHead::triangle;
        add("arrowBarWhite", m);
    }
    add("curvedArrow", make(MarkKind::CurvedArrow{at(-90, 60), at(-60, -60), at(90, 20)}, MarkColor::orange));
    {
        Mark m = make(MarkKind::CurvedArrow{at(-90, 60), at(-60, -60), at(90, 20)}, MarkColor::violet,
                      MarkLook::minimal);
        m.head = ArrowHead::triangle;
        m.bothEnds = true;
        m.dashed = true;
        add("curvedArrowMinimal", m);
    }
    {
        Mark m = make(MarkKind::Line{at(-90, -25), at(90, 25)}, MarkColor::white);
        m.head = ArrowHead::classic;
        add("lineWhite", m);
    }
    {
        Mark m = make(MarkKind::Line{at(0, -80), at(0, 80)}, MarkColor::ink, MarkLook::minimal, MarkWeight::large);
        m.dotted = true;
        m.head = ArrowHead::bar;
        m.startHead = ArrowHead::bar;
        add("lineMinimalDotted", m);
    }
    add("path", make(MarkKind::Path{{at(-90, 50), at(-50, -40), at(0, 40), at(80, -30)}}, MarkColor::mint));
    {
        Mark m = make(MarkKind::Path{{at(-90, 50), at(-50, -40), at(0, 40), at(80, -30)}}, MarkColor::pink,
                      MarkLook::minimal);
        m.dashed = true;
        m.head = ArrowHead::dot;
        add("pathMinimal", m);
    }
    add("rect", turned(make(MarkKind::Rect{rectAt(-90, -50, 180, 100)}, MarkColor::red), 0.4));
    {
        Mark m = make(MarkKind::Rect{rectAt(-90, -50, 180, 100)}, MarkColor::blue, MarkLook::minimal);
        m.fill = 20;
        add("rectMinimalBelow", outside(m, Style::Outside::bottomRight));
    }
    add("rectWhiteLeft", outside(make(MarkKind::Rect{rectAt(-30, -50, 120, 100)}, MarkColor::white),
                                 Style::Outside::left));
    add("rectTurnedOutside",
        turned(outside(make(MarkKind::Rect{rectAt(-60, -30, 120, 60)}, MarkColor::red), Style::Outside::top), -0.7));
    add("ellipse", turned(make(MarkKind::Ellipse{rectAt(-90, -50, 180, 100)}, MarkColor::violet), 1.1));
    {
        Mark m = make(MarkKind::Ellipse{rectAt(-90, -50, 180, 100)}, MarkColor::orange, MarkLook::minimal);
        m.dotted = true;
        add("ellipseMinimalTop", outside(m, Style::Outside::top));
    }
    add("highlight", make(MarkKind::Highlight{rectAt(-100, -20, 200, 40)}, MarkColor::yellow));
    {
        Mark m = make(MarkKind::Scribble{rectAt(-100, -45, 210, 90)}, MarkColor::red);
        // Lines of different widths, all within the mark's own rectangle; the next row leaves the
        // list unset.
        m.lines = QList<Rect>{rectAt(-100, -40, 200, 16), rectAt(-100, -10, 150, 16), rectAt(-100, 20, 180, 16)};
        add("scribble", m);
    }
    add("scribbleNoLines", make(MarkKind::Scribble{rectAt(-100, -20, 190, 40)}, MarkColor::blue));
    add("hidePixelate", make(MarkKind::Hide{rectAt(-100, -50, 200, 100), HideStyle::pixelate}, MarkColor::blue));
    add("hideRedact", make(MarkKind::Hide{rectAt(-100, -50, 200, 100), HideStyle::redact}, MarkColor::blue));
    add("hideRedactRight",
        outside(make(MarkKind::Hide{rectAt(-100, -50, 120, 100), HideStyle::redact}, MarkColor::ink),
                Style::Outside::right));
    // Fractional positions put the marks between whole pixels, so rounding in the drawing or the
    // bounds has a chance to show.
    add("step9", make(MarkKind::Step{at(0.3, -0.4)}, MarkColor::red), 9);
    add("step10", make(MarkKind::Step{at(0.5, 0.5)}, MarkColor::yellow, {}, MarkWeight::large), 10);
    add("text", turned(make(MarkKind::Text{at(-60, -20), QStringLiteral("Text mark\ntwo lines")}, MarkColor::blue),
                       0.3));
    add("textMinimal", make(MarkKind::Text{at(-60, -20), QStringLiteral("Minimal")}, MarkColor::yellow,
                            MarkLook::minimal));
    add("callout", make(MarkKind::Callout{at(0, -60), at(-90, 70), QStringLiteral("Callout")}, MarkColor::violet));
    {
        Mark m = make(MarkKind::Callout{at(-80, 40), at(90, -70), QStringLiteral("Dotted")}, MarkColor::red,
                      MarkLook::minimal);
        m.dotted = true;
        add("calloutMinimal", m);
    }
    add("image", make(MarkKind::Image{rectAt(-80, -50, 160, 100), QStringLiteral("picture.png"), false},
                      MarkColor::red));
    add("ruler", make(MarkKind::Ruler{at(-90, 10), at(90, 30)}, MarkColor::orange));
    {
        Mark m = make(MarkKind::Ruler{at(-20, -90), at(10, 90)}, MarkColor::blue);
        // Without a label, the bounds have to hold for the ruler's own drawing, with no label's
        // room around it.
        m.text.reset();
        add("rulerSteep", m);
    }
    {
        Mark m = make(MarkKind::Ruler{at(-70, -70), at(70, 70)}, MarkColor::red);
        m.rulerUnits = RulerUnits::none;
        m.lineWidth = 8;
        add("rulerThickNoUnits", m);
    }
    add("swatch", make(MarkKind::Swatch{at(-20, 20), at(-80, -60), 0x3366CC}, MarkColor::ink));
    add("magnifier", make(MarkKind::Magnifier{at(-90, -60), 8, at(40, 30), 60}, MarkColor::ink));
    {
        Mark m = make(MarkKind::Magnifier{at(-90, -60), 0, at(40, 30), 40}, MarkColor::white);
        m.hidesConnector = true;
        add("magnifierNoConnector", m);
    }
    return out;
}

// How far a kind's soft shadow may reach past its bounds, in units: its
// offset and three sigmas of its blur (sigma = blur / 2).
double shadowReach(const Mark &m)
{
    // Three sigmas are 1.5 blurs: a step gives 2 + 1.5 × 5 = 9.5 units and a magnifier 10 + 1.5 ×
    // 26 = 49.
    const auto reach = [](double offset, double blur) { return offset + 1.5 * blur; };
    switch (m.kind.type()) {
    case MarkKind::arrow:
    case MarkKind::curvedArrow:
    case MarkKind::line:
    case MarkKind::path:
    case MarkKind::rect:
    case MarkKind::ellipse:
        return m.isMinimal() ? 0 : reach(1, 1.5);
    case MarkKind::step:
        return reach(2, 5);
    case MarkKind::text:
    case MarkKind::callout:
        return m.isMinimal() || m.plain.value_or(false) ? 0 : reach(3, 8);
    case MarkKind::magnifier:
        return reach(10, 26);
    // Other kinds, such as rulers, highlights and hides, get no allowance and must keep within the
    // bounds themselves.
    default:
        return 0;
    }
}

// Backdrop with a gradient and slightly sloping dark lines, so that pixelating or magnifying it
// gives varied output, which a flat colour would not.
QImage page()
{
    QImage img(kCanvas, QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, img.width(), img.height());
    g.setColorAt(0, QColor(236, 240, 246));
    g.setColorAt(1, QColor(60, 80, 120));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(20, 20, 20));
    for (int y = 20; y < img.height(); y += 24)
        p.drawLine(0, y, img.width(), y + 7);
    return img;
}

QImage picture()
{
    QImage img(160, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(255, 120, 40));
    return img;
}

// Result of a scan. first and alpha describe the first offending pixel in row order and mean
// nothing while count is 0; they feed the failure message.
struct Outside
{
    int count = 0;
    QPoint first;
    int alpha = 0;
};

// Pixels above alpha 64 (a quarter) whose square does not meet the rectangle.
Outside pixelsOutside(const QImage &img, const Rect &r)
{
    Outside o;
    for (int y = 0; y < img.height(); ++y) {
        // RGBA8888 stores red, green, blue and alpha in that byte order on any platform, hence the
        // offset of 3. An image with another layout would be read wrongly here.
        const auto *line = reinterpret_cast<const uchar *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int a = line[4 * x + 3];
            if (a <= 64)
                continue;
            // Pixel x covers x to x + 1, so a pixel partly inside counts as inside: with maxX
            // 10.2, pixel 10 passes and pixel 11 is counted. With an empty rectangle at the origin
            // no pixel passes, which the test uses to count all ink.
            if (x + 1 > r.minX() && x < r.maxX() && y + 1 > r.minY() && y < r.maxY())
                continue;
            if (o.count++ == 0) {
                o.first = {x, y};
                o.alpha = a;
            }
        }
    }
    return o;
}

class DrawnInsideBounds : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(DrawnInsideBounds, EveryInkedPixelLiesInside)
{
    const Case &c = GetParam();
    const QImage base = page();
    const LayerPictures pictures{{QStringLiteral("picture.png"), picture()}};
    for (double scale : {1.0, 1.5, 2.0}) {
        QImage img(kCanvas, QImage::Format_RGBA8888_Premultiplied);
        img.fill(Qt::transparent);
        StepNumbers steps;
        steps.insert(c.mark.id, c.step);
        {
            // The block ends the painter before the pixels are read.
            QPainter p(&img);
            ASSERT_TRUE(drawMarks({c.mark}, p, &base, steps, pictures, &base, scale));
        }
        // Shadow lengths are in units, so they grow with the mark's size scale and the output
        // scale: 9.5 units are 19 pixels at scale 2 when sizeScale is 1.
        const double u = c.mark.sizeScale() * scale;
        const Rect bounds = markBounds(c.mark, scale, c.step);
        const double reach = shadowReach(c.mark) * u;
        // A negative inset grows the rectangle.
        const Rect allowed = bounds.insetBy(-reach, -reach);
        // Ink that ran off the canvas could not be seen, so the widened bounds have to fit on it
        // before the pixel count means anything.
        ASSERT_TRUE(Rect(0, 0, kCanvas.width(), kCanvas.height()).contains(allowed)) << c.name << " at " << scale;
        const Outside o = pixelsOutside(img, allowed);
        EXPECT_EQ(o.count, 0) << c.name << " at scale " << scale << ": first at (" << o.first.x() << ", "
                              << o.first.y() << ") alpha " << o.alpha << ", bounds " << bounds.minX() << ", "
                              << bounds.minY() << " – " << bounds.maxX() << ", " << bounds.maxY();
        // Something was drawn (the bounds are not vacuous).
        EXPECT_GT(pixelsOutside(img, Rect(0, 0, 0, 0)).count, 0) << c.name;
    }
}

// The row names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryKind, DrawnInsideBounds, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
