#pragma once

#include "model/json.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

// A selection ratio width:height.
struct AspectRatio
{
    int width = 1;
    int height = 1;

    friend bool operator==(const AspectRatio &, const AspectRatio &) = default;

    // The overlay picks ratios with the digit keys 1 to 9.
    static constexpr int maxCount = 9;
    // Sides outside this range would divide by zero or make an unusable
    // selection, so parsing refuses them and a stored list drops them.
    static constexpr int minSide = 1;
    static constexpr int maxSide = 99;

    // 1:1, 4:3, 3:2, 16:9.
    [[nodiscard]] static QList<AspectRatio> defaults();

    // "16:9".
    [[nodiscard]] QString label() const;
    // width ÷ height.
    [[nodiscard]] double value() const { return double(width) / double(height); }
    // Same shape in exact 64-bit products: 2:1 and 4:2 are the same.
    [[nodiscard]] bool sameShape(const AspectRatio &other) const;
    [[nodiscard]] bool isInRange() const;

    // Two whole numbers 1…99 split by ":", "x", "×" or "/" (runs of them count
    // as one), each trimmed of spaces and tabs: "16:9", " 16 x 9 ", "21/9".
    [[nodiscard]] static std::optional<AspectRatio> parse(QStringView text);

    // {"width": w, "height": h}
    [[nodiscard]] QJsonObject toJson() const;
    // Reads the object as stored; the sides are not range-checked here.
    [[nodiscard]] static json::R<AspectRatio> fromJson(const QJsonValue &v, QStringView key = u"ratio");

    // A stored list: a value that is not an array of ratio objects fails;
    // ratios with a side outside 1…99 are dropped (a list left empty stays
    // empty).
    [[nodiscard]] static QJsonArray listToJson(const QList<AspectRatio> &ratios);
    [[nodiscard]] static json::R<QList<AspectRatio>> listFromJson(const QJsonValue &v,
                                                                  QStringView key = u"ratios");
};

[[nodiscard]] size_t qHash(const AspectRatio &r, size_t seed = 0) noexcept;
