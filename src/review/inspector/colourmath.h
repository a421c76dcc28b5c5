#pragma once

#include <QtGlobal>

// The HSB model over sRGB, for 0xRRGGBB colour values.
namespace ColourMath {

struct HSB
{
    double hue = 0;        // 0 … 1 of the circle
    double saturation = 0; // 0 … 1
    double brightness = 0; // 0 … 1
};

// Hue in degrees (360 is 0 again), saturation and brightness 0 … 1; each
// channel rounded half away from zero and kept within 0 … 255.
[[nodiscard]] quint32 rgbFromHSB(double hue, double saturation, double brightness);
[[nodiscard]] HSB hsbFromRGB(quint32 rgb);

} // namespace ColourMath

using ColourMath::rgbFromHSB;
