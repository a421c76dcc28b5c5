/*
 * Turns built-in path strings into icons. glyphStroke parses a glyph's strings through glyphPath,
 * which reads them with a PathScanner, then adds circles and boxes; glyphFill builds the solid
 * parts. Both work on the 16-unit grid and scale at the end. BoardIcon::paint strokes the first
 * result and fills the second in one colour, and pixmap does the same into a new image. Paths are
 * built again for each paint, with only the table kept between calls.
 */
#include "ui/boardicon.h"

#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QChar>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace {

struct GlyphSpec
{
    const char *name;
    std::initializer_list<const char *> paths;
};

const GlyphSpec &spec(BoardGlyph g)
{
    static const GlyphSpec specs[] = {
        {"ellipsis", {}},
        {"chevronDown", {"M3.5 6L8 10.5 12.5 6"}},
        {"chevronRight", {"M6 3.5L10.5 8 6 12.5"}},
        {"pen", {"M10.8 2.7l2.5 2.5-7.6 7.6-3.1.6.6-3.1z"}},
        {"check", {"M3 8.6l3.1 3L13 4.6"}},
        {"dot", {}},
        {"trash", {"M2.8 4.3h10.4M6.3 4.3V2.8h3.4v1.5M4.2 4.3l.6 9h6.4l.6-9"}},
        {"copy", {"M10.7 5.3V3.9c0-.9-.7-1.6-1.6-1.6H3.9c-.9 0-1.6.7-1.6 1.6v5.2c0 .9.7 1.6 1.6 1.6h1.4"}},
        {"save", {"M8 2.5v7.5M4.8 7l3.2 3.2L11.2 7M3 12.8h10"}},
        {"timer", {"M8 6.3V9l1.8 1.2M6.5 1.8h3"}},
        {"warning", {"M8 2.2l6.2 11H1.8z", "M8 6.5v3.2M8 11.6v.1"}},
        {"folder", {"M2 4.5c0-.8.6-1.4 1.4-1.4h3l1.4 1.6h4.8c.8 0 1.4.6 1.4 1.4v5.6c0 .8-.6 1.4-1.4 1.4H3.4c-.8 0-1.4-.6-1.4-1.4z"}},
        {"panelRight", {"M10.2 3.2v9.6"}},
        {"panelLeft", {"M5.8 3.2v9.6"}},
        {"panelTop", {"M2.8 6.2h10.4"}},
        {"panelBottom", {"M2.8 9.8h10.4"}},
        {"pin", {"M5.8 2.5h4.4", "M6.8 2.5v3.8L4.8 9h6.4L9.2 6.3V2.5", "M8 9v4.5"}},
        {"pinOn", {"M5.8 2.5h4.4", "M6.8 2.5v3.8L4.8 9h6.4L9.2 6.3V2.5", "M8 9v4.5"}},
        {"stack", {"M5 3.5h7.5c.55 0 1 .45 1 1V10"}},
        {"expand", {"M9.5 2.5h4v4M6.5 13.5h-4v-4M13.5 2.5L9 7M2.5 13.5L7 9"}},
        {"collapse", {"M9.5 2.5v4h4M6.5 13.5v-4h-4M13.5 2.5L9.5 6.5M2.5 13.5L6.5 9.5"}},
        {"xmark", {"M4 4l8 8M12 4l-8 8"}},
        {"plus", {"M8 2.5v11M2.5 8h11"}},
        {"gear", {"M8 1.6v1.8M8 12.6v1.8M1.6 8h1.8M12.6 8h1.8M3.5 3.5l1.3 1.3M11.2 11.2l1.3 1.3M3.5 12.5l1.3-1.3M11.2 4.8l1.3-1.3"}},
        {"keyboard", {"M4.6 7.2h.1M7 7.2h.1M9.4 7.2h.1M11.8 7.2h.1M5.2 9.6h5.6"}},
        {"pencil", {"M10.4 2.6l2.5 2.5-7 7-3.1.6.6-3.1z", "M2.4 14.3h11.2"}},
    };
    // Rows are picked by the enum's numeric value, so they must stand in the order of BoardGlyph.
    // This check catches a missing or extra row, but not two that are swapped.
    static_assert(std::size(specs) == allBoardGlyphs.size());
    return specs[size_t(g)];
}

constexpr qreal gridCornerRadius = 1.6;

// Boxes that glyphStroke adds to the parsed strings. The four panel glyphs share one frame, and
// their strings supply just the dividing line.
std::optional<QRectF> strokedRect(BoardGlyph g)
{
    switch (g) {
    case BoardGlyph::copy: return QRectF(5.3, 5.3, 8.2, 8.2);
    case BoardGlyph::panelRight:
    case BoardGlyph::panelLeft:
    case BoardGlyph::panelTop:
    case BoardGlyph::panelBottom: return QRectF(2.3, 3.2, 11.4, 9.6);
    case BoardGlyph::stack: return QRectF(2.5, 5.5, 9, 7);
    case BoardGlyph::keyboard: return QRectF(1.8, 4.4, 12.4, 7.6);
    default: return std::nullopt;
    }
}

void addCircle(QPainterPath &path, QPointF centre, qreal radius)
{
    path.addEllipse(centre, radius, radius);
}

// Width and height scale separately: at 32 × 16, grid point (8, 8) lands on (16, 8). Only the
// geometry is scaled here; the pen's width comes from BoardIcon::strokeWidth.
QPainterPath scaled(const QPainterPath &path, QSizeF size)
{
    return QTransform::fromScale(size.width() / 16, size.height() / 16).map(path);
}

bool isSeparator(char32_t c)
{
    return c == U' ' || c == U',' || c == U'\n';
}

bool isLetter(char32_t c)
{
    return QChar::isLetter(c);
}

} // namespace

QString boardGlyphName(BoardGlyph glyph)
{
    return QString::fromLatin1(spec(glyph).name);
}

QStringList boardGlyphPaths(BoardGlyph glyph)
{
    QStringList out;
    for (const char *p : spec(glyph).paths)
        out << QString::fromLatin1(p);
    return out;
}

QPainterPath glyphStroke(BoardGlyph glyph, QSizeF size)
{
    QPainterPath path;
    for (const QString &data : boardGlyphPaths(glyph))
        path.addPath(glyphPath(data));
    // glyphPath knows no arc command, so circles are added here, in grid units and before scaling.
    if (glyph == BoardGlyph::timer)
        addCircle(path, {8, 9}, 5.2);
    if (glyph == BoardGlyph::gear) {
        addCircle(path, {8, 8}, 4.4);
        addCircle(path, {8, 8}, 1.8);
    }
    if (const auto rect = strokedRect(glyph))
        path.addPath(continuousRoundedRect(*rect, gridCornerRadius));
    return scaled(path, size);
}

QPainterPath glyphFill(BoardGlyph glyph, QSizeF size)
{
    QPainterPath path;
    switch (glyph) {
    case BoardGlyph::ellipsis:
        for (qreal x : {3.5, 8.0, 12.5})
            addCircle(path, {x, 8}, 0.9);
        break;
    case BoardGlyph::dot:
        addCircle(path, {8, 8}, 2.6);
        break;
    case BoardGlyph::pinOn:
        // The pin's body again, closed with z. pin and pinOn have the same stroke strings, so this
        // fill is what tells them apart.
        path = glyphPath(u"M6.8 2.5v3.8L4.8 9h6.4L9.2 6.3V2.5z");
        break;
    default:
        // Other glyphs have no solid part; the empty path makes the fill step in paint draw
        // nothing.
        break;
    }
    return scaled(path, size);
}

PathScanner::PathScanner(QStringView data)
{
    // Code points: a surrogate pair is one character, as a reader sees it.
    const QList<uint> ucs4 = data.toUcs4();
    m_chars.assign(ucs4.begin(), ucs4.end());
}

void PathScanner::skipSeparators()
{
    while (!atEnd() && isSeparator(peek()))
        advance();
}

// A second point or a sign ends the number without being consumed, so packed data splits without
// separators: "1.5.5" reads as 1.5 and .5, and "3-2" as 3 and -2. There is no exponent form, as
// the letter e ends the number too. Characters already taken stay consumed when the result is
// nullopt, so a caller cannot try them again.
std::optional<double> PathScanner::number()
{
    skipSeparators();
    if (atEnd() || isLetter(peek()))
        return std::nullopt;
    QByteArray text;
    bool ascii = true;
    auto take = [&](char32_t c) {
        if (c < 0x80)
            text += char(c);
        else
            ascii = false;  // a digit of another script: no number, as below
        advance();
    };
    if (peek() == U'-' || peek() == U'+')
        take(peek());
    bool sawPoint = false;
    while (!atEnd()) {
        const char32_t c = peek();
        if (c == U'.' && !sawPoint) {
            sawPoint = true;
            take(c);
        } else if (QChar::isNumber(c)) {
            take(c);
        } else {
            break;
        }
    }
    if (!ascii || text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Hundreds of digits overflow to infinity, which no drawing can use: it
    // counts as no number and ends the path like any other malformed data.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QPainterPath glyphPath(QStringView data)
{
    QPainterPath path;
    PathScanner scanner(data);
    QPointF current(0, 0);
    QPointF subpathStart(0, 0);
    // Data that opens with numbers is read as a move: "2 3 5 6" moves to (2, 3) and draws a line
    // to (5, 6).
    char32_t command = U'M';
    std::optional<QPointF> control;  // the last curve's second control point

    while (true) {
        scanner.skipSeparators();
        if (scanner.atEnd())
            return path;
        const char32_t next = scanner.peek();
        if (isLetter(next)) {
            scanner.advance();
            if (next == U'z' || next == U'Z') {
                path.closeSubpath();
                // Closing returns the pen to where the subpath began, so a relative command after
                // z counts from there: "M2 2h4v4zl1 1" ends at (3, 3).
                current = subpathStart;
                control.reset();
                command = next;
                continue;
            }
            // Without a new letter the previous command stays in force, so "L1 1 2 2" draws two
            // lines.
            command = next;
        }

        const bool relative = QChar::isLower(command);
        // The base is fixed for the whole command, so all points of a relative curve count from
        // its start, not from each other. From (10.7, 3.9), "c0-.9-.7-1.6-1.6-1.6" has control
        // points (10.7, 3) and (10, 2.3) and ends at (9.1, 2.3).
        const QPointF base = relative ? current : QPointF(0, 0);
        auto point = [&]() -> std::optional<QPointF> {
            const auto x = scanner.number();
            if (!x)
                return std::nullopt;
            const auto y = scanner.number();
            if (!y)
                return std::nullopt;
            return base + QPointF(*x, *y);
        };

        switch (QChar::toUpper(command)) {
        case U'M': {
            const auto p = point();
            if (!p)
                return path;
            path.moveTo(*p);
            current = subpathStart = *p;
            // Further pairs after a move are lines of the same kind: "m1 1 2 0" moves to (1, 1)
            // and draws to (3, 1).
            command = relative ? U'l' : U'L';
            control.reset();
            break;
        }
        case U'L': {
            const auto p = point();
            if (!p)
                return path;
            path.lineTo(*p);
            current = *p;
            control.reset();
            break;
        }
        case U'H': {
            const auto x = scanner.number();
            if (!x)
                return path;
            // The base is zero for the absolute form, so one sum serves both H and h; y stays as
            // it was.
            current.setX(*x + base.x());
            path.lineTo(current);
            control.reset();
            break;
        }
        case U'V': {
            const auto y = scanner.number();
            if (!y)
                return path;
            current.setY(*y + base.y());
            path.lineTo(current);
            control.reset();
            break;
        }
        case U'C': {
            const auto c1 = point();
            // Each point is read only if the one before it was found, and nothing is drawn until
            // all three are there, so an incomplete curve leaves the path as it was.
            const auto c2 = c1 ? point() : std::nullopt;
            const auto end = c2 ? point() : std::nullopt;
            if (!end)
                return path;
            path.cubicTo(*c1, *c2, *end);
            current = *end;
            control = *c2;
            break;
        }
        case U'S': {
            // Mirrors the last control point about the current one for a smooth join: with current
            // (4, 4) and control (3, 2), c1 is (5, 6). Both are absolute already, so the base is
            // not added. Commands other than C and S clear control, and then the curve starts with
            // c1 at the current point.
            const QPointF c1 = control ? 2 * current - *control : current;
            const auto c2 = point();
            const auto end = c2 ? point() : std::nullopt;
            if (!end)
                return path;
            path.cubicTo(c1, *c2, *end);
            current = *end;
            control = *c2;
            break;
        }
        default:
            // Q, T, A, any other letter, and numbers after a close.
            return path;
        }
    }
}

void BoardIcon::paint(QPainter &p, QPointF topLeft, const QColor &color) const
{
    UI_ASSERT_MAIN_THREAD();
    const QSizeF box(size, size);
    p.save();
    p.translate(topLeft);
    p.setRenderHint(QPainter::Antialiasing);
    // The round caps also turn very short segments, such as the "v.1" in warning, into visible
    // dots.
    QPen pen(color, strokeWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(glyphStroke(glyph, box));
    // Without a pen the solid parts keep their exact size instead of growing by half a stroke.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(glyphFill(glyph, box));
    p.restore();
}

QPixmap BoardIcon::pixmap(const QColor &color, qreal devicePixelRatio) const
{
    // Rounded up so that the icon is not cut off: 14 points at a ratio of 1.25 are 17.5 device
    // pixels, so the side is 18.
    const int side = int(std::ceil(size * devicePixelRatio));
    QPixmap pm(side, side);
    // Set before the painter is opened, so that paint can keep working in points.
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(p, {0, 0}, color);
    return pm;
}
