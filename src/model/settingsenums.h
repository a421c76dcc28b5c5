#pragma once

#include "model/rawvalue.h"

#include <QList>

#include <optional>

// Choices of the stored settings, each kept under its raw value.

// The actions that have global shortcuts.
enum class ShortcutID { captureArea, captureWindow, captureScreen, showTray, startBatch };

template<>
struct RawValues<ShortcutID>
{
    static constexpr RawCase<ShortcutID> cases[] = {
        {ShortcutID::captureArea, "captureArea"},
        {ShortcutID::captureWindow, "captureWindow"},
        {ShortcutID::captureScreen, "captureScreen"},
        {ShortcutID::showTray, "showTray"},
        {ShortcutID::startBatch, "startBatch"},
    };
};

// Exported images keep every pixel, or are scaled to one pixel per point.
enum class ExportSize { full, oneX };

template<>
struct RawValues<ExportSize>
{
    static constexpr RawCase<ExportSize> cases[] = {{ExportSize::full, "full"}, {ExportSize::oneX, "oneX"}};
};

// When the overlay's loupe shows.
enum class LoupeMode { always, whileHoldingM, toggleWithM };

template<>
struct RawValues<LoupeMode>
{
    static constexpr RawCase<LoupeMode> cases[] = {
        {LoupeMode::always, "always"},
        {LoupeMode::whileHoldingM, "whileHoldingM"},
        {LoupeMode::toggleWithM, "toggleWithM"},
    };
};

// The edge the tray docks at; `top` is the notch.
enum class TrayEdge { right, left, top, bottom };

template<>
struct RawValues<TrayEdge>
{
    static constexpr RawCase<TrayEdge> cases[] = {
        {TrayEdge::right, "right"},
        {TrayEdge::left, "left"},
        {TrayEdge::top, "top"},
        {TrayEdge::bottom, "bottom"},
    };
};

// The tray lies along a horizontal edge.
[[nodiscard]] constexpr bool isHorizontal(TrayEdge e)
{
    return e == TrayEdge::top || e == TrayEdge::bottom;
}

// Where a minimised tray on the left or right edge sits.
enum class TrayCorner { top, bottom };

template<>
struct RawValues<TrayCorner>
{
    static constexpr RawCase<TrayCorner> cases[] = {{TrayCorner::top, "top"}, {TrayCorner::bottom, "bottom"}};
};

// How a whole batch dragged to the file manager arrives.
enum class BatchDrop { looseFiles, folder };

template<>
struct RawValues<BatchDrop>
{
    static constexpr RawCase<BatchDrop> cases[] = {{BatchDrop::looseFiles, "looseFiles"},
                                                   {BatchDrop::folder, "folder"}};
};

// The pause after which a new capture starts a new batch; its raw value is
// the number of seconds, 0 for never.
enum class IdleGap : int { tenMinutes = 600, thirtyMinutes = 1800, oneHour = 3600, twoHours = 7200, never = 0 };

[[nodiscard]] constexpr qint64 rawValue(IdleGap g)
{
    return static_cast<qint64>(g);
}

// Exactly 600, 1800, 3600, 7200 or 0; anything else gives none.
[[nodiscard]] std::optional<IdleGap> idleGapFromRawValue(qint64 seconds);
[[nodiscard]] QList<IdleGap> allIdleGaps(); // ten minutes … two hours, never
