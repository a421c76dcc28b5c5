#pragma once

#include "capture/selectiongeometry.h"
#include "model/crosshairstylekind.h"
#include "model/geometry.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPainterPath>

#include <optional>
#include <variant>

struct OverlaySession;

// What one overlay panel shows; all geometry in the panel's own points
// (origin at its display's top-left corner, y down).
namespace OverlayHighlight {

// The display holding the point, else the nearest one.
[[nodiscard]] std::optional<DisplayInfo> displayNear(const QList<DisplayInfo> &displays, Point p);

struct Area
{
    std::optional<Rect> selection; // may reach beyond the panel
    std::optional<Point> pointer; // only while a new area is drawn
    CrosshairStyleKind style = CrosshairStyleKind::white;
    bool handles = false;
    std::optional<SelectionCorner> corner;
    std::optional<Rect> hatch; // the part the capture scales up
    QList<Rect> seams; // zero-width or zero-height rects on the panel's edges

    friend bool operator==(const Area &, const Area &) = default;
};

struct Window
{
    std::optional<Rect> frame;
    friend bool operator==(const Window &, const Window &) = default;
};

struct Screen
{
    bool highlighted = false;
    friend bool operator==(const Screen &, const Screen &) = default;
};

using Highlight = std::variant<Area, Window, Screen>;

// The area highlight of the panel over `panelFrame` (global points) with
// scale `panelScale`, made from the session.
[[nodiscard]] Area makeArea(const OverlaySession &session, const Rect &panelFrame, std::uint32_t panelDisplay);

struct OutlineColors
{
    QColor line;
    QColor under;
};
[[nodiscard]] OutlineColors outlineColors(CrosshairStyleKind style);

inline constexpr double windowCornerRadius = 10;
inline constexpr double windowRingWidth = 3;
inline constexpr double screenRingWidth = 4;
inline constexpr double hatchSpacing = 7; // across the lines

// Everything a panel draws over its frozen image, back to front. Paths are in
// the panel's points.
struct Shapes
{
    std::optional<QPainterPath> dim; // odd-even; none: no dimming at all
    std::optional<Rect> hatchClip;
    QList<QLineF> hatchLines; // 45° rising to the right, cut by hatchClip
    QList<Rect> outlineUnder;
    QList<Rect> outlineLines;
    OutlineColors outline;
    QList<QLineF> seams; // one device pixel wide, dashed 3, 3
    double seamWidth = 1;
    std::optional<QPainterPath> ring;
    double ringWidth = 0;
    QPainterPath handles; // white squares with a dark edge
    std::optional<QPainterPath> corner; // the active corner's marker
};

// `bounds` is (0, 0, panel width, panel height); `scale` its device pixels per point.
[[nodiscard]] Shapes shapes(const Highlight &h, const Rect &bounds, double scale);

} // namespace OverlayHighlight
