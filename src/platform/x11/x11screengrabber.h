#pragma once

#include "platform/screengrabber.h"

#include <QRect>

#include <memory>
#include <vector>

namespace x11 {

class XcbConnection;
class X11Displays;
struct ShmSegment;

// Grabs from the root window: through MIT-SHM into shared segments that are
// kept and reused (an image wraps its segment without a copy and gives it back
// when it goes), else with a plain GetImage. The first shared-memory grab (the
// application's warm-up at launch) also makes the segment that freezing the
// largest display needs and has the server fill it once: every page of a
// fresh segment costs a fault on both sides when it is first written, a third
// of a second for a 5K display, which the first capture would otherwise pay.
// After `releaseMemory` no segment is made on the way of a capture: grabs go
// the plain road into a buffer of huge pages (some tens of milliseconds at
// 5K where a fresh segment costs several hundred on a virtual machine) until
// `warmAgain` makes and fills the segment while nobody waits.
class X11ScreenGrabber final : public ScreenGrabber
{
public:
    X11ScreenGrabber(XcbConnection &connection, X11Displays &displays, double scale);
    ~X11ScreenGrabber() override;

    QCoro::Task<GrabResult> freezeDisplay(std::uint32_t displayId) override;
    QCoro::Task<GrabResult> grabArea(Rect global, double scale) override;
    void releaseMemory() override;
    [[nodiscard]] bool isCold() const override { return m_cold && m_useShm; }
    void warmAgain() override;

    // The same, at once; device pixels of the root window.
    [[nodiscard]] GrabResult grabPixels(const QRect &rootPixels);

    // For tests and benchmarks: whether grabs go through shared memory.
    [[nodiscard]] bool usesShm() const { return m_useShm; }
    void setUseShm(bool use);
    [[nodiscard]] std::size_t segmentCount() const { return m_segments.size(); }

private:
    [[nodiscard]] GrabResult grabShm(const QRect &r);
    [[nodiscard]] GrabResult grabPlain(const QRect &r);
    [[nodiscard]] std::shared_ptr<ShmSegment> freeSegment(std::size_t bytes, bool mayMake);
    [[nodiscard]] QRect displayPixels(const Rect &frame) const;
    void prepareSegment();

    XcbConnection &m_connection;
    X11Displays &m_displays;
    double m_scale;
    bool m_useShm = false;
    bool m_prepared = false;
    bool m_cold = false;
    std::vector<std::shared_ptr<ShmSegment>> m_segments;
};

} // namespace x11
