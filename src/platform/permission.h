#pragma once

// The screen-recording permission as the system answers it now. The
// application's three states (off, granted but waiting for a relaunch, on)
// come from comparing this answer with the one it got at launch. X11 has no
// such gate and always grants.
class Permission
{
public:
    virtual ~Permission() = default;

    // Never prompts and has no side effect.
    [[nodiscard]] virtual bool isScreenRecordingGranted() const = 0;
    // Asks the system to grant it; the answer shows in a later check.
    virtual void requestScreenRecording() = 0;
};
