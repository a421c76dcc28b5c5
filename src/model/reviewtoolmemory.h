#pragma once

#include "model/json.h"
#include "model/marklook.h"
#include "model/rawvalue.h"

#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <optional>

// The colour choice handed on when a remembered or picked colour is applied:
// a palette colour, or a custom 0xRRGGBB (drawn) with the nearest strong
// palette colour beside it.
struct MarkPaint
{
    MarkColor color;
    std::optional<quint32> hex;

    friend bool operator==(const MarkPaint &, const MarkPaint &) = default;
};

[[nodiscard]] size_t qHash(const MarkPaint &p, size_t seed = 0) noexcept;

// The remembered look of each review tool and the user's custom colours,
// stored as the "reviewTools" setting.
struct ReviewToolMemory
{
    enum class Slot { arrow, rect, ellipse, text, highlight, scribble, hide, step, line, path, callout, magnifier, ruler };

    // The look of new marks of one slot. Absent fields remember nothing: the
    // reader's own default applies.
    struct Entry
    {
        MarkColor light; // over light parts of the image
        MarkColor dark; // over dark parts
        MarkWeight weight;
        std::optional<QString> variant; // highlight: "spotlight"/"highlight"; hide: a HideStyle raw value
        std::optional<quint32> lightHex;
        std::optional<quint32> darkHex;
        std::optional<MarkLook> look;
        std::optional<ArrowHead> head;
        std::optional<bool> bothEnds;
        std::optional<ArrowHead> startHead;
        std::optional<double> lineWidth; // points, minimal look
        std::optional<qint64> fill; // per cent
        std::optional<bool> dotted;
        std::optional<bool> dashed;
        std::optional<bool> hairline;
        std::optional<quint32> fillHex; // absent: the fill uses the line colour
        std::optional<MarkTextStyle> text;
        std::optional<qint64> zoom; // absent means 3
        std::optional<bool> hidesConnector;
        std::optional<double> leaderWidth;
        std::optional<RulerUnits> rulerUnits;

        [[nodiscard]] static Entry defaults(Slot slot);

        // Keys are the field names; optional ones only when present.
        [[nodiscard]] QJsonObject toJson() const;
        [[nodiscard]] static json::R<Entry> fromJson(const QJsonValue &v, QStringView key = u"entry");

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // By slot raw value. A key that names no slot is kept and never used.
    QMap<QString, Entry> entries;
    // 0xRRGGBB in the order added, at most six; absent until the first one.
    std::optional<QList<quint32>> customColors;

    static constexpr int maxCustomColors = 6;

    // The stored entry of a slot, whole, else the slot's default.
    [[nodiscard]] Entry entry(Slot slot) const;
    void setEntry(Slot slot, const Entry &e);
    // Appends a colour not yet in the list, keeping the last six.
    void addCustomColour(quint32 rgb);
    // Removes every occurrence; an absent list stays absent.
    void removeCustomColour(quint32 rgb);

    // {"entries": {...}, "customColors": [...]} ("customColors" only when present).
    // One bad entry fails the whole value.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static json::R<ReviewToolMemory> fromJson(const QJsonValue &v);

    // Written out: Qt 6.4 compares empty lists of plain numbers with a
    // memcmp on a null pointer, which is undefined behaviour.
    friend bool operator==(const ReviewToolMemory &a, const ReviewToolMemory &b)
    {
        if (a.entries != b.entries || a.customColors.has_value() != b.customColors.has_value())
            return false;
        return !a.customColors
            || std::equal(a.customColors->cbegin(), a.customColors->cend(), b.customColors->cbegin(),
                          b.customColors->cend());
    }
};

template<>
struct RawValues<ReviewToolMemory::Slot>
{
    using S = ReviewToolMemory::Slot;
    static constexpr RawCase<S> cases[] = {
        {S::arrow, "arrow"},         {S::rect, "rect"},       {S::ellipse, "ellipse"}, {S::text, "text"},
        {S::highlight, "highlight"}, {S::scribble, "scribble"}, {S::hide, "hide"},       {S::step, "step"},
        {S::line, "line"},           {S::path, "path"},       {S::callout, "callout"}, {S::magnifier, "magnifier"},
        {S::ruler, "ruler"},
    };
};
