/*
 * Cuts an area that may cross several displays into pieces and paints those pieces into one image.
 * StitchPlan::make intersects the area with each display, takes the largest scale met, and turns
 * points into output pixels through one Closed per axis, which squeezes out stretches that only
 * device pixels reach. The stitcher then works from that plan and the images keyed by display ID,
 * without looking at the displays again.
 */
#include "capture/stitch.h"

#include "capture/imagebuffer.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace {

using Spans = QList<std::pair<double, double>>;

// Sorted, touching and overlapping spans joined.
Spans joined(Spans spans)
{
    // Sorting by start means each span need only be compared with the last one kept. The larger
    // end wins because a span may lie inside the one before: {0, 10} and {2, 5} stay {0, 10}.
    std::sort(spans.begin(), spans.end());
    Spans out;
    for (const auto &span : spans) {
        if (!out.isEmpty() && span.first <= out.back().second)
            out.back().second = std::max(out.back().second, span.second);
        else
            out.append(span);
    }
    return out;
}

// One axis of the area: the stretches between the displays it meets, where
// none of them lies but their device pixels do, which the output leaves out.
class Closed
{
public:
    // `spans`: the met displays' overlaps along this axis; `reaches`: the
    // same displays from their corner as far as their device pixels go.
    Closed(double lo, const Spans &spans, const Spans &reaches) : m_lo(lo)
    {
        const Spans shown = joined(spans);
        const Spans reached = joined(reaches);
        for (qsizetype i = 1; i < shown.size(); ++i) {
            const std::pair<double, double> gap{shown[i - 1].second, shown[i].first};
            // Take an area from x 500 to 2500 over two displays 1000 points wide at scale 2, with
            // corners at 0 and 2000. The gap is 1000 to 2000, and the first display's reach of 0
            // to 2000 closes it. Reaches are joined first, so several that touch can close a gap
            // together.
            const bool closed = std::any_of(reached.begin(), reached.end(), [&](const auto &r) {
                return r.first <= gap.first && gap.second <= r.second;
            });
            if (closed)
                m_gaps.append(gap);
        }
    }
    // Where `v` (never inside a gap) lands in the output, from its start.
    [[nodiscard]] double offset(double v) const
    {
        double shift = 0;
        // A gap counts once `v` is at or past its end, so the display after it starts right
        // against the one before. In the example above, 2000 lands at 2000 - 500 - 1000 = 500,
        // which is also where 1000 lands.
        for (const auto &[from, to] : m_gaps)
            if (to <= v)
                shift += to - from;
        return v - m_lo - shift;
    }
    [[nodiscard]] double length(double hi) const { return offset(hi); }

private:
    double m_lo;
    Spans m_gaps;
};

} // namespace

StitchPlan StitchPlan::make(const Rect &area, const QList<DisplayInfo> &displays)
{
    struct Met
    {
        // Points into the caller's list, so it is good only while make runs; the parts copy the ID
        // and scale instead.
        const DisplayInfo *display;
        Rect overlap;
    };
    QList<Met> met;
    for (const DisplayInfo &d : displays) {
        const Rect overlap = area.intersected(d.frame);
        if (!overlap.isNull() && overlap.width() > 0 && overlap.height() > 0)
            met.append({&d, overlap});
    }

    StitchPlan plan;
    if (met.isEmpty()) {
        plan.scale = displays.isEmpty() ? 1.0 : displays.front().scale;
    } else {
        plan.scale = met.front().display->scale;
        for (const Met &m : met)
            if (m.display->scale > plan.scale)
                plan.scale = m.display->scale;
    }
    const double s = plan.scale;
    Spans columns, rows, across, down;
    for (const Met &m : met) {
        const Rect &f = m.display->frame;
        columns.append({m.overlap.minX(), m.overlap.maxX()});
        rows.append({m.overlap.minY(), m.overlap.maxY()});
        // The corner is already in device pixels while the size was divided by the scale, so
        // multiplying the size back gives the true extent. At scale 1 the reach is just the frame.
        across.append({f.minX(), f.minX() + f.width() * m.display->scale});
        down.append({f.minY(), f.minY() + f.height() * m.display->scale});
    }
    const Closed x(area.minX(), columns, across);
    const Closed y(area.minY(), rows, down);
    for (const Met &m : met) {
        const DisplayInfo &d = *m.display;
        // The source is relative to the display's corner, the destination to the output's.
        // Destinations are rounded to whole pixels so that stitch can compare them with the size
        // of an image.
        plan.parts.append(Part{
            d.id,
            m.overlap.offsetBy(-d.frame.minX(), -d.frame.minY()),
            Rect(roundHalfAway(x.offset(m.overlap.minX()) * s), roundHalfAway(y.offset(m.overlap.minY()) * s),
                 roundHalfAway(m.overlap.width() * s), roundHalfAway(m.overlap.height() * s)),
            d.scale,
            s,
        });
    }
    // Clamped so that a broken area cannot overflow int; the stitcher refuses
    // sizes it cannot allocate.
    const auto pixels = [](double v) {
        // The lower limit of -1 keeps a negative size negative, which stitch then refuses as an
        // empty area.
        return int(std::clamp(roundHalfAway(v), -1.0, double(std::numeric_limits<int>::max())));
    };
    plan.pixelWidth = pixels(x.length(area.maxX()) * s);
    plan.pixelHeight = pixels(y.length(area.maxY()) * s);
    return plan;
}

bool StitchPlan::upscalesPart() const
{
    return std::any_of(parts.begin(), parts.end(), [](const Part &p) { return p.scale > p.displayScale; });
}

double StitchPlan::minDisplayScale() const
{
    // Without parts there is no display to ask, so the plan's own scale stands in.
    if (parts.isEmpty())
        return scale;
    double m = parts.front().displayScale;
    for (const Part &p : parts)
        m = std::min(m, p.displayScale);
    return m;
}

namespace Stitcher {

Result<QImage, CaptureFailure> stitch(const StitchPlan &plan, const QHash<std::uint32_t, QImage> &images)
{
    // This comes before the size check and hands back the caller's image with its own colour space
    // and pixel ratio. If the image is absent, the code below reports it.
    if (plan.parts.size() == 1) {
        const StitchPlan::Part &only = plan.parts.front();
        const auto it = images.constFind(only.displayID);
        if (only.scale <= only.displayScale && it != images.constEnd())
            return *it;
    }
    if (plan.pixelWidth <= 0 || plan.pixelHeight <= 0)
        return Failure{CaptureFailure{CaptureError::emptyArea, {}}};

    QColorSpace space(QColorSpace::SRgb);
    // The first valid colour space in part order marks the whole output; sRGB remains when no
    // image has one.
    for (const StitchPlan::Part &p : plan.parts) {
        const auto it = images.constFind(p.displayID);
        if (it != images.constEnd() && it->colorSpace().isValid()) {
            space = it->colorSpace();
            break;
        }
    }

    QImage out = ImageBuffer::make(plan.pixelWidth, plan.pixelHeight, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return Failure{CaptureFailure{CaptureError::emptyArea, QStringLiteral("no memory for the image")}};
    out.fill(Qt::transparent);
    out.setColorSpace(space);

    {
        // The inner block ends the painter before the pixel ratio is set on the output. Set
        // earlier, the ratio would scale the painter's coordinates, which are already pixels.
        QPainter painter(&out);
        for (const StitchPlan::Part &p : plan.parts) {
            const auto it = images.constFind(p.displayID);
            if (it == images.constEnd())
                return Failure{CaptureFailure{CaptureError::displayNotFound, {}}};
            QImage piece = *it;
            // Pieces carry their display's pixel ratio; draw them pixel for pixel.
            piece.setDevicePixelRatio(1);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, p.displayScale < p.scale);
            const QRectF target = p.destination.toQt();
            // A piece 300 pixels wide from a display at scale 1 has a 600 pixel target in a plan
            // at scale 2, so it is stretched; equal sizes are copied one to one.
            if (target.size() == QSizeF(piece.size()))
                painter.drawImage(target.topLeft(), piece);
            else
                painter.drawImage(target, piece);
        }
    }
    out.setDevicePixelRatio(plan.scale);
    return out;
}

} // namespace Stitcher
