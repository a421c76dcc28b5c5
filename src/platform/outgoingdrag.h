#pragma once

#include <QPoint>

#include <functional>

class QMimeData;

// The data of the drag this application runs out of its windows, kept for
// as long as Qt keeps it (after a drop, until the target is done or Qt gives
// up on it). Where Qt's own drag source cannot tell which drag a target's
// request is for (a target that stamps it with a clock of its own), the
// platform answers from it.
//
// The platform also tells the drag what the target said: that it asked for
// the drag's data, and how it answered a position (taken or refused), and
// whether a spot on the screen lies over a window of another program that
// takes drops. Main thread only.
namespace OutgoingDrag {

// Called just before the drag starts with `data` (which the drag owns).
void begin(const QMimeData *data);
// The latest drag's data while it exists; null otherwise. Main thread only.
[[nodiscard]] const QMimeData *data();

// What the drag hears from its target, while someone listens.
struct Listener
{
    // The target asked for the drag's data.
    std::function<void()> asked;
    // The target answered a position: it takes the drop there, or not.
    std::function<void(bool taken)> answered;
    // An event of the window system is about to reach Qt.
    std::function<void()> event;
};
// One listener at a time; an empty one stops listening.
void listen(Listener listener);
// Called by the platform as the target asks and answers.
void noteAsked();
void noteAnswered(bool taken);
void noteEvent();

// Whether the spot (global, in Qt's coordinates) lies over a window of
// another program that takes drops; false where the platform cannot tell.
using TargetProbe = std::function<bool(QPoint global)>;
void setTargetProbe(TargetProbe probe);
[[nodiscard]] bool takesDropsAt(QPoint global);

} // namespace OutgoingDrag
