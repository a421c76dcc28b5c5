/*
 * Reads and writes window manager properties of windows over the connection Qt itself uses, and
 * turns changes of the frame property into frameExtentsChanged. The constructor settles once
 * whether this can work: m_c is set only on Qt's xcb platform, and the other methods check it, or
 * an atom that stays none without it, before they use the connection. Reads wait for the server's
 * answer, while writes are queued and flushed. Changes arrive through nativeEventFilter, which
 * passes the window's number on later, from the event loop.
 */
#include "platform/x11/x11windowframes.h"

#include "platform/x11/xcbconnection.h"

#include <QGuiApplication>
#include <QPointer>

#include <cstring>

namespace x11 {

X11WindowFrames::X11WindowFrames(Displays &displays) : WindowFrames(displays)
{
    if (!qGuiApp || QGuiApplication::platformName() != u"xcb")
        return;
    const auto *qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    m_c = qt ? qt->connection() : nullptr;
    if (!m_c)
        return;
    m_frameExtents = atom("_NET_FRAME_EXTENTS");
    qGuiApp->installNativeEventFilter(this);
}

X11WindowFrames::~X11WindowFrames()
{
    // A set m_c means the constructor installed the filter. qGuiApp is null once the application
    // object is gone, and then there is nothing to remove it from.
    if (m_c && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

xcb_atom_t X11WindowFrames::atom(const char *name) const
{
    if (!m_c)
        return XCB_ATOM_NONE;
    // The 0 asks the server to create the name if nobody has used it yet. Nothing is cached here,
    // so each call waits for a round trip.
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<FrameExtents> X11WindowFrames::frameExtents(std::uint32_t number) const
{
    if (!m_c || !number || m_frameExtents == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, number, m_frameExtents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // Four 32-bit values make 16 bytes. A window without the property answers with type none and
    // so counts as having no known frame.
    if (!r || r->type != XCB_ATOM_CARDINAL || r->format != 32 || xcb_get_property_value_length(r.get()) != 16)
        return std::nullopt;
    const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r.get()));
    return FrameExtents{v[0], v[1], v[2], v[3]};
}

void X11WindowFrames::setTransientFor(std::uint32_t number, std::optional<std::uint32_t> parent)
{
    if (!m_c || !number)
        return;
    if (parent) {
        const xcb_window_t above = *parent;
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, number, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &above);
    } else {
        xcb_delete_property(m_c, number, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(m_c);
}

void X11WindowFrames::clearOpacity(std::uint32_t number)
{
    if (!m_c || !number)
        return;
    // On Qt's own connection, after Qt's last write of the property. A
    // compositor that missed or mis-read the last step of a fade would
    // otherwise keep the window see-through until something else changes it.
    if (const xcb_atom_t opacity = atom("_NET_WM_WINDOW_OPACITY"); opacity != XCB_ATOM_NONE)
        xcb_delete_property(m_c, number, opacity);
    xcb_flush(m_c);
}

bool X11WindowFrames::compositorRunning() const
{
    // A compositing manager owns the _NET_WM_CM_S<screen> selection.
    const xcb_atom_t selection = atom("_NET_WM_CM_S0");
    // Also covers a null m_c, for which atom() gives none.
    if (selection == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool X11WindowFrames::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || m_frameExtents == XCB_ATOM_NONE)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client: 0x9c & 0x7f is 0x1c, a PropertyNotify
    // like any other.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    if (notify->atom != m_frameExtents)
        return false;
    // Told from the event loop, after Qt has taken the event: what it sets
    // off may move the window.
    const std::uint32_t number = notify->window;
    QMetaObject::invokeMethod(
        this, [self = QPointer<X11WindowFrames>(this), number] {
            if (self)
                Q_EMIT self->frameExtentsChanged(number);
        },
        Qt::QueuedConnection);
    // False lets Qt handle the event as well.
    return false;
}

} // namespace x11
