#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "export/exportjob.h"
#include "review/editor/edithistory.h"
#include "review/editor/traylink.h"
#include "ui/mainthread.h"

#include <QFileInfo>

#include <qcoro/qcorotask.h>

#include <algorithm>

std::optional<Size> ReviewController::originalSize() const
{
    if (m_original.isNull())
        return std::nullopt;
    return Size{double(m_original.width()), double(m_original.height())};
}

void ReviewController::commit(const Annotations &value)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Size> size = originalSize();
    if (EditHistory::canonical(value, size) == m_annotations)
        return; // no entry, no render, no write, and an open colour pick stays open
    endColourPick();
    const EditHistory::Step step = EditHistory::commit(history(), m_continuousEdit, m_annotations, value, size);
    if (!step.apply)
        return;
    setContinuousEdit(step.continuous);
    if (step.historyChanged)
        setHistory(step.history);
    apply(*step.apply);
}

void ReviewController::apply(const Annotations &value)
{
    UI_ASSERT_MAIN_THREAD();
    keepViewCentre(m_annotations, value);
    loadMissingLayers(value);
    setAnnotations(value);
    if (m_selectedMarkID
        && std::none_of(value.marks.cbegin(), value.marks.cend(),
                        [&](const Mark &m) { return m.id == *m_selectedMarkID; }))
        setSelectedMarkID(std::nullopt);
    render();
    if (!m_captureID)
        return;
    // Every preview of an open colour pick is shown, none written: a kill
    // meanwhile leaves the capture as it was before the pick.
    m_pickPreviewUnstored = m_pickPreviewing;
    if (!m_pickPreviewing)
        writeToStore(*m_captureID, value);
}

void ReviewController::storePickPreview()
{
    if (std::exchange(m_pickPreviewUnstored, false) && m_captureID)
        writeToStore(*m_captureID, m_annotations);
}

void ReviewController::undo()
{
    UI_ASSERT_MAIN_THREAD();
    applyHistoryStep(EditHistory::undo(history(), m_continuousEdit, m_annotations));
}

void ReviewController::redo()
{
    UI_ASSERT_MAIN_THREAD();
    applyHistoryStep(EditHistory::redo(history(), m_continuousEdit, m_annotations));
}

void ReviewController::applyHistoryStep(const EditHistory::Step &step)
{
    if (!step.apply)
        return;
    // An open pick ends as with any other edit: cancelling it afterwards
    // must not take back an entry that is no longer the pick's.
    endColourPick();
    setHistory(step.history);
    apply(*step.apply);
}

void ReviewController::loadMissingLayers(const Annotations &value)
{
    if (!m_captureID)
        return;
    Annotations missing;
    for (const Mark &m : value.marks) {
        const auto *image = m.kind.get<Mark::Kind::Image>();
        if (image && !image->asset.isEmpty() && !m_layerImages.contains(image->asset))
            missing.marks.append(m);
    }
    if (missing.marks.isEmpty())
        return;
    // Pictures are never removed from the capture's folder while it exists,
    // so a mark brought back finds its file there.
    const QString folder = QFileInfo(m_model.store().imageURL(*m_captureID)).path();
    const LayerImages found = ::LayerImages::load(missing, folder);
    if (found.isEmpty())
        return;
    LayerImages all = m_layerImages;
    all.insert(found);
    setLayerImages(all);
}

std::optional<Annotations> ReviewController::unsettledValue(const QUuid &capture) const
{
    const auto it = m_unsettled.constFind(capture);
    if (it == m_unsettled.constEnd())
        return std::nullopt;
    return it->value;
}

void ReviewController::keepViewCentre(const Annotations &before, const Annotations &after)
{
    UI_ASSERT_MAIN_THREAD();
    const EditHistory::View view =
        EditHistory::keepViewCentre({m_zoom, m_fitZoom, m_viewCentre}, before, after, originalSize());
    setZoom(view.zoom);
    setViewCentre(view.viewCentre);
}

// The store queues each write as it is handed over (the task runs to its
// first suspension at once), so one capture's writes land in commit order.
QCoro::Task<void> ReviewController::writeToStore(QUuid capture, Annotations value)
{
    QPointer<ReviewController> self(this);
    ++m_pendingStoreWrites;
    Unsettled &unsettled = m_unsettled[capture];
    unsettled.value = value;
    ++unsettled.writes;
    const TrayEdit edit = co_await m_model.setAnnotations(value, capture);
    if (!self)
        co_return;
    // Writes are answered in the order they were handed over: the last one
    // answered leaves the published record with the last value.
    if (const auto it = m_unsettled.find(capture); it != m_unsettled.end() && --it->writes <= 0)
        m_unsettled.erase(it);
    // The picture shown is the stored one the tray's thumbnail job would
    // decode again (a 5K PNG costs about what drawing its marks does).
    m_tray.refreshThumbnails(m_model.batchMembers(capture), capture,
                             m_captureID == capture ? m_original : QImage());
    // The value and its undo entry stay; the next good write stores it whole.
    // Until then a copy or save of the capture would miss it: they write it
    // again first, or refuse (storeShownMarks).
    if (edit.ok) {
        m_refusedWrites.remove(capture);
    } else {
        m_refusedWrites.insert(capture, RefusedWrite{std::move(value), edit.error});
        showFeedback(QStringLiteral("Could not save the edit: ") + edit.error);
    }
    if (--m_pendingStoreWrites == 0)
        emit storeWritesSettled();
}
