#pragma once

#include <QString>

// Why a capture failed. Callers word each case for where the user acted.
enum class CaptureError {
    permissionMissing, // the screen-recording permission is not granted
    displayNotFound, // the display is not among the shareable ones (or a stitched part has no image)
    emptyArea, // less than one pixel wide or high
    windowNotFound, // the window is not among the shareable ones
    platformFailed, // the window system refused; the detail holds its own words
};

struct CaptureFailure
{
    CaptureError error = CaptureError::platformFailed;
    QString detail;

    friend bool operator==(const CaptureFailure &, const CaptureFailure &) = default;
};

// For logs and test output.
[[nodiscard]] QString describe(CaptureError e);
[[nodiscard]] QString describe(const CaptureFailure &f);
