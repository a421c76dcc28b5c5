/*
 * Answers questions about a mark and makes changed copies of it. Most geometry methods visit the
 * kind's payload, with one handler for the two-point kinds, one for the kinds holding a rect, and
 * separate ones for the rest. The effective values resolve optional fields in a fixed order, an
 * explicit setting before a flag and a flag before the default. Moving or resizing works on a
 * copy, so the mark it is called on stays as it was.
 */
#include "model/mark.h"

#include "model/overloaded.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>

namespace {

// Indexed by Case, and fromName() casts the index back, so the order has to follow the enum: index
// 3 is the spotlight in both directions.
constexpr std::array<const char16_t *, MarkKind::caseCount> kKindNames = {
    u"arrow", u"curvedArrow", u"rect", u"spotlight", u"ellipse", u"highlight",
    u"scribble", u"hide", u"step", u"text", u"image", u"line",
    u"path", u"callout", u"ruler", u"swatch", u"magnifier"};

// The curved arrow also has two ends but is kept out, because its control point must count in the
// bounds and move along.
template<typename T>
concept TwoPoint = std::is_same_v<T, MarkKind::Arrow> || std::is_same_v<T, MarkKind::Line>
    || std::is_same_v<T, MarkKind::Ruler>;

// Matches by the member's name and type, so a new payload with a `rect` joins these handlers
// without being listed.
template<typename T>
concept RectBased = requires(T t) {
    { t.rect } -> std::convertible_to<Rect>;
};

Rect spanning(Point a, Point b)
{
    // The size is never negative, whichever way the line was drawn: (10, 4) to (2, 9) gives origin
    // (2, 4) and size 8 by 5.
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

Rect square(Point centre, double radius)
{
    return Rect(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
}

} // namespace

QString MarkKind::name(Case c) { return QString::fromUtf16(kKindNames[c]); }

std::optional<MarkKind::Case> MarkKind::fromName(QStringView name)
{
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        // The comparison is exact and case-sensitive.
        if (name == QStringView(kKindNames[i]))
            return static_cast<Case>(i);
    }
    return std::nullopt;
}

Mark Mark::make(const QUuid &id, Kind kind, MarkColor color, MarkWeight weight,
                std::optional<double> rotation, std::optional<QList<Rect>> lines,
                std::optional<qint64> sizeStep, std::optional<quint32> hex,
                std::optional<MarkLook> look)
{
    Mark m;
    m.id = id;
    m.kind = std::move(kind);
    m.color = color;
    m.weight = weight;
    m.rotation = rotation;
    m.lines = std::move(lines);
    m.sizeStep = sizeStep;
    m.hex = hex;
    m.look = look;
    return m;
}

// The mask keeps the low 24 bits, so 0xFF112233 becomes 0x112233.
quint32 Mark::rgb() const { return (hex ? *hex : color.rgb()) & 0xFFFFFF; }

ArrowHead Mark::effectiveHead() const
{
    if (head)
        return *head;
    return kind.is<Kind::Line>() ? ArrowHead::none : ArrowHead::classic;
}

ArrowHead Mark::effectiveStartHead() const
{
    if (startHead)
        return *startHead;
    // The start copies the end's head, so a line with both ends set but no head chosen still has
    // none at either end.
    if (bothEnds.value_or(false))
        return effectiveHead();
    return ArrowHead::none;
}

double Mark::effectiveLineWidth() const
{
    // An explicit width wins over the hairline flag.
    if (lineWidth)
        return *lineWidth;
    if (hairline.value_or(false))
        return 0.5;
    return weight.minimalLineWidth();
}

bool Mark::prefersDarkText() const
{
    if (!hex)
        return color.isLight();
    return MarkColor::luminance(*hex) > 0.45;
}

bool Mark::isBright() const { return MarkColor::luminance(rgb()) > 0.3; }

std::optional<Segment> Mark::endpoints() const
{
    return std::visit(
        Overloaded{
            []<TwoPoint T>(const T &k) -> std::optional<Segment> { return Segment{k.from, k.to}; },
            [](const Kind::CurvedArrow &k) -> std::optional<Segment> {
                return Segment{k.from, k.to};
            },
            [](const Kind::Path &k) -> std::optional<Segment> {
                // A single point gives no direction, so such a path has no endpoints.
                if (k.points.size() < 2)
                    return std::nullopt;
                return Segment{k.points.first(), k.points.last()};
            },
            [](const auto &) -> std::optional<Segment> { return std::nullopt; },
        },
        kind.payload);
}

bool Mark::acceptsLabel() const
{
    switch (kind.type()) {
    case Kind::arrow:
    case Kind::curvedArrow:
    case Kind::rect:
    case Kind::ellipse:
    case Kind::line:
    case Kind::path:
    case Kind::ruler:
        return true;
    case Kind::hide: {
        // The pointer cannot be null here, since the switch has already found the hide case.
        const HideStyle s = kind.get<Kind::Hide>()->style;
        return s == HideStyle::redact || s == HideStyle::lineRedact || s == HideStyle::wordRedact;
    }
    default:
        return false;
    }
}

Rect Mark::bounds() const
{
    // There is no catch-all handler, so a new kind without a rect fails to compile until its box
    // is defined. Steps and texts give an empty box at their point, as their drawn size is not
    // part of the geometry.
    return std::visit(
        Overloaded{
            []<TwoPoint T>(const T &k) { return spanning(k.from, k.to); },
            [](const Kind::Callout &k) { return spanning(k.chip, k.anchor); },
            [](const Kind::Swatch &k) { return spanning(k.chip, k.pixel); },
            [](const Kind::CurvedArrow &k) { return curveBounds(k.from, k.control, k.to); },
            [](const Kind::Step &k) { return Rect(k.center, Size{}); },
            [](const Kind::Text &k) { return Rect(k.origin, Size{}); },
            [](const Kind::Path &k) {
                Rect r = Rect::null();
                for (const Point &p : k.points)
                    r = r.united(Rect(p, Size{}));
                return r;
            },
            [](const Kind::Magnifier &k) {
                return square(k.spot, k.spotRadius).united(square(k.centre, k.radius));
            },
            []<RectBased T>(const T &k) { return k.rect.standardized(); },
        },
        kind.payload);
}

Rect Mark::curveBounds(Point from, Point control, Point to)
{
    // The range of one coordinate along the curve: its two ends, widened by the turning point
    // where the derivative is zero. For 0, 10, 0 the divisor is -20, t is 0.5 and the value there
    // is 5, so the range is 0 to 5 and does not reach the control point's 10.
    const auto axis = [](double p0, double p1, double p2) {
        double lo = std::min(p0, p2), hi = std::max(p0, p2);
        const double d = p0 - 2 * p1 + p2;
        // With a divisor near zero the coordinate runs almost evenly from end to end, so the ends
        // bound it and the division is avoided.
        if (std::abs(d) > 1e-4) {
            const double t = (p0 - p1) / d;
            // A turning point outside this range lies beyond the drawn part of the curve.
            if (t > 0 && t < 1) {
                const double v = (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * p1 + t * t * p2;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        return std::pair{lo, hi};
    };
    const auto [x0, x1] = axis(from.x, control.x, to.x);
    const auto [y0, y1] = axis(from.y, control.y, to.y);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::optional<Rect> Mark::rect() const
{
    // The rect comes back as stored, whereas bounds() standardizes it.
    return std::visit(Overloaded{
                          []<RectBased T>(const T &k) -> std::optional<Rect> { return k.rect; },
                          [](const auto &) -> std::optional<Rect> { return std::nullopt; },
                      },
                      kind.payload);
}

bool Mark::isRotatable() const
{
    return kind.is<Kind::Rect>() || kind.is<Kind::Ellipse>() || kind.is<Kind::Text>();
}

double Mark::sizeScale() const
{
    if (!sizeStep)
        return 1;
    // A hand-edited step far beyond any real one still gives a finite factor.
    const qint64 step = std::clamp<qint64>(*sizeStep, 0, 64);
    // Step 3 gives 8; a negative step counts as 0 and gives 1.
    return std::ldexp(1.0, static_cast<int>(step));
}

Mark Mark::withRect(const Rect &r) const
{
    Mark m = *this;
    // Only the payload's rect changes. The text-line boxes and the reach stay where they were,
    // unlike in offsetBy().
    std::visit(Overloaded{
                   [&r]<RectBased T>(T &k) { k.rect = r; },
                   [](auto &) {},
               },
               m.kind.payload);
    return m;
}

Mark Mark::offsetBy(double dx, double dy) const
{
    const Point d{dx, dy};
    Mark m = *this;
    std::visit(Overloaded{
                   [d]<TwoPoint T>(T &k) {
                       k.from += d;
                       k.to += d;
                   },
                   [d](Kind::CurvedArrow &k) {
                       k.from += d;
                       // The control point moves with the ends, or the curve would change its
                       // shape.
                       k.control += d;
                       k.to += d;
                   },
                   [d](Kind::Step &k) { k.center += d; },
                   [d](Kind::Text &k) { k.origin += d; },
                   [d](Kind::Path &k) {
                       // Iterating the copy's list for writing detaches it from the shared data,
                       // so the source mark keeps its points.
                       for (Point &p : k.points)
                           p += d;
                   },
                   [d](Kind::Callout &k) {
                       k.chip += d;
                       k.anchor += d;
                   },
                   [d](Kind::Swatch &k) {
                       k.chip += d;
                       k.pixel += d;
                   },
                   [d](Kind::Magnifier &k) {
                       k.spot += d;
                       k.centre += d;
                   },
                   [dx, dy]<RectBased T>(T &k) { k.rect = k.rect.offsetBy(dx, dy); },
               },
               m.kind.payload);
    // The line boxes and the reach lie outside the payload but in the same canvas space, so they
    // need the same shift to stay with the mark.
    if (m.lines) {
        for (Rect &r : *m.lines)
            r = r.offsetBy(dx, dy);
    }
    if (m.reach)
        m.reach = m.reach->offsetBy(dx, dy);
    return m;
}
