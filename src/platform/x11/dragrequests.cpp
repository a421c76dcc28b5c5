/*
 * Serves the data of a drag that left the application and listens for what its target says.
 * DragRequests turns one selection request into a property written on the requestor's window and
 * then a SelectionNotify; the order matters, because the notify tells the requestor that it can
 * read the property. DragTargetWatch sees X events before Qt handles them, reports the telling
 * ones to OutgoingDrag and lets all of them pass. It can also search the window tree under a point
 * for a window that takes drops.
 */
#include "platform/x11/dragrequests.h"

#include "platform/outgoingdrag.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QSet>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace x11 {

DragRequests::DragRequests(xcb_connection_t *c) : m_c(c) {}

xcb_atom_t DragRequests::atom(const char *name)
{
    const QByteArray key(name);
    if (const auto it = m_atoms.find(key); it != m_atoms.end())
        return it->second;
    auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(key.size()), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    // Only atoms the server returned are kept, so a failed request is tried again at the next
    // call, while a known name costs no round trip.
    if (a != XCB_ATOM_NONE)
        m_atoms.emplace(key, a);
    return a;
}

bool DragRequests::answer(const xcb_selection_request_event_t &request)
{
    return answer(request, OutgoingDrag::data());
}

bool DragRequests::answer(const xcb_selection_request_event_t &request, const QMimeData *data)
{
    // Nothing has been sent yet, so the caller can still leave the request to another handler.
    // Past this point exactly one notify goes out and the result is true, even when the target is
    // refused.
    if (!data || !m_c)
        return false;
    const QString uriList = QStringLiteral("text/uri-list");
    // An old requestor names no property: the target's name stands for it.
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    // Stays false for a drag without URIs, a target not offered, and data that is empty or too
    // large; the notify then carries the refusal.
    bool given = false;
    if (data->hasFormat(uriList)) {
        const xcb_atom_t targets = atom("TARGETS");
        if (request.target == targets) {
            const std::vector<xcb_atom_t> offered = {targets, atom("text/uri-list"), atom("text/plain")};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                std::uint32_t(offered.size()), offered.data());
            given = true;
        } else if (request.target == atom("text/uri-list") || request.target == atom("text/plain")) {
            // The server's limit counts units of four bytes, hence the multiplication below, and
            // 64 bytes are left for the request's own header. With a limit of 65535 units, data
            // must stay under 262140 - 64 = 262076 bytes.
            const QByteArray bytes = data->data(uriList);
            // One request carries it (a few hundred files at most); anything
            // larger would need the incremental transfer, and is refused.
            if (!bytes.isEmpty() && bytes.size() < std::int64_t(xcb_get_maximum_request_length(m_c)) * 4 - 64) {
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                    std::uint32_t(bytes.size()), bytes.constData());
                given = true;
            }
        }
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    // A notify without a property is how the protocol says that the conversion was refused.
    notify.property = given ? property : xcb_atom_t(XCB_ATOM_NONE);
    // The server takes 32 bytes, more than the event's own structure holds.
    char sent[32] = {};
    static_assert(sizeof notify <= sizeof sent);
    std::memcpy(sent, &notify, sizeof notify);
    xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, sent);
    xcb_flush(m_c);
    return true;
}

} // namespace x11

namespace x11 {

namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

} // namespace

// Each atom costs a blocking round trip here, so that filtering events later needs none. One that
// could not be had stays XCB_ATOM_NONE, which turns off just the check that relies on it.
DragTargetWatch::DragTargetWatch(xcb_connection_t *c)
    : m_c(c), m_selection(internAtom(c, "XdndSelection")), m_status(internAtom(c, "XdndStatus")),
      m_aware(internAtom(c, "XdndAware"))
{
}

bool DragTargetWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType == "xcb_generic_event_t" && message) {
        OutgoingDrag::noteEvent();
        note(static_cast<const xcb_generic_event_t *>(message));
    }
    return false;
}

void DragTargetWatch::note(const xcb_generic_event_t *event)
{
    // The top bit marks events that a client sent with SendEvent. XdndStatus arrives that way, so
    // its type matches only with the bit masked off.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
        const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
        if (m_selection != XCB_ATOM_NONE && request->selection == m_selection)
            OutgoingDrag::noteAsked();
    } else if (type == XCB_CLIENT_MESSAGE) {
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        // Bit 0 of the flags: the target takes the drop where the pointer is.
        if (m_status != XCB_ATOM_NONE && message->type == m_status && message->format == 32)
            OutgoingDrag::noteAnswered(message->data.data32[1] & 1);
    }
}

bool DragTargetWatch::aware(xcb_window_t w) const
{
    // A length of 0 fetches the property's type without its value. An absent property has type
    // None, and a window that is already gone gives no reply; both count as not aware.
    auto *r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, m_aware, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                                     nullptr);
    const bool is = r && r->type != XCB_NONE;
    std::free(r);
    return is;
}

bool DragTargetWatch::takesDropsAt(QPoint global) const
{
    if (!m_c || m_aware == XCB_ATOM_NONE || !qGuiApp)
        return false;
    const QScreen *screen = QGuiApplication::screenAt(global);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // Qt's coordinates are the server's over the scale Qt draws at.
    const qreal ratio = screen->devicePixelRatio();
    // At a ratio of 2, the point (300, 200) becomes (600, 400). The protocol carries coordinates
    // as signed 16-bit numbers.
    const auto x = std::int16_t(qRound(global.x() * ratio));
    const auto y = std::int16_t(qRound(global.y() * ratio));
    QSet<xcb_window_t> ours;
    for (const QWindow *w : QGuiApplication::allWindows()) {
        // Calling winId() on a window without a platform handle would create one, so those are
        // passed over.
        if (w->handle())
            ours.insert(xcb_window_t(w->winId()));
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    // Down from the root through the windows that hold the spot, as far
    // as the first that takes drops (a frame's client, say).
    xcb_window_t w = root;
    // The point stays in root coordinates throughout, as the translation always starts from the
    // root; the reply names the child of `w` that holds it. The bound matters because each level
    // costs up to two blocking round trips.
    for (int depth = 0; depth < 12; ++depth) {
        auto *r = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, root, w, x, y), nullptr);
        const xcb_window_t child = r ? r->child : xcb_window_t(XCB_WINDOW_NONE);
        std::free(r);
        // The search ends without a target when no deeper window holds the point, or when it
        // reaches one of our own, which must not count as another program's.
        if (child == XCB_WINDOW_NONE || ours.contains(child))
            return false;
        if (aware(child))
            return true;
        w = child;
    }
    return false;
}

} // namespace x11
