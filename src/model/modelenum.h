#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

// The model's enumerations are small classes around an unscoped `Value`, so
// that a case reads `MarkColor::red`, a value switches like an enum and still
// carries its own operations (`color.rgb()`, `MarkColor::nearest(v)`).
// Cases are listed in declaration order; a case's position in `allCases()`
// indexes the fixed per-case tables.
#define MODEL_ENUM_MEMBERS(Type, Count)                                                            \
public:                                                                                            \
    static constexpr int caseCount = Count;                                                        \
    constexpr Type() = default;                                                                    \
    constexpr Type(Value v) : m_value(v) {}                                                        \
    constexpr operator Value() const { return m_value; }                                           \
    [[nodiscard]] constexpr Value value() const { return m_value; }                                \
    [[nodiscard]] constexpr int index() const { return static_cast<int>(m_value); }                \
    [[nodiscard]] static constexpr std::array<Type, Count> allCases()                              \
    {                                                                                              \
        std::array<Type, Count> all{};                                                             \
        for (int i = 0; i < Count; ++i)                                                            \
            all[static_cast<std::size_t>(i)] = Type(static_cast<Value>(i));                        \
        return all;                                                                                \
    }                                                                                              \
    friend size_t qHash(Type t, size_t seed = 0) noexcept                                          \
    {                                                                                              \
        return ::qHash(static_cast<int>(t.m_value), seed);                                         \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Value m_value = static_cast<Value>(0);                                                         \
                                                                                                   \
public:

// Enumerations stored by a text raw value (the case name).
#define MODEL_STRING_ENUM(Type, Count)                                                             \
    MODEL_ENUM_MEMBERS(Type, Count)                                                                \
    [[nodiscard]] QString rawValue() const;                                                        \
    /* The case whose raw value is exactly `raw` (case-sensitive), else none. */                   \
    [[nodiscard]] static std::optional<Type> fromRawValue(QStringView raw);

namespace modelenum {

// Raw-value lookups for MODEL_STRING_ENUM types, given their names in case order.
template<typename T, std::size_t N>
[[nodiscard]] std::optional<T> fromName(QStringView raw, const std::array<const char16_t *, N> &names)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (raw == QStringView(names[i]))
            return T(static_cast<typename T::Value>(i));
    }
    return std::nullopt;
}

template<typename T, std::size_t N>
[[nodiscard]] QString name(T t, const std::array<const char16_t *, N> &names)
{
    return QString::fromUtf16(names[static_cast<std::size_t>(t.index())]);
}

} // namespace modelenum
