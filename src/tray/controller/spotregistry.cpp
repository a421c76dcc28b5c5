/*
 * Keeps two maps in step, the standing reports of each spot in order of arrival and the frame of
 * the last of them, so that lookups and hit tests need only the second.
 */
#include "tray/controller/spotregistry.h"

void SpotRegistry::report(const TraySpot &spot, const QUuid &owner, const Rect &frame)
{
    QList<Report> &list = m_reports[spot];
    list.removeIf([&](const Report &r) { return r.owner == owner; });
    list.append({owner, frame});
    m_spots[spot] = frame;
}

void SpotRegistry::withdraw(const TraySpot &spot, const QUuid &owner)
{
    const auto it = m_reports.find(spot);
    if (it == m_reports.end())
        return;
    it->second.removeIf([&](const Report &r) { return r.owner == owner; });
    // An emptied list goes too, so both maps hold the same spots.
    if (it->second.isEmpty()) {
        m_reports.erase(it);
        m_spots.erase(spot);
    } else {
        // If A reported before B, withdrawing B brings back A's frame, while withdrawing A leaves
        // B's.
        m_spots[spot] = it->second.last().frame;
    }
}

std::optional<Rect> SpotRegistry::frame(const TraySpot &spot) const
{
    const auto it = m_spots.find(spot);
    if (it == m_spots.end())
        return std::nullopt;
    return it->second;
}

QList<SpotRegistry::Hit> SpotRegistry::at(Point p) const
{
    QList<Hit> hits;
    for (const auto &[spot, frame] : m_spots) {
        if (frame.contains(p))
            hits.append({spot, frame});
    }
    return hits;
}

QList<SpotRegistry::Report> SpotRegistry::reports(const TraySpot &spot) const
{
    const auto it = m_reports.find(spot);
    return it == m_reports.end() ? QList<Report>() : it->second;
}
