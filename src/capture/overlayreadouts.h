#pragma once

#include "capture/crosshairgeometry.h"
#include "capture/displayinfo.h"
#include "capture/overlaytext.h"
#include "model/geometry.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct OverlaySession;

// Colours of readout texts, from the theme.
enum class ReadoutTone { foreground, secondary, tertiary };

// The pieces of one readout row, drawn left to right.
struct TextPiece
{
    QString text;
    OverlayFont font = OverlayFont::digitsMedium;
    ReadoutTone tone = ReadoutTone::foreground;
    friend bool operator==(const TextPiece &, const TextPiece &) = default;
};
struct ChipsPiece // a run of key chips
{
    QStringList keys;
    friend bool operator==(const ChipsPiece &, const ChipsPiece &) = default;
};
struct ChoicePiece // a key chip and a label, lit as a pill when on
{
    QString key;
    QString label;
    bool on = false;
    friend bool operator==(const ChoicePiece &, const ChoicePiece &) = default;
};
struct RulePiece // a thin vertical separator
{
    friend bool operator==(const RulePiece &, const RulePiece &) = default;
};
struct DisplayIconPiece // two displays side by side
{
    friend bool operator==(const DisplayIconPiece &, const DisplayIconPiece &) = default;
};
using ReadoutPiece = std::variant<TextPiece, ChipsPiece, ChoicePiece, RulePiece, DisplayIconPiece>;

struct ReadoutRow
{
    QList<ReadoutPiece> pieces;
    friend bool operator==(const ReadoutRow &, const ReadoutRow &) = default;
    // The row as plain words, for logs and tests: texts as they are, chips
    // in brackets ("[←]"), choices "[2] 3:4" with a "*" when on, rules "|",
    // the display icon "▭▭"; pieces joined by a space.
    [[nodiscard]] QString plainText() const;
    [[nodiscard]] bool hasChoices() const;
};

struct PlacedRow
{
    Rect frame; // view points, 24 high
    ReadoutRow row;
    friend bool operator==(const PlacedRow &, const PlacedRow &) = default;
};

// The readout beside the pointer.
struct PointerCluster
{
    Point p; // the pointer in view points, on the device-pixel grid
    std::optional<Rect> loupe;
    QList<PlacedRow> rows;
    Rect box; // what the cluster may paint
    friend bool operator==(const PointerCluster &, const PointerCluster &) = default;
};

// The readout under an area being adjusted.
struct ReadoutColumn
{
    QList<PlacedRow> rows;
    Rect box; // the rows' bounds
    friend bool operator==(const ReadoutColumn &, const ReadoutColumn &) = default;
};

// The name-and-size tag of the picked window or the display.
struct ReadoutTag
{
    Point origin;
    QList<TextPiece> pieces;
    bool withMap = false; // the display-arrangement map before the texts
    friend bool operator==(const ReadoutTag &, const ReadoutTag &) = default;
    [[nodiscard]] double width() const;
    [[nodiscard]] Rect rect() const { return Rect(origin.x, origin.y, width(), 26); }
};

// A numbered choice chip and where it lies (view points).
struct ChoiceTarget
{
    Rect rect;
    int number = 0;
    friend bool operator==(const ChoiceTarget &, const ChoiceTarget &) = default;
};

// A display's rectangle in the display-arrangement map.
struct MapDisplay
{
    Rect rect;
    bool isThis = false; // the view's own display: filled
    friend bool operator==(const MapDisplay &, const MapDisplay &) = default;
};

// Where the loupe's picture comes from and where it goes.
struct LoupeCut
{
    QRect pixels; // in the still, clipped to it
    Rect target; // in the view: 8 points a pixel
    friend bool operator==(const LoupeCut &, const LoupeCut &) = default;
};

// The readouts of one overlay view, computed from the session. Views pass
// their display (`view`: id, frame in global points, scale). Everything
// returned is in the view's points (origin at the display's top-left, y down).
namespace OverlayReadouts {

inline constexpr double rowHeight = 24;
inline constexpr double loupeSize = 136; // 17 device pixels of 8 points
inline constexpr int loupePixels = 17;
inline constexpr double loupeZoom = 8;

// "2" for 2.0, "1.5" for 1.5.
[[nodiscard]] QString numberText(double v);

[[nodiscard]] double pieceWidth(const ReadoutPiece &piece);
// The space after a piece within its row.
[[nodiscard]] double gapAfter(const ReadoutPiece &piece);
[[nodiscard]] double rowWidth(const ReadoutRow &row);
// The numbered choices of a row drawn in `rect`.
[[nodiscard]] QList<ChoiceTarget> choiceTargets(const ReadoutRow &row, const Rect &rect);

// The pointer in view points on the device-pixel grid of its display.
[[nodiscard]] Point pointerInView(const OverlaySession &s, const DisplayInfo &view);
[[nodiscard]] QList<ReadoutRow> pointerRows(const OverlaySession &s, const DisplayInfo &view, Point p);
// None when the pointer is on another display.
[[nodiscard]] std::optional<PointerCluster> pointerCluster(const OverlaySession &s, const DisplayInfo &view);
[[nodiscard]] bool loupeShows(const OverlaySession &s);

// An area's pixel size, and how it spans displays of different scales.
[[nodiscard]] ReadoutRow sizeRow(const OverlaySession &s, const Rect &area);
[[nodiscard]] QString currentRatioLabel(const OverlaySession &s, int index);
[[nodiscard]] QList<ReadoutPiece> ratioPieces(const OverlaySession &s, bool ratioExpanded);
// None without a selection or without rows.
[[nodiscard]] std::optional<ReadoutColumn> adjustColumn(const OverlaySession &s, const DisplayInfo &view,
                                                        bool ratioExpanded);
// Every ratio chip of the column.
[[nodiscard]] QList<ChoiceTarget> choiceTargets(const ReadoutColumn &column);
// `p` (view points) is within 4 points of a row that holds ratio choices.
[[nodiscard]] bool hoversRatioRow(const ReadoutColumn &column, Point p);

// The window tag (window mode) or display tag (screen mode, on the display
// under the pointer). `windowDisplay` is the picked window's display;
// `viewName` the display's name.
[[nodiscard]] std::optional<ReadoutTag> tagLayout(const OverlaySession &s, const DisplayInfo &view,
                                                  const QString &viewName,
                                                  const std::optional<DisplayInfo> &windowDisplay);
[[nodiscard]] QList<TextPiece> tagPieces(const QString &name, double width, double height, double scale);
[[nodiscard]] QList<MapDisplay> displayMap(const QList<DisplayInfo> &displays, std::uint32_t view, const Rect &m);

// The pointer marker's arms: away from the area while one is drawn.
[[nodiscard]] CrosshairGeometry::Arms pointerArms(const OverlaySession &s);
// The frozen pixel under `p` (view points) is light: the centre dot is dark.
[[nodiscard]] bool pointerIsOnLight(const OverlaySession &s, const DisplayInfo &view, Point p);

// The 17 × 17 pixels around the pointer's pixel, cut to the still, drawn
// into the loupe frame `l`; none when nothing of the still is left.
[[nodiscard]] std::optional<LoupeCut> loupeCut(QSize still, Point p, double scale, const Rect &l);
// The centre pixel's square in the loupe frame `l`.
[[nodiscard]] Rect loupeCentre(const Rect &l);
// Maps a rectangle in device pixels of the display into the loupe.
[[nodiscard]] Rect toLoupe(const Rect &devicePixels, Point p, double scale, const Rect &l);

} // namespace OverlayReadouts
