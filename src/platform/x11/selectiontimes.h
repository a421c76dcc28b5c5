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
//
// A request for the data of our own drag (the XdndSelection) is another
// matter: Qt's drag source answers only a request stamped with a time it
// sent the target (the drag's latest position, or the drop), or CurrentTime
// from a window inside the target. pcmanfm asks with seconds since 1970 from
// a window of its own, once, before the drop (it accepts the drop only once
// it has read the files, and copies what it read then); Qt refuses such a
// request, and that time, made CurrentTime, changes nothing. Every such request, whatever its time
// (seconds since 1970 lie behind the server's time for weeks at a stretch
// too), goes to `answerDrag` instead, and Qt never sees it.
class SelectionTimeGuard final : public QAbstractNativeEventFilter
{
public:
    // The server's time of now (0 when it cannot be read), asked only when
    // an event's time is later than every time the server has given, or
    // when a drag request's time is not one of the last minutes.
    using ServerTime = std::function<xcb_timestamp_t()>;
    // Answers a request for the drag's data that Qt would refuse; true when
    // it did (the requestor has had its SelectionNotify).
    using DragAnswer = std::function<bool(const xcb_selection_request_event_t &)>;
    explicit SelectionTimeGuard(ServerTime serverTime, xcb_atom_t dragSelection = XCB_ATOM_NONE,
                                DragAnswer answerDrag = {});

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    enum class Outcome {
        passed, // Qt gets the event as it came
        mended, // Qt gets it with CurrentTime for the time
        answered, // answered here; Qt does not get it
    };
    // Notes a time the server made, mends a time another program chose, or
    // answers a request for the drag's data that Qt would refuse.
    Outcome mend(xcb_generic_event_t *event);

    // How far back a drag request's time may lie and still be one Qt sent:
    // Qt keeps a drop's data for ten minutes.
    static constexpr xcb_timestamp_t recentDragTime = 15 * 60 * 1000;

private:
    // `time` lies within the last recentDragTime of the server's clock;
    // true as well when the server cannot be asked.
    bool recentServerTime(xcb_timestamp_t time);
    // The server's time now (asked), noted as the latest; 0 when unknown.
    xcb_timestamp_t askServer();

    ServerTime m_serverTime;
    xcb_atom_t m_dragSelection = XCB_ATOM_NONE;
    DragAnswer m_answerDrag;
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
