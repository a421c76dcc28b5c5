#pragma once

class QMimeData;

// The data of the drag this application runs out of its windows, kept for
// as long as Qt keeps it (after a drop, until the target is done or Qt gives
// up on it). Where Qt's own drag source cannot tell which drag a target's
// request is for (a target that stamps it with a clock of its own), the
// platform answers from it.
namespace OutgoingDrag {

// Called just before the drag starts with `data` (which the drag owns).
void begin(const QMimeData *data);
// The latest drag's data while it exists; null otherwise. Main thread only.
[[nodiscard]] const QMimeData *data();

} // namespace OutgoingDrag
