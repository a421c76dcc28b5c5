/*
 * Translates annotation sets and the marks in them to Qt JSON objects and back. Reading runs top
 * down from toAnnotations through toMark to toMarkKind and toMarkText; each reader returns either
 * a value or a Failure, and a failure deep inside makes the whole read fail. Writing follows the
 * same nesting through the from functions and has no failure result. The two directions share no
 * table of keys, so a key, its value form and whether it is optional must be changed in both
 * places at once.
 */
#include "model/markjson.h"

#include "model/overloaded.h"

namespace json {

namespace {

// Writers for optional fields: nothing when absent.
template<typename T, typename F>
void put(QJsonObject &o, const QString &key, const std::optional<T> &value, F write)
{
    // The test is on the optional's presence, not on its value, so a present 0, false or empty
    // list still goes through write.
    if (value)
        o.insert(key, write(*value));
}

// These small wrappers exist to be handed to put as its write argument: a constructor has no
// address, so QJsonValue itself can't be passed there.
QJsonValue numberValue(double d) { return QJsonValue(d); }
QJsonValue integerValue(qint64 i) { return QJsonValue(i); }
// Widening to qint64 picks one QJsonValue constructor and keeps large values positive: 0xFFFFFFFF
// is written as 4294967295, not -1. The colour 0xE5484D becomes the number 15026253.
QJsonValue colour(quint32 c) { return QJsonValue(static_cast<qint64>(c)); }
QJsonValue flag(bool b) { return QJsonValue(b); }

// Callers name the type, as in enumValue<MarkLook>, because put can't deduce its writer type from
// a bare template name.
template<typename E>
QJsonValue enumValue(E e)
{
    return fromEnum(e);
}

// Arrow, line and ruler have the same payload form; what tells them apart is the case key that
// fromMarkKind wraps around it.
QJsonObject twoPoints(Point from, Point to)
{
    return {{QStringLiteral("from"), fromPoint(from)}, {QStringLiteral("to"), fromPoint(to)}};
}

// Must use the same key that the rectangle cases in toMarkKind read.
QJsonObject unlabelledRect(const Rect &r) { return {{QStringLiteral("_0"), fromRect(r)}}; }

} // namespace

// A weight is stored as a number, so toEnum, which reads text, doesn't fit here. The integer is
// read first and then checked against the known weights: 1 gives medium, 3 fails with "no weight
// 3".
R<MarkWeight> toMarkWeight(const QJsonValue &v, QStringView key)
{
    JSON_TRY(raw, toInteger(v, key));
    const std::optional<MarkWeight> w = MarkWeight::fromRawValue(raw);
    if (!w)
        return Failure{badValue(key, QStringLiteral("no weight %1").arg(raw))};
    return *w;
}

// All or nothing: one bad item fails the whole list instead of being skipped. Items are read with
// the list's own key, so a failure doesn't say which position was wrong. An empty array gives an
// empty list.
R<QList<Point>> toPointList(const QJsonValue &v, QStringView key)
{
    JSON_TRY(a, toArray(v, key));
    QList<Point> points;
    points.reserve(a.size());
    for (const QJsonValue &item : a) {
        JSON_TRY(p, toPoint(item, key));
        points.append(p);
    }
    return points;
}

// Works as toPointList does, with rectangles as items.
R<QList<Rect>> toRectList(const QJsonValue &v, QStringView key)
{
    JSON_TRY(a, toArray(v, key));
    QList<Rect> rects;
    rects.reserve(a.size());
    for (const QJsonValue &item : a) {
        JSON_TRY(r, toRect(item, key));
        rects.append(r);
    }
    return rects;
}

// Keeps the order of the points, which a path depends on when it is read back.
QJsonArray fromPointList(const QList<Point> &points)
{
    QJsonArray a;
    for (const Point &p : points)
        a.append(fromPoint(p));
    return a;
}

// An empty list becomes an empty array, so for an optional field such as a mark's lines "present
// but empty" stays distinct from "absent".
QJsonArray fromRectList(const QList<Rect> &rects)
{
    QJsonArray a;
    for (const Rect &r : rects)
        a.append(fromRect(r));
    return a;
}

// Four of the five fields are required, so a style with any of them missing is rejected rather
// than filled with defaults. The result is built by position, so the order in the braces must
// follow the member order of MarkTextStyle.
R<MarkTextStyle> toMarkTextStyle(const QJsonValue &v, QStringView key)
{
    JSON_TRY(o, toObject(v, key));
    JSON_TRY(vertical, (required<MarkTextStyle::Vertical>(o, u"vertical", toEnum<MarkTextStyle::Vertical>)));
    JSON_TRY(align, (required<MarkTextStyle::Align>(o, u"align", toEnum<MarkTextStyle::Align>)));
    JSON_TRY(size, required<MarkWeight>(o, u"size", toMarkWeight));
    JSON_TRY(ink, (required<MarkTextStyle::Ink>(o, u"ink", toEnum<MarkTextStyle::Ink>)));
    // Absence has a meaning of its own here: the label sits inside the mark's rect.
    JSON_TRY(outside, (optional<MarkTextStyle::Outside>(o, u"outside", toEnum<MarkTextStyle::Outside>)));
    return MarkTextStyle{vertical, align, size, ink, outside};
}

// Size goes out as its number and the other fields as their names, matching what toMarkTextStyle
// expects for each.
QJsonObject fromMarkTextStyle(const MarkTextStyle &style)
{
    QJsonObject o{{QStringLiteral("vertical"), fromEnum(style.vertical)},
                  {QStringLiteral("align"), fromEnum(style.align)},
                  {QStringLiteral("size"), style.size.rawValue()},
                  {QStringLiteral("ink"), fromEnum(style.ink)}};
    put(o, QStringLiteral("outside"), style.outside, enumValue<MarkTextStyle::Outside>);
    return o;
}

// Both parts are required once a label exists; a mark without a label leaves out the whole object,
// which toMark handles.
R<MarkText> toMarkText(const QJsonValue &v, QStringView key)
{
    JSON_TRY(o, toObject(v, key));
    JSON_TRY(text, string(o, u"string"));
    JSON_TRY(style, required<MarkTextStyle>(o, u"style", toMarkTextStyle));
    return MarkText{text, style};
}

QJsonObject fromMarkText(const MarkText &text)
{
    return {{QStringLiteral("string"), text.string}, {QStringLiteral("style"), fromMarkTextStyle(text.style)}};
}

// Works in three steps: find the single case key, take the object under it, then read the fields
// that case needs from that object. The payload structs are filled by position, so the values in
// the braces must keep the order of the struct members.
R<MarkKind> toMarkKind(const QJsonValue &v, QStringView key)
{
    using K = MarkKind;
    JSON_TRY(o, toObject(v, key));
    // A new kind has to be added here as well as to the switch below and to the visitor in
    // fromMarkKind; a name left out of this list is not accepted as a case.
    JSON_TRY(found, oneCase(o, {u"arrow", u"curvedArrow", u"rect", u"spotlight", u"ellipse",
                                u"highlight", u"scribble", u"hide", u"step", u"text", u"image",
                                u"line", u"path", u"callout", u"ruler", u"swatch", u"magnifier"}));
    JSON_TRY(p, casePayload(found));
    // The optional is dereferenced without a test, which relies on MarkKind::fromName knowing
    // every name in the list above.
    switch (*K::fromName(found.name)) {
    case K::arrow: {
        JSON_TRY(from, point(p, u"from"));
        JSON_TRY(to, point(p, u"to"));
        return K{K::Arrow{from, to}};
    }
    case K::line: {
        JSON_TRY(from, point(p, u"from"));
        JSON_TRY(to, point(p, u"to"));
        return K{K::Line{from, to}};
    }
    case K::ruler: {
        JSON_TRY(from, point(p, u"from"));
        JSON_TRY(to, point(p, u"to"));
        return K{K::Ruler{from, to}};
    }
    // The control point comes between the two ends in the struct, hence the order from, control,
    // to.
    case K::curvedArrow: {
        JSON_TRY(from, point(p, u"from"));
        JSON_TRY(control, point(p, u"control"));
        JSON_TRY(to, point(p, u"to"));
        return K{K::CurvedArrow{from, control, to}};
    }
    // The value is called r because a variable named rect would hide the rect() reader.
    case K::rect: {
        JSON_TRY(r, rect(p, u"_0"));
        return K{K::Rect{r}};
    }
    case K::spotlight: {
        JSON_TRY(r, rect(p, u"_0"));
        return K{K::Spotlight{r}};
    }
    case K::ellipse: {
        JSON_TRY(r, rect(p, u"_0"));
        return K{K::Ellipse{r}};
    }
    case K::highlight: {
        JSON_TRY(r, rect(p, u"_0"));
        return K{K::Highlight{r}};
    }
    case K::scribble: {
        JSON_TRY(r, rect(p, u"_0"));
        return K{K::Scribble{r}};
    }
    // The style belongs to the payload and is required, unlike the mark's look, which is an
    // optional field of the mark itself.
    case K::hide: {
        JSON_TRY(r, rect(p, u"_0"));
        JSON_TRY(style, required<HideStyle>(p, u"style", toEnum<HideStyle>));
        return K{K::Hide{r, style}};
    }
    case K::step: {
        JSON_TRY(center, point(p, u"center"));
        return K{K::Step{center}};
    }
    case K::text: {
        JSON_TRY(origin, point(p, u"origin"));
        JSON_TRY(text, string(p, u"string"));
        return K{K::Text{origin, text}};
    }
    // The behind flag is required, so an image without it fails; the mark's own flags, such as
    // plain or dotted, may be missing.
    case K::image: {
        JSON_TRY(r, rect(p, u"_0"));
        JSON_TRY(asset, string(p, u"asset"));
        JSON_TRY(behind, boolean(p, u"behind"));
        return K{K::Image{r, asset, behind}};
    }
    // The number of points is not checked here: an empty array gives a path with no points.
    case K::path: {
        JSON_TRY(points, required<QList<Point>>(p, u"_0", toPointList));
        return K{K::Path{points}};
    }
    case K::callout: {
        JSON_TRY(chip, point(p, u"chip"));
        JSON_TRY(anchor, point(p, u"anchor"));
        JSON_TRY(text, string(p, u"string"));
        return K{K::Callout{chip, anchor, text}};
    }
    // The colour is read as a number, the form that colour() writes, not as "#RRGGBB" text.
    case K::swatch: {
        JSON_TRY(chip, point(p, u"chip"));
        JSON_TRY(pixel, point(p, u"pixel"));
        JSON_TRY(hex, uint32(p, u"hex"));
        return K{K::Swatch{chip, pixel, hex}};
    }
    // The key is spelled "centre" here but "center" for a step. Both spellings are part of the
    // stored form and must match fromMarkKind.
    case K::magnifier: {
        JSON_TRY(spot, point(p, u"spot"));
        JSON_TRY(spotRadius, number(p, u"spotRadius"));
        JSON_TRY(centre, point(p, u"centre"));
        JSON_TRY(radius, number(p, u"radius"));
        return K{K::Magnifier{spot, spotRadius, centre, radius}};
    }
    }
    // Each case above returns, so this is reached only if the switch matches none of them.
    return Failure{invalidKeyCount()};
}

// Visits the payload variant with one lambda per kind, then wraps the result under the kind's
// name. There is no catch-all lambda, so a payload type without its own lambda fails to compile.
QJsonObject fromMarkKind(const MarkKind &kind)
{
    using K = MarkKind;
    const QJsonObject payload = std::visit(
        Overloaded{
            [](const K::Arrow &k) { return twoPoints(k.from, k.to); },
            [](const K::Line &k) { return twoPoints(k.from, k.to); },
            [](const K::Ruler &k) { return twoPoints(k.from, k.to); },
            [](const K::CurvedArrow &k) {
                // std::visit needs the same return type from every lambda, so the object type is
                // spelled out; a bare braced list could not be deduced.
                return QJsonObject{{QStringLiteral("from"), fromPoint(k.from)},
                                   {QStringLiteral("control"), fromPoint(k.control)},
                                   {QStringLiteral("to"), fromPoint(k.to)}};
            },
            [](const K::Rect &k) { return unlabelledRect(k.rect); },
            [](const K::Spotlight &k) { return unlabelledRect(k.rect); },
            [](const K::Ellipse &k) { return unlabelledRect(k.rect); },
            [](const K::Highlight &k) { return unlabelledRect(k.rect); },
            [](const K::Scribble &k) { return unlabelledRect(k.rect); },
            [](const K::Hide &k) {
                return QJsonObject{{QStringLiteral("_0"), fromRect(k.rect)},
                                   {QStringLiteral("style"), fromEnum(k.style)}};
            },
            [](const K::Step &k) { return QJsonObject{{QStringLiteral("center"), fromPoint(k.center)}}; },
            [](const K::Text &k) {
                return QJsonObject{{QStringLiteral("origin"), fromPoint(k.origin)},
                                   {QStringLiteral("string"), k.string}};
            },
            [](const K::Image &k) {
                return QJsonObject{{QStringLiteral("_0"), fromRect(k.rect)},
                                   {QStringLiteral("asset"), k.asset},
                                   {QStringLiteral("behind"), k.behind}};
            },
            [](const K::Path &k) { return QJsonObject{{QStringLiteral("_0"), fromPointList(k.points)}}; },
            [](const K::Callout &k) {
                return QJsonObject{{QStringLiteral("chip"), fromPoint(k.chip)},
                                   {QStringLiteral("anchor"), fromPoint(k.anchor)},
                                   {QStringLiteral("string"), k.string}};
            },
            [](const K::Swatch &k) {
                return QJsonObject{{QStringLiteral("chip"), fromPoint(k.chip)},
                                   {QStringLiteral("pixel"), fromPoint(k.pixel)},
                                   {QStringLiteral("hex"), colour(k.hex)}};
            },
            [](const K::Magnifier &k) {
                return QJsonObject{{QStringLiteral("spot"), fromPoint(k.spot)},
                                   {QStringLiteral("spotRadius"), k.spotRadius},
                                   {QStringLiteral("centre"), fromPoint(k.centre)},
                                   {QStringLiteral("radius"), k.radius}};
            },
        },
        kind.payload);
    // The name becomes the case key, so it has to be one that toMarkKind lists, or the mark can't
    // be read back.
    return caseObject(kind.name(), payload);
}

// Reads the four required fields into locals before filling the mark, then the optional ones
// straight into it. Nothing here compares the optional fields with the kind, so a rect that
// carries "rulerUnits" keeps that value.
R<Mark> toMark(const QJsonValue &v, QStringView key)
{
    JSON_TRY(o, toObject(v, key));
    Mark m;
    JSON_TRY(id, uuid(o, u"id"));
    JSON_TRY(kind, required<MarkKind>(o, u"kind", toMarkKind));
    JSON_TRY(color, required<MarkColor>(o, u"color", toEnum<MarkColor>));
    JSON_TRY(weight, required<MarkWeight>(o, u"weight", toMarkWeight));
    m.id = id;
    m.kind = std::move(kind);
    m.color = color;
    m.weight = weight;

// Reads an optional field into the mark of the same name.
#define READ_OPTIONAL(field, expr)                                                                 \
    {                                                                                              \
        JSON_TRY(value, (expr));                                                                   \
        m.field = std::move(value);                                                                \
    }
    // The macro's braces give each use its own scope, which lets the name value be declared again
    // on every line. Each line needs a matching put in fromMark with the same key.
    READ_OPTIONAL(rotation, optNumber(o, u"rotation"))
    READ_OPTIONAL(lines, optional<QList<Rect>>(o, u"lines", toRectList))
    READ_OPTIONAL(sizeStep, optInteger(o, u"sizeStep"))
    READ_OPTIONAL(hex, optUInt32(o, u"hex"))
    READ_OPTIONAL(look, optional<MarkLook>(o, u"look", toEnum<MarkLook>))
    READ_OPTIONAL(head, optional<ArrowHead>(o, u"head", toEnum<ArrowHead>))
    READ_OPTIONAL(bothEnds, optBoolean(o, u"bothEnds"))
    READ_OPTIONAL(startHead, optional<ArrowHead>(o, u"startHead", toEnum<ArrowHead>))
    READ_OPTIONAL(lineWidth, optNumber(o, u"lineWidth"))
    READ_OPTIONAL(plain, optBoolean(o, u"plain"))
    READ_OPTIONAL(fill, optInteger(o, u"fill"))
    READ_OPTIONAL(dotted, optBoolean(o, u"dotted"))
    READ_OPTIONAL(dashed, optBoolean(o, u"dashed"))
    READ_OPTIONAL(hairline, optBoolean(o, u"hairline"))
    READ_OPTIONAL(fillHex, optUInt32(o, u"fillHex"))
    READ_OPTIONAL(text, optional<MarkText>(o, u"text", toMarkText))
    READ_OPTIONAL(reach, optRect(o, u"reach"))
    READ_OPTIONAL(hidesConnector, optBoolean(o, u"hidesConnector"))
    READ_OPTIONAL(rulerUnits, optional<RulerUnits>(o, u"rulerUnits", toEnum<RulerUnits>))
    READ_OPTIONAL(colorFormat, optional<ColorFormat>(o, u"colorFormat", toEnum<ColorFormat>))
    READ_OPTIONAL(leaderWidth, optNumber(o, u"leaderWidth"))
#undef READ_OPTIONAL
    return m;
}

// Required fields go into the initial object, optional ones through put. QJsonObject keeps its
// keys sorted, so the order of the calls doesn't affect the output.
QJsonObject fromMark(const Mark &m)
{
    QJsonObject o{{QStringLiteral("id"), uuidText(m.id)},
                  {QStringLiteral("kind"), fromMarkKind(m.kind)},
                  {QStringLiteral("color"), fromEnum(m.color)},
                  {QStringLiteral("weight"), m.weight.rawValue()}};
    put(o, QStringLiteral("rotation"), m.rotation, numberValue);
    put(o, QStringLiteral("lines"), m.lines, fromRectList);
    put(o, QStringLiteral("sizeStep"), m.sizeStep, integerValue);
    // Colours share the quint32 type but need colour rather than integerValue, so that they are
    // written the way the swatch payload writes them.
    put(o, QStringLiteral("hex"), m.hex, colour);
    put(o, QStringLiteral("look"), m.look, enumValue<MarkLook>);
    put(o, QStringLiteral("head"), m.head, enumValue<ArrowHead>);
    put(o, QStringLiteral("bothEnds"), m.bothEnds, flag);
    put(o, QStringLiteral("startHead"), m.startHead, enumValue<ArrowHead>);
    put(o, QStringLiteral("lineWidth"), m.lineWidth, numberValue);
    put(o, QStringLiteral("plain"), m.plain, flag);
    put(o, QStringLiteral("fill"), m.fill, integerValue);
    put(o, QStringLiteral("dotted"), m.dotted, flag);
    put(o, QStringLiteral("dashed"), m.dashed, flag);
    put(o, QStringLiteral("hairline"), m.hairline, flag);
    put(o, QStringLiteral("fillHex"), m.fillHex, colour);
    // A label becomes a nested object with its own string and style.
    put(o, QStringLiteral("text"), m.text, fromMarkText);
    put(o, QStringLiteral("reach"), m.reach, fromRect);
    put(o, QStringLiteral("hidesConnector"), m.hidesConnector, flag);
    put(o, QStringLiteral("rulerUnits"), m.rulerUnits, enumValue<RulerUnits>);
    put(o, QStringLiteral("colorFormat"), m.colorFormat, enumValue<ColorFormat>);
    put(o, QStringLiteral("leaderWidth"), m.leaderWidth, numberValue);
    return o;
}

// The "marks" array is required but may be empty. A single unreadable mark fails the whole set, so
// a caller never gets a set with marks silently dropped.
R<Annotations> toAnnotations(const QJsonValue &v, QStringView key)
{
    JSON_TRY(o, toObject(v, key));
    JSON_TRY(items, array(o, u"marks"));
    Annotations a;
    a.marks.reserve(items.size());
    for (const QJsonValue &item : items) {
        JSON_TRY(m, toMark(item, u"marks"));
        // Appending in array order keeps the order of the marks.
        a.marks.append(std::move(m));
    }
    // Read under the same four keys that fromAnnotations writes; a missing one leaves its member
    // without a value.
    JSON_TRY(crop, optRect(o, u"crop"));
    JSON_TRY(origin, optPoint(o, u"originalOrigin"));
    JSON_TRY(background, optional<CanvasBackground>(o, u"canvasBackground", toEnum<CanvasBackground>));
    JSON_TRY(restart, optInteger(o, u"stepRestart"));
    a.crop = crop;
    a.originalOrigin = origin;
    a.canvasBackground = background;
    a.stepRestart = restart;
    return a;
}

// Writes "marks" even when there are none, because toAnnotations fails without that key.
QJsonObject fromAnnotations(const Annotations &a)
{
    QJsonArray marks;
    for (const Mark &m : a.marks)
        marks.append(fromMark(m));
    QJsonObject o{{QStringLiteral("marks"), marks}};
    put(o, QStringLiteral("crop"), a.crop, fromRect);
    put(o, QStringLiteral("originalOrigin"), a.originalOrigin, fromPoint);
    put(o, QStringLiteral("canvasBackground"), a.canvasBackground, enumValue<CanvasBackground>);
    put(o, QStringLiteral("stepRestart"), a.stepRestart, integerValue);
    return o;
}

} // namespace json
