#pragma once

#include "capture/overlaylegend.h"

class QColor;
class QPainter;

// Draws the key legend and its hint from a LegendModel; decides nothing.
namespace LegendPainter {

// The bar (faded as one piece by the model's alpha), then the hint at full strength.
void draw(QPainter &p, const LegendModel &m);
void drawKeyChip(QPainter &p, const QString &key, bool active, const Rect &r);
void drawModeIcon(QPainter &p, ModeIcon icon, const Rect &r);
// A display and a smaller second one; the second only outlined when asked.
void drawDisplaysIcon(QPainter &p, bool outlinedSecond, const Rect &r);
void drawHint(QPainter &p, const QString &text, bool isNotice, const Rect &box);
void drawWarningIcon(QPainter &p, const Rect &r);

// The bar's last pictures, kept for the next frames and runs (some 3 MB on a
// 5K display at scale 2), given back; drawn again when next needed. GUI
// thread only, as `draw`.
void releaseCache();
// What those pictures hold, in bytes.
[[nodiscard]] qsizetype cachedBytes();

} // namespace LegendPainter
