#pragma once

#include "platform/screengrabber.h"

#include <QObject>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace x11 {

class XcbConnection;
class X11Displays;
class SegmentMaker;
struct ShmSegment;

// Grabs from the root window: through MIT-SHM into shared segments that are
// kept and reused (an image wraps its segment without a copy and gives it back
// when it goes), else with plain GetImage requests while the server is held,
// so that the picture is of one moment.
//
// Segments are only ever made off the grabbing thread (`SegmentMaker`): a
// fresh segment costs a fault per page on both sides, several hundred
// milliseconds for a 5K display on a virtual machine. A grab that finds no
// free segment large enough takes the plain road (some tens of milliseconds
// at 5K, into a buffer of huge pages) and, unless the grabber is cold, has
// one made for the next grab. `warmAgain` (the launch's warm-up, and a moment
// after the first run since a release) has the segment that freezing the
// largest display needs made; after `releaseMemory` nothing is made until
// then.
class X11ScreenGrabber final : public ScreenGrabber
{
public:
    X11ScreenGrabber(XcbConnection &connection, X11Displays &displays);
    ~X11ScreenGrabber() override;

    QCoro::Task<GrabResult> freezeDisplay(std::uint32_t displayId) override;
    QCoro::Task<GrabResult> grabArea(Rect global, double scale) override;
    void releaseMemory() override;
    [[nodiscard]] bool isCold() const override { return m_cold && m_useShm; }
    void warmAgain(std::function<void()> ready) override;

    // The same, at once; device pixels of the root window.
    [[nodiscard]] GrabResult grabPixels(const QRect &rootPixels);

    // For tests and benchmarks: whether grabs go through shared memory.
    [[nodiscard]] bool usesShm() const { return m_useShm; }
    void setUseShm(bool use);
    // The segments at hand (made and taken over).
    [[nodiscard]] std::size_t segmentCount() const { return m_segments.size(); }
    // Blocks until no segment is being made and takes over what was made;
    // false when `limit` passed first. The application never waits so.
    bool waitForSegments(std::chrono::milliseconds limit);

private:
    [[nodiscard]] GrabResult grabShm(const QRect &r);
    [[nodiscard]] GrabResult grabPlain(const QRect &r);
    [[nodiscard]] std::shared_ptr<ShmSegment> freeSegment(std::size_t bytes) const;
    [[nodiscard]] QRect largestDisplayPixels() const;
    // Has a segment made that holds `needed` and the largest display.
    void askForSegment(const QRect &needed);
    // Takes over what the maker made, keeping at most a few idle segments.
    void adoptSegments();
    void makerIdle();
    // The plain road from now on: no segment kept or made; those waiting for
    // segments (`warmAgain`) are told all the same.
    void stopSegments();

    XcbConnection &m_connection;
    X11Displays &m_displays;
    bool m_useShm = false;
    bool m_cold = false;
    std::vector<std::shared_ptr<ShmSegment>> m_segments;
    std::vector<std::function<void()>> m_whenReady;
    // Where the maker's news arrive; goes after the maker (declared before).
    QObject m_events;
    std::unique_ptr<SegmentMaker> m_maker;
};

} // namespace x11
