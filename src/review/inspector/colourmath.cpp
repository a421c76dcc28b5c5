/*
 * Converts between packed 0xRRGGBB values and hue, saturation and brightness. The hue's unit
 * differs by direction: rgbFromHSB takes degrees, hsbFromRGB returns a fraction of the circle, so
 * a round trip needs a factor of 360.
 */
#include "review/inspector/colourmath.h"

#include <algorithm>
#include <cmath>

namespace ColourMath {

namespace {

quint32 channel(double c)
{
    // NaN would pass through clamp unchanged, and casting it to an integer is undefined.
    if (!std::isfinite(c))
        return 0;
    return quint32(std::clamp(std::round(c * 255), 0.0, 255.0));
}

} // namespace

quint32 rgbFromHSB(double hue, double saturation, double brightness)
{
    // 360 degrees is 0 again; the picker keeps hues within 0 … 360.
    double x = hue / 360;
    if (!std::isfinite(x) || x >= 1 || x < 0)
        x = 0;
    const double s = std::clamp(saturation, 0.0, 1.0);
    const double b = std::clamp(brightness, 0.0, 1.0);
    // Six sectors of 60 degrees, with f the position inside one. 90 degrees gives h6 1.5, sector 1
    // and f 0.5; at full saturation and brightness that is 0x80FF00.
    const double h6 = x * 6;
    const int sector = int(std::floor(h6)) % 6;
    const double f = h6 - std::floor(h6);
    const double p = b * (1 - s);
    const double q = b * (1 - s * f);
    const double t = b * (1 - s * (1 - f));
    double r = 0, g = 0, bl = 0;
    switch (sector) {
    case 0: r = b, g = t, bl = p; break;
    case 1: r = q, g = b, bl = p; break;
    case 2: r = p, g = b, bl = t; break;
    case 3: r = p, g = q, bl = b; break;
    case 4: r = t, g = p, bl = b; break;
    default: r = b, g = p, bl = q; break;
    }
    return channel(r) << 16 | channel(g) << 8 | channel(bl);
}

HSB hsbFromRGB(quint32 rgb)
{
    const double r = ((rgb >> 16) & 0xFF) / 255.0;
    const double g = ((rgb >> 8) & 0xFF) / 255.0;
    const double b = (rgb & 0xFF) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    HSB hsb;
    hsb.brightness = max;
    hsb.saturation = max > 0 ? delta / max : 0;
    if (delta > 0) {
        double h = 0;
        if (max == r)
            h = (g - b) / delta;
        else if (max == g)
            h = 2 + (b - r) / delta;
        else
            h = 4 + (r - g) / delta;
        h /= 6;
        // Hues between magenta and red come out negative: 0xFF0080 gives about -0.084, lifted to
        // 0.916.
        if (h < 0)
            h += 1;
        hsb.hue = h;
    }
    return hsb;
}

} // namespace ColourMath
