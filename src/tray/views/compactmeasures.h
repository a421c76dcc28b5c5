#pragma once

#include "tray/controller/traytypes.h"

// The lengths the compact trays need for their content, which placement
// reads before any view exists.
class MiniTrayView
{
public:
    // The minimised bar's length along its axis (it is 48 thick): the expand
    // button, the current batch's chip and tiles (one tile kept for an empty
    // current batch), the quick shots behind a divider, the older batches
    // behind another; 6 apart, 6 of padding at either end.
    [[nodiscard]] static qreal length(const TrayMiniContent &content, bool vertical);
};

class NotchTrayView
{
public:
    // The notch card's width for its content, never under 220; placement caps it.
    [[nodiscard]] static qreal width(const TrayMiniContent &content);
};
