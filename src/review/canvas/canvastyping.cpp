#include "review/canvas/canvasview.h"

#include "app/appmodel.h"
#include "export/marktextlayout.h"
#include "platform/platform.h"
#include "review/canvas/labeleditorlayout.h"
#include "review/canvas/labeltextview.h"
#include "review/editor/markstyle.h"
#include "review/editor/reviewcontroller.h"
#include "ui/mainthread.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>

using LabelEditorLayout::ownText;
using LabelEditorLayout::withOwnText;

namespace {

// The stored mark with this id; none when it is gone.
std::optional<Mark> storedMark(const ReviewController &controller, const QUuid &id)
{
    const QList<Mark> &marks = controller.annotations().marks;
    const auto it = std::find_if(marks.begin(), marks.end(), [&](const Mark &m) { return m.id == id; });
    return it != marks.end() ? std::optional<Mark>(*it) : std::nullopt;
}

// A mark that keeps its own text and place with another's look.
Mark withLookOf(const Mark &look, const Mark &typed)
{
    Mark mark = look;
    mark.kind = typed.kind;
    return mark;
}

} // namespace

LabelTextView *CanvasView::textView() const
{
    return m_textView.data();
}

LabelTextView *CanvasView::makeTextView(const QColor &colour)
{
    auto *view = new LabelTextView(m_controller.model().platform().clock(), this);
    QPointer<CanvasView> self(this);
    view->onFinish = [self] {
        if (self)
            self->finishTextEditing();
    };
    view->onTextChanged = [self] {
        if (self)
            self->layoutTextEditor();
    };
    view->onEdited = [self] {
        if (self)
            self->keepCaretInView();
    };
    view->setCaretColor(colour);
    return view;
}

void CanvasView::openTextView(LabelTextView *view, const QString &string)
{
    view->setText(string);
    m_textView = view;
    view->show();
    m_controller.setEditingText(true);
    layoutTextEditor();
    view->setFocus(Qt::OtherFocusReason);
    // The keyboard stays with the text for the whole edit. A control that
    // takes it meanwhile (the colour picker's hex field) gives it back when
    // it lets go: Qt then hands it to the next widget in the window's chain,
    // the canvas, or to none, and the letters typed next would be lost.
    // (Hidden, the view's edit is over.)
    const QPointer<QWidget> canvas(this);
    connect(qApp, &QApplication::focusChanged, view, [canvas, view](QWidget *, QWidget *now) {
        if (!canvas || now == view || !view->isVisible())
            return;
        if (now == canvas.data() || (!now && view->isActiveWindow()))
            view->setFocus(Qt::OtherFocusReason);
    });
}

void CanvasView::editTextMark(const Mark &mark)
{
    UI_ASSERT_MAIN_THREAD();
    // It stays selected, as a mark whose label is edited does, so that the
    // inspector restyles it meanwhile.
    m_state.editingMark = mark;
    m_controller.setSelectedMarkID(mark.id);
    m_controller.setHiddenMarkID(mark.id);
    beginTyping(mark);
}

void CanvasView::beginTyping(const Mark &mark)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<QString> string = ownText(mark);
    if (!string)
        return;
    if (m_textView)
        finishTextEditing();
    LabelTextView *view = makeTextView(LabelEditorLayout::textColour(mark, *string, m_controller.captureScale()));
    m_state.typing = mark;
    openTextView(view, *string);
}

void CanvasView::editLabel(const Mark &mark)
{
    UI_ASSERT_MAIN_THREAD();
    if (!mark.acceptsLabel())
        return;
    if (m_textView)
        finishTextEditing();
    Mark labelled = mark;
    if (!labelled.text)
        labelled.text = MarkText{QString(), m_controller.rememberedTextStyle(mark)};
    const double u = m_controller.captureScale() * labelled.sizeScale();
    const std::optional<AnnotationRenderer::MarkTextLayout> layout = AnnotationRenderer::markTextLayout(labelled, u);
    const QColor colour = layout && layout->color.isValid() ? layout->color : QColor(Qt::black);
    LabelTextView *view = makeTextView(colour);
    m_state.editingText = labelled;
    m_controller.setSelectedMarkID(labelled.id);
    m_controller.setHiddenMarkID(labelled.id);
    openTextView(view, labelled.text->string);
}

void CanvasView::layoutTextEditor()
{
    UI_ASSERT_MAIN_THREAD();
    if (m_state.editingText) {
        layoutLabelEditor();
        return;
    }
    if (!m_textView || !m_state.typing)
        return;
    const std::optional<ChangingArea> before = changingArea();
    // A stored mark retyped takes the look the inspector gives it meanwhile.
    if (m_state.editingMark) {
        if (const std::optional<Mark> stored = storedMark(m_controller, m_state.editingMark->id))
            m_state.typing = withLookOf(*stored, *m_state.typing);
    }
    LabelEditorLayout::View view{imageRect().origin, viewScale(), m_controller.captureScale()};
    // Laid out as shown, so that the box grows with what an input method composes.
    const QString shown = m_textView->shownText();
    const std::optional<LabelEditorLayout::Placement> placement =
        LabelEditorLayout::forText(*m_state.typing, shown, view);
    if (!placement)
        return;
    m_textView->setPlacement(*placement);
    m_textView->updateCaret();
    m_state.typing = withOwnText(*m_state.typing, m_textView->text());
    m_state.composedText = m_textView->isComposing() ? std::optional<QString>(shown) : std::nullopt;
    updateChangedArea(before);
}

void CanvasView::keepCaretInView()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_textView || !m_textView->isVisible())
        return;
    const CanvasGeometry g = canvasGeometry();
    if (!g.zoom)
        return;  // at fit the whole picture shows
    const QWidget *caret = m_textView->caret();
    const QRectF at(QPointF(caret->mapTo(this, QPoint(0, 0))), QSizeF(caret->size()));
    const Rect view = g.viewportRect();
    // Some room between the caret and the edge, less in a small view.
    const double room = std::min(kCaretRoom, std::min(view.width(), view.height()) / 4);
    const auto shift = [room](double from, double to, double low, double high) {
        if (to - from > high - low - 2 * room)
            return low + room - from;  // taller or wider than the view: its start shows
        if (from < low + room)
            return low + room - from;
        if (to > high - room)
            return high - room - to;
        return 0.0;
    };
    const Point delta{shift(at.left(), at.right(), view.minX(), view.maxX()),
                      shift(at.top(), at.bottom(), view.minY(), view.maxY())};
    if (delta.x == 0 && delta.y == 0)
        return;
    if (const std::optional<CanvasGeometry::View> next = g.panned(delta))
        applyView(*next);
}

void CanvasView::layoutLabelEditor()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_textView || !m_state.editingText)
        return;
    const std::optional<ChangingArea> before = changingArea();
    // The mark as it is now: the inspector may restyle it meanwhile.
    Mark mark = *m_state.editingText;
    for (const Mark &m : m_controller.annotations().marks) {
        if (m.id == mark.id) {
            mark = m;
            break;
        }
    }
    const MarkTextStyle style = mark.text ? mark.text->style : m_controller.rememberedTextStyle(mark);
    Mark shown = mark;
    shown.text = MarkText{m_textView->shownText(), style};
    LabelEditorLayout::View view{imageRect().origin, viewScale(), m_controller.captureScale()};
    const std::optional<LabelEditorLayout::Placement> placement = LabelEditorLayout::forLabel(shown, view);
    if (!placement)
        return;
    m_textView->setPlacement(*placement);
    m_textView->updateCaret();
    mark.text = MarkText{m_textView->text(), style};
    m_state.editingText = mark;
    updateChangedArea(before);
}

void CanvasView::finishTextEditing()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_textView)
        return;
    LabelTextView *view = std::exchange(m_textView, nullptr);
    const QString string = view->text().trimmed();
    view->stop();
    view->hide();
    // The edit may end from inside the editor's own key handling.
    view->deleteLater();

    m_controller.setEditingText(false);
    m_controller.setHiddenMarkID(std::nullopt);
    setFocus(Qt::OtherFocusReason);

    if (m_state.editingText) {
        const QUuid id = m_state.editingText->id;
        const QList<Mark> &marks = m_controller.annotations().marks;
        const auto it = std::find_if(marks.begin(), marks.end(), [&](const Mark &m) { return m.id == id; });
        if (it != marks.end()) {  // a mark deleted meanwhile takes its label with it
            Mark mark = *it;
            if (string.isEmpty())
                mark.text.reset();
            else
                mark.text = MarkText{string, mark.text ? mark.text->style : m_controller.rememberedTextStyle(mark)};
            m_controller.updateMark(mark);
            m_controller.setSelectedMarkID(id);
        }
    } else if (m_state.typing && m_state.editingMark) {
        const QUuid id = m_state.editingMark->id;
        if (string.isEmpty()) {
            m_controller.setSelectedMarkID(id);
            m_controller.deleteSelectedMark();
        } else if (const std::optional<Mark> stored = storedMark(m_controller, id)) {
            // Its look as it is now, its text and place as typed.
            m_controller.updateMark(withLookOf(*stored, withOwnText(*m_state.typing, string)));
            m_controller.setSelectedMarkID(id);
        }
    } else if (m_state.typing && !string.isEmpty()) {
        Mark typed = withOwnText(*m_state.typing, string);
        // A colour chosen for the tool while it was typed is its colour:
        // taken, and remembered for the side it landed on.
        const ReviewTool tool = ReviewTool::forMark(typed.kind.type());
        if (const auto slot = tool.slot(); slot && m_controller.pendingColor().contains(*slot)) {
            const MarkPaint paint = m_controller.samplePaint(tool, ReviewController::anchorPoint(typed));
            typed.color = paint.color;
            typed.hex = paint.hex;
        }
        placeMark(typed);
    }
    clearTextState();
}

void CanvasView::followToolLook()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_textView || !m_state.typing || m_state.editingMark || m_state.editingText)
        return;
    const ReviewTool tool = ReviewTool::forMark(m_state.typing->kind.type());
    const std::optional<ReviewToolMemory::Slot> slot = tool.slot();
    if (!slot)
        return;
    Mark mark = MarkStyle::dressNewMark(*m_state.typing, tool, m_controller.toolMemory().entry(*slot));
    const auto pending = m_controller.pendingColor().constFind(*slot);
    if (pending != m_controller.pendingColor().constEnd()) {
        mark.color = pending->color;
        mark.hex = pending->hex;
    }
    if (mark == *m_state.typing)
        return;
    m_state.typing = mark;
    layoutTextEditor();
}

void CanvasView::clearTextState()
{
    UI_ASSERT_MAIN_THREAD();
    m_state.editingMark.reset();
    m_state.editingText.reset();
    m_state.typing.reset();
    m_state.composedText.reset();
    update();
    releaseSpringIfAltIsUp();
}
