#pragma once

#include "capture/overlayreadouts.h"

class QPainter;

// Draws the overlay's readouts, pointer markers and loupe from the values of
// OverlayReadouts; decides nothing.
namespace ReadoutPainter {

void drawRow(QPainter &p, const ReadoutRow &row, const Rect &r);
// Loupe, rows, then the pointer marker.
void drawCluster(QPainter &p, const PointerCluster &c, const OverlaySession &s, const DisplayInfo &view);
void drawTag(QPainter &p, const ReadoutTag &tag, const QList<DisplayInfo> &displays, std::uint32_t view);
void drawDisplayMap(QPainter &p, const QList<DisplayInfo> &displays, std::uint32_t view, const Rect &m);
void drawPointer(QPainter &p, Point at, const OverlaySession &s, const DisplayInfo &view);
// The loupe in frame `l` for the pointer `at` (view points).
void drawLoupe(QPainter &p, const Rect &l, Point at, const OverlaySession &s, const DisplayInfo &view);

} // namespace ReadoutPainter
