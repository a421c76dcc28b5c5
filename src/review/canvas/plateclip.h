#pragma once

#include <QRectF>

#include <functional>

class QPainter;

// Runs `draw` clipped to the rounded rectangle `rect` (corner `radius`, user
// space), giving the picture a clip to the rounded path gives, but with that
// path only where its outline runs: the device pixels wholly inside the
// straight part take plain rectangle clips, through which the raster engine
// draws a large image at full speed (a path clip sends every span of it
// through the clip's own spans). `draw` runs once per piece, so it must
// paint the same wherever it is clipped. Under a rotating or shearing
// transform, or with antialiasing on, the path clips the whole.
void drawInRoundedClip(QPainter &p, const QRectF &rect, qreal radius, const std::function<void()> &draw);
