/*
 * Switches the review's tools, gives new marks their look and steps the zoom. A tool chosen for
 * good and one borrowed while the option key is held both pass through setTool, and the spring
 * flags tell them apart. When a mark is finished, markCreated goes back to select unless the tool
 * is step or the key is still held. A new mark's paint comes from the tool's remembered look and
 * the brightness under it, and a colour waiting for that tool is used up by the first mark that
 * samples it.
 */
#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "review/editor/reviewzoom.h"
#include "ui/mainthread.h"

void ReviewController::setTool(Tool tool, bool spring)
{
    UI_ASSERT_MAIN_THREAD();
    // A tool chosen outright ends a borrowed one, so a later key release no longer switches back
    // to select.
    if (!spring) {
        setSpringLoaded(false);
        setSpringReleasePending(false);
    }
    if (tool == Tool::crop) {
        // Choosing crop again leaves the draft and the noted earlier tool alone; going on would
        // note crop itself as the tool before crop.
        if (m_tool == Tool::crop)
            return;
        m_toolBeforeCrop = m_tool;
        setCropDraft(m_annotations.crop);
    } else if (m_tool == Tool::crop) {
        // Has to run while m_tool is still crop, before the new value is set.
        finishCrop(false);
    }
    setToolValue(tool);
    if (tool != Tool::select && tool != Tool::crop)
        setLastTool(tool);
    setSelectedMarkID(std::nullopt);
    // Whatever the tool: choosing the current one again starts afresh too.
    canvasResetTool();
}

void ReviewController::markCreated(const QUuid &mark)
{
    UI_ASSERT_MAIN_THREAD();
    if (m_tool == Tool::select || m_tool == Tool::crop)
        return;
    setLastTool(m_tool);
    // Step stays chosen so that several can be placed in a row, and a borrowed tool stays while
    // its key is down.
    if (m_tool == Tool::step || springHeld())
        return;
    setTool(Tool::select);
    // Must follow setTool, which clears the selection.
    setSelectedMarkID(mark);
}

// Not a plain query: when the flag is set but Alt is no longer down, the key's release was missed,
// and the spring state is cleared here.
bool ReviewController::springHeld()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_springLoaded)
        return false;
    if (m_model.platform().input().modifiers() & Qt::AltModifier)
        return true;
    setSpringLoaded(false);
    setSpringReleasePending(false);
    return false;
}

void ReviewController::optionKeyChanged(bool down)
{
    UI_ASSERT_MAIN_THREAD();
    if (down) {
        // Also ignores a repeated key press, as the spring is already loaded by then.
        if (m_springLoaded || m_tool != Tool::select || !m_lastTool || m_isEditingText)
            return;
        setSpringReleasePending(false);
        setSpringLoaded(true);
        setTool(*m_lastTool, true);
        return;
    }
    if (!m_springLoaded)
        return;
    // A release during a drag or while typing only marks the return as pending, so the tool does
    // not change in the middle of a mark.
    if (m_model.platform().input().pressedButtons() == Qt::NoButton && !m_isEditingText)
        releaseSpring();
    else
        setSpringReleasePending(true);
}

void ReviewController::releaseSpring()
{
    UI_ASSERT_MAIN_THREAD();
    setSpringLoaded(false);
    setSpringReleasePending(false);
    // Noted first because setTool drops the selection.
    const std::optional<QUuid> selected = m_selectedMarkID;
    setTool(Tool::select);
    setSelectedMarkID(selected);
}

Mark ReviewController::newMark(const Mark::Kind &kind, bool preview, Point at)
{
    UI_ASSERT_MAIN_THREAD();
    MarkPaint paint;
    const auto *hide = kind.get<Mark::Kind::Hide>();
    // Hide styles other than hatch take ink and never sample, so a waiting colour is not spent on
    // them.
    if (hide && hide->style != HideStyle::hatch)
        paint = {MarkColor::ink, std::nullopt};
    else if (preview)
        paint = toolPaint();
    else
        paint = samplePaint(m_tool, at);
    Mark mark = Mark::make(QUuid::createUuid(), kind, paint.color, MarkWeight::medium);
    mark.hex = paint.hex;
    mark.sizeStep = sizeStep();
    if (const auto slot = m_tool.slot())
        mark = MarkStyle::dressNewMark(mark, m_tool, toolMemory().entry(*slot));
    return mark;
}

MarkPaint ReviewController::samplePaint(Tool tool, Point at)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<ReviewToolMemory::Slot> slot = tool.slot();
    if (!slot)
        return {MarkColor::red, std::nullopt};
    const bool light = isLightAround(at);
    const auto pending = m_pendingColor.constFind(*slot);
    if (pending == m_pendingColor.constEnd())
        return MarkStyle::sidePaint(toolMemory().entry(*slot), light);
    // Used for this one mark, and remembered for the brightness it landed on.
    const MarkPaint paint = *pending;
    // The paint was copied out before this, as the iterator does not outlive its entry.
    removePendingColor(*slot);
    ReviewToolMemory memory = toolMemory();
    memory.setEntry(*slot, MarkStyle::withPaint(memory.entry(*slot), paint, light));
    rememberTools(memory);
    return paint;
}

bool ReviewController::highlightIsSpotlight() const
{
    UI_ASSERT_MAIN_THREAD();
    return toolMemory().entry(ReviewToolMemory::Slot::highlight).variant == QStringLiteral("spotlight");
}

HideStyle ReviewController::hideToolStyle() const
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<QString> variant = toolMemory().entry(ReviewToolMemory::Slot::hide).variant;
    const std::optional<HideStyle> style = variant ? HideStyle::fromRawValue(*variant) : std::nullopt;
    // Redact stands in both for no remembered variant and for one that names no style.
    return style.value_or(HideStyle::redact);
}

MarkTextStyle ReviewController::rememberedTextStyle(const Mark &mark) const
{
    UI_ASSERT_MAIN_THREAD();
    return MarkStyle::textStyleFor(mark, toolMemory());
}

void ReviewController::updateHoverLight(Point at)
{
    UI_ASSERT_MAIN_THREAD();
    if (markedImage().isNull())
        return;
    setHoverIsLight(isLightAround(at));
}

void ReviewController::zoomToFit()
{
    UI_ASSERT_MAIN_THREAD();
    setZoom(std::nullopt);
    setViewCentre(std::nullopt);
}

void ReviewController::zoomIn()
{
    UI_ASSERT_MAIN_THREAD();
    // Without a zoom of its own the view is at fit, so the first step starts there: with a fit of
    // 0.5, from 0.5.
    setZoom(ReviewZoom::in(m_zoom.value_or(m_fitZoom)));
}

void ReviewController::zoomOut()
{
    UI_ASSERT_MAIN_THREAD();
    setZoom(ReviewZoom::out(m_zoom.value_or(m_fitZoom)));
}

QString ReviewController::zoomLabel() const
{
    UI_ASSERT_MAIN_THREAD();
    return ReviewZoom::label(m_zoom, m_fitZoom);
}
