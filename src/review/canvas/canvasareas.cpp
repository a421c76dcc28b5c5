#include "review/canvas/canvasview.h"

#include "export/drawingkit.h"
#include "export/labelchips.h"
#include "export/markbounds.h"
#include "review/canvas/canvasframes.h"
#include "review/canvas/canvashandles.h"
#include "review/canvas/labeleditorlayout.h"
#include "review/editor/reviewcontroller.h"
#include "ui/mainthread.h"

#include <QRegion>

#include <cmath>

namespace {

// Room around a changing mark's drawn bounds for what the canvas draws about
// it (view points): its handles and rotation zone, the angle readout under it.
constexpr double kMarkRoom = 64;
// Around the canvas's growth band: its "+40 px" chip stands beside it.
constexpr double kGrowthRoom = 128;
// Around lit edges and guides (their width and end crosses) and the text
// editor's outline.
constexpr double kLineRoom = 8;
constexpr double kEditorRoom = 24;
// How far a label chip's shadows reach past its box, in the mark's units:
// the lower one is offset 3 and blurred 8, which spreads 1.5 times as far.
constexpr double kChipShadowReach = 3 + 1.5 * 8;

} // namespace

std::optional<CanvasView::ChangingArea> CanvasView::changingArea() const
{
    const CanvasState &s = m_state;
    const ReviewTool tool = m_controller.tool();
    // Previews that follow the pointer, the crop's dimming and a picture
    // dragged in may reach anywhere: the whole canvas then.
    if (s.pathPoints || s.calloutAnchor || s.dropPicture || s.dropFrame || tool == ReviewTool::picker
        || tool == ReviewTool::magnifier || tool == ReviewTool::crop)
        return std::nullopt;
    const CanvasGeometry g = canvasGeometry();
    const Rect image = g.imageRect();
    const double scale = g.viewScale();
    const double captureScale = m_controller.captureScale();
    ChangingArea changing;
    QRegion &area = changing.area;
    const auto inView = [&](const Rect &canvas) {
        const Rect r = canvas.standardized();
        return QRectF(image.minX() + r.minX() * scale, image.minY() + r.minY() * scale, r.width() * scale,
                      r.height() * scale);
    };
    const auto add = [&](const Rect &canvas, double room) {
        area += inView(canvas).adjusted(-room, -room, room, room).toAlignedRect();
    };
    const auto addMark = [&](const Mark &mark, double room) {
        qint64 number = 0;
        if (mark.isStep())
            number = CanvasPainter::draftSteps(m_controller.batchAnnotations(), m_controller.captureID(), mark)
                         .value(mark.id);
        add(AnnotationRenderer::markBounds(mark, captureScale, number), room);
        // The handles stand on the turned selection frame.
        const CanvasMeasure measure = CanvasMeasure::of(m_controller, scale, mark.isStep());
        const Rect frame = measure.selectionFrame(mark);
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool first = true;
        for (const Point &corner : {Point{frame.minX(), frame.minY()}, Point{frame.maxX(), frame.minY()},
                                    Point{frame.maxX(), frame.maxY()}, Point{frame.minX(), frame.maxY()}}) {
            const Point turned = measure.rotatedPoint(corner, mark);
            minX = first ? turned.x : std::min(minX, turned.x);
            minY = first ? turned.y : std::min(minY, turned.y);
            maxX = first ? turned.x : std::max(maxX, turned.x);
            maxY = first ? turned.y : std::max(maxY, turned.y);
            first = false;
        }
        add(Rect(minX, minY, maxX - minX, maxY - minY), room);
        // And wherever a kind puts a handle of its own.
        for (const CanvasHandles::Handle &handle : CanvasHandles::handles(mark, measure))
            add(Rect(handle.at.x, handle.at.y, 0, 0), room);
    };

    if (s.draft)
        addMark(*s.draft, kMarkRoom);
    if (!s.typing && !s.editingText && !(s.drag && s.draft)) {
        if (const std::optional<Mark> selected = m_controller.selectedMark())
            addMark(*selected, kMarkRoom);
    }
    for (const Segment &edge : s.litEdges)
        add(Rect(edge.from.x, edge.from.y, edge.to.x - edge.from.x, edge.to.y - edge.from.y), kLineRoom);
    for (const MarkAlignment::Guide &guide : s.guides) {
        const bool vertical = guide.axis == MarkAlignment::Guide::Axis::vertical;
        add(vertical ? Rect(guide.position, guide.from, 0, guide.to - guide.from)
                     : Rect(guide.from, guide.position, guide.to - guide.from, 0),
            kLineRoom);
    }
    if (s.growth)
        add(s.growth->edge.united(s.growth->grown), kGrowthRoom);
    if (s.typing) {
        // The chip behind the letters, with its shadows and the outline round it.
        const Mark shown = CanvasPainter::shownTyping(s);
        const double u = captureScale * shown.sizeScale();
        const auto *text = shown.kind.get<Mark::Kind::Text>();
        if (text && shown.angle() == 0) {
            const AnnotationRenderer::LabelLayout layout =
                AnnotationRenderer::labelLayout(shown, text->string, text->origin, u);
            changing.chip = TypedChip{LabelEditorLayout::withOwnText(shown, QString()), inView(layout.box),
                                      layout.radius * scale, kChipShadowReach * u * scale + kEditorRoom};
        } else {
            // A callout's tail, a turned mark's outline: all of the mark,
            // and as far as the chip's shadows reach.
            addMark(shown, kEditorRoom);
            if (const std::optional<Rect> chip = AnnotationRenderer::chipRect(shown, u))
                add(*chip, kChipShadowReach * u * scale + kEditorRoom);
        }
    }
    if (s.editingText) {
        if (m_textView && m_textView->isVisible()) {
            // The mark is drawn without its label, which the editor draws:
            // what a key changes here is the outline round the editor, where
            // the editor grows or shrinks (drawn 2 points out, its corners 4).
            Mark look = *s.editingText;
            look.text.reset();
            changing.chip = TypedChip{look, m_textView->frameRect(), 4, 2 + kEditorRoom};
        } else {
            addMark(*s.editingText, kEditorRoom);
        }
    }
    return changing;
}

std::optional<std::pair<QRect, QColor>> CanvasView::typedChipInside() const
{
    const CanvasState &s = m_state;
    const ReviewTool tool = m_controller.tool();
    if (!s.typing || s.editingText || s.draft || s.dropPicture || s.pathPoints || s.calloutAnchor || s.growth
        || !s.litEdges.isEmpty() || !s.guides.isEmpty() || tool == ReviewTool::crop || tool == ReviewTool::magnifier
        || m_controller.rendered().isNull())
        return std::nullopt;
    const Mark shown = CanvasPainter::shownTyping(s);
    const auto *text = shown.kind.get<Mark::Kind::Text>();
    if (!text || shown.angle() != 0 || shown.plain.value_or(false) || shown.isMinimal())
        return std::nullopt;
    const CanvasGeometry g = canvasGeometry();
    const double scale = g.viewScale();
    const double u = m_controller.captureScale() * shown.sizeScale();
    const AnnotationRenderer::LabelLayout layout = AnnotationRenderer::labelLayout(shown, text->string, text->origin, u);
    const Rect r = layout.box.standardized();
    const double in = std::max(layout.radius, 0.0);
    if (!(r.width() > 2 * in) || !(r.height() > 2 * in))
        return std::nullopt;
    const Point origin = g.imageRect().origin;
    // A pixel away from the edge for its anti-aliasing.
    const QRectF view(origin.x + (r.minX() + in) * scale + 1, origin.y + (r.minY() + in) * scale + 1,
                      (r.width() - 2 * in) * scale - 2, (r.height() - 2 * in) * scale - 2);
    if (!std::isfinite(view.left()) || !std::isfinite(view.right()) || !std::isfinite(view.top())
        || !std::isfinite(view.bottom()) || std::abs(view.left()) > 1e8 || std::abs(view.right()) > 1e8
        || std::abs(view.top()) > 1e8 || std::abs(view.bottom()) > 1e8)
        return std::nullopt;
    const QPoint from(int(std::ceil(view.left())), int(std::ceil(view.top())));
    const QPoint to(int(std::floor(view.right())), int(std::floor(view.bottom())));
    if (to.x() <= from.x() || to.y() <= from.y())
        return std::nullopt;
    const QRect inside(from, to - QPoint(1, 1));
    // The colour the chip is filled with (`AnnotationRenderer::drawLabelChip`).
    return std::pair{inside, AnnotationRenderer::cgColor(shown.rgb(), 1)};
}

void CanvasView::updateChangedArea(const std::optional<ChangingArea> &before)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<ChangingArea> after = changingArea();
    if (!before || !after) {
        update();
        return;
    }
    QRegion changed = before->area + after->area;
    const std::optional<TypedChip> &was = before->chip;
    const std::optional<TypedChip> &is = after->chip;
    if (was && is && was->look == is->look && was->radius == is->radius && was->reach == is->reach) {
        // The same look: only round the edges that moved. What the chip,
        // its shadows and outline draw at a point depends only on the edges
        // and corners within their reach of it.
        const QRectF &p = was->box;
        const QRectF &q = is->box;
        const double d = is->reach + is->radius;
        const double left = std::min(p.left(), q.left()) - d;
        const double right = std::max(p.right(), q.right()) + d;
        const double top = std::min(p.top(), q.top()) - d;
        const double bottom = std::max(p.bottom(), q.bottom()) + d;
        const auto band = [&](double from, double to, bool vertical) {
            const double a = std::min(from, to) - d;
            const double b = std::max(from, to) + d;
            changed += (vertical ? QRectF(a, top, b - a, bottom - top) : QRectF(left, a, right - left, b - a))
                           .toAlignedRect();
        };
        if (p.left() != q.left())
            band(p.left(), q.left(), true);
        if (p.right() != q.right())
            band(p.right(), q.right(), true);
        if (p.top() != q.top())
            band(p.top(), q.top(), false);
        if (p.bottom() != q.bottom())
            band(p.bottom(), q.bottom(), false);
    } else {
        for (const std::optional<TypedChip> &chip : {was, is})
            if (chip)
                changed += chip->box.adjusted(-chip->reach, -chip->reach, chip->reach, chip->reach).toAlignedRect();
    }
    changed &= rect();
    if (!changed.isEmpty())
        update(changed);
}
