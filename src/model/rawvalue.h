#pragma once

#include "model/json.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Enumerations stored under a text raw value. A type takes part by
// specialising RawValues<E> with a static `cases` array in case order:
//   template<> struct RawValues<ImageFormat> {
//       static constexpr RawCase<ImageFormat> cases[] = {{ImageFormat::png, "png"}, ...};
//   };
// Reading compares the text exactly: a raw value in other capitals names no case.
template<typename E>
struct RawCase
{
    E value;
    const char *raw;
};

template<typename E>
struct RawValues; // specialised per enumeration

template<typename E>
concept HasRawValues = requires { RawValues<E>::cases[0].raw; };

template<HasRawValues E>
[[nodiscard]] QString rawValue(E v)
{
    for (const auto &c : RawValues<E>::cases)
        if (c.value == v)
            return QString::fromLatin1(c.raw);
    return {};
}

template<HasRawValues E>
[[nodiscard]] std::optional<E> fromRawValue(QStringView text)
{
    for (const auto &c : RawValues<E>::cases)
        if (QLatin1String(c.raw) == text)
            return c.value;
    return std::nullopt;
}

template<HasRawValues E>
[[nodiscard]] QList<E> allCases()
{
    QList<E> out;
    for (const auto &c : RawValues<E>::cases)
        out.append(c.value);
    return out;
}

namespace json {

// A raw value text; an unknown text fails.
template<HasRawValues E>
[[nodiscard]] R<E> toEnum(const QJsonValue &v, QStringView key)
{
    JSON_TRY(text, toString(v, key));
    if (const auto e = fromRawValue<E>(text))
        return *e;
    return Failure{badValue(key, QStringLiteral("unknown value \"%1\"").arg(text))};
}

template<HasRawValues E>
[[nodiscard]] QJsonValue fromEnum(E v)
{
    return rawValue(v);
}

} // namespace json
