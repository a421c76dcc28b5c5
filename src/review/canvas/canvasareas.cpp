#include "review/canvas/canvasview.h"

#include "export/markbounds.h"
#include "review/canvas/canvasframes.h"
#include "review/canvas/canvashandles.h"
#include "review/editor/reviewcontroller.h"
#include "ui/mainthread.h"

#include <QRegion>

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

} // namespace

std::optional<QRegion> CanvasView::changingArea() const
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
    QRegion area;
    const auto add = [&](const Rect &canvas, double room) {
        const Rect r = canvas.standardized();
        const QRectF view(image.minX() + r.minX() * scale, image.minY() + r.minY() * scale, r.width() * scale,
                          r.height() * scale);
        area += view.adjusted(-room, -room, room, room).toAlignedRect();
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
    if (s.typing)
        addMark(CanvasPainter::shownTyping(s), kEditorRoom);
    if (s.editingText)
        addMark(*s.editingText, kEditorRoom);
    if (m_textView && m_textView->isVisible())
        area += m_textView->frameGeometry().adjusted(-kEditorRoom, -kEditorRoom, kEditorRoom, kEditorRoom);
    return area;
}

void CanvasView::updateChangedArea(const std::optional<QRegion> &before)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<QRegion> after = changingArea();
    if (!before || !after) {
        update();
        return;
    }
    const QRegion changed = (*before + *after) & rect();
    if (!changed.isEmpty())
        update(changed);
}
