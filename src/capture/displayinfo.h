#pragma once

#include "model/geometry.h"
#include "platform/displays.h"

#include <QString>

#include <cstdint>
#include <optional>

// A display as the overlay sees it.
struct DisplayInfo
{
    std::uint32_t id = 0;
    // The display's UUID text; absent when the system gives none.
    std::optional<QString> uuid;
    // Global points, origin at the top-left of the main display, y down.
    Rect frame;
    // Pixels per point.
    double scale = 1;

    friend bool operator==(const DisplayInfo &, const DisplayInfo &) = default;

    [[nodiscard]] static DisplayInfo from(const PlatformDisplay &d) { return {d.id, d.uuid, d.frame, d.scale}; }
};
