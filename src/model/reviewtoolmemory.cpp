/*
 * Remembers how new marks of each slot look, moves that memory to and from JSON, and keeps the
 * short list of custom colours. Lookups and edits go through the entry map, keyed by the slot's
 * raw text, and a slot without an entry gets built-in defaults. Reading descends from the whole
 * value to each entry and then to its parts through small converters, and a failure in a part is
 * handed up as a failed result. Writing follows the same shape and leaves out unset fields, so
 * absent stays distinct from false, zero or empty.
 */
#include "model/reviewtoolmemory.h"

#include <QJsonArray>

namespace {

// Looks stored by their raw text (MarkColor, MarkLook, ArrowHead, RulerUnits
// and the text style's parts): an unknown text fails.
template<typename T>
json::R<T> toLook(const QJsonValue &v, QStringView key)
{
    JSON_TRY(s, json::toString(v, key));
    if (const auto t = T::fromRawValue(s))
        return *t;
    return Failure{json::badValue(key, QStringLiteral("unknown value \"%1\"").arg(s))};
}

json::R<MarkWeight> toWeight(const QJsonValue &v, QStringView key)
{
    // The weight is stored as a number while the other looks are stored as text, so it can't go
    // through toLook.
    JSON_TRY(i, json::toInteger(v, key));
    if (const auto w = MarkWeight::fromRawValue(i))
        return *w;
    return Failure{json::badValue(key, u"a weight is 0, 1 or 2")};
}

QJsonObject textStyleToJson(const MarkTextStyle &s)
{
    QJsonObject o{{QStringLiteral("vertical"), s.vertical.rawValue()},
                  {QStringLiteral("align"), s.align.rawValue()},
                  {QStringLiteral("size"), s.size.rawValue()},
                  {QStringLiteral("ink"), s.ink.rawValue()}};
    // Written only when set, matching the optional read in textStyleFromJson; the four keys above
    // are required there and so are written unconditionally.
    if (s.outside)
        o.insert(QStringLiteral("outside"), s.outside->rawValue());
    return o;
}

json::R<MarkTextStyle> textStyleFromJson(const QJsonValue &v, QStringView key)
{
    JSON_TRY(o, json::toObject(v, key));
    MarkTextStyle s;
    JSON_TRY(vertical, json::required<MarkTextStyle::Vertical>(o, u"vertical", toLook<MarkTextStyle::Vertical>));
    JSON_TRY(align, json::required<MarkTextStyle::Align>(o, u"align", toLook<MarkTextStyle::Align>));
    JSON_TRY(size, json::required<MarkWeight>(o, u"size", toWeight));
    JSON_TRY(ink, json::required<MarkTextStyle::Ink>(o, u"ink", toLook<MarkTextStyle::Ink>));
    JSON_TRY(outside, json::optional<MarkTextStyle::Outside>(o, u"outside", toLook<MarkTextStyle::Outside>));
    s.vertical = vertical;
    s.align = align;
    s.size = size;
    s.ink = ink;
    s.outside = outside;
    return s;
}

// Skips an unset field altogether, so it reads back as unset and not as some default; `convert`
// only ever sees a contained value.
template<typename T, typename F>
void put(QJsonObject &o, const char *key, const std::optional<T> &v, F convert)
{
    if (v)
        o.insert(QString::fromLatin1(key), convert(*v));
}

ReviewToolMemory::Entry baseEntry(MarkColor light, MarkColor dark, MarkWeight weight)
{
    ReviewToolMemory::Entry e;
    e.light = light;
    e.dark = dark;
    e.weight = weight;
    return e;
}

} // namespace

size_t qHash(const MarkPaint &p, size_t seed) noexcept
{
    // has_value() is hashed apart from the colour because value_or(0) alone would feed in the same
    // numbers for no hex and for black, 0x000000, which operator== tells apart.
    return qHashMulti(seed, p.color.index(), p.hex.has_value(), p.hex.value_or(0));
}

ReviewToolMemory::Entry ReviewToolMemory::Entry::defaults(Slot slot)
{
    constexpr quint32 slate = 0x5B6A8F;
    switch (slot) {
    case Slot::arrow:
    case Slot::rect:
    case Slot::ellipse:
    case Slot::text:
    case Slot::step:
    case Slot::path: return baseEntry(MarkColor::red, MarkColor::red, MarkWeight::medium);
    case Slot::highlight: return baseEntry(MarkColor::yellow, MarkColor::yellow, MarkWeight::medium);
    case Slot::scribble: return baseEntry(MarkColor::red, MarkColor::red, MarkWeight::small);
    case Slot::hide: {
        Entry e = baseEntry(MarkColor::red, MarkColor::red, MarkWeight::large);
        e.variant = QStringLiteral("redact");
        return e;
    }
    case Slot::line: {
        Entry e = baseEntry(MarkColor::red, MarkColor::red, MarkWeight::medium);
        e.look = MarkLook::minimal;
        return e;
    }
    case Slot::callout: {
        Entry e = baseEntry(MarkColor::ink, MarkColor::white, MarkWeight::small);
        // The custom colour is the same over light and dark parts, while the palette colours
        // beside it differ: ink over light, white over dark.
        e.lightHex = slate;
        e.darkHex = slate;
        e.look = MarkLook::minimal;
        return e;
    }
    case Slot::magnifier: {
        Entry e = baseEntry(MarkColor::ink, MarkColor::white, MarkWeight::medium);
        e.lightHex = slate;
        e.darkHex = slate;
        return e;
    }
    case Slot::ruler: {
        Entry e = baseEntry(MarkColor::ink, MarkColor::white, MarkWeight::medium);
        e.look = MarkLook::minimal;
        return e;
    }
    }
    // Covers a value outside the enumerators. The switch has no default label, so a compiler that
    // checks enum switches can point out a new slot without a case.
    return baseEntry(MarkColor::red, MarkColor::red, MarkWeight::medium);
}

QJsonObject ReviewToolMemory::Entry::toJson() const
{
    QJsonObject o{{QStringLiteral("light"), light.rawValue()},
                  {QStringLiteral("dark"), dark.rawValue()},
                  {QStringLiteral("weight"), weight.rawValue()}};
    const auto same = [](const auto &x) { return QJsonValue(x); };
    const auto raw = [](const auto &x) { return QJsonValue(x.rawValue()); };
    // QJsonValue has no constructor for quint32, and passing one directly would be ambiguous;
    // qint64 also holds the full unsigned range without turning negative.
    const auto colour = [](quint32 x) { return QJsonValue(qint64(x)); };
    put(o, "variant", variant, same);
    put(o, "lightHex", lightHex, colour);
    put(o, "darkHex", darkHex, colour);
    put(o, "look", look, raw);
    put(o, "head", head, raw);
    put(o, "bothEnds", bothEnds, same);
    put(o, "startHead", startHead, raw);
    put(o, "lineWidth", lineWidth, same);
    put(o, "fill", fill, same);
    put(o, "dotted", dotted, same);
    put(o, "dashed", dashed, same);
    put(o, "hairline", hairline, same);
    put(o, "fillHex", fillHex, colour);
    put(o, "text", text, textStyleToJson);
    put(o, "zoom", zoom, same);
    put(o, "hidesConnector", hidesConnector, same);
    put(o, "leaderWidth", leaderWidth, same);
    put(o, "rulerUnits", rulerUnits, raw);
    return o;
}

// Reads the keys that Entry::toJson writes, so a new field has to be added to both under the same
// name. Light, dark and weight are required. An optional key may be missing, but one that is
// present with an unknown text still fails the entry.
json::R<ReviewToolMemory::Entry> ReviewToolMemory::Entry::fromJson(const QJsonValue &v, QStringView key)
{
    JSON_TRY(o, json::toObject(v, key));
    JSON_TRY(light, json::required<MarkColor>(o, u"light", toLook<MarkColor>));
    JSON_TRY(dark, json::required<MarkColor>(o, u"dark", toLook<MarkColor>));
    JSON_TRY(weight, json::required<MarkWeight>(o, u"weight", toWeight));
    Entry e = baseEntry(light, dark, weight);
    JSON_TRY(variant, json::optString(o, u"variant"));
    JSON_TRY(lightHex, json::optUInt32(o, u"lightHex"));
    JSON_TRY(darkHex, json::optUInt32(o, u"darkHex"));
    JSON_TRY(look, json::optional<MarkLook>(o, u"look", toLook<MarkLook>));
    JSON_TRY(head, json::optional<ArrowHead>(o, u"head", toLook<ArrowHead>));
    JSON_TRY(bothEnds, json::optBoolean(o, u"bothEnds"));
    JSON_TRY(startHead, json::optional<ArrowHead>(o, u"startHead", toLook<ArrowHead>));
    JSON_TRY(lineWidth, json::optNumber(o, u"lineWidth"));
    JSON_TRY(fill, json::optInteger(o, u"fill"));
    JSON_TRY(dotted, json::optBoolean(o, u"dotted"));
    JSON_TRY(dashed, json::optBoolean(o, u"dashed"));
    JSON_TRY(hairline, json::optBoolean(o, u"hairline"));
    JSON_TRY(fillHex, json::optUInt32(o, u"fillHex"));
    JSON_TRY(text, json::optional<MarkTextStyle>(o, u"text", textStyleFromJson));
    JSON_TRY(zoom, json::optInteger(o, u"zoom"));
    JSON_TRY(hidesConnector, json::optBoolean(o, u"hidesConnector"));
    JSON_TRY(leaderWidth, json::optNumber(o, u"leaderWidth"));
    JSON_TRY(rulerUnits, json::optional<RulerUnits>(o, u"rulerUnits", toLook<RulerUnits>));
    // The assignments start only after every read has succeeded.
    e.variant = variant;
    e.lightHex = lightHex;
    e.darkHex = darkHex;
    e.look = look;
    e.head = head;
    e.bothEnds = bothEnds;
    e.startHead = startHead;
    e.lineWidth = lineWidth;
    e.fill = fill;
    e.dotted = dotted;
    e.dashed = dashed;
    e.hairline = hairline;
    e.fillHex = fillHex;
    e.text = text;
    e.zoom = zoom;
    e.hidesConnector = hidesConnector;
    e.leaderWidth = leaderWidth;
    e.rulerUnits = rulerUnits;
    return e;
}

ReviewToolMemory::Entry ReviewToolMemory::entry(Slot slot) const
{
    const auto it = entries.constFind(rawValue(slot));
    // A stored entry isn't merged with the defaults: a line entry saved without a look comes back
    // without one, although the line default is minimal.
    return it != entries.constEnd() ? *it : Entry::defaults(slot);
}

void ReviewToolMemory::setEntry(Slot slot, const Entry &e)
{
    entries.insert(rawValue(slot), e);
}

void ReviewToolMemory::addCustomColour(quint32 rgb)
{
    // Works on a copy, with an absent list counting as empty. A colour already present returns
    // early and keeps its old position.
    QList<quint32> list = customColors.value_or(QList<quint32>());
    if (list.contains(rgb))
        return;
    list.append(rgb);
    // Drops the oldest from the front. With six colours stored, a seventh makes the size 7 and
    // removes one; a loaded list of nine becomes ten and loses four at once.
    if (list.size() > maxCustomColors)
        list.remove(0, list.size() - maxCustomColors);
    customColors = list;
}

void ReviewToolMemory::removeCustomColour(quint32 rgb)
{
    // Removing the last colour leaves an empty list, not an absent one, so toJson still writes
    // "customColors" as an empty array.
    if (customColors)
        customColors->removeAll(rgb);
}

QJsonObject ReviewToolMemory::toJson() const
{
    QJsonObject map;
    // Goes through the stored keys rather than the Slot cases, so keys that name no slot survive a
    // load and save.
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        map.insert(it.key(), it->toJson());
    QJsonObject o{{QStringLiteral("entries"), map}};
    if (customColors) {
        QJsonArray colours;
        for (quint32 c : *customColors)
            colours.append(qint64(c));
        o.insert(QStringLiteral("customColors"), colours);
    }
    return o;
}

json::R<ReviewToolMemory> ReviewToolMemory::fromJson(const QJsonValue &v)
{
    JSON_TRY(o, json::toObject(v, u"reviewTools"));
    JSON_TRY(map, json::object(o, u"entries"));
    ReviewToolMemory m;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // The map key is passed along as the name used in error messages, so a failure in a
        // field's container can be traced to its entry. The key itself isn't checked against the
        // slots.
        JSON_TRY(e, Entry::fromJson(*it, it.key()));
        m.entries.insert(it.key(), e);
    }
    JSON_TRY(colours, json::optArray(o, u"customColors"));
    // An empty stored array still sets the list, which keeps it distinct from a missing key. The
    // colours are taken as stored, without trimming to the maximum; addCustomColour does that on
    // the next addition.
    if (colours) {
        QList<quint32> list;
        // as_const keeps the loop on const iterators, so the array isn't detached.
        for (const QJsonValue &c : std::as_const(*colours)) {
            JSON_TRY(rgb, json::toUInt32(c, u"customColors"));
            list.append(rgb);
        }
        m.customColors = list;
    }
    return m;
}
