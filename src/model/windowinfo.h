#pragma once

#include "model/geometry.h"

#include <QString>

#include <cstdint>

// One window on screen, as the overlay lists them when it begins.
struct WindowInfo
{
    QString appName; // the application that owns the window
    Rect frame; // global points, origin at the top-left of the main display, y down
    std::uint32_t id = 0; // the window number

    friend bool operator==(const WindowInfo &, const WindowInfo &) = default;
};
