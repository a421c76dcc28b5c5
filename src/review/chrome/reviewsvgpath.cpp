/*
 * Reads SVG path data into a painter path in two passes. The first turns the text into a flat list
 * of commands and numbers; the second walks that list, keeping the pen position, the subpath's
 * start and the last cubic control point. Malformed input is not reported: unreadable characters
 * are dropped and missing operands read as 0. Each turn of either loop consumes something, so both
 * end. The optional `steps` counts those turns.
 */
#include "review/chrome/reviewsvgpath.h"

#include <QString>

#include <cmath>
#include <numbers>

namespace ReviewSVGPath {
namespace {

// ASCII digits only; QChar::isDigit would also accept those of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Collects a number's characters from `i`: sign, digits with one point, and
// an exponent when digits came before it. Returns the index after them.
qsizetype scanNumber(QStringView text, qsizetype i)
{
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // A second point ends the number, so "1.5.5" reads as 1.5 and .5. A sign inside the digits
    // ends it too: ".4-.6" is two numbers.
    bool point = false;
    bool digits = false;
    while (i < n) {
        if (isDigit(text[i])) {
            digits = true;
        } else if (text[i] == u'.' && !point) {
            point = true;
        } else {
            break;
        }
        ++i;
    }
    // The exponent is taken only when a digit follows it. For "2e" the returned index stays before
    // the "e", and the number is 2.
    if (digits && i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j]))
                ++j;
            return j;
        }
    }
    return i;
}

} // namespace

QList<Token> tokens(QStringView text, Steps *steps)
{
    QList<Token> out;
    QChar lastCommand;
    int count = 0;  // numbers read since the last command
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (steps)
            ++steps->tokenizer;
        const QChar c = text[i];
        // A lower-case "e" is no command; a stray one falls through to the last branch and is
        // dropped.
        if (c.isLetter() && c != u'e') {
            out.append(Token::commandToken(c));
            lastCommand = c;
            count = 0;
            ++i;
        } else if (c == u' ' || c == u',') {
            ++i;
        } else if ((lastCommand == u'A' || lastCommand == u'a') && (count % 7 == 3 || count % 7 == 4)
                   && (c == u'0' || c == u'1')) {
            // The fourth and fifth of an arc's seven operands are one-character flags that may
            // touch what follows: "0114" gives 0, 1 and 14. The remainder by 7 keeps this working
            // when one command letter carries several arcs.
            out.append(Token::numberToken(c == u'1' ? 1 : 0));
            ++count;
            ++i;
        } else {
            const qsizetype end = scanNumber(text, i);
            bool ok = false;
            // A lone sign or point is scanned but fails to convert; it is dropped without being
            // counted, which keeps the arc's operand positions right.
            const double value = end > i ? text.mid(i, end - i).toDouble(&ok) : 0;
            if (ok && std::isfinite(value)) {
                out.append(Token::numberToken(value));
                ++count;
            }
            // Moves on by at least one character, even when nothing could be scanned. Tabs and
            // line breaks are passed over this way.
            i = end > i ? end : i + 1;
        }
    }
    return out;
}

namespace {

class Parser
{
public:
    // Keeps a reference to the token list, which must outlive the parser.
    Parser(const QList<Token> &tokens, Steps *steps) : m_tokens(tokens), m_steps(steps) {}

    QPainterPath run()
    {
        while (m_next < m_tokens.size()) {
            if (m_steps)
                ++m_steps->parser;
            const Token &t = m_tokens[m_next];
            // A number where a command could stand repeats the last command, so "L1 2 3 4" draws
            // two lines.
            if (t.isCommand()) {
                m_command = t.command;
                ++m_next;
                if (m_command == u'Z' || m_command == u'z') {
                    m_path.closeSubpath();
                    // Closing puts the pen back at the subpath's start, from which a following
                    // relative command is measured.
                    m_current = m_start;
                    m_lastWasCubic = false;
                    continue;
                }
            } else if (m_command == u'Z' || m_command == u'z') {
                // Numbers after a close belong to no command and are dropped one at a time.
                ++m_next;
                continue;
            }
            runOnce();
        }
        return m_path;
    }

private:
    // The next operand; a missing one reads as 0 and consumes nothing.
    double operand()
    {
        if (m_next < m_tokens.size() && !m_tokens[m_next].isCommand())
            return m_tokens[m_next++].number;
        return 0;
    }
    QPointF point(bool relative, QPointF origin)
    {
        // Read into named values because C++ does not fix the order in which function arguments
        // are evaluated, and x must be taken before y.
        const double x = operand();
        const double y = operand();
        return relative ? origin + QPointF(x, y) : QPointF(x, y);
    }

    void runOnce()
    {
        const bool relative = m_command.isLower();
        // The pen position before the command. All points of a relative curve are measured from
        // it, not from one another.
        const QPointF origin = m_current;
        bool cubic = false;
        switch (m_command.toUpper().unicode()) {
        case u'M': {
            const QPointF p = point(relative, origin);
            m_path.moveTo(p);
            m_current = m_start = p;
            // Further pairs after a move are lines, so "M1 2 3 4" moves to (1, 2) and draws to (3,
            // 4).
            m_command = relative ? u'l' : u'L';
            break;
        }
        case u'L':
            m_current = point(relative, origin);
            m_path.lineTo(m_current);
            break;
        case u'H':
            m_current.setX(operand() + (relative ? origin.x() : 0));
            m_path.lineTo(m_current);
            break;
        case u'V':
            m_current.setY(operand() + (relative ? origin.y() : 0));
            m_path.lineTo(m_current);
            break;
        case u'C': {
            const QPointF c1 = point(relative, origin);
            const QPointF c2 = point(relative, origin);
            const QPointF end = point(relative, origin);
            curve(c1, c2, end);
            cubic = true;
            break;
        }
        case u'S': {
            // Mirrors the last control point through the pen: with the pen at (10, 10) and the
            // control at (8, 6) it gives (12, 14). Without a cubic just before, the pen position
            // itself serves.
            const QPointF c1 = m_lastWasCubic ? 2 * m_current - m_lastControl : m_current;
            const QPointF c2 = point(relative, origin);
            const QPointF end = point(relative, origin);
            curve(c1, c2, end);
            cubic = true;
            break;
        }
        case u'Q': {
            const QPointF c = point(relative, origin);
            m_current = point(relative, origin);
            m_path.quadTo(c, m_current);
            break;
        }
        case u'A': {
            const double rx = operand();
            const double ry = operand();
            const double angle = operand();
            const bool large = operand() != 0;
            const bool sweep = operand() != 0;
            const QPointF end = point(relative, origin);
            arc(rx, ry, angle, large, sweep, end);
            m_current = end;
            break;
        }
        default:
            // A letter we do not read: it draws nothing and skips one number.
            if (m_next < m_tokens.size() && !m_tokens[m_next].isCommand())
                ++m_next;
            break;
        }
        // Set on every path through the switch, so a line between two curves stops the second from
        // mirroring a stale control point.
        m_lastWasCubic = cubic;
    }

    void curve(QPointF c1, QPointF c2, QPointF end)
    {
        m_path.cubicTo(c1, c2, end);
        m_lastControl = c2;
        m_current = end;
    }

    // The end-point to centre conversion of SVG 1.1's implementation notes.
    void arc(double rx, double ry, double angle, bool large, bool sweep, QPointF end)
    {
        // A zero radius would divide by zero below, and so would equal end points, which make
        // `den` zero.
        if (rx == 0 || ry == 0 || end == m_current) {
            m_path.lineTo(end);
            return;
        }
        constexpr double pi = std::numbers::pi;
        const double phi = angle * pi / 180;
        const double cosPhi = std::cos(phi);
        const double sinPhi = std::sin(phi);
        rx = std::abs(rx);
        ry = std::abs(ry);
        const double dx = (m_current.x() - end.x()) / 2;
        const double dy = (m_current.y() - end.y()) / 2;
        // Half the chord, turned into the ellipse's own axes; the centre is found there and turned
        // back afterwards.
        const double x1 = cosPhi * dx + sinPhi * dy;
        const double y1 = -sinPhi * dx + cosPhi * dy;
        const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
        // The radii are too small to reach both ends, so both grow by the same factor and keep
        // their ratio. For a level chord of 10 and radii of 2, lambda is 25 / 4 = 6.25, the factor
        // 2.5 and the new radii 5.
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // Rounding can push `num` just below zero when the ends lie a full diameter apart; the
        // clamp keeps the root from becoming NaN.
        double coefficient = std::sqrt(std::max(0.0, num / den));
        // Two ellipses fit the same ends and radii; comparing the flags selects which centre is
        // used.
        if (large == sweep)
            coefficient = -coefficient;
        const double cxp = coefficient * rx * y1 / ry;
        const double cyp = -coefficient * ry * x1 / rx;
        const double cx = cosPhi * cxp - sinPhi * cyp + (m_current.x() + end.x()) / 2;
        const double cy = sinPhi * cxp + cosPhi * cyp + (m_current.y() + end.y()) / 2;
        const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
        const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
        const double theta1 = std::atan2(uy, ux);
        // The signed angle between the two radii, at most half a turn. The branches below add or
        // take off a full turn so that it runs the way `sweep` asks: -90 degrees with `sweep` set
        // becomes 270.
        double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        if (!sweep && delta > 0)
            delta -= 2 * pi;
        else if (sweep && delta < 0)
            delta += 2 * pi;
        // The arc is drawn as straight pieces of roughly 22.5 degrees, four at the least. The
        // count is rounded down, so 100 degrees gives 4 pieces of 25.
        const int segments = std::max(int(std::floor(std::abs(delta) / (pi / 8))), 4);
        for (int k = 1; k < segments; ++k) {
            const double theta = theta1 + k * delta / segments;
            const double c = std::cos(theta), s = std::sin(theta);
            m_path.lineTo(cx + rx * cosPhi * c - ry * sinPhi * s, cy + rx * sinPhi * c + ry * cosPhi * s);
        }
        m_path.lineTo(end);  // exactly, where the sum of angles would miss it by rounding
    }

    const QList<Token> &m_tokens;
    Steps *m_steps;
    qsizetype m_next = 0;
    QPainterPath m_path;
    // Starting as a move makes numbers that come before any command set the first point.
    QChar m_command = u'M';
    QPointF m_current;
    QPointF m_start;
    // Meaningful only while `m_lastWasCubic` is true.
    QPointF m_lastControl;
    bool m_lastWasCubic = false;
};

} // namespace

QPainterPath path(QStringView text, Steps *steps)
{
    // Held in a local because the parser refers to it for the whole run.
    const QList<Token> list = tokens(text, steps);
    return Parser(list, steps).run();
}

} // namespace ReviewSVGPath
