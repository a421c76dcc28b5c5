#pragma once

#include "model/geometry.h"
#include "model/mark.h"
#include "model/markalignment.h"
#include "model/segment.h"

#include <QImage>
#include <QList>

#include <optional>
#include <variant>

// A draggable part of a mark.
struct CanvasPart
{
    struct Point { int index = 0; friend bool operator==(const Point &, const Point &) = default; };  // of a path
    struct Chip { friend bool operator==(const Chip &, const Chip &) = default; };    // a callout's or swatch's
    struct Anchor { friend bool operator==(const Anchor &, const Anchor &) = default; };  // a callout's
    struct Loupe { friend bool operator==(const Loupe &, const Loupe &) = default; };  // a magnifier's lens
    struct Spot { friend bool operator==(const Spot &, const Spot &) = default; };    // a magnifier's spot
    struct LoupeRadius { friend bool operator==(const LoupeRadius &, const LoupeRadius &) = default; };
    struct SpotRadius { friend bool operator==(const SpotRadius &, const SpotRadius &) = default; };

    using Value = std::variant<Point, Chip, Anchor, Loupe, Spot, LoupeRadius, SpotRadius>;
};

// What the current press drags. Each case that holds a mark holds a copy of
// it as it was at the press; every pointer position is applied to that copy.
struct CanvasDrag
{
    struct Move { Mark mark; ::Point from; friend bool operator==(const Move &, const Move &) = default; };
    // `fixed`: the opposite corner, already turned with the mark.
    struct Corner { Mark mark; ::Point fixed; friend bool operator==(const Corner &, const Corner &) = default; };
    // `fixed`: the opposite side's midpoint (turned); `vertical`: top or bottom, the height changes.
    struct Side
    {
        Mark mark;
        ::Point fixed;
        bool vertical = false;
        friend bool operator==(const Side &, const Side &) = default;
    };
    // `tip`: the `to` end.
    struct ArrowEnd { Mark mark; bool tip = false; friend bool operator==(const ArrowEnd &, const ArrowEnd &) = default; };
    struct Curve { Mark mark; friend bool operator==(const Curve &, const Curve &) = default; };
    // `grab`: the press's angle seen from the centre, in radians.
    struct Rotate
    {
        Mark mark;
        ::Point centre;
        double grab = 0;
        friend bool operator==(const Rotate &, const Rotate &) = default;
    };
    struct Part
    {
        Mark mark;
        ::Point from;
        CanvasPart::Value part;
        friend bool operator==(const Part &, const Part &) = default;
    };
    struct MoveCrop { Rect rect; ::Point from; friend bool operator==(const MoveCrop &, const MoveCrop &) = default; };
    struct CropCorner { ::Point fixed; friend bool operator==(const CropCorner &, const CropCorner &) = default; };
    struct NewCrop { friend bool operator==(const NewCrop &, const NewCrop &) = default; };

    using Value = std::variant<Move, Corner, Side, ArrowEnd, Curve, Rotate, Part, MoveCrop, CropCorner, NewCrop>;
};

// The canvas's own state: what is being drawn, dragged, typed or placed, and
// the snapping feedback. Points are canvas pixels.
struct CanvasState
{
    struct Growth
    {
        Rect edge;   // the canvas as it is
        Rect grown;  // the canvas it would grow to
        friend bool operator==(const Growth &, const Growth &) = default;
    };
    struct DropPicture
    {
        QImage image;
        double pictureScale = 1;  // pixels per point
    };

    std::optional<Mark> typing;       // a text or callout mark whose own text is typed in place
    std::optional<Mark> editingMark;  // the text or callout mark being retyped, as it was
    // While an input method composes in the editor: its text as shown, the
    // typed text with the composing text in place (`typing` holds only what
    // is typed).
    std::optional<QString> composedText;
    std::optional<Mark> draft;        // the new mark being drawn, or the dragged mark as changed so far
    std::optional<::Point> dragStart;
    std::optional<CanvasDrag::Value> drag;
    std::optional<Mark> clickedMark;
    std::optional<Mark> editingText;  // the mark whose attached label is being typed
    std::optional<::Point> pointer;   // while the pointer hovers over the canvas
    std::optional<QList<::Point>> pathPoints;  // never an empty list
    std::optional<::Point> magnifierSpot;
    std::optional<::Point> calloutAnchor;
    QList<Segment> litEdges;
    QList<MarkAlignment::Guide> guides;
    std::optional<Growth> growth;
    std::optional<DropPicture> dropPicture;
    std::optional<Rect> dropFrame;
    std::optional<int> cursorTurn;    // degrees of the rotation cursor in use
    bool cursorHidden = false;

    [[nodiscard]] bool isRotating() const
    {
        return drag && std::holds_alternative<CanvasDrag::Rotate>(*drag);
    }
};
