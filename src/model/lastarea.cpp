/*
 * Writes the last capture area to JSON and reads it back from its two members, without looking up
 * whether that display is still connected.
 */
#include "model/lastarea.h"

QJsonObject LastArea::toJson() const
{
    return QJsonObject{{QStringLiteral("displayUUID"), displayUUID},
                       {QStringLiteral("rect"), json::fromRect(rect)}};
}

json::R<LastArea> LastArea::fromJson(const QJsonValue &v, QStringView key)
{
    JSON_TRY(o, json::toObject(v, key));
    JSON_TRY(uuid, json::string(o, u"displayUUID"));
    JSON_TRY(r, json::rect(o, u"rect"));
    return LastArea{uuid, r};
}
