#pragma once

#include <QPixmap>

// The application's icon `size` points square for a window's content: the
// application's window icon when one is set, else the tray glyph on a dark
// rounded tile (the application ships no icon file of its own yet).
[[nodiscard]] QPixmap applicationIcon(qreal size, qreal devicePixelRatio = 1);
