/*
 * Turns the crosshair style into its stored text and back, with rawValue as the single place that
 * spells the names, so reading and writing agree.
 */
#include "model/crosshairstylekind.h"

QString rawValue(CrosshairStyleKind k)
{
    switch (k) {
    case CrosshairStyleKind::white:
        return QStringLiteral("white");
    case CrosshairStyleKind::grey:
        return QStringLiteral("grey");
    case CrosshairStyleKind::handle:
        return QStringLiteral("handle");
    case CrosshairStyleKind::cross:
        return QStringLiteral("cross");
    }
    return {};
}

std::optional<CrosshairStyleKind> crosshairStyleKindFromRaw(QStringView raw)
{
    // Compares against rawValue for each listed style; one absent from allCrosshairStyleKinds
    // would be written but never read back.
    for (CrosshairStyleKind k : allCrosshairStyleKinds) {
        if (raw == rawValue(k))
            return k;
    }
    return std::nullopt;
}

QJsonValue toJson(CrosshairStyleKind k)
{
    return rawValue(k);
}

json::R<CrosshairStyleKind> crosshairStyleKindFromJson(const QJsonValue &v, QStringView key)
{
    JSON_TRY(s, json::toString(v, key));
    const auto k = crosshairStyleKindFromRaw(s);
    // Reached for text that is a string but names no style; a non-string has already failed above.
    if (!k)
        return Failure{json::badValue(key, QStringLiteral("unknown crosshair style \"%1\"").arg(s))};
    return *k;
}
