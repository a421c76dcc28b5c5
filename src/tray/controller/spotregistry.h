#pragma once

#include "model/geometry.h"
#include "tray/controller/traytypes.h"

#include <QList>
#include <QUuid>

#include <map>
#include <optional>

// The frames of the tray's hit-test elements in the tray's coordinate space,
// as the views report them. Several views (owners) may report one spot; the
// spot's frame is that of the latest report still standing.
class SpotRegistry
{
public:
    struct Report
    {
        QUuid owner;
        Rect frame;
        friend bool operator==(const Report &, const Report &) = default;
    };
    struct Hit
    {
        TraySpot spot;
        Rect frame;
        friend bool operator==(const Hit &, const Hit &) = default;
    };

    // Replaces the owner's earlier report of the spot and makes this one the latest.
    void report(const TraySpot &spot, const QUuid &owner, const Rect &frame);
    // Drops the owner's report; the spot falls back to the latest other
    // report, or leaves. A report never made changes nothing.
    void withdraw(const TraySpot &spot, const QUuid &owner);

    [[nodiscard]] std::optional<Rect> frame(const TraySpot &spot) const;
    // The spots whose frame holds the point (minimum edges in, maximum out),
    // by kind in declaration order, then by id: always in the same order.
    [[nodiscard]] QList<Hit> at(Point p) const;
    [[nodiscard]] QList<Report> reports(const TraySpot &spot) const;
    [[nodiscard]] const std::map<TraySpot, Rect> &spots() const { return m_spots; }

private:
    std::map<TraySpot, QList<Report>> m_reports;
    std::map<TraySpot, Rect> m_spots;
};
