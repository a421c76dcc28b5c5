#pragma once

#include "model/geometry.h"
#include "model/marklook.h"
#include "model/segment.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// What a mark is, with its geometry: one of 17 cases, each with its payload.
// Geometry is in pixels of the capture's canvas (origin top-left, y down).
struct MarkKind
{
    struct Arrow
    {
        Point from;
        Point to;
        friend bool operator==(const Arrow &, const Arrow &) = default;
    };
    // Along the quadratic Bézier curve from `from` to `to` with control point `control`.
    struct CurvedArrow
    {
        Point from;
        Point control;
        Point to;
        friend bool operator==(const CurvedArrow &, const CurvedArrow &) = default;
    };
    struct Rect
    {
        ::Rect rect;
        friend bool operator==(const Rect &, const Rect &) = default;
    };
    // Left bright while everything outside the spotlights is dimmed.
    struct Spotlight
    {
        ::Rect rect;
        friend bool operator==(const Spotlight &, const Spotlight &) = default;
    };
    struct Ellipse
    {
        ::Rect rect;
        friend bool operator==(const Ellipse &, const Ellipse &) = default;
    };
    struct Highlight
    {
        ::Rect rect;
        friend bool operator==(const Highlight &, const Highlight &) = default;
    };
    // A zigzag over the text lines in the rect.
    struct Scribble
    {
        ::Rect rect;
        friend bool operator==(const Scribble &, const Scribble &) = default;
    };
    struct Hide
    {
        ::Rect rect;
        HideStyle style;
        friend bool operator==(const Hide &, const Hide &) = default;
    };
    // A numbered badge; the number comes from the step numbering.
    struct Step
    {
        Point center;
        friend bool operator==(const Step &, const Step &) = default;
    };
    struct Text
    {
        Point origin;
        QString string;
        friend bool operator==(const Text &, const Text &) = default;
    };
    // A picture from the layer image file `asset` in the capture's folder;
    // `behind` draws it under the original image.
    struct Image
    {
        ::Rect rect;
        QString asset;
        bool behind = false;
        friend bool operator==(const Image &, const Image &) = default;
    };
    // A straight line: no head unless one is set.
    struct Line
    {
        Point from;
        Point to;
        friend bool operator==(const Line &, const Line &) = default;
    };
    // An arrow along a polyline.
    struct Path
    {
        QList<Point> points;
        friend bool operator==(const Path &, const Path &) = default;
    };
    // A note chip with a leader line to the anchor.
    struct Callout
    {
        Point chip;
        Point anchor;
        QString string;
        friend bool operator==(const Callout &, const Callout &) = default;
    };
    // A measuring line with length labels.
    struct Ruler
    {
        Point from;
        Point to;
        friend bool operator==(const Ruler &, const Ruler &) = default;
    };
    // A colour sample of `pixel`, its text in a chip.
    struct Swatch
    {
        Point chip;
        Point pixel;
        quint32 hex = 0;
        friend bool operator==(const Swatch &, const Swatch &) = default;
    };
    // A round lens of `radius` at `centre` showing the circle of `spotRadius`
    // around `spot`, enlarged by radius / spotRadius.
    struct Magnifier
    {
        Point spot;
        double spotRadius = 0;
        Point centre;
        double radius = 0;
        friend bool operator==(const Magnifier &, const Magnifier &) = default;
    };

    // The cases, in the order of `Payload`'s alternatives.
    enum Case : quint8 {
        arrow, curvedArrow, rect, spotlight, ellipse, highlight, scribble, hide, step,
        text, image, line, path, callout, ruler, swatch, magnifier
    };
    static constexpr int caseCount = 17;

    using Payload = std::variant<Arrow, CurvedArrow, Rect, Spotlight, Ellipse, Highlight, Scribble,
                                 Hide, Step, Text, Image, Line, Path, Callout, Ruler, Swatch, Magnifier>;

    template<typename T>
    static constexpr bool isPayload = [] {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return (std::is_same_v<T, std::variant_alternative_t<I, Payload>> || ...);
        }(std::make_index_sequence<std::variant_size_v<Payload>>{});
    }();

    Payload payload;

    MarkKind() = default;
    template<typename T>
        requires isPayload<std::remove_cvref_t<T>>
    MarkKind(T &&p) : payload(std::forward<T>(p)) // NOLINT: a payload is a kind
    {}

    [[nodiscard]] Case type() const { return static_cast<Case>(payload.index()); }
    template<typename T>
    [[nodiscard]] bool is() const { return std::holds_alternative<T>(payload); }
    template<typename T>
    [[nodiscard]] const T *get() const { return std::get_if<T>(&payload); }
    template<typename T>
    [[nodiscard]] T *get() { return std::get_if<T>(&payload); }

    // The case name, which is also its JSON key: "arrow", "curvedArrow", ….
    [[nodiscard]] QString name() const { return name(type()); }
    [[nodiscard]] static QString name(Case c);
    [[nodiscard]] static std::optional<Case> fromName(QStringView name);

    friend bool operator==(const MarkKind &, const MarkKind &) = default;
};

// One annotation placed on a capture. The first four fields are required;
// every other one is absent unless the user set it, and an absent field is
// not equal to one set to its default (an absent `dashed` differs from false).
// The field names are also the JSON keys.
struct Mark
{
    using Kind = MarkKind;

    QUuid id;
    Kind kind;
    MarkColor color;   // for a custom colour, the strong colour nearest to `hex`
    MarkWeight weight;
    std::optional<double> rotation;     // radians about the centre; rotatable kinds only
    std::optional<QList<Rect>> lines;   // text-line (or word) boxes under the mark
    std::optional<qint64> sizeStep;     // see MarkSizing
    std::optional<quint32> hex;         // custom colour, used instead of `color`
    std::optional<MarkLook> look;
    std::optional<ArrowHead> head;      // absent: none for a line, classic otherwise
    std::optional<bool> bothEnds;
    std::optional<ArrowHead> startHead;
    std::optional<double> lineWidth;    // minimal look
    std::optional<bool> plain;          // text and callout without a chip
    std::optional<qint64> fill;         // fill opacity in percent
    std::optional<bool> dotted;
    std::optional<bool> dashed;
    std::optional<bool> hairline;
    std::optional<quint32> fillHex;
    std::optional<MarkText> text;
    std::optional<Rect> reach;          // drawn frame, kept while it sticks out; grows the canvas
    std::optional<bool> hidesConnector; // magnifier
    std::optional<RulerUnits> rulerUnits;
    std::optional<ColorFormat> colorFormat;
    std::optional<double> leaderWidth;  // callout

    friend bool operator==(const Mark &, const Mark &) = default;

    // Sets the first nine fields, leaving the rest absent.
    [[nodiscard]] static Mark make(const QUuid &id, Kind kind, MarkColor color, MarkWeight weight,
                                   std::optional<double> rotation = {},
                                   std::optional<QList<Rect>> lines = {},
                                   std::optional<qint64> sizeStep = {},
                                   std::optional<quint32> hex = {},
                                   std::optional<MarkLook> look = {});

    // `hex` when present, else the palette value of `color`.
    [[nodiscard]] quint32 rgb() const;
    [[nodiscard]] bool isMinimal() const { return look == MarkLook::minimal; }
    [[nodiscard]] ArrowHead effectiveHead() const;
    [[nodiscard]] ArrowHead effectiveStartHead() const;
    [[nodiscard]] double effectiveLineWidth() const;
    // Text drawn on the mark's colour should be dark.
    [[nodiscard]] bool prefersDarkText() const;
    [[nodiscard]] bool isBright() const;
    // (start, end) of the two-point kinds, a curved arrow, or a path of two or more points.
    [[nodiscard]] std::optional<Segment> endpoints() const;
    [[nodiscard]] bool acceptsLabel() const;
    // The geometry's box, without strokes, heads or labels; null for an empty path.
    [[nodiscard]] Rect bounds() const;
    // The exact box of a quadratic Bézier curve.
    [[nodiscard]] static Rect curveBounds(Point from, Point control, Point to);
    // The rect of the rect-based kinds (rect, spotlight, ellipse, highlight, scribble, hide, image).
    [[nodiscard]] std::optional<Rect> rect() const;
    [[nodiscard]] double angle() const { return rotation.value_or(0); }
    [[nodiscard]] bool isRotatable() const;
    // 2 raised to the size step (at least 0), 1 without one.
    [[nodiscard]] double sizeScale() const;
    [[nodiscard]] bool isStep() const { return kind.is<Kind::Step>(); }
    [[nodiscard]] bool isSwatch() const { return kind.is<Kind::Swatch>(); }
    [[nodiscard]] bool isMagnifier() const { return kind.is<Kind::Magnifier>(); }
    [[nodiscard]] bool isImage() const { return kind.is<Kind::Image>(); }

    // A copy with the payload rect of a rect-based kind replaced; other kinds unchanged.
    [[nodiscard]] Mark withRect(const Rect &r) const;
    // A copy with every point, rect origin, text line and the reach moved; radii stay.
    [[nodiscard]] Mark offsetBy(double dx, double dy) const;
};
