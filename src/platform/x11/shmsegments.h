#pragma once

// Internal to the X11 backend: the shared-memory segments that grabs go
// through, and the thread that makes them.

#include "platform/x11/xcbconnection.h"

#include <QByteArray>
#include <QRect>

#include <xcb/shm.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QObject;

namespace x11 {

// One System V shared-memory segment of ours, attached to the server through
// `connection`, the connection that grabs into it use. An image made from it
// holds a reference; `busy` tells the grabber not to write into it while
// that image lives. It goes with its last reference, on any thread.
struct ShmSegment
{
    std::shared_ptr<XcbHandle> connection;
    xcb_shm_seg_t seg = 0;
    std::uint8_t *data = nullptr;
    std::size_t size = 0;
    std::atomic<bool> busy{false};

    ShmSegment() = default;
    ShmSegment(const ShmSegment &) = delete;
    ShmSegment &operator=(const ShmSegment &) = delete;
    ~ShmSegment();
};

// Makes segments on a thread of its own, over an X connection of its own, so
// that nobody waits for it: every page of a fresh segment costs a fault on
// both sides when it is first written or read, a third of a second or more
// for a 5K display on a virtual machine. The server fills each new segment
// once from a part of the root window while this side touches its own pages
// from the other end; a grab into the segment then finds every page made.
//
// Requests are answered in order, one segment at a time. `whenIdle` is told,
// on the event loop of `context`'s thread, each time the maker has nothing
// left to do; `take` then hands over what was made.
class SegmentMaker
{
public:
    // `context` must outlive the maker.
    SegmentMaker(QByteArray displayName, QObject *context, std::function<void()> whenIdle);
    // Stops at once: a segment being made is dropped (after the server has
    // answered the request in hand), nothing more is told.
    ~SegmentMaker();
    SegmentMaker(const SegmentMaker &) = delete;
    SegmentMaker &operator=(const SegmentMaker &) = delete;

    // Asks for a segment of at least `bytes`, filled from `fill` (device
    // pixels of the root window, at most `bytes` of them). Nothing when one
    // at least that large is already asked for.
    void request(std::size_t bytes, const QRect &fill);
    // Drops what was asked for and not begun, what is being made and what
    // was made and not taken.
    void cancel();
    // The segments made since the last call.
    [[nodiscard]] std::vector<std::shared_ptr<ShmSegment>> take();
    // Whether the last segment could not be made, and why (once).
    [[nodiscard]] std::optional<QString> takeFailure();
    // A request is waiting or in hand.
    [[nodiscard]] bool isBusy() const;
    // For tests and benchmarks: blocks until not busy; false when `limit`
    // passed first.
    bool waitUntilIdle(std::chrono::milliseconds limit);

private:
    struct Job
    {
        std::size_t bytes = 0;
        QRect fill;
    };
    void run();
    [[nodiscard]] std::shared_ptr<ShmSegment> make(const Job &job, QString *error);
    [[nodiscard]] std::shared_ptr<XcbHandle> connection(QString *error);

    const QByteArray m_displayName;
    QObject *const m_context;
    const std::function<void()> m_whenIdle;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Job> m_waiting;
    bool m_working = false;
    bool m_quit = false;
    std::uint64_t m_generation = 0; // a cancel drops what an older one made
    std::vector<std::shared_ptr<ShmSegment>> m_made;
    std::optional<QString> m_failure;
    // Stops the touching of the segment in hand.
    std::atomic<bool> m_dropInHand{false};

    // Only on the maker's thread.
    std::shared_ptr<XcbHandle> m_connection;
    xcb_window_t m_root = XCB_NONE;
    bool m_connectionFailed = false;

    std::thread m_thread; // started at the first request
};

} // namespace x11
