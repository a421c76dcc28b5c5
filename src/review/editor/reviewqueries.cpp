/*
 * Answers questions about the open capture by handing the model's current data to the ReviewRules
 * functions, and keeps the undo histories and tool memory. Nearly everything hangs on m_captureID:
 * with no capture open, the queries about it give empty or default values. History and tool memory
 * are changed by copying, editing the copy and writing it back.
 */
#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "review/editor/traylink.h"
#include "ui/mainthread.h"

QList<ReviewTool> ReviewController::barTools() const
{
    UI_ASSERT_MAIN_THREAD();
    return ReviewRules::barTools(m_model.settings().reviewToolBar());
}

// A copy of the record as it is now, or nullopt when the open id is no longer in the tray.
std::optional<CaptureRecord> ReviewController::currentRecord() const
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_captureID)
        return std::nullopt;
    const auto &captures = m_model.tray().captures;
    const auto it = captures.constFind(*m_captureID);
    if (it == captures.constEnd())
        return std::nullopt;
    return *it;
}

ReviewRules::Siblings ReviewController::siblings() const
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_captureID)
        return {};
    return ReviewRules::siblings(m_captureID, m_model.group(*m_captureID), m_tray.pendingDiscard());
}

int ReviewController::position() const
{
    UI_ASSERT_MAIN_THREAD();
    return ReviewRules::position(siblings().ids, m_captureID);
}

ReviewRules::BatchAnnotations ReviewController::batchAnnotations() const
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_captureID)
        return {};
    return batchAnnotationsOf(*m_captureID, m_annotations);
}

// Combines three sources: stored annotations for the batch, the given annotations for the capture
// itself, and unsettled values for its siblings.
ReviewRules::BatchAnnotations ReviewController::batchAnnotationsOf(const QUuid &capture,
                                                                   const Annotations &annotations) const
{
    UI_ASSERT_MAIN_THREAD();
    ReviewRules::BatchAnnotations out = ReviewRules::batchAnnotations(
        capture, m_model.batchMembers(capture), m_model.tray().captures, annotations);
    // A sibling left a moment ago may still have writes on their way: its
    // steps count as they were last shown.
    for (const QUuid &id : std::as_const(out.ids)) {
        // The capture's own annotations were passed in and are the newest, so an unsettled value
        // must not replace them.
        if (id == capture)
            continue;
        if (const auto it = m_unsettled.constFind(id); it != m_unsettled.constEnd())
            out.annotations.insert(id, it->value);
    }
    return out;
}

int ReviewController::sizeStep() const
{
    UI_ASSERT_MAIN_THREAD();
    return ReviewRules::sizeStep(currentRecord());
}

// Returns a copy, empty for a capture without a history yet. Taking an entry from it has no effect
// until setHistory stores it, as cancelColourPick does.
ReviewController::History ReviewController::history() const
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_captureID)
        return {};
    return m_histories.value(*m_captureID);
}

void ReviewController::setHistory(const History &h)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_captureID)
        return;
    m_histories.insert(*m_captureID, h);
    emit historiesChanged();
}

// Refers to the settings' own value, so callers copy it before making changes and pass the copy to
// rememberTools.
const ReviewToolMemory &ReviewController::toolMemory() const
{
    UI_ASSERT_MAIN_THREAD();
    return m_model.settings().reviewTools();
}

void ReviewController::rememberTools(const ReviewToolMemory &memory)
{
    UI_ASSERT_MAIN_THREAD();
    m_model.settings().setReviewTools(memory);
}
