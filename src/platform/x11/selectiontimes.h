#pragma once

// Internal to the X11 backend.

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <xcb/xcb.h>

#include <functional>

namespace x11 {

// Whether X timestamp `a` is later than `b`; they compare on a circle of
// 2^32 ms, as the server compares them.
[[nodiscard]] bool timeLater(xcb_timestamp_t a, xcb_timestamp_t b);

// Keeps timestamps that other programs choose, and that lie in the server's
// future, out of Qt's connection. Qt's X11 backend takes the time of every
// selection request and reply into the time it claims the clipboard with,
// and that time never goes back: after one request stamped ahead of the
// server (a file manager was seen asking for a drop's files with seconds
// since 1970), the server refuses each later claim of the clipboard ("later
// than the current server time") until the application restarts. Such a
// time is made CurrentTime before Qt sees the event.
class SelectionTimeGuard final : public QAbstractNativeEventFilter
{
public:
    // The server's time of now (0 when it cannot be read), asked only when
    // an event's time is later than every time the server has given.
    using ServerTime = std::function<xcb_timestamp_t()>;
    explicit SelectionTimeGuard(ServerTime serverTime);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // Notes a time the server made, or mends a time another program chose;
    // true when it changed the event.
    bool mend(xcb_generic_event_t *event);

private:
    ServerTime m_serverTime;
    // The latest time the server gave (its events, its answers); 0: none yet.
    xcb_timestamp_t m_latest = 0;
};

// The server's time read with a round trip on a connection of its own (a
// property change on a window of its own), opened at the first question.
class ServerTimeProbe
{
public:
    // Empty: $DISPLAY.
    explicit ServerTimeProbe(QByteArray displayName);
    ~ServerTimeProbe();
    ServerTimeProbe(const ServerTimeProbe &) = delete;
    ServerTimeProbe &operator=(const ServerTimeProbe &) = delete;

    // 0 when the server cannot be asked.
    [[nodiscard]] xcb_timestamp_t now();

private:
    bool open();

    QByteArray m_displayName;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_atom = XCB_NONE;
    bool m_failed = false;
};

} // namespace x11
