/*
 * Works out the review editor's lists, numbers and positions from the arguments alone, without
 * keeping state or changing what is passed in. Optional inputs stand for no open capture, no
 * record or no setting, and each function has a fixed answer for that case.
 */
#include "review/editor/reviewrules.h"

#include "model/overloaded.h"
#include "model/toolgeometry.h"

#include <algorithm>
#include <cmath>

namespace ReviewRules {

namespace {

Point minCorner(const Rect &r)
{
    return {r.minX(), r.minY()};
}

} // namespace

// The select tool comes first whatever the setting says. Unknown names are dropped and repeats
// keep their first place. A missing setting offers every tool, while an empty list leaves select
// alone.
QList<ReviewTool> barTools(const std::optional<QStringList> &setting)
{
    QList<ReviewTool> named;
    if (!setting) {
        named = ReviewTool::allCasesList();
    } else {
        for (const QString &name : *setting) {
            if (const auto tool = ReviewTool::fromRawValue(name))
                named.append(*tool);
        }
    }
    QList<ReviewTool> bar{ReviewTool::select};
    for (const ReviewTool tool : named) {
        if (!bar.contains(tool))
            bar.append(tool);
    }
    return bar;
}

Siblings siblings(const std::optional<QUuid> &open, const AppModel::Group &group,
                  const QSet<QUuid> &pendingDiscard)
{
    if (!open)
        return {};
    Siblings out{{}, group.title};
    for (const QUuid &id : group.ids) {
        // The open capture stays listed even when it is waiting to be discarded, so position can
        // still find it.
        if (id == *open || !pendingDiscard.contains(id))
            out.ids.append(id);
    }
    return out;
}

int position(const QList<QUuid> &ids, const std::optional<QUuid> &open)
{
    if (!open)
        return 0;
    // Counts from 1. indexOf gives -1 for an id not in the list, so that case becomes 0, the same
    // as nothing open.
    return int(ids.indexOf(*open)) + 1;
}

BatchAnnotations batchAnnotations(const std::optional<QUuid> &open, const QList<QUuid> &members,
                                  const QHash<QUuid, CaptureRecord> &records, const Annotations &editing)
{
    if (!open)
        return {};
    BatchAnnotations out{members, {}};
    for (const QUuid &id : members) {
        const auto it = records.constFind(id);
        if (it != records.constEnd() && it->annotations)
            out.annotations.insert(id, *it->annotations);
    }
    // The editor's value is newer than what the store holds.
    out.annotations.insert(*open, editing);
    return out;
}

// A missing, zero, negative, infinite or NaN scale becomes 1, so callers can divide by the result.
double captureScale(const std::optional<CaptureRecord> &record)
{
    if (!record || !std::isfinite(record->scale) || record->scale <= 0)
        return 1;
    return record->scale;
}

int sizeStep(const std::optional<CaptureRecord> &record)
{
    if (!record)
        return 0;
    const double scale = captureScale(record);
    // The step is chosen from the size in points: 2880 by 1800 pixels at scale 2 counts as 1440 by
    // 900.
    return MarkSizing::step(double(record->pixelWidth) / scale, double(record->pixelHeight) / scale);
}

// The one point that stands for a mark's position when its surroundings are tested for lightness.
// There is no catch-all case, so a new kind of mark needs its own line here to compile. A path
// without points gives the default Point.
Point anchorPoint(const Mark &mark)
{
    using K = Mark::Kind;
    return std::visit(
        Overloaded{
            [](const K::Arrow &k) { return k.from; },
            [](const K::CurvedArrow &k) { return k.from; },
            [](const K::Rect &k) { return minCorner(k.rect); },
            [](const K::Spotlight &k) { return minCorner(k.rect); },
            [](const K::Ellipse &k) { return minCorner(k.rect); },
            [](const K::Highlight &k) { return minCorner(k.rect); },
            [](const K::Scribble &k) { return minCorner(k.rect); },
            [](const K::Hide &k) { return minCorner(k.rect); },
            [](const K::Image &k) { return minCorner(k.rect); },
            [](const K::Step &k) { return k.center; },
            [](const K::Text &k) { return k.origin; },
            [](const K::Line &k) { return k.from; },
            [](const K::Path &k) { return k.points.isEmpty() ? Point{} : k.points.first(); },
            [](const K::Callout &k) { return k.anchor; },
            [](const K::Ruler &k) { return k.from; },
            [](const K::Swatch &k) { return k.pixel; },
            [](const K::Magnifier &k) { return k.spot; },
        },
        mark.kind.payload);
}

// Works on its own copy of the annotations, since they are taken by value. An unknown id returns
// them unchanged.
Annotations withoutHiddenMark(Annotations annotations, const std::optional<QUuid> &hidden)
{
    if (!hidden)
        return annotations;
    QList<Mark> &marks = annotations.marks;
    const auto it = std::find_if(marks.begin(), marks.end(), [&](const Mark &m) { return m.id == *hidden; });
    if (it == marks.end())
        return annotations;
    if (auto *image = it->kind.get<Mark::Kind::Image>()) {
        // An image mark stays in the list with its rectangle and merely loses its asset name, so
        // the space it takes up is still counted.
        image->asset.clear();
    } else if (!it->reach) {
        // A mark without a reach lies within the canvas and can simply go. One with a reach is
        // replaced by an image without an asset over that same area, under the same id, so the
        // canvas does not shrink while the mark is hidden.
        marks.erase(it);
    } else {
        *it = Mark::make(it->id, Mark::Kind::Image{*it->reach, QString(), false}, MarkColor::ink,
                         MarkWeight::medium);
    }
    return annotations;
}

} // namespace ReviewRules
