#pragma once

struct ActiveWindow;

// Whether the desktop's active window is one of this process's own: it names
// our process, or it is one of our top-level widgets (a window manager may
// leave the process out).
[[nodiscard]] bool isOurWindow(const ActiveWindow &window);
