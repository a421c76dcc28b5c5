#pragma once

#include "model/geometry.h"
#include "model/json.h"

#include <QString>

// The last confirmed capture area, to capture the same area again.
struct LastArea
{
    QString displayUUID; // the display's UUID text
    Rect rect; // points, in that display's own space (origin at its top-left)

    friend bool operator==(const LastArea &, const LastArea &) = default;

    // {"displayUUID": "…", "rect": [[x, y], [w, h]]}
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static json::R<LastArea> fromJson(const QJsonValue &v, QStringView key = u"lastArea");
};
