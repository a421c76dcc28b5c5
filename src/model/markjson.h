#pragma once

#include "model/annotations.h"
#include "model/json.h"
#include "model/mark.h"
#include "model/marklook.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

// The JSON forms of marks and annotations. Optional fields are written only
// when present (a false flag is written as false) and read as absent when
// missing or null; required keys must be present with the right type; keys
// that are not part of a form are ignored. A mark's kind is an object with
// exactly one case key holding its payload ("_0" for an unlabelled one).
// Non-finite numbers are caught when the object is serialised (json::encode).
namespace json {

// An enumeration by its text raw value; an unknown or differently cased name fails.
template<typename E>
[[nodiscard]] R<E> toEnum(const QJsonValue &v, QStringView key)
{
    JSON_TRY(text, toString(v, key));
    const std::optional<E> e = E::fromRawValue(text);
    if (!e)
        return Failure{badValue(key, QStringLiteral("unknown case \"%1\"").arg(text))};
    return *e;
}

template<typename E>
[[nodiscard]] QJsonValue fromEnum(E e)
{
    return e.rawValue();
}

// 0, 1 or 2.
[[nodiscard]] R<MarkWeight> toMarkWeight(const QJsonValue &v, QStringView key);

[[nodiscard]] R<QList<Point>> toPointList(const QJsonValue &v, QStringView key);
[[nodiscard]] R<QList<Rect>> toRectList(const QJsonValue &v, QStringView key);
[[nodiscard]] QJsonArray fromPointList(const QList<Point> &points);
[[nodiscard]] QJsonArray fromRectList(const QList<Rect> &rects);

[[nodiscard]] R<MarkTextStyle> toMarkTextStyle(const QJsonValue &v, QStringView key);
[[nodiscard]] QJsonObject fromMarkTextStyle(const MarkTextStyle &style);
[[nodiscard]] R<MarkText> toMarkText(const QJsonValue &v, QStringView key);
[[nodiscard]] QJsonObject fromMarkText(const MarkText &text);

// {"arrow": {"from": [x, y], "to": [x, y]}}, {"rect": {"_0": [[x, y], [w, h]]}}, …
[[nodiscard]] R<MarkKind> toMarkKind(const QJsonValue &v, QStringView key);
[[nodiscard]] QJsonObject fromMarkKind(const MarkKind &kind);

[[nodiscard]] R<Mark> toMark(const QJsonValue &v, QStringView key);
[[nodiscard]] QJsonObject fromMark(const Mark &mark);

[[nodiscard]] R<Annotations> toAnnotations(const QJsonValue &v, QStringView key);
[[nodiscard]] QJsonObject fromAnnotations(const Annotations &annotations);

} // namespace json
