#pragma once

#include "model/geometry.h"
#include "platform/clock.h"

#include <QObject>

class InputState;

// Tells of pointer movement anywhere on the desktop, over our windows or
// others'. X11 gives no motion events for other clients' windows without a
// grab, so the pointer is read on the platform clock, about sixty times a
// second, while someone watches: a cheap round trip, and tests move the
// pointer and the virtual clock by hand.
class PointerWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr Duration interval = std::chrono::milliseconds(16);

    PointerWatcher(Clock &clock, const InputState &input, QObject *parent = nullptr);
    ~PointerWatcher() override;

    // Takes the pointer's position now as where it rests; movement from there
    // on is told through moved().
    void start();
    void stop();
    [[nodiscard]] bool isWatching() const { return m_poll.isPending(); }

signals:
    // The pointer's new position, global logical pixels.
    void moved(Point global);

private:
    void poll();

    Clock &m_clock;
    const InputState &m_input;
    Delay m_poll;
    Point m_last;
};
