/*
 * Checks the times that other programs put into X events against the server's clock before Qt acts
 * on them. The guard learns the clock from events the server stamped itself and asks for the
 * current time only when that knowledge doesn't settle the matter. A time ahead of the server
 * becomes CurrentTime, and a drag request with a time that is not recent may be answered by a
 * callback in Qt's place. ServerTimeProbe obtains the time on its own connection by causing a
 * property event and reading its stamp.
 */
#include "platform/x11/selectiontimes.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace x11 {

Q_DECLARE_LOGGING_CATEGORY(lcX11)

bool timeLater(xcb_timestamp_t a, xcb_timestamp_t b)
{
    // The unsigned difference wraps and is then read as signed, so the order holds when the 32-bit
    // millisecond clock starts over: 5 against 4294967290 gives 11, hence later. This works for
    // times less than 2^31 ms, about 24 days, apart.
    return std::int32_t(a - b) > 0;
}

SelectionTimeGuard::SelectionTimeGuard(ServerTime serverTime, xcb_atom_t dragSelection, DragAnswer answerDrag)
    : m_serverTime(std::move(serverTime)), m_dragSelection(dragSelection), m_answerDrag(std::move(answerDrag))
{
}

bool SelectionTimeGuard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    // The event goes on to Qt, mended or not, unless it was answered here.
    return mend(static_cast<xcb_generic_event_t *>(message)) == Outcome::answered;
}

xcb_timestamp_t SelectionTimeGuard::askServer()
{
    // Zero stands for an unknown time, whether there is no source or the source failed. The latest
    // known time only moves forward.
    const xcb_timestamp_t now = m_serverTime ? m_serverTime() : 0;
    if (now != 0 && (m_latest == 0 || timeLater(now, m_latest)))
        m_latest = now;
    return now;
}

bool SelectionTimeGuard::recentServerTime(xcb_timestamp_t time)
{
    // The order is tested first, because for a time ahead of `now` the unsigned subtraction would
    // wrap to a huge age.
    const auto within = [time](xcb_timestamp_t now) {
        return !timeLater(time, now) && now - time <= recentDragTime;
    };
    // The remembered time can confirm a request without a round trip but cannot reject one, since
    // it may itself be old.
    if (m_latest != 0 && within(m_latest))
        return true;
    const xcb_timestamp_t now = askServer();
    // With the server's time unknown, the request counts as recent and so stays with Qt.
    return now == 0 || within(now);
}

SelectionTimeGuard::Outcome SelectionTimeGuard::mend(xcb_generic_event_t *event)
{
    const std::uint8_t type = event->response_type & 0x7f;
    const bool sent = event->response_type & 0x80;
    xcb_timestamp_t *time = nullptr;
    switch (type) {
    // Input and property changes: stamped by the server unless another
    // program sent them.
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        // These share their first fields, the time among them.
        time = &reinterpret_cast<xcb_key_press_event_t *>(event)->time;
        break;
    case XCB_PROPERTY_NOTIFY:
        time = &reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        break;
    // Stamped by the program that asks or answers.
    case XCB_SELECTION_REQUEST:
        time = &reinterpret_cast<xcb_selection_request_event_t *>(event)->time;
        break;
    case XCB_SELECTION_NOTIFY:
        time = &reinterpret_cast<xcb_selection_notify_event_t *>(event)->time;
        break;
    default:
        return Outcome::passed;
    }
    // Selection events carry a client's time even when the server delivers them, because it copies
    // the time from the client's own request. They must therefore never advance m_latest.
    const bool chosen = sent || type == XCB_SELECTION_REQUEST || type == XCB_SELECTION_NOTIFY;
    if (!chosen) {
        if (m_latest == 0 || timeLater(*time, m_latest))
            m_latest = *time;
        return Outcome::passed;
    }
    // The callback comes last in the test below, so it runs only for a request whose time is known
    // not to be recent. If it declines, the event goes through the ordinary check.
    if (type == XCB_SELECTION_REQUEST && !sent && m_dragSelection != XCB_ATOM_NONE && m_answerDrag) {
        const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
        // CurrentTime: Qt looks for the target by the requestor's window.
        if (request->selection == m_dragSelection && *time != XCB_CURRENT_TIME && !recentServerTime(*time)
            && m_answerDrag(*request)) {
            qCInfo(lcX11) << "the drag's data, asked for with a time of the target's own clock" << *time
                          << ", answered beside Qt";
            return Outcome::answered;
        }
    }
    // With 1000 as the latest known time, an event at 900 passes at once, while one at 5000 makes
    // the server be asked. If the server says 6000 it passes unchanged; if it says 1200, the time
    // is overwritten in the event itself, which Qt then reads.
    if (*time == XCB_CURRENT_TIME || (m_latest != 0 && !timeLater(*time, m_latest)))
        return Outcome::passed;
    // Later than anything the server told us: ask it.
    const xcb_timestamp_t now = askServer();
    if (now == 0 || !timeLater(*time, now))
        return Outcome::passed;
    qCInfo(lcX11) << "an event of type" << type << "from another program carries a time" << *time
               << "ahead of the server's" << now << "; it counts as the current time";
    *time = XCB_CURRENT_TIME;
    return Outcome::mended;
}

ServerTimeProbe::ServerTimeProbe(QByteArray displayName) : m_displayName(std::move(displayName)) {}

ServerTimeProbe::~ServerTimeProbe()
{
    if (m_c)
        xcb_disconnect(m_c);
}

bool ServerTimeProbe::open()
{
    if (m_c)
        return true;
    if (m_failed)
        return false;
    m_c = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr);
    // xcb_connect returns an object even when it fails, and that too has to be released with
    // xcb_disconnect. The failure is remembered, so later calls return at once instead of
    // connecting again.
    if (xcb_connection_has_error(m_c)) {
        xcb_disconnect(m_c);
        m_c = nullptr;
        m_failed = true;
        return false;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    m_window = xcb_generate_id(m_c);
    // The values must follow the order of the mask's bits: override-redirect first, then the event
    // mask. Without the property events selected here, now() would wait for an event that never
    // comes.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    static const char name[] = "_TOBRINEL_SERVER_TIME";
    auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name),
                                    nullptr);
    m_atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    if (m_atom == XCB_ATOM_NONE) {
        xcb_disconnect(m_c);
        m_c = nullptr;
        m_failed = true;
        return false;
    }
    return true;
}

xcb_timestamp_t ServerTimeProbe::now()
{
    if (!open())
        return 0;
    // Appending nothing changes no value but still stamps a PropertyNotify.
    xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, m_atom, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_c);
    // Only this window's events come on this connection.
    while (xcb_generic_event_t *e = xcb_wait_for_event(m_c)) {
        // Stays 0 for anything but the awaited property event, which keeps the loop reading. Each
        // event is freed before the return.
        xcb_timestamp_t time = 0;
        if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(e);
            if (p->window == m_window && p->atom == m_atom)
                time = p->time;
        }
        std::free(e);
        if (time != 0)
            return time;
    }
    // Reached when waiting yields no event, which means that the connection broke.
    return 0;
}

} // namespace x11
