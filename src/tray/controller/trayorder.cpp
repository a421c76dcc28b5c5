// Display order, folds, new captures and selection.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "ui/mainthread.h"

#include <qcoro/qcorotask.h>

#include <QHash>

QList<QUuid> TrayController::displayOrder(const QList<QUuid> &quick, const QList<Batch> &batches) const
{
    return content().displayOrder(quick, batches);
}

// Depends on the folds as they are now, so a list fetched before toggleFold has to be fetched
// again after it.
QList<QUuid> TrayController::visibleCaptures() const
{
    return content().visibleCaptures(m_flipped, m_quickShotsOpen);
}

bool TrayController::isBatchOpen(const QUuid &batch) const
{
    return content().isOpen(batch, m_flipped);
}

void TrayController::toggleFold(const QUuid &batch)
{
    UI_ASSERT_MAIN_THREAD();
    editFlipped([&](QSet<QUuid> &flipped) {
        // Flips membership: remove reports false for an absent batch, which is then inserted. Two
        // calls cancel out. Being in the set does not itself mean open; isBatchOpen works that out
        // together with the content.
        if (!flipped.remove(batch))
            flipped.insert(batch);
    });
}

bool TrayController::isEmptyStartedBatch(const Batch &batch) const
{
    return content().isEmptyStartedBatch(batch);
}

int TrayController::shownCount() const
{
    return content().shownCount();
}

bool TrayController::isQuickShot(const QUuid &capture) const
{
    return content().isQuickShot(capture);
}

std::optional<QDateTime> TrayController::quickShotsExpiry() const
{
    return content().quickShotsExpiry();
}

void TrayController::markSeen(const QUuid &capture)
{
    UI_ASSERT_MAIN_THREAD();
    // Returns early so that no edit of the list is made when nothing would change.
    if (!m_newCaptures.contains(capture))
        return;
    editNewCaptures([&](QList<QUuid> &ids) { ids.removeAll(capture); });
}

void TrayController::showNewCaptures()
{
    UI_ASSERT_MAIN_THREAD();
    if (m_newCaptures.isEmpty())
        return;
    // Read before the list is cleared; new captures are kept with the latest at the end.
    const QUuid newest = m_newCaptures.last();
    editNewCaptures([](QList<QUuid> &ids) { ids.clear(); });
    setScrollTarget(newest);
}

void TrayController::click(const QUuid &capture, Qt::KeyboardModifiers modifiers)
{
    UI_ASSERT_MAIN_THREAD();
    // A half-typed batch name is committed, never lost.
    endNameEditing();
    // Tested before Shift, so with both held the click only toggles this one capture.
    if (modifiers & Qt::ControlModifier) {
        editSelection([&](QSet<QUuid> &selection) {
            if (!selection.remove(capture))
                selection.insert(capture);
        });
        // The anchor moves here even when the click took the capture out of the selection.
        m_anchor = capture;
        return;
    }
    if (modifiers & Qt::ShiftModifier && m_anchor) {
        // The range is added to what is selected, and the anchor stays, so the next Shift click
        // measures from the same capture. With no range between the two, this goes on as a plain
        // click.
        if (const std::optional<QList<QUuid>> ids = range(*m_anchor, capture)) {
            editSelection([&](QSet<QUuid> &selection) {
                for (const QUuid &id : *ids)
                    selection.insert(id);
            });
            return;
        }
    }
    // A capture waiting to be discarded is not opened in the review, only selected.
    if (isReviewOpen() && !m_pendingDiscard.contains(capture)) {
        // The review shows the capture and reveals it here in turn.
        openReview(capture);
        return;
    }
    setSelection({capture});
    m_anchor = capture;
}

std::optional<QList<QUuid>> TrayController::range(const QUuid &from, const QUuid &to) const
{
    // Runs over the full order, which is given no fold state, while the arrow keys step through
    // the visible captures.
    return rangeIn(content().fullOrder(), from, to);
}

void TrayController::moveSelection(int step, bool extend)
{
    UI_ASSERT_MAIN_THREAD();
    const QList<QUuid> visible = visibleCaptures();
    // No place to step to leaves the selection, the anchor and the scroll position alone.
    const std::optional<qsizetype> place = steppedIndex(visible, m_anchor, step);
    if (!place)
        return;
    const QUuid target = visible[*place];
    if (extend)
        editSelection([&](QSet<QUuid> &selection) { selection.insert(target); });
    else
        setSelection({target});
    // The anchor follows each step, so repeated presses walk on. Extending only adds: stepping
    // back does not shrink the selection.
    m_anchor = target;
    setScrollTarget(target);
}

std::optional<Batch> TrayController::selectionBatch() const
{
    const TraySnapshot &tray = m_model.tray();
    // One pass over the index rather than a search per selected capture.
    QHash<QUuid, qsizetype> batchOf;
    // Goes backwards because insert replaces an earlier value: a capture listed in batches 0 and 2
    // ends up with 0, as a search from the front would find.
    for (qsizetype i = tray.index.batches.size() - 1; i >= 0; --i) {
        for (const QUuid &id : tray.index.batches[i].captureIDs)
            batchOf.insert(id, i);
    }
    std::optional<qsizetype> only;
    for (const QUuid &id : selectedInOrder()) {
        const auto it = batchOf.constFind(id);
        if (it == batchOf.cend())
            continue; // a quick shot
        // Captures from batch 1, a quick shot and batch 1 again give batch 1; captures from
        // batches 0 and 2 give nothing.
        if (only && *only != *it)
            return std::nullopt;
        only = *it;
    }
    // Reached with an empty selection, or with quick shots alone.
    if (!only)
        return std::nullopt;
    return tray.index.batches[*only];
}

void TrayController::selectBatch(const Batch &batch)
{
    UI_ASSERT_MAIN_THREAD();
    // toggleFold would shut an open batch, so it is called for a folded one only.
    if (!isBatchOpen(batch.id)) {
        endNameEditing();
        // The views animate the unfolding where motion is allowed.
        toggleFold(batch.id);
    }
    const QList<QUuid> shown = tiles(batch);
    setSelection(QSet<QUuid>(shown.cbegin(), shown.cend()));
    // The anchor goes to the last tile, where arrow keys and Shift clicks carry on. A batch
    // without tiles empties the selection and clears the anchor.
    m_anchor = shown.isEmpty() ? std::nullopt : std::optional<QUuid>(shown.last());
}
