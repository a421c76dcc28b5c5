/*
 * Supplies the names, titles, palette values and sizes behind the look types, and does the colour
 * arithmetic: nearest palette colour, luminance, hex parsing and text formats. The tables are
 * indexed by a case's position in its enumeration, so their order must follow the enumerations in
 * the header. The raw names are also what the JSON code stores and reads through rawValue and
 * fromRawValue, so changing one breaks data already saved; titles don't take part in that. The
 * colour functions split a value through the shared helper channels.
 */
#include "model/marklook.h"

#include "model/geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<const char16_t *, 12> kColorNames = {
    u"red", u"orange", u"blue", u"violet", u"ink", u"white",
    u"yellow", u"mint", u"sky", u"pink", u"peach", u"lavender"};
// Runs parallel to kColorNames: index 0 is red, 0xE5484D, and index 11 lavender, 0xC7B5F4.
constexpr std::array<quint32, 12> kColorRgb = {
    0xE5484D, 0xF2A03D, 0x3F7FE3, 0x8762E0, 0x1E1F24, 0xFFFFFF,
    0xF7DC6F, 0x8EE3BC, 0x9CC8F2, 0xF2AACB, 0xF8BE82, 0xC7B5F4};

constexpr std::array<const char16_t *, 2> kLookNames = {u"standard", u"minimal"};
constexpr std::array<const char16_t *, 6> kHeadNames = {
    u"none", u"classic", u"open", u"triangle", u"dot", u"bar"};
constexpr std::array<const char16_t *, 8> kHideNames = {
    u"blur", u"pixelate", u"redact", u"lineRedact", u"wordRedact", u"hatch", u"frosted", u"marker"};
// Titles can differ from the raw names in wording, as wordRedact and "Redact words" show, but must
// keep the same order.
constexpr std::array<const char16_t *, 8> kHideTitles = {
    u"Blur", u"Pixelate", u"Redact", u"Line redact", u"Redact words", u"Hatch", u"Frosted", u"Marker"};
constexpr std::array<const char16_t *, 3> kVerticalNames = {u"top", u"middle", u"bottom"};
constexpr std::array<const char16_t *, 3> kAlignNames = {u"left", u"centre", u"right"};
constexpr std::array<const char16_t *, 3> kInkNames = {u"mark", u"ink", u"white"};
constexpr std::array<const char16_t *, 8> kOutsideNames = {
    u"topLeft", u"top", u"topRight", u"left", u"right", u"bottomLeft", u"bottom", u"bottomRight"};
constexpr std::array<const char16_t *, 4> kBackgroundNames = {
    u"match", u"transparent", u"white", u"black"};
constexpr std::array<const char16_t *, 4> kBackgroundTitles = {
    u"Match", u"Transparent", u"White", u"Black"};
constexpr std::array<const char16_t *, 4> kFormatNames = {u"hex", u"rgb", u"hsl", u"hsb"};
constexpr std::array<const char16_t *, 4> kFormatTitles = {u"HEX", u"RGB", u"HSL", u"HSB"};
constexpr std::array<const char16_t *, 4> kUnitNames = {u"px", u"pt", u"both", u"none"};
constexpr std::array<const char16_t *, 4> kUnitTitles = {u"px", u"pt", u"Both", u"None"};

struct Channels
{
    // Signed, so that nearest can subtract channels and get negative differences.
    int r, g, b;
};

// Masking after each shift drops the top byte: 0xE5484D gives 229, 72, 77, and so does 0xFFE5484D.
Channels channels(quint32 rgb)
{
    return {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
}

// Undoes the sRGB curve to get linear light from 0 to 1. Dark channels use the straight segment:
// 10 is 0.039 and gives about 0.003, while 11 is 0.043 and already takes the power branch.
double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Compares plain ASCII ranges, since QChar's own digit test also accepts digits of other scripts.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

// Both directions use the same table, so a name that rawValue gives is looked up among the very
// names it came from.
#define MODEL_STRING_ENUM_IMPL(Type, names)                                                        \
    QString Type::rawValue() const { return modelenum::name(*this, names); }                       \
    std::optional<Type> Type::fromRawValue(QStringView raw)                                        \
    {                                                                                              \
        return modelenum::fromName<Type>(raw, names);                                              \
    }

MODEL_STRING_ENUM_IMPL(MarkColor, kColorNames)
MODEL_STRING_ENUM_IMPL(MarkLook, kLookNames)
MODEL_STRING_ENUM_IMPL(ArrowHead, kHeadNames)
MODEL_STRING_ENUM_IMPL(HideStyle, kHideNames)
MODEL_STRING_ENUM_IMPL(MarkTextStyle::Vertical, kVerticalNames)
MODEL_STRING_ENUM_IMPL(MarkTextStyle::Align, kAlignNames)
MODEL_STRING_ENUM_IMPL(MarkTextStyle::Ink, kInkNames)
MODEL_STRING_ENUM_IMPL(MarkTextStyle::Outside, kOutsideNames)
MODEL_STRING_ENUM_IMPL(CanvasBackground, kBackgroundNames)
MODEL_STRING_ENUM_IMPL(ColorFormat, kFormatNames)
MODEL_STRING_ENUM_IMPL(RulerUnits, kUnitNames)

// MarkColor

quint32 MarkColor::rgb() const { return kColorRgb[static_cast<std::size_t>(index())]; }

bool MarkColor::isLight() const
{
    switch (value()) {
    case orange:
    case white:
    case yellow:
    case mint:
    case sky:
    case pink:
    case peach:
    case lavender:
        return true;
    case red:
    case blue:
    case violet:
    case ink:
        return false;
    }
    // The switch names all twelve cases and has no default, so compilers can warn when a new
    // colour is not sorted into either group.
    return false;
}

// The order matters beyond display: nearest walks this row and settles ties by it.
const std::array<MarkColor, 6> &MarkColor::strong()
{
    static const std::array<MarkColor, 6> row = {red, orange, blue, violet, ink, white};
    return row;
}

const std::array<MarkColor, 6> &MarkColor::pastel()
{
    static const std::array<MarkColor, 6> row = {yellow, mint, sky, pink, peach, lavender};
    return row;
}

// Compares squared distances in RGB over the strong row; the largest possible, 3 * 255 * 255 =
// 195075, fits an int. A pastel is mapped to a strong colour too: yellow, 0xF7DC6F, is 6125 from
// orange and 22025 from white, so it gives orange.
MarkColor MarkColor::nearest(quint32 rgb)
{
    const Channels v = channels(rgb);
    MarkColor best = red;
    // Negative means nothing has been compared yet, so the first colour is taken.
    int bestDistance = -1;
    for (const MarkColor c : strong()) {
        const Channels p = channels(c.rgb());
        const int dr = p.r - v.r, dg = p.g - v.g, db = p.b - v.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

// The three factors add up to 1, so white gives 1 and black 0.
double MarkColor::luminance(quint32 rgb)
{
    const Channels c = channels(rgb);
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

QString MarkColor::hexString(quint32 rgb)
{
    // The mask keeps the text at six digits when the top byte is set, and the zero padding does so
    // for small values: 0xA gives "#00000A".
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<quint32> MarkColor::parseHex(QStringView text)
{
    // Only spaces and tabs are trimmed: a pasted line break makes the text invalid.
    qsizetype from = 0, to = text.size();
    // The bounds stop both loops on blank text, which leaves an empty view that the length check
    // below rejects.
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    QStringView s = text.sliced(from, to - from);
    // Takes off one sign only, so "##abc" still holds a "#" and fails.
    if (s.startsWith(u'#'))
        s = s.sliced(1);
    QString digits;
    // Short form: each digit is doubled, so "abc" becomes "aabbcc".
    if (s.size() == 3) {
        for (const QChar c : s)
            digits.append(c).append(c);
    } else {
        digits = s.toString();
    }
    // Checked before converting, so toUInt gets exactly six hex digits and its success flag isn't
    // needed.
    if (digits.size() != 6 || !std::all_of(digits.cbegin(), digits.cend(), isHexDigit))
        return std::nullopt;
    return digits.toUInt(nullptr, 16);
}

// MarkWeight

namespace {
// Each table lists small, medium, large and is indexed by the weight's raw value.
constexpr std::array<double, 3> kStrokeWidth = {2.5, 3.5, 5};
constexpr std::array<double, 3> kStepDiameter = {20, 26, 34};
constexpr std::array<double, 3> kFontSize = {12, 14, 18};
constexpr std::array<double, 3> kScribbleWidth = {2, 3, 4};
constexpr std::array<double, 3> kMinimalLineWidth = {1, 1.5, 2};
constexpr std::array<double, 3> kMagnifierDiameter = {96, 124, 160};
} // namespace

// The range is tested on the full qint64 before the cast; as the enumeration is stored in eight
// bits, 256 would otherwise turn into 0, which is small.
std::optional<MarkWeight> MarkWeight::fromRawValue(qint64 raw)
{
    if (raw < 0 || raw >= caseCount)
        return std::nullopt;
    return MarkWeight(static_cast<Value>(raw));
}

double MarkWeight::strokeWidth() const { return kStrokeWidth[static_cast<std::size_t>(index())]; }
double MarkWeight::stepDiameter() const { return kStepDiameter[static_cast<std::size_t>(index())]; }
double MarkWeight::fontSize() const { return kFontSize[static_cast<std::size_t>(index())]; }
double MarkWeight::scribbleWidth() const { return kScribbleWidth[static_cast<std::size_t>(index())]; }
double MarkWeight::minimalLineWidth() const
{
    return kMinimalLineWidth[static_cast<std::size_t>(index())];
}
double MarkWeight::magnifierDiameter() const
{
    return kMagnifierDiameter[static_cast<std::size_t>(index())];
}

// HideStyle

QString HideStyle::title() const { return modelenum::name(*this, kHideTitles); }

// No style is in both this set and that of usesTextLines; redact and hatch are in neither.
bool HideStyle::hasStrength() const
{
    return value() == blur || value() == pixelate || value() == frosted;
}

bool HideStyle::usesTextLines() const
{
    return value() == lineRedact || value() == wordRedact || value() == marker;
}

// CanvasBackground, ColorFormat, RulerUnits

QString CanvasBackground::title() const { return modelenum::name(*this, kBackgroundTitles); }
QString RulerUnits::title() const { return modelenum::name(*this, kUnitTitles); }
QString ColorFormat::title() const { return modelenum::name(*this, kFormatTitles); }

QString ColorFormat::text(quint32 rgb) const
{
    const Channels c = channels(rgb);
    if (value() == hex)
        return MarkColor::hexString(rgb);
    // Qualified because the parameter rgb hides the enumerator of that name.
    if (value() == ColorFormat::rgb)
        return QStringLiteral("rgb(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b);

    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    double hue = 0;
    // Greys have no spread between channels, so hue stays 0 and the divisions are skipped.
    if (d != 0) {
        if (max == r)
            hue = 60 * std::fmod((g - b) / d, 6.0); // the remainder keeps the dividend's sign
        else if (max == g)
            hue = 60 * ((b - r) / d + 2);
        else
            hue = 60 * ((r - g) / d + 4);
        // Reds leaning to blue come out negative: for 0xE5484D, 60 * (72 - 77) / 157 is about
        // -1.9, which becomes 358.1 and shows as 358.
        if (hue < 0)
            hue += 360;
    }
    // A hue that rounds to 360 shows as 0.
    const auto shownHue = static_cast<qint64>(roundHalfAway(hue)) % 360;
    const auto percent = [](double v) { return static_cast<qint64>(roundHalfAway(v * 100)); };

    if (value() == hsl) {
        const double l = (max + min) / 2;
        // The divisor is 0 only for black and white, where d is 0 as well. For 0xE5484D, d is
        // 0.616 and l 0.590, so s is 0.616 / 0.820, shown as 75%.
        const double s = d == 0 ? 0 : d / (1 - std::abs(2 * l - 1));
        return QStringLiteral("hsl(%1, %2%, %3%)").arg(shownHue).arg(percent(s)).arg(percent(l));
    }
    // Black has max 0 and would divide by zero.
    const double s = max == 0 ? 0 : d / max;
    return QStringLiteral("hsb(%1, %2%, %3%)").arg(shownHue).arg(percent(s)).arg(percent(max));
}
