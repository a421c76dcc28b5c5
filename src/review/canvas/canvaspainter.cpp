/*
 * Paints the canvas in a fixed order: the plate, the image clipped to it, the marks in change,
 * then the overlays. One pass bundles the editor, the canvas state and the geometry, and the steps
 * read from it. The painter object itself keeps the reduced copy of the image, tagged with the
 * image's cache key and the device scale it was made for. A worker may make that copy ahead of
 * time; the paint then takes it over, or makes its own when none fits. Positions are in view
 * points until the painter is moved and scaled to canvas pixels, so each helper depends on the
 * transform its caller has set.
 */
#include "review/canvas/canvaspainter.h"

#include "export/annotationrenderer.h"
#include "export/drawingkit.h"
#include "export/labelchips.h"
#include "export/strokes.h"
#include "model/annotations.h"
#include "review/canvas/canvaspress.h"
#include "review/canvas/labeleditorlayout.h"
#include "review/editor/reviewcontroller.h"
#include "ui/mainthread.h"
#include "ui/material.h"

#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPlateRadius = 4;
const ThemeShadow kPlateShadow{10, 40, 0.5};

// The same outline serves as the black fill and as the clip of the image, so both have identical
// corners.
QPainterPath plate(const Rect &r)
{
    QPainterPath path;
    path.addRoundedRect(r.toQt(), kPlateRadius, kPlateRadius);
    return path;
}

// The image hide marks sample: the base, else the original; none without either.
const QImage *sampleImage(const ReviewController &c)
{
    // The result points into the controller's own image, so use it for the paint call at hand and
    // do not keep it.
    if (!c.base().isNull())
        return &c.base();
    if (!c.original().isNull())
        return &c.original();
    return nullptr;
}

StepNumbers stepNumbers(const ReviewController &c)
{
    const ReviewRules::BatchAnnotations batch = c.batchAnnotations();
    return StepNumbering::numbers(batch.ids, batch.annotations);
}

void paintAlone(QPainter &p, const Mark &mark, const QImage *sample, const StepNumbers &steps,
                const LayerPictures &layers, const QImage *magnifierSource, double scale)
{
    // A live drawing that cannot make a layer just shows less until the commit.
    static_cast<void>(AnnotationRenderer::drawMarks({mark}, p, sample, steps, layers, magnifierSource, scale));
}

// The pointer borrows the argument: callers hold the image in a named local that lives until the
// paint call is over.
const QImage *orNone(const QImage &image)
{
    return image.isNull() ? nullptr : &image;
}

// The area-averaged copy of `image` at `deviceScale` device pixels per pixel.
QImage reduced(const QImage &image, double deviceScale)
{
    // Each side is rounded on its own and held at 1 or more: 1001 x 1 at a scale of 0.5 gives 501
    // x 1, where the height alone would be rounded from 0.5.
    const QSize size(std::max(1, int(std::lround(image.width() * deviceScale))),
                     std::max(1, int(std::lround(image.height() * deviceScale))));
    // Ignoring the aspect ratio makes the copy exactly the size worked out above; keeping the
    // ratio could leave one side a pixel short after the rounding.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// The controller and the state are held by reference and must outlive the pass. The rectangle and
// the scales are taken once here, so a later change to the geometry member does not reach them.
CanvasPass::CanvasPass(ReviewController &controller, const CanvasState &state, const CanvasGeometry &geometry,
                       std::optional<QRectF> textViewRect)
    : controller(controller)
    , state(state)
    , geometry(geometry)
    , imageRect(geometry.imageRect())
    , viewScale(geometry.viewScale())
    , captureScale(geometry.captureScale)
    , textViewRect(textViewRect)
{
}

CanvasMeasure CanvasPass::measure(const Mark *forMark) const
{
    return CanvasMeasure::of(controller, viewScale, forMark && forMark->isStep());
}

void CanvasPainter::draw(QPainter &p, CanvasPass &pass)
{
    UI_ASSERT_MAIN_THREAD();
    const ReviewController &c = pass.controller;
    const QImage rendered = c.rendered();
    // Without an image nothing is painted, not even the plate or the overlays.
    if (rendered.isNull() || !p.isActive())
        return;
    const CanvasState &s = pass.state;
    const Rect r = pass.imageRect;

    // 1. The plate: only its shadow shows round the image, its black under
    // the image's transparent parts.
    p.save();
    paintShadow(p, r.toQt(), kPlateRadius, kPlateShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPath(plate(r));
    p.restore();

    // 2. The image, the original's outline and the committed crop, clipped to the plate.
    p.save();
    p.setClipPath(plate(r));
    drawImage(p, pass, rendered);
    // From here one unit is one canvas pixel, counted from the image's top-left corner. The image
    // had to come first, since it is placed in view points.
    p.translate(r.origin.toQt());
    p.scale(pass.viewScale, pass.viewScale);
    p.setRenderHint(QPainter::Antialiasing);
    drawOriginalOutline(p, pass);
    drawCommittedCrop(p, pass, rendered);
    p.restore();

    // 3. The changing marks and the overlays, unclipped.
    p.save();
    // The restore above dropped both the clip and the transform, so the transform is set again,
    // this time letting marks reach past the plate's edge.
    p.translate(r.origin.toQt());
    p.scale(pass.viewScale, pass.viewScale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    drawChangingMarks(p, pass);
    p.restore();

    // The painter is back in view points for the readouts and the crop overlay.
    p.setRenderHint(QPainter::Antialiasing);
    // 4. The rotation readout.
    if (s.isRotating() && s.draft)
        drawRotationReadout(p, pass, *s.draft);
    // 5. The colour loupe.
    if (c.tool() == ReviewTool::picker && !s.typing && s.pointer)
        drawPickerLoupe(p, pass, *s.pointer);
    // 6. The crop overlay.
    if (c.tool() == ReviewTool::crop) {
        p.save();
        drawCropOverlay(p, pass);
        p.restore();
    }
}

// For an image rectangle at (0, 0) of 100 x 80 the inset is 5, which leaves the points from (5, 5)
// to (95, 75): a result of 90 x 70. An image too small for the inset on both sides gives an empty
// rectangle.
QRect CanvasPainter::coveredArea(const Rect &imageRect)
{
    // A pixel further in than the corners' radius lies inside the rounded
    // plate whole; one more for the edge's anti-aliasing.
    const double in = kPlateRadius + 1;
    const QRectF r = imageRect.standardized().toQt().adjusted(in, in, -in, -in);
    if (!r.isValid() || !std::isfinite(r.left()) || !std::isfinite(r.right()) || !std::isfinite(r.top())
        || !std::isfinite(r.bottom()))
        return {};
    // Converting a double outside int's range is undefined in C++, so the value is limited first;
    // 1e9 still fits a 32-bit int.
    const auto clamped = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
    const QPoint from(clamped(std::ceil(r.left())), clamped(std::ceil(r.top())));
    const QPoint to(clamped(std::floor(r.right())), clamped(std::floor(r.bottom())));
    // Rounding inwards can use up a thin rectangle: a left of 5.2 becomes 6 while a right of 5.9
    // becomes 5.
    if (to.x() <= from.x() || to.y() <= from.y())
        return {};
    // QRect's second corner is the last point inside it, hence one less than the edge on both
    // axes.
    return {from, to - QPoint(1, 1)};
}

void CanvasPainter::prepare(const QImage &rendered, double viewScale, double devicePixelRatio)
{
    const double deviceScale = viewScale * devicePixelRatio;
    // These exits mirror the branches of drawImage that use no reduction: the zoomed drawing above
    // the limit and the direct one at a scale of 1. Change them together, or work is done that no
    // paint picks up.
    if (rendered.isNull() || !std::isfinite(deviceScale) || deviceScale <= 0 || deviceScale > kSharpAbove
        || std::abs(deviceScale - 1) < 1e-9)
        return;
    const qint64 key = rendered.cacheKey();
    // Comparing doubles exactly is enough here: the same view scale and ratio give the same
    // product, and a tiny difference merely costs another reduction.
    if (!m_reduced.isNull() && m_reducedKey == key && m_reducedScale == deviceScale)
        return;
    if (m_pending.isValid() && m_pendingKey == key && m_pendingScale == deviceScale)
        return;
    // The worker holds its own reference to the pixels; an image changed
    // meanwhile detaches on this side and gets another key.
    m_pending = QtConcurrent::run([rendered, deviceScale] { return reduced(rendered, deviceScale); });
    // The key and scale describe the future just stored and must change along with it. A reduction
    // it replaced still runs to its end, but its result can no longer be reached from here.
    m_pendingKey = key;
    m_pendingScale = deviceScale;
}

// The leading :: reaches the free function; the plain name would find this one-argument member
// instead.
void CanvasPainter::prepareShadow(double devicePixelRatio)
{
    ::prepareShadow(kPlateRadius, kPlateShadow, devicePixelRatio);
}

QFuture<void> CanvasPainter::reducing() const
{
    // The void future shares the state of the pending one, so a caller can wait for the end
    // without getting the image.
    return m_pending.isValid() ? QFuture<void>(m_pending) : QtFuture::makeReadyFuture();
}

void CanvasPainter::keepReduced()
{
    // Returning while the worker is still busy keeps this call from blocking; the paint in
    // drawImage does wait.
    if (!m_pending.isValid() || !m_pending.isFinished())
        return;
    m_reduced = m_pending.result();
    m_reducedKey = m_pendingKey;
    m_reducedScale = m_pendingScale;
    // An emptied future marks the reduction as consumed, so isReducing turns false and a later
    // paint cannot take it twice.
    m_pending = {};
    ++m_reductions;
}

// The keys go back to 0 together with the images, so none is left describing a copy that is gone.
// The count of reductions is kept.
void CanvasPainter::releaseReduced()
{
    m_reduced = QImage();
    m_reducedKey = 0;
    m_reducedScale = 0;
    m_pending = {};
    m_pendingKey = 0;
    m_pendingScale = 0;
}

namespace {

// Draws `image` one pixel on one device pixel, its top-left at `at` (view
// points) rounded to the device's pixels: no resampling, so every part of
// the view gets the same pixels whatever part a pass paints.
void drawAtDevicePixels(QPainter &p, const QImage &image, QPointF at, double dpr)
{
    p.save();
    // Dropping the painter's transform and scaling by 1 / dpr cancels the ratio Qt applies for the
    // device, so one unit is one device pixel. At a ratio of 2, a corner at (10.3, 20) lands on
    // device pixel (21, 40). A clip set earlier stays in place.
    p.resetTransform();
    p.scale(1 / dpr, 1 / dpr);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QPointF(std::round(at.x() * dpr), std::round(at.y() * dpr)), image);
    p.restore();
}

} // namespace

void CanvasPainter::drawImage(QPainter &p, CanvasPass &pass, const QImage &rendered)
{
    const double s = pass.viewScale;
    const Rect &r = pass.imageRect;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double deviceScale = s * dpr;
    // The limit lies slightly above 1, so a scale such as 1.005 still takes the averaged copy
    // below instead of the zoomed drawing.
    if (deviceScale > kSharpAbove) {
        drawZoomed(p, pass, rendered, dpr);
        return;
    }
    // At or below the limit: the image, else an area-averaged copy, at the
    // device's pixel size (the picture's own pixels carry no ratio).
    if (std::abs(deviceScale - 1) < 1e-9) {
        // One picture pixel on one device pixel: its rectangle in view points,
        // not its pixel size, which at a display ratio of 2 is twice as large.
        p.drawImage(r.toQt(), rendered);
        return;
    }
    // The copy fits just one image at one device scale; a new cache key or another zoom makes it
    // stale.
    if (m_reduced.isNull() || m_reducedKey != rendered.cacheKey() || m_reducedScale != deviceScale) {
        const bool prepared = m_pending.isValid() && m_pendingKey == rendered.cacheKey() && m_pendingScale == deviceScale;
        // Taking the result blocks until the worker is done, which avoids reducing the same image
        // a second time. With no matching reduction under way, the work is done here, within the
        // paint.
        m_reduced = prepared ? m_pending.result() : reduced(rendered, deviceScale);
        if (prepared)
            m_pending = {};
        m_reducedKey = rendered.cacheKey();
        m_reducedScale = deviceScale;
        ++m_reductions;
    }
    drawAtDevicePixels(p, m_reduced, r.origin.toQt(), dpr);
}

void CanvasPainter::drawOriginalOutline(QPainter &p, const CanvasPass &pass)
{
    const ReviewController &c = pass.controller;
    const Annotations &a = c.annotations();
    const std::optional<Rect> original = CanvasMeasure::originalRect(c);
    // An explicit background other than `match` suppresses the outline; no background set counts
    // like `match`.
    if (!original || (a.canvasBackground && *a.canvasBackground != CanvasBackground::match))
        return;
    // When the original fills the whole rendered image, there is no inner border to show.
    if (*original == Rect(0, 0, c.rendered().width(), c.rendered().height()))
        return;
    const double u = pass.u();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.14f), u));
    // Growing the rectangle by half the pen puts the line just outside the original. At a view
    // scale of 0.5, u is 2: the rectangle grows by 1 pixel on each side and the 2-pixel line
    // covers none of the picture.
    p.drawRect(original->toQt().adjusted(-u / 2, -u / 2, u / 2, u / 2));
    p.restore();
}

void CanvasPainter::drawCommittedCrop(QPainter &p, const CanvasPass &pass, const QImage &rendered)
{
    const ReviewController &c = pass.controller;
    const std::optional<Rect> &crop = c.annotations().crop;
    // While the crop tool is active, the crop overlay takes over, so the committed dimming stays
    // away.
    if (c.tool() == ReviewTool::crop || !crop)
        return;
    QPainterPath path;
    // With the odd-even rule the area inside both rectangles counts twice and stays unfilled, so
    // the dimming falls around the crop. A crop reaching past the image would be filled out there,
    // but the plate's clip cuts that off.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(0, 0, rendered.width(), rendered.height()));
    path.addRect(crop->standardized().toQt());
    p.fillPath(path, QColor::fromRgbF(10 / 255.f, 10 / 255.f, 12 / 255.f, 0.6f));
}

// The order is the stacking order: marks first, then the dropped picture, and the outlines,
// handles and guides on top of them.
void CanvasPainter::drawChangingMarks(QPainter &p, CanvasPass &pass)
{
    const CanvasState &s = pass.state;
    if (s.typing)
        drawTypingChip(p, pass, shownTyping(s));
    if (s.editingText)
        drawLabelEditMark(p, pass, *s.editingText);
    if (s.draft)
        drawDraft(p, pass, *s.draft);
    drawCreationPreview(p, pass);
    if (s.dropPicture && s.dropFrame) {
        p.save();
        p.setOpacity(0.92);
        AnnotationRenderer::drawImage(s.dropPicture->image, *s.dropFrame, p);
        p.restore();
    }
    drawLitEdgesAndGrowth(p, pass);
    if (!s.typing && !s.editingText) {
        // During a drag the moved shape is in the draft, while the controller still has the mark
        // as it was, so the selection must follow the draft.
        std::optional<Mark> selected = s.drag && s.draft ? s.draft : pass.controller.selectedMark();
        if (selected)
            drawSelection(p, pass, *selected);
    }
    if (!s.guides.isEmpty())
        drawGuides(p, pass);
    if (s.typing)
        drawTypingOutline(p, pass);
    if (s.editingText && pass.textViewRect)
        drawLabelEditorOutline(p, pass);
}

// A mark must be in `typing`, as it is dereferenced unchecked; composing text goes into a copy and
// leaves the state's mark alone.
Mark CanvasPainter::shownTyping(const CanvasState &state)
{
    return state.composedText ? LabelEditorLayout::withOwnText(*state.typing, *state.composedText) : *state.typing;
}

void CanvasPainter::drawTypingChip(QPainter &p, const CanvasPass &pass, const Mark &mark)
{
    // Both factors multiply: a capture scale of 2 and a size scale of 1.5 lay the label out at 3.
    // Kinds other than text and callout draw nothing here.
    const double scale = pass.captureScale * mark.sizeScale();
    if (const auto *text = mark.kind.get<Mark::Kind::Text>()) {
        const AnnotationRenderer::LabelLayout layout =
            AnnotationRenderer::labelLayout(mark, text->string, text->origin, scale);
        AnnotationRenderer::drawLabelChip(layout, mark, p, scale);
    } else if (const auto *callout = mark.kind.get<Mark::Kind::Callout>()) {
        AnnotationRenderer::drawCalloutPreview(callout->string, mark, p, callout->chip, callout->anchor, scale);
    }
}

void CanvasPainter::drawLabelEditMark(QPainter &p, CanvasPass &pass, const Mark &mark)
{
    ReviewController &c = pass.controller;
    Mark shown = mark;
    // The committed mark with the same id wins over the one passed in, so changes made to it
    // during the edit show at once. If it is not found, the passed mark is drawn.
    for (const Mark &m : c.annotations().marks) {
        if (m.id == mark.id) {
            shown = m;
            break;
        }
    }
    // The text is cleared in the local copy because the in-place editor shows it; the stored mark
    // is untouched.
    shown.text.reset();
    const QImage hidden = c.hiddenBaseImage();
    paintAlone(p, shown, sampleImage(c), stepNumbers(c), c.layerImages(), orNone(hidden), pass.captureScale);
}

void CanvasPainter::drawDraft(QPainter &p, CanvasPass &pass, const Mark &draft)
{
    ReviewController &c = pass.controller;
    const StepNumbers steps = draftSteps(c.batchAnnotations(), c.captureID(), draft);
    // Just a magnifier draft asks for this image; for other kinds the null image becomes a null
    // pointer.
    const QImage hidden = draft.isMagnifier() ? c.hiddenBaseImage() : QImage();
    p.save();
    if (draft.isImage())
        p.setOpacity(0.9);
    paintAlone(p, draft, sampleImage(c), steps, c.layerImages(), orNone(hidden), pass.captureScale);
    p.restore();
}

StepNumbers CanvasPainter::draftSteps(const ReviewRules::BatchAnnotations &batch, const std::optional<QUuid> &open,
                                      const Mark &draft)
{
    StepNumbers steps = StepNumbering::numbers(batch.ids, batch.annotations);
    // A mark that already has a number keeps it. The addition goes into the returned copy, not
    // into the batch.
    if (!steps.contains(draft.id))
        steps.insert(draft.id, open ? StepNumbering::firstNumber(*open, batch.ids, batch.annotations) : 1);
    return steps;
}

Point CanvasPainter::calloutChipOrigin(Point point, const Mark &mark, double captureScale)
{
    const AnnotationRenderer::LabelLayout layout =
        AnnotationRenderer::labelLayout(mark, QString(), point, captureScale * mark.sizeScale());
    // The layout supplies the size alone: an empty chip of 40 x 20 centred on (100, 50) gets its
    // origin at (80, 40).
    return point - Point{layout.box.width() / 2, layout.box.height() / 2};
}

void CanvasPainter::drawCreationPreview(QPainter &p, CanvasPass &pass)
{
    ReviewController &c = pass.controller;
    const CanvasState &s = pass.state;
    if (!s.pointer)
        return;
    const Point pointer = *s.pointer;
    const double u = pass.u();
    const double scale = pass.captureScale;

    if (s.pathPoints && !s.pathPoints->isEmpty()) {
        const Mark mark = c.newMark(Mark::Kind::Path{*s.pathPoints}, true, pointer);
        // One placed point makes no segment yet, so at first the dashed band to the pointer is all
        // there is to see.
        if (s.pathPoints->size() >= 2)
            paintAlone(p, mark, nullptr, {}, {}, nullptr, scale);
        p.save();
        // Multiplying by u keeps the band the same on screen at every zoom: at a view scale of 0.5
        // it is 3 canvas pixels wide, with dashes of 6.
        QPen band(AnnotationRenderer::cgColor(mark.rgb(), 0.7), 1.5 * u);
        AnnotationRenderer::setDash(band, AnnotationRenderer::StrokeDash{{3 * u, 3 * u}, Qt::FlatCap});
        p.setPen(band);
        p.drawLine(s.pathPoints->back().toQt(), pointer.toQt());
        p.restore();
    }

    if (c.tool() == ReviewTool::callout && s.calloutAnchor && !s.drag && !s.typing && !s.editingText) {
        // The mark is built before its place is known, since measuring the chip needs the mark;
        // the next step then replaces its kind with the centred origin.
        Mark mark = c.newMark(Mark::Kind::Callout{pointer, *s.calloutAnchor, QString()}, true, pointer);
        mark.kind = Mark::Kind::Callout{calloutChipOrigin(pointer, mark, scale), *s.calloutAnchor, QString()};
        paintAlone(p, mark, nullptr, {}, {}, nullptr, scale);
    }

    if (c.tool() == ReviewTool::magnifier && !s.drag) {
        // The radius is half the diameter, scaled and doubled per size step: a diameter of 120 at
        // scale 2 and step 1 gives 240. At a zoom of 2 the lens then shows a spot of radius 120.
        const double r = c.toolWeight().magnifierDiameter() * 0.5 * scale * std::pow(2.0, c.sizeStep());
        const double z = CanvasPress::magnifierZoom(c.toolMemory().entry(ReviewToolMemory::Slot::magnifier).zoom);
        // Until a spot is chosen, spot and lens both sit at the pointer; afterwards the spot stays
        // and the lens follows the pointer. The connector is hidden in the first phase, where the
        // two centres coincide.
        const Point spot = s.magnifierSpot.value_or(pointer);
        Mark mark = c.newMark(Mark::Kind::Magnifier{spot, r / z, pointer, r}, true, pointer);
        if (!s.magnifierSpot)
            mark.hidesConnector = true;
        const QImage hidden = c.hiddenBaseImage();
        paintAlone(p, mark, nullptr, {}, {}, orNone(hidden), scale);
        // The view hides the mouse cursor in this phase, so this cross, 12 view points across,
        // marks the exact spot instead.
        if (!s.magnifierSpot) {
            p.save();
            p.setPen(QPen(QColor(28, 28, 30), u));
            p.drawLine(QPointF(pointer.x - 6 * u, pointer.y), QPointF(pointer.x + 6 * u, pointer.y));
            p.drawLine(QPointF(pointer.x, pointer.y - 6 * u), QPointF(pointer.x, pointer.y + 6 * u));
            p.restore();
        }
    }
}
