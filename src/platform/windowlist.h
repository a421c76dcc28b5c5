#pragma once

#include "model/geometry.h"

#include <QList>
#include <QString>

#include <cstdint>

// One top-level window on screen.
struct PlatformWindow
{
    // The client window's id (not its window-manager frame's).
    std::uint32_t number = 0;
    // The owning application's name; empty when the window names none.
    QString appName;
    QString title;
    // Global logical pixels, including the window manager's decorations.
    Rect frame;
    // 0 (invisible) to 1 (opaque); 1 when the window sets none.
    double opacity = 1;
    // A normal application window: not a dock, panel, desktop, menu or tooltip.
    bool isOrdinary = true;
    // Made by this process.
    bool isOwn = false;
    // The owning process, 0 when unknown.
    std::int64_t pid = 0;

    friend bool operator==(const PlatformWindow &, const PlatformWindow &) = default;
};

class WindowList
{
public:
    virtual ~WindowList() = default;

    // The windows shown now (minimised ones and those on other desktops are
    // not), front to back. Never fails: unreadable windows are left out.
    [[nodiscard]] virtual QList<PlatformWindow> windows() const = 0;
};
