/*
 * Adds up how long each compact tray must be for its content without building an element.
 * contentPieces() sums the sizes and counts the pieces; each tray then adds its end padding and
 * one gap fewer than there are pieces.
 */
#include "tray/views/compactmeasures.h"


#include <algorithm>

namespace {

struct Pieces
{
    qreal sum = 0;
    int count = 0;
    void add(qreal piece, int times = 1)
    {
        sum += piece * times;
        count += times;
    }
};

// The pieces both compact trays have, with their own sizes.
Pieces contentPieces(const TrayMiniContent &c, qreal handle, qreal chip, qreal tile, qreal quick)
{
    Pieces p;
    p.add(handle);
    if (c.tiles > 0) {
        p.add(chip);
        p.add(tile, c.tiles);
    } else if (c.current) {
        p.add(tile); // room for the empty batch's slot
    }
    if (c.quick > 0) {
        p.add(1);
        p.add(quick);
    }
    if (!c.older.isEmpty()) {
        p.add(1);
        p.add(tile, int(c.older.size()));
    }
    return p;
}

} // namespace

qreal MiniTrayView::length(const TrayMiniContent &content, bool vertical)
{
    const Pieces p = contentPieces(content, 40, vertical ? 18 : 32, vertical ? 22 : 44, 30);
    // A horizontal bar with two current tiles and nothing after them: 40 + 32 + 88 is 160, plus 12
    // and three gaps of 6 gives 190.
    return p.sum + 12 + 6 * (p.count - 1);
}

qreal NotchTrayView::width(const TrayMiniContent &content)
{
    Pieces p = contentPieces(content, 20, 22, 56, 22);
    p.add(16); // the expand button
    return std::max<qreal>(220, p.sum + 28 + 10 * (p.count - 1));
}
