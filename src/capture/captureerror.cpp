/*
 * Turns a capture error into a fixed English phrase and adds the failure's detail after a colon
 * when there is one.
 */
#include "capture/captureerror.h"

QString describe(CaptureError e)
{
    switch (e) {
    case CaptureError::permissionMissing:
        return QStringLiteral("permission missing");
    case CaptureError::displayNotFound:
        return QStringLiteral("display not found");
    case CaptureError::emptyArea:
        return QStringLiteral("empty area");
    case CaptureError::windowNotFound:
        return QStringLiteral("window not found");
    case CaptureError::platformFailed:
        return QStringLiteral("capture failed");
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about an unhandled new case.
    return {};
}

QString describe(const CaptureFailure &f)
{
    return f.detail.isEmpty() ? describe(f.error) : describe(f.error) + QStringLiteral(": ") + f.detail;
}
