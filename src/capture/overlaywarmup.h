#pragma once

#include "capture/displayinfo.h"

// Draws what an overlay run draws first over a display (the key legend, the
// pointer's readouts) once, into a small image that is thrown away. The
// first drawing of the overlay's text loads its fonts and fills their glyph
// caches: tens of milliseconds that the first run would otherwise wait for.
namespace OverlayWarmUp {

void drawOnce(const DisplayInfo &view);

} // namespace OverlayWarmUp
