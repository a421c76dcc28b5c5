/*
 * Parses typed ratios, compares their shapes, and converts single ratios and lists to and from
 * JSON. Typed text is split at separators, trimmed, read as integers and range-checked, and any
 * failing step gives no ratio. Reading one stored ratio checks only that its sides fit an int, so
 * a caller that needs usable sides must ask isInRange(), as the list reader does.
 */
#include "model/aspectratio.h"

#include <QHashFunctions>

#include <limits>

QList<AspectRatio> AspectRatio::defaults()
{
    return {{1, 1}, {4, 3}, {3, 2}, {16, 9}};
}

QString AspectRatio::label() const
{
    return QString::number(width) + u':' + QString::number(height);
}

bool AspectRatio::sameShape(const AspectRatio &other) const
{
    // Cross products avoid division and rounding: 4:3 and 8:6 both give 24. The operands are
    // widened first, so even the largest int sides cannot overflow.
    return qint64(width) * qint64(other.height) == qint64(other.width) * qint64(height);
}

bool AspectRatio::isInRange() const
{
    return width >= minSide && width <= maxSide && height >= minSide && height <= maxSide;
}

namespace {

bool isSeparator(QChar c)
{
    return c == u':' || c == u'x' || c == u'×' || c == u'/';
}

QStringView trimSpacesAndTabs(QStringView s)
{
    while (!s.isEmpty() && (s.front() == u' ' || s.front() == u'\t'))
        s = s.mid(1);
    while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'\t'))
        s.chop(1);
    return s;
}

// An optional sign and ASCII digits only, within int range.
std::optional<int> readInteger(QStringView s)
{
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    if (s.isEmpty())
        return std::nullopt;
    qint64 v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
        // Checked at each digit, so a long run of digits cannot overflow v. The limit is one above
        // the int maximum because 2147483648 is still valid after a minus sign; the check below
        // refuses it without one.
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

} // namespace

std::optional<AspectRatio> AspectRatio::parse(QStringView text)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    // Runs one past the last character so that the end of the text closes the final piece; the end
    // test comes first to keep text[i] in bounds.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text[i])) {
            // Empty pieces are skipped, so ":16::9" gives 16 and 9. A blank between separators is
            // a piece of its own: "16: :9" gives three and is refused.
            if (i > start)
                pieces.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.size() != 2)
        return std::nullopt;
    // Trimming touches only the ends, so "1 6:9" fails on its inner space.
    const auto w = readInteger(trimSpacesAndTabs(pieces[0]));
    const auto h = readInteger(trimSpacesAndTabs(pieces[1]));
    if (!w || !h)
        return std::nullopt;
    const AspectRatio r{*w, *h};
    if (!r.isInRange())
        return std::nullopt;
    return r;
}

QJsonObject AspectRatio::toJson() const
{
    return QJsonObject{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
}

json::R<AspectRatio> AspectRatio::fromJson(const QJsonValue &v, QStringView key)
{
    JSON_TRY(o, json::toObject(v, key));
    JSON_TRY(w, json::integer(o, u"width"));
    JSON_TRY(h, json::integer(o, u"height"));
    // The sides arrive as 64-bit numbers and are checked before the casts below, which could
    // otherwise change their value.
    constexpr qint64 lo = std::numeric_limits<int>::min();
    constexpr qint64 hi = std::numeric_limits<int>::max();
    if (w < lo || w > hi)
        return Failure{json::badValue(u"width", u"out of range")};
    if (h < lo || h > hi)
        return Failure{json::badValue(u"height", u"out of range")};
    return AspectRatio{int(w), int(h)};
}

QJsonArray AspectRatio::listToJson(const QList<AspectRatio> &ratios)
{
    QJsonArray a;
    for (const AspectRatio &r : ratios)
        a.append(r.toJson());
    return a;
}

json::R<QList<AspectRatio>> AspectRatio::listFromJson(const QJsonValue &v, QStringView key)
{
    JSON_TRY(a, json::toArray(v, key));
    QList<AspectRatio> out;
    out.reserve(a.size());
    for (const QJsonValue &item : a) {
        // One malformed entry fails the whole list, while a well-formed one such as 0:1 is just
        // left out.
        JSON_TRY(r, fromJson(item, key));
        if (r.isInRange())
            out.append(r);
    }
    return out;
}

size_t qHash(const AspectRatio &r, size_t seed) noexcept
{
    // Hashes the sides as they stand, in step with operator==: 2:1 and 4:2 are separate keys
    // although sameShape() holds for them.
    return qHashMulti(seed, r.width, r.height);
}
