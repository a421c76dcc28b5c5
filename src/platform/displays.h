#pragma once

#include "model/geometry.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

// One display (a monitor; a part of a screen split into several monitors counts
// as one) as the rest of the application sees it.
struct PlatformDisplay
{
    // Names the display while the session runs; not stable across runs.
    std::uint32_t id = 0;
    // Stable across runs for the same output (upper-case UUID text); absent
    // when the output gives nothing to derive it from.
    std::optional<QString> uuid;
    // The output's or monitor's own name, such as "HDMI-1"; for logs.
    QString name;
    // Global coordinates in logical pixels: origin at the top-left of the
    // screen, y down (Qt's global coordinates).
    Rect frame;
    // Device pixels per logical pixel.
    double scale = 1;
    // The primary display; it comes first in Displays::displays().
    bool isMain = false;
    // The part of the frame the desktop's panels leave free (X11: the window
    // manager's work area cut to the display); none: the whole frame.
    std::optional<Rect> workArea;
    // The camera housing at the top middle of the display, in points; none
    // on the displays X11 knows (tests set one to keep the notch rules tested).
    std::optional<Size> notchSize;

    // The frame less the desktop's panels.
    [[nodiscard]] Rect visibleFrame() const { return workArea.value_or(frame); }

    friend bool operator==(const PlatformDisplay &, const PlatformDisplay &) = default;
};

class Displays : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Every display, the main one first, then in the system's order.
    [[nodiscard]] virtual QList<PlatformDisplay> displays() const = 0;

    [[nodiscard]] std::optional<PlatformDisplay> display(std::uint32_t id) const;
    [[nodiscard]] std::optional<PlatformDisplay> mainDisplay() const;
    // The first display whose frame holds the point (half-open frames).
    [[nodiscard]] std::optional<PlatformDisplay> displayAt(Point global) const;

Q_SIGNALS:
    // The list, a frame, a scale or the main display changed.
    void displaysChanged();
};
