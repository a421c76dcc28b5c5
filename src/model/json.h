#pragma once

#include "model/geometry.h"
#include "model/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <initializer_list>
#include <optional>
#include <utility>

// Strict JSON reading and writing shared by every stored format.
//
// Reading: a required key that is missing or null fails; an optional one that
// is missing or null reads as absent. Integers refuse fractions. Enumerations
// with a payload are objects holding exactly one case key.
// Writing: keys sorted, whole-second UTC dates with "Z", upper-case UUIDs, and
// a non-finite number fails the whole write (QJsonDocument writes it as null).
namespace json {

struct Error
{
    QString message;
    friend bool operator==(const Error &, const Error &) = default;
};

template<typename T>
using R = Result<T, Error>;

[[nodiscard]] Error invalidKeyCount(); // "Invalid number of keys found, expected one."
[[nodiscard]] Error missingKey(QStringView key);
[[nodiscard]] Error wrongType(QStringView key, QStringView expected);
[[nodiscard]] Error badValue(QStringView key, QStringView detail);

// The largest integer magnitude a JSON number holds exactly (2^53); integers
// beyond it are refused when read.
inline constexpr double kMaxExactInteger = 9007199254740992.0;

[[nodiscard]] inline bool isStorableInteger(qint64 i)
{
    return i <= qint64(kMaxExactInteger) && i >= -qint64(kMaxExactInteger);
}

// A date the writer's form holds and the reader takes back: years 1 to 9999 in UTC.
[[nodiscard]] bool isStorableDate(const QDateTime &t);

// Values, with `key` naming where they came from for the message.
[[nodiscard]] R<double> toNumber(const QJsonValue &v, QStringView key);
[[nodiscard]] R<qint64> toInteger(const QJsonValue &v, QStringView key);
[[nodiscard]] R<bool> toBool(const QJsonValue &v, QStringView key);
[[nodiscard]] R<QString> toString(const QJsonValue &v, QStringView key);
[[nodiscard]] R<QJsonObject> toObject(const QJsonValue &v, QStringView key);
[[nodiscard]] R<QJsonArray> toArray(const QJsonValue &v, QStringView key);
// Either case of hex digits; 36 characters with hyphens.
[[nodiscard]] R<QUuid> toUuid(const QJsonValue &v, QStringView key);
// Any ISO 8601 form (fractions, offsets); the result is in UTC and storable.
[[nodiscard]] R<QDateTime> toDate(const QJsonValue &v, QStringView key);
[[nodiscard]] R<Point> toPoint(const QJsonValue &v, QStringView key);
[[nodiscard]] R<Size> toSize(const QJsonValue &v, QStringView key);
[[nodiscard]] R<Rect> toRect(const QJsonValue &v, QStringView key);
// An unsigned 32-bit integer (colours): fractions and values outside 0…4294967295 fail.
[[nodiscard]] R<quint32> toUInt32(const QJsonValue &v, QStringView key);

// Present and not null.
[[nodiscard]] inline bool has(const QJsonObject &o, QStringView key)
{
    const auto it = o.constFind(key);
    return it != o.constEnd() && !it->isNull() && !it->isUndefined();
}

// Required keys: missing or null fails.
template<typename T, typename F>
R<T> required(const QJsonObject &o, QStringView key, F convert)
{
    if (!has(o, key))
        return Failure{missingKey(key)};
    return convert(o.value(key), key);
}

// Optional keys: missing or null reads as absent; a present value must convert.
template<typename T, typename F>
R<std::optional<T>> optional(const QJsonObject &o, QStringView key, F convert)
{
    if (!has(o, key))
        return std::optional<T>{};
    R<T> r = convert(o.value(key), key);
    if (!r)
        return Failure{r.error()};
    return std::optional<T>{std::move(r).value()};
}

[[nodiscard]] inline R<double> number(const QJsonObject &o, QStringView k) { return required<double>(o, k, toNumber); }
[[nodiscard]] inline R<qint64> integer(const QJsonObject &o, QStringView k) { return required<qint64>(o, k, toInteger); }
[[nodiscard]] inline R<bool> boolean(const QJsonObject &o, QStringView k) { return required<bool>(o, k, toBool); }
[[nodiscard]] inline R<QString> string(const QJsonObject &o, QStringView k) { return required<QString>(o, k, toString); }
[[nodiscard]] inline R<QJsonObject> object(const QJsonObject &o, QStringView k) { return required<QJsonObject>(o, k, toObject); }
[[nodiscard]] inline R<QJsonArray> array(const QJsonObject &o, QStringView k) { return required<QJsonArray>(o, k, toArray); }
[[nodiscard]] inline R<QUuid> uuid(const QJsonObject &o, QStringView k) { return required<QUuid>(o, k, toUuid); }
[[nodiscard]] inline R<QDateTime> date(const QJsonObject &o, QStringView k) { return required<QDateTime>(o, k, toDate); }
[[nodiscard]] inline R<Point> point(const QJsonObject &o, QStringView k) { return required<Point>(o, k, toPoint); }
[[nodiscard]] inline R<Size> size(const QJsonObject &o, QStringView k) { return required<Size>(o, k, toSize); }
[[nodiscard]] inline R<Rect> rect(const QJsonObject &o, QStringView k) { return required<Rect>(o, k, toRect); }
[[nodiscard]] inline R<quint32> uint32(const QJsonObject &o, QStringView k) { return required<quint32>(o, k, toUInt32); }

[[nodiscard]] inline R<std::optional<double>> optNumber(const QJsonObject &o, QStringView k) { return optional<double>(o, k, toNumber); }
[[nodiscard]] inline R<std::optional<qint64>> optInteger(const QJsonObject &o, QStringView k) { return optional<qint64>(o, k, toInteger); }
[[nodiscard]] inline R<std::optional<bool>> optBoolean(const QJsonObject &o, QStringView k) { return optional<bool>(o, k, toBool); }
[[nodiscard]] inline R<std::optional<QString>> optString(const QJsonObject &o, QStringView k) { return optional<QString>(o, k, toString); }
[[nodiscard]] inline R<std::optional<QJsonObject>> optObject(const QJsonObject &o, QStringView k) { return optional<QJsonObject>(o, k, toObject); }
[[nodiscard]] inline R<std::optional<QJsonArray>> optArray(const QJsonObject &o, QStringView k) { return optional<QJsonArray>(o, k, toArray); }
[[nodiscard]] inline R<std::optional<QUuid>> optUuid(const QJsonObject &o, QStringView k) { return optional<QUuid>(o, k, toUuid); }
[[nodiscard]] inline R<std::optional<QDateTime>> optDate(const QJsonObject &o, QStringView k) { return optional<QDateTime>(o, k, toDate); }
[[nodiscard]] inline R<std::optional<Point>> optPoint(const QJsonObject &o, QStringView k) { return optional<Point>(o, k, toPoint); }
[[nodiscard]] inline R<std::optional<Size>> optSize(const QJsonObject &o, QStringView k) { return optional<Size>(o, k, toSize); }
[[nodiscard]] inline R<std::optional<Rect>> optRect(const QJsonObject &o, QStringView k) { return optional<Rect>(o, k, toRect); }
[[nodiscard]] inline R<std::optional<quint32>> optUInt32(const QJsonObject &o, QStringView k) { return optional<quint32>(o, k, toUInt32); }

// An enumeration with a payload: exactly one of `cases` among the object's
// keys (others are ignored). Gives the case name and its payload value.
struct Case
{
    QString name;
    QJsonValue payload;
};
[[nodiscard]] R<Case> oneCase(const QJsonObject &o, std::initializer_list<QStringView> cases);
// The payload object of a case, or an empty object for a case written as {}.
[[nodiscard]] R<QJsonObject> casePayload(const Case &c);

// Writing.
[[nodiscard]] QJsonArray fromPoint(Point p);
[[nodiscard]] QJsonArray fromSize(Size s);
[[nodiscard]] QJsonArray fromRect(const Rect &r);
[[nodiscard]] QString uuidText(const QUuid &id); // upper case, no braces
// UTC, whole second, "Z"; meaningful only for storable dates (encoders check).
[[nodiscard]] QString dateText(const QDateTime &t);
// {"name": payload}
[[nodiscard]] QJsonObject caseObject(const QString &name, const QJsonValue &payload = QJsonObject());
// {"name": {"_0": value}}
[[nodiscard]] QJsonObject unlabelledCase(const QString &name, const QJsonValue &value);

enum class Style { Pretty, Compact };
// Serialises with sorted keys; fails (nothing is produced) on a non-finite number.
[[nodiscard]] R<QByteArray> encode(const QJsonValue &v, Style style = Style::Pretty);
[[nodiscard]] R<QByteArray> encode(const QJsonObject &o, Style style = Style::Pretty);
[[nodiscard]] R<QJsonValue> decode(const QByteArray &bytes);

} // namespace json

// Unwraps a json::R (or any Result with the same error type) or returns its failure.
#define JSON_TRY(var, expr)                                                                        \
    auto var##_result_ = (expr);                                                                   \
    if (!var##_result_)                                                                            \
        return Failure{var##_result_.error()};                                                     \
    auto var = std::move(var##_result_).value()
