#pragma once

// Internal to the X11 backend.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QPoint>

#include <xcb/xcb.h>

#include <map>

class QMimeData;

namespace x11 {

// Answers, on Qt's own connection (whose window owns the XdndSelection while
// and after the application drags), a request for the drag's data that Qt's
// drag source would refuse (see SelectionTimeGuard): from the data of the
// latest drag (OutgoingDrag), as Qt offers it: text/uri-list, the same bytes
// as text/plain, and TARGETS. Main thread only.
class DragRequests
{
public:
    // `c`: Qt's connection.
    explicit DragRequests(xcb_connection_t *c);

    // False when there is no drag's data to answer from (Qt then refuses the
    // request as it would have); else the requestor has its answer, the data
    // or a refusal of a target the drag does not offer.
    bool answer(const xcb_selection_request_event_t &request);
    // The same from the given data (for tests: null answers false).
    bool answer(const xcb_selection_request_event_t &request, const QMimeData *data);

private:
    xcb_atom_t atom(const char *name);

    xcb_connection_t *m_c = nullptr;
    std::map<QByteArray, xcb_atom_t> m_atoms;
};

// Tells the drag out of our windows (OutgoingDrag) what its target says, as
// Qt's connection hears it: a request for the drag's data, and the target's
// answer to a position (XdndStatus: it takes the drop there, or not). Qt
// acts on both as before; nothing is taken from it. Also finds whether a
// spot lies over a window of another program that takes drops (XdndAware).
// Main thread only.
class DragTargetWatch final : public QAbstractNativeEventFilter
{
public:
    // `c`: Qt's connection.
    explicit DragTargetWatch(xcb_connection_t *c);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // Notes what `event` tells the drag, if anything.
    void note(const xcb_generic_event_t *event);
    // `global` in Qt's coordinates.
    [[nodiscard]] bool takesDropsAt(QPoint global) const;

private:
    [[nodiscard]] bool aware(xcb_window_t w) const;

    xcb_connection_t *m_c = nullptr;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_status = XCB_ATOM_NONE;
    xcb_atom_t m_aware = XCB_ATOM_NONE;
};

} // namespace x11
