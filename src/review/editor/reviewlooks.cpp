/*
 * Settles which mark and tool the style controls act on, and writes new looks back to them. A tool
 * being previewed comes first, then the selected mark's own tool, then the current tool. Changes
 * go to the selected mark through updateMark and to the per-tool memory, which is copied, altered
 * and saved with rememberTools. A colour pick starts in beginColourPick, shows colours through
 * previewColour, and finishes in addCustomColour, endColourPick or cancelColourPick, with the
 * m_pick fields carrying its state between those calls.
 */
#include "review/editor/reviewcontroller.h"

#include "export/drawingkit.h"
#include "ui/mainthread.h"

#include <utility>

// The id is looked up afresh in the current annotations, so an id whose mark has gone gives
// nullopt. The result is a copy: changing it has no effect until it is passed to updateMark.
std::optional<Mark> ReviewController::selectedMark() const
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_selectedMarkID)
        return std::nullopt;
    for (const Mark &m : m_annotations.marks) {
        if (m.id == *m_selectedMarkID)
            return m;
    }
    return std::nullopt;
}

ReviewTool ReviewController::styleTool() const
{
    UI_ASSERT_MAIN_THREAD();
    if (m_previewTool)
        return *m_previewTool;
    if (const std::optional<Mark> selected = selectedMark())
        return Tool::forMark(selected->kind.type());
    return m_tool;
}

// With a mark selected and a different tool previewed, this gives nullopt while styleTool gives
// the previewed tool, so the two never describe different kinds of mark.
std::optional<Mark> ReviewController::styleMark() const
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Mark> selected = selectedMark();
    if (selected && m_previewTool && *m_previewTool != Tool::forMark(selected->kind.type()))
        return std::nullopt;
    return selected;
}

std::optional<ReviewToolMemory::Entry> ReviewController::styleEntry() const
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<ReviewToolMemory::Slot> slot = styleTool().slot();
    if (!slot)
        return std::nullopt;
    return toolMemory().entry(*slot);
}

MarkPaint ReviewController::toolPaint() const
{
    UI_ASSERT_MAIN_THREAD();
    return MarkStyle::toolPaint(m_previewTool.value_or(m_tool), toolMemory(), m_pendingColor, m_hoverIsLight).paint;
}

MarkWeight ReviewController::toolWeight() const
{
    UI_ASSERT_MAIN_THREAD();
    return MarkStyle::toolPaint(m_previewTool.value_or(m_tool), toolMemory(), m_pendingColor, m_hoverIsLight).weight;
}

// Without an image the surroundings count as light, the same default restyle uses when nothing is
// selected.
bool ReviewController::isLightAround(Point point) const
{
    const QImage &image = markedImage();
    return image.isNull() || AnnotationRenderer::isLightAround(image, point);
}

void ReviewController::applyPaint(const MarkPaint &paint)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Mark> selected = selectedMark();
    if (!selected) {
        // Kept for the tool's next mark, which remembers it (see newMark).
        if (const auto slot = m_tool.slot())
            putPendingColor(*slot, paint);
        return;
    }
    Mark mark = *selected;
    // Both fields are replaced together: a paint without a hex clears the mark's old one, which
    // would otherwise outlive the colour it belonged to.
    mark.color = paint.color;
    mark.hex = paint.hex;
    updateMark(mark);
    // The memory entry belongs to the mark's own kind of tool, not to m_tool, which may be the
    // select tool at this point.
    if (const auto slot = Tool::forMark(mark.kind.type()).slot()) {
        ReviewToolMemory memory = toolMemory();
        memory.setEntry(*slot, MarkStyle::withPaint(memory.entry(*slot), paint, isLightAround(anchorPoint(mark))));
        rememberTools(memory);
    }
}

void ReviewController::addCustomColour(quint32 rgb)
{
    UI_ASSERT_MAIN_THREAD();
    // While this flag is set, endColourPick returns at once, so the edit made by applyPaint cannot
    // end the pick as if it were an unrelated one.
    m_pickEdit = true;
    const MarkPaint paint = MarkStyle::customPaint(rgb);
    if (paint.hex) {
        ReviewToolMemory memory = toolMemory();
        memory.addCustomColour(*paint.hex);
        // Saved before applyPaint, which takes its own fresh copy of the memory and so writes this
        // colour back along with its entry.
        rememberTools(memory);
    }
    applyPaint(paint);
    m_pickEdit = false;
    // The colour added may be the one previewed last: nothing changes then,
    // and the preview is what is stored.
    storePickPreview();
    if (m_isPickingColor) {
        setContinuousEdit(ContinuousEdit::none);
        setPickingColor(false);
    }
    m_pickMarkID.reset();
    m_pickCaptureID.reset();
}

// Remembers the mark and the capture the pick began on, since either may change while it is open.
// With nothing selected the pick still opens, but previewColour then does nothing.
void ReviewController::beginColourPick()
{
    UI_ASSERT_MAIN_THREAD();
    m_pickMarkID = m_selectedMarkID;
    m_pickCaptureID = m_captureID;
    setPickingColor(true);
    // A state left at recorded by earlier work is put back to started, because cancelColourPick
    // takes recorded to mean that this pick has an undo entry.
    if (m_continuousEdit != ContinuousEdit::started)
        setContinuousEdit(ContinuousEdit::started);
}

void ReviewController::previewColour(quint32 rgb)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_isPickingColor || !m_pickMarkID || m_pickCaptureID != m_captureID)
        return;
    for (const Mark &m : m_annotations.marks) {
        if (m.id != *m_pickMarkID)
            continue;
        Mark mark = m;
        mark.hex = rgb;
        // The exact colour is kept in hex, and the nearest MarkColor goes beside it.
        mark.color = MarkColor::nearest(rgb);
        m_pickEdit = true;
        m_pickPreviewing = true;
        updateMark(mark);
        m_pickPreviewing = false;
        m_pickEdit = false;
        // Leaving here is needed as well as quick: updateMark commits new annotations, so the list
        // being looped over may no longer be the same.
        return;
    }
}

void ReviewController::endColourPick()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_isPickingColor || m_pickEdit)
        return;
    // Another edit ends the pick, its colour kept.
    storePickPreview();
    m_pickMarkID.reset();
    m_pickCaptureID.reset();
    setPickingColor(false);
    setContinuousEdit(ContinuousEdit::none);
}

void ReviewController::cancelColourPick()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_isPickingColor)
        return;
    // The entry to take back is the pick's own capture's: the open one's
    // newest entry is some other edit when another capture is open now.
    const bool ownCapture = std::exchange(m_pickCaptureID, std::nullopt) == m_captureID;
    m_pickMarkID.reset();
    setPickingColor(false);
    // A preview never stored leaves the stored value as it was before the pick.
    const bool unstored = std::exchange(m_pickPreviewUnstored, false);
    // Without a recorded edit there is no entry of this pick on the undo list, and taking the last
    // one would undo something else.
    if (ownCapture && m_continuousEdit == ContinuousEdit::recorded) {
        History h = history();
        if (!h.undo.isEmpty()) {
            const Annotations before = h.undo.takeLast();
            setHistory(h);
            // If the last preview was never stored, the old value is applied as a preview too. The
            // unstored flag is cleared again afterwards, so nothing stays waiting to be stored.
            m_pickPreviewing = unstored;
            apply(before);
            m_pickPreviewing = false;
            m_pickPreviewUnstored = false;
        }
    }
    setContinuousEdit(ContinuousEdit::none);
}

void ReviewController::restyle(const MarkStyle::Setter &setter)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Mark> selected = selectedMark();
    const MarkStyle::Context context{selected,      styleMark(),    m_tool,
                                     styleTool(),   toolMemory(),   captureScale(),
                                     selected ? isLightAround(anchorPoint(*selected)) : true};
    // The context is gathered before anything changes. The mark and the tool entry in the result
    // are independent: a setter may change either, both or neither.
    const MarkStyle::Change change = MarkStyle::apply(setter, context);
    if (change.mark)
        updateMark(*change.mark);
    if (change.slot) {
        ReviewToolMemory memory = toolMemory();
        memory.setEntry(*change.slot, change.entry);
        rememberTools(memory);
    }
}

void ReviewController::setWeight(MarkWeight weight) { restyle(MarkStyle::SetWeight{weight}); }
void ReviewController::setMagnifierZoom(qint64 zoom) { restyle(MarkStyle::SetMagnifierZoom{zoom}); }
void ReviewController::setShowsConnector(bool shows) { restyle(MarkStyle::SetShowsConnector{shows}); }
void ReviewController::setRulerUnits(RulerUnits units) { restyle(MarkStyle::SetRulerUnits{units}); }
void ReviewController::setTextStyle(const MarkTextStyle &style) { restyle(MarkStyle::SetTextStyle{style}); }
void ReviewController::setDash(int dash) { restyle(MarkStyle::SetDash{dash}); }
void ReviewController::setFillColour(const std::optional<quint32> &rgb) { restyle(MarkStyle::SetFillColour{rgb}); }
void ReviewController::setFill(qint64 percent) { restyle(MarkStyle::SetFill{percent}); }
void ReviewController::setSpotlight(bool on) { restyle(MarkStyle::SetSpotlight{on}); }
void ReviewController::setHideStyle(HideStyle style) { restyle(MarkStyle::SetHideStyle{style}); }
