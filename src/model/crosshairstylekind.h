#pragma once

#include "model/json.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The overlay's crosshair style, stored by its raw text.
enum class CrosshairStyleKind { white, grey, handle, cross };

inline constexpr std::array<CrosshairStyleKind, 4> allCrosshairStyleKinds{
    CrosshairStyleKind::white, CrosshairStyleKind::grey, CrosshairStyleKind::handle,
    CrosshairStyleKind::cross};

// "white", "grey", "handle", "cross".
[[nodiscard]] QString rawValue(CrosshairStyleKind k);
// Exact case; any other text gives none.
[[nodiscard]] std::optional<CrosshairStyleKind> crosshairStyleKindFromRaw(QStringView raw);

[[nodiscard]] QJsonValue toJson(CrosshairStyleKind k);
[[nodiscard]] json::R<CrosshairStyleKind> crosshairStyleKindFromJson(const QJsonValue &v,
                                                                     QStringView key = u"crosshair");
