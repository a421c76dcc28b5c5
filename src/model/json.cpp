/*
 * Reads JSON values into typed results and writes JSON text with its own serialiser. Each reader
 * checks the JSON type first, then the range or form, and returns a failure naming the key;
 * JSON_TRY passes the first failure straight up, so composite readers such as toRect stop at the
 * first bad part. Writing goes from encode through the recursive writeValue, which appends to one
 * shared buffer. The limits are shared by both directions: what a reader accepts as an integer or
 * a date must survive being written and read again.
 */
#include "model/json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace json {

Error invalidKeyCount()
{
    return {QStringLiteral("Invalid number of keys found, expected one.")};
}

Error missingKey(QStringView key)
{
    return {QStringLiteral("No value for key \"%1\".").arg(key)};
}

Error wrongType(QStringView key, QStringView expected)
{
    return {QStringLiteral("Expected %1 for key \"%2\".").arg(expected, key)};
}

Error badValue(QStringView key, QStringView detail)
{
    return {QStringLiteral("Invalid value for key \"%1\": %2").arg(key, detail)};
}

R<double> toNumber(const QJsonValue &v, QStringView key)
{
    if (!v.isDouble())
        return Failure{wrongType(key, u"a number")};
    return v.toDouble();
}

R<qint64> toInteger(const QJsonValue &v, QStringView key)
{
    if (!v.isDouble())
        return Failure{wrongType(key, u"an integer")};
    const double d = v.toDouble();
    // Fractions, and magnitudes above 2^53 such as 1e20, are refused as not being integers.
    if (!std::isfinite(d) || std::floor(d) != d || std::abs(d) > kMaxExactInteger)
        return Failure{wrongType(key, u"an integer")};
    // The parser keeps integers exactly, so 2^53 + 1 passes the check on its
    // rounded double above; the writer would give back the rounded value.
    const qint64 i = v.toInteger();
    if (!isStorableInteger(i))
        return Failure{badValue(key, u"out of range")};
    return i;
}

R<quint32> toUInt32(const QJsonValue &v, QStringView key)
{
    JSON_TRY(i, toInteger(v, key));
    // Checked before the cast, which would wrap -1 to 4294967295.
    if (i < 0 || i > 4294967295LL)
        return Failure{badValue(key, u"out of range")};
    return static_cast<quint32>(i);
}

R<bool> toBool(const QJsonValue &v, QStringView key)
{
    if (!v.isBool())
        return Failure{wrongType(key, u"a boolean")};
    return v.toBool();
}

R<QString> toString(const QJsonValue &v, QStringView key)
{
    if (!v.isString())
        return Failure{wrongType(key, u"a string")};
    return v.toString();
}

R<QJsonObject> toObject(const QJsonValue &v, QStringView key)
{
    if (!v.isObject())
        return Failure{wrongType(key, u"an object")};
    return v.toObject();
}

R<QJsonArray> toArray(const QJsonValue &v, QStringView key)
{
    if (!v.isArray())
        return Failure{wrongType(key, u"an array")};
    return v.toArray();
}

R<QUuid> toUuid(const QJsonValue &v, QStringView key)
{
    JSON_TRY(s, toString(v, key));
    static const QString nil = QStringLiteral("00000000-0000-0000-0000-000000000000");
    const QUuid id = QUuid::fromString(s);
    // QUuid::fromString gives a null id both for text it cannot parse and for the nil UUID, so a
    // null id is accepted only when the text is exactly nil. The length test refuses the
    // 38-character form with braces.
    if (s.size() != 36 || (id.isNull() && s != nil))
        return Failure{badValue(key, u"not a UUID")};
    return id;
}

bool isStorableDate(const QDateTime &t)
{
    if (!t.isValid())
        return false;
    // The year is taken after conversion, since an offset can move a date across a year boundary.
    const int year = t.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

R<QDateTime> toDate(const QJsonValue &v, QStringView key)
{
    JSON_TRY(s, toString(v, key));
    QDateTime t = QDateTime::fromString(s.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(s.trimmed(), Qt::ISODate);
    if (!t.isValid())
        return Failure{badValue(key, u"not an ISO 8601 date")};
    // Keeps the clock reading and only relabels it: 10:00 without an offset becomes 10:00 UTC on
    // every machine.
    if (t.timeSpec() == Qt::LocalTime) // no offset given: read as UTC, not local time
        t = QDateTime(t.date(), t.time(), Qt::UTC);
    // "9999-12-31T23:59:59-01:00" is a year 10000 in UTC, which the writer's
    // four-digit form cannot hold and so could never be read back.
    if (!isStorableDate(t))
        return Failure{badValue(key, u"outside the years 1 to 9999 in UTC")};
    return t.toUTC();
}

namespace {
// Exactly two numbers; an error in either one is reported under the key of the whole pair.
R<std::pair<double, double>> pair(const QJsonValue &v, QStringView key)
{
    JSON_TRY(a, toArray(v, key));
    if (a.size() != 2)
        return Failure{badValue(key, u"expected two numbers")};
    JSON_TRY(x, toNumber(a.at(0), key));
    JSON_TRY(y, toNumber(a.at(1), key));
    return std::pair{x, y};
}
} // namespace

R<Point> toPoint(const QJsonValue &v, QStringView key)
{
    JSON_TRY(p, pair(v, key));
    return Point{p.first, p.second};
}

R<Size> toSize(const QJsonValue &v, QStringView key)
{
    JSON_TRY(p, pair(v, key));
    return Size{p.first, p.second};
}

R<Rect> toRect(const QJsonValue &v, QStringView key)
{
    JSON_TRY(a, toArray(v, key));
    if (a.size() != 2)
        return Failure{badValue(key, u"expected [[x, y], [width, height]]")};
    JSON_TRY(o, toPoint(a.at(0), key));
    JSON_TRY(s, toSize(a.at(1), key));
    return Rect(o, s);
}

R<Case> oneCase(const QJsonObject &o, std::initializer_list<QStringView> cases)
{
    // Points into the caller's list, whose elements outlive the loop; this works because the loop
    // variable is a reference. Finding no case and finding two give the same error.
    const QStringView *found = nullptr;
    for (const QStringView &c : cases) {
        // A key holding null still counts as present here, unlike in has(); casePayload then
        // refuses it as not an object.
        if (o.contains(c)) {
            if (found)
                return Failure{invalidKeyCount()};
            found = &c;
        }
    }
    if (!found)
        return Failure{invalidKeyCount()};
    return Case{found->toString(), o.value(*found)};
}

// The case name serves as the key in the error message.
R<QJsonObject> casePayload(const Case &c) { return toObject(c.payload, c.name); }

QJsonArray fromPoint(Point p) { return QJsonArray{p.x, p.y}; }
QJsonArray fromSize(Size s) { return QJsonArray{s.width, s.height}; }
QJsonArray fromRect(const Rect &r) { return QJsonArray{fromPoint(r.origin), fromSize(r.size)}; }

QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString dateText(const QDateTime &t)
{
    // Fractions of a second are cut off, not rounded: 12:00:00.900 is written as 12:00:00Z.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + u'Z';
}

QJsonObject caseObject(const QString &name, const QJsonValue &payload)
{
    return QJsonObject{{name, payload}};
}

QJsonObject unlabelledCase(const QString &name, const QJsonValue &value)
{
    return QJsonObject{{name, QJsonObject{{QStringLiteral("_0"), value}}}};
}

namespace {

void writeString(QByteArray &out, const QString &s)
{
    out += '"';
    const QByteArray u = s.toUtf8();
    for (const char ch : u) {
        // The unsigned value matters: where char is signed, UTF-8 bytes from 0x80 up would be
        // negative and fall into the control character branch. As it is, they are copied
        // unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

bool writeNumber(QByteArray &out, double d)
{
    if (!std::isfinite(d))
        return false;
    // Whole values are written without a fraction or exponent, so 3.0 becomes 3; the range test
    // also keeps the cast to qint64 within bounds.
    if (std::floor(d) == d && std::abs(d) <= kMaxExactInteger) {
        out += QByteArray::number(static_cast<qint64>(d));
        return true;
    }
    char buf[64];
    // Gives the shortest text that reads back as the same double, whatever the locale; 0.1 stays
    // 0.1.
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr - buf);
    return true;
}

void indent(QByteArray &out, Style style, int depth)
{
    // Compact output gets no whitespace; in Pretty, depth 2 gives a line break and four spaces.
    if (style == Style::Pretty) {
        out += '\n';
        out += QByteArray(depth * 2, ' ');
    }
}

// Returns false as soon as a number at any depth cannot be written, leaving partial text in the
// buffer for encode to discard.
bool writeValue(QByteArray &out, const QJsonValue &v, Style style, int depth)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return true;
    case QJsonValue::Bool:
        out += v.toBool() ? "true" : "false";
        return true;
    case QJsonValue::Double:
        return writeNumber(out, v.toDouble());
    case QJsonValue::String:
        writeString(out, v.toString());
        return true;
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        if (a.isEmpty()) {
            out += "[]";
            return true;
        }
        out += '[';
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i > 0)
                out += ',';
            indent(out, style, depth + 1);
            if (!writeValue(out, a.at(i), style, depth + 1))
                return false;
        }
        // The closing bracket goes back to the depth of the array itself, one level out from its
        // elements.
        indent(out, style, depth);
        out += ']';
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        if (o.isEmpty()) {
            out += "{}";
            return true;
        }
        QStringList keys = o.keys();
        // Sorts by UTF-16 code unit, not by locale, so "Z" comes before "a" and equal objects give
        // equal bytes.
        std::sort(keys.begin(), keys.end());
        out += '{';
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0)
                out += ',';
            indent(out, style, depth + 1);
            writeString(out, keys.at(i));
            out += style == Style::Pretty ? " : " : ":";
            if (!writeValue(out, o.value(keys.at(i)), style, depth + 1))
                return false;
        }
        indent(out, style, depth);
        out += '}';
        return true;
    }
    }
    return false;
}

} // namespace

R<QByteArray> encode(const QJsonValue &v, Style style)
{
    QByteArray out;
    // A non-finite number is what makes writeValue fail, hence the fixed message; the partial
    // buffer is dropped here.
    if (!writeValue(out, v, style, 0))
        return Failure{Error{QStringLiteral("Unable to encode a non-finite number as JSON.")}};
    if (style == Style::Pretty)
        out += '\n';
    return out;
}

// The explicit QJsonValue selects the other overload; passing the object itself would call this
// one again without end.
R<QByteArray> encode(const QJsonObject &o, Style style) { return encode(QJsonValue(o), style); }

R<QJsonValue> decode(const QByteArray &bytes)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        return Failure{Error{QStringLiteral("The data is not valid JSON: %1 at offset %2.")
                                 .arg(err.errorString())
                                 .arg(err.offset)}};
    // The root of a parsed document is an object or an array, so what is not an object is returned
    // as an array. Callers that need an object must still check for one.
    if (doc.isObject())
        return QJsonValue(doc.object());
    return QJsonValue(doc.array());
}

} // namespace json
