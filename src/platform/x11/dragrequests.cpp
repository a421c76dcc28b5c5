#include "platform/x11/dragrequests.h"

#include "platform/outgoingdrag.h"

#include <QMimeData>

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
    if (!data || !m_c)
        return false;
    const QString uriList = QStringLiteral("text/uri-list");
    // An old requestor names no property: the target's name stands for it.
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    bool given = false;
    if (data->hasFormat(uriList)) {
        const xcb_atom_t targets = atom("TARGETS");
        if (request.target == targets) {
            const std::vector<xcb_atom_t> offered = {targets, atom("text/uri-list"), atom("text/plain")};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                std::uint32_t(offered.size()), offered.data());
            given = true;
        } else if (request.target == atom("text/uri-list") || request.target == atom("text/plain")) {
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
