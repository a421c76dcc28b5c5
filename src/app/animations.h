#pragma once

// The process-wide animations flag, mirrored from the "animations" setting by
// AppSettings. Views ask it (together with the desktop's Reduce Motion) before
// animating; with it off every change is applied at once. It starts on, so
// that code running before the settings are read animates by default.
[[nodiscard]] bool animationsEnabled();
void setAnimationsEnabled(bool enabled);
