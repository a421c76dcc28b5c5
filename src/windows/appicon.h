#pragma once

#include <QIcon>
#include <QPixmap>

// The application's icon `size` points square for a window's content: the
// application's window icon when one is set, else the tray glyph on a dark
// rounded tile (the application ships no icon file of its own yet).
[[nodiscard]] QPixmap applicationIcon(qreal size, qreal devicePixelRatio = 1);

// The application's icon at the sizes window managers and panels list
// windows with (16 to 256 pixels), drawn as above, for
// QGuiApplication::setWindowIcon: Qt gives it to every top-level window
// (_NET_WM_ICON on X11).
[[nodiscard]] QIcon applicationWindowIcon();
