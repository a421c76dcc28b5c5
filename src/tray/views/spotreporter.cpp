/*
 * Compares each list of elements with what was last reported and passes the controller only the
 * differences. A first pass reports new or changed frames and withdraws hidden elements; a second
 * drops the keys that the list lacked. An owner lasts from a key's first entry until that drop, so
 * a hidden element keeps its own.
 */
#include "tray/views/spotreporter.h"

#include "tray/controller/traycontroller.h"
#include "ui/mainthread.h"

#include <QSet>

SpotReporter::SpotReporter(TrayController &controller) : m_controller(&controller) {}

SpotReporter::~SpotReporter()
{
    // With an empty list every key counts as gone, so the second pass withdraws whatever still has
    // a frame.
    update({});
}

void SpotReporter::update(const QList<Entry> &entries)
{
    UI_ASSERT_MAIN_THREAD();
    QSet<QString> present;
    for (const Entry &e : entries) {
        present.insert(e.key);
        auto it = m_reported.find(e.key);
        if (it == m_reported.end())
            it = m_reported.insert(e.key, Reported{QUuid::createUuid(), e.spot, std::nullopt});
        Reported &r = *it;
        if (r.spot != e.spot) {
            // Must run before the spot is overwritten, since the withdrawal names the old one.
            // Clearing the frame then makes even an unchanged frame be reported under the new
            // spot.
            if (r.frame && m_controller)
                m_controller->withdrawSpot(r.spot, r.owner);
            r.spot = e.spot;
            r.frame.reset();
        }
        const bool seen = !e.visible.isNull() && !e.visible.isEmpty();
        if (seen) {
            const Rect frame(e.visible.x(), e.visible.y(), e.visible.width(), e.visible.height());
            // An unset frame differs from any value, so a first or returning sight is reported as
            // well.
            if (r.frame != frame && m_controller)
                m_controller->reportSpot(r.spot, r.owner, frame);
            r.frame = frame;
        } else if (r.frame) {
            if (m_controller)
                m_controller->withdrawSpot(r.spot, r.owner);
            r.frame.reset();
        }
    }
    for (auto it = m_reported.begin(); it != m_reported.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        if (it->frame && m_controller)
            m_controller->withdrawSpot(it->spot, it->owner);
        it = m_reported.erase(it);
    }
}

std::optional<QUuid> SpotReporter::owner(const QString &key) const
{
    const auto it = m_reported.constFind(key);
    if (it == m_reported.cend())
        return std::nullopt;
    return it->owner;
}

QRectF visiblePart(const QRectF &frame, const std::optional<QRectF> &clip)
{
    if (!clip)
        return frame;
    const QRectF part = frame.intersected(*clip);
    return part.isEmpty() ? QRectF() : part;
}
