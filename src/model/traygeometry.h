#pragma once

#include "model/geometry.h"

#include <QString>
#include <QStringView>

#include <array>
#include <chrono>
#include <optional>

// Pure geometry of the tray panel's placement: edge-drag resizing, the dock
// zones of a screen and the hot zone under the top bar. All lengths in points,
// in Qt's coordinates (y grows downwards).

// Limits of one resizable extent of the tray (side width or bottom height).
struct TrayResize
{
    double min = 0;
    double max = 0;
    // How far past the minimum a drag may go before the tray minimises, and
    // how far a drag must pull a minimised tray to restore it.
    double overshoot = 0;

    static const TrayResize sideWidth;
    static const TrayResize bottomHeight;
    // Extra margin when the drag is to minimise more readily.
    static constexpr double minimiseSlack = 16;

    // A size, or minimised.
    struct Outcome
    {
        std::optional<double> size; // absent: minimised

        [[nodiscard]] static Outcome minimised() { return {}; }
        [[nodiscard]] static Outcome ofSize(double s) { return {s}; }
        [[nodiscard]] bool isMinimised() const { return !size.has_value(); }
        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    struct RubberBand
    {
        double shrink = 0; // how far the card gives way below its minimum
        double proposed = 0;
        friend bool operator==(const RubberBand &, const RubberBand &) = default;
    };

    [[nodiscard]] double clamp(double size) const;
    // `drag` is positive when it makes the tray larger.
    [[nodiscard]] Outcome outcome(bool fromMinimised, double start, double drag) const
    {
        return outcome(fromMinimised, false, start, drag);
    }
    [[nodiscard]] Outcome outcome(bool fromMinimised, bool readily, double start, double drag) const;
    [[nodiscard]] RubberBand rubberBand(bool fromMinimised, double start, double drag) const;

    friend bool operator==(const TrayResize &, const TrayResize &) = default;
};

inline constexpr TrayResize TrayResize::sideWidth{150, 288, 40};
inline constexpr TrayResize TrayResize::bottomHeight{120, 176, 40};

// Where the tray can dock. Usable as its enumeration value (switch, ==).
struct DockTarget
{
    enum Value : unsigned char { topLeft, topRight, bottomLeft, bottomRight, left, right, bottom, notch };
    static constexpr std::array<Value, 8> allCases{topLeft, topRight, bottomLeft, bottomRight,
                                                   left,    right,    bottom,     notch};

    Value value = topLeft;

    constexpr DockTarget() = default;
    constexpr DockTarget(Value v) : value(v) {} // NOLINT: implicit by design
    constexpr operator Value() const { return value; }

    [[nodiscard]] constexpr bool isCorner() const { return value <= bottomRight; }
    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] static std::optional<DockTarget> fromRawValue(QStringView raw);

    // Zone of every target, indexed by its value.
    using Zones = std::array<Rect, 8>;
    // `visibleFrame`: the screen's usable area (without panels) in global
    // coordinates; `top`: the y of the screen's own top edge, when known.
    [[nodiscard]] static Zones zones(const Rect &visibleFrame, double inset, std::optional<double> top);
    // The target whose zone is closest; ties go to the earlier target.
    [[nodiscard]] static DockTarget nearest(Point point, const Rect &visibleFrame, double inset,
                                            std::optional<double> top);
};

// The hot zone at the top centre of a screen that opens the folded tray.
struct NotchZone
{
    enum class Entry { none, open, openAfterPause };
    static constexpr std::chrono::milliseconds pause{150};
    static constexpr double fallbackWidth = 200;

    Rect rect; // screen-local, y down
    double barBottom = 0; // bottom of the top bar or notch, whichever is lower
    Point dot; // centre of the dot that signals new captures while folded
    bool hasNotch = false;

    NotchZone() = default;
    // A notch of zero width or height counts as none.
    NotchZone(std::optional<Size> notchSize, double screenWidth, double barHeight);

    [[nodiscard]] bool contains(Point p) const { return rect.contains(p); }
    [[nodiscard]] Entry entry(Point from, Point to) const;

    friend bool operator==(const NotchZone &, const NotchZone &) = default;
};
