#pragma once

struct ActiveWindow;

// Whether the desktop's active window is one of this process's own: its
// process id is ours, or its number is one of our top-level windows (the
// window manager may name no process).
[[nodiscard]] bool isOurWindow(const ActiveWindow &window);
