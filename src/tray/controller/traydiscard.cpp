// Discard with its deferred commit, discard all, the unsaved count and undo.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "model/overloaded.h"
#include "platform/platform.h"
#include "ui/mainthread.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace {

QList<QUuid> everythingShown(const TrayContent &content)
{
    QList<QUuid> ids = content.shownQuickShots();
    for (const Batch &b : content.shownBatches())
        ids += content.tiles(b);
    return ids;
}

} // namespace

void TrayController::discard(const QList<QUuid> &captures, std::optional<QUuid> current,
                             std::optional<QString> restartName)
{
    UI_ASSERT_MAIN_THREAD();
    QList<QUuid> kept;
    for (const QUuid &id : captures) {
        if (!m_pendingDiscard.contains(id) && !kept.contains(id))
            kept.append(id);
    }
    if (kept.isEmpty())
        return;

    // The store may answer the commit before this goes on (its worker done
    // before the answer is awaited): a refusal told by then must stay,
    // as it does when it comes later and replaces this discard's toast.
    const std::optional<QUuid> toastBefore = m_feedback ? std::optional(m_feedback->id) : std::nullopt;
    commitDiscard();
    const bool refusalShown = m_feedback && m_feedback->id != toastBefore;
    const QSet<QUuid> ids(kept.cbegin(), kept.cend());
    setPendingDiscard(ids);
    m_undoStep = DiscardStep{ids, current, std::move(restartName)};
    if (!m_selection.isEmpty())
        setSelection(m_selection - ids);
    hidePreview();
    didDiscard(ids);

    const QString text = kept.size() == 1 ? QStringLiteral("1 capture discarded")
                                          : QStringLiteral("%1 captures discarded").arg(kept.size());
    QPointer<TrayController> self(this);
    m_undoToast = QUuid();
    if (!refusalShown) {
        Feedback toast = Feedback::make(text, std::nullopt, QStringLiteral("Undo"), [self] {
            if (self)
                self->undo();
        });
        m_undoToast = toast.id;
        showFeedback(std::move(toast), undoToastTime);
    }

    m_discardWaitsForCapture = false;
    m_captureSinceDiscard = false;
    m_discardTask.cancel();
    // A cancelled delay never runs its action.
    m_discardTask = m_model.platform().clock().schedule(undoToastTime, [self] {
        if (!self)
            return;
        if (self->m_captureSinceDiscard)
            self->commitDiscard();
        else
            self->m_discardWaitsForCapture = true;
    });
    // A tray left showing nothing stays while the toast offers undo (it
    // could not be reached otherwise); it goes with the toast.
}

bool TrayController::showsNothing() const
{
    const TrayContent c = content();
    return visibleCaptures().isEmpty() && c.shownQuickShots().isEmpty() && c.shownBatches().isEmpty();
}

void TrayController::commitDiscard()
{
    UI_ASSERT_MAIN_THREAD();
    m_discardTask.cancel();
    m_discardWaitsForCapture = false;
    if (m_undoStep && std::holds_alternative<DiscardStep>(*m_undoStep))
        m_undoStep.reset();
    const QSet<QUuid> ids = m_pendingDiscard;
    // Emptied before the delete starts: a capture whose delete the store
    // refuses is still in the tray the model publishes at once, and shows
    // again there, with a toast that says why.
    setPendingDiscard({});
    if (ids.isEmpty())
        return;
    editThumbnails([&](Thumbnails &t) {
        for (const QUuid &id : ids)
            t.remove(id);
    });
    deleteDiscarded(QList<QUuid>(ids.cbegin(), ids.cend()));
}

QCoro::Task<void> TrayController::deleteDiscarded(QList<QUuid> ids)
{
    // Under way until the store has answered: a quit waits for the delete,
    // and a refusal is in the log before the application ends.
    const AppModel::WriteUnderWay underWay(m_model);
    QPointer<TrayController> self(this);
    const TrayEdit done = co_await m_model.deleteCaptures(std::move(ids));
    if (self && !done.ok)
        self->showStoreFailure(done.error);
}

void TrayController::discardAll()
{
    UI_ASSERT_MAIN_THREAD();
    setSheet(std::nullopt);
    const std::optional<QUuid> current = m_model.tray().index.currentBatchID;
    // A current batch that holds nothing is dropped by the store as it ends.
    std::optional<QString> restartName;
    if (current) {
        const std::optional<Batch> b = batchByID(*current);
        if (b && b->captureIDs.isEmpty())
            restartName = b->name.value_or(QString());
    }
    discard(everythingShown(content()), current, restartName);
    endBatchOfDiscardAll(m_pendingDiscard);
}

QCoro::Task<void> TrayController::endBatchOfDiscardAll(QSet<QUuid> discarded)
{
    QPointer<TrayController> self(this);
    const TrayEdit ended = co_await m_model.endBatch();
    if (!self || ended.ok)
        co_return;
    // The store kept the batch current: committed, the discard would delete
    // what the user was told could not be discarded. It comes back whole, as
    // a refused delete does, unless it was committed meanwhile.
    if (discarded.isEmpty() || self->m_pendingDiscard != discarded) {
        self->showStoreFailure(ended.error);
        co_return;
    }
    self->m_discardTask.cancel();
    self->m_discardWaitsForCapture = false;
    if (self->m_undoStep && std::holds_alternative<DiscardStep>(*self->m_undoStep))
        self->m_undoStep.reset();
    self->m_undoToast = QUuid();
    self->setPendingDiscard({});
    self->showFeedback(Feedback::make(discardRefusalText(ended.error), Feedback::Icon::warning), warningToastTime);
    if (!self->m_isShown)
        self->show();
}

int TrayController::unsavedCount() const
{
    int count = 0;
    for (const QUuid &id : everythingShown(content())) {
        const std::optional<CaptureRecord> r = record(id);
        if (!r || r->status != CaptureStatus::saved)
            ++count;
    }
    return count;
}

void TrayController::undo()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_undoStep)
        return;
    const UndoStep step = *m_undoStep;
    m_undoStep.reset();
    setFeedback(std::nullopt);
    std::visit(Overloaded{
                   [&](const DiscardStep &d) {
                       if (m_pendingDiscard.isEmpty())
                           return;
                       m_discardTask.cancel();
                       m_discardWaitsForCapture = false;
                       setSelection(m_pendingDiscard);
                       setPendingDiscard({});
                       if (d.current)
                           restoreCurrent(*d.current, d.restartName);
                       if (!m_isShown)
                           show();
                   },
                   [&](const MergeRecord &r) { undoMerge(r); },
                   [&](const MoveRecord &r) { undoMove(r); },
               },
               step);
}

QCoro::Task<void> TrayController::restoreCurrent(QUuid batch, std::optional<QString> restartName)
{
    QPointer<TrayController> self(this);
    AppModel &model = m_model; // outlives the controller
    TrayEdit edit = co_await model.restoreCurrentBatch(batch);
    const TrayIndex &index = model.tray().index;
    if (edit.ok && restartName && !index.currentBatchID && !index.batch(batch))
        edit = co_await model.startBatch(*restartName);
    if (self && !edit.ok)
        self->showStoreFailure(edit.error);
}

void TrayController::feedbackEnded(const QUuid &toast)
{
    // A pending discard that shows nothing goes with its undo toast only:
    // "Show tray" shows nothing then, and another toast that took the undo
    // toast's place would hide the only way back before the user saw it.
    if (!m_pendingDiscard.isEmpty() && toast != m_undoToast)
        return;
    // Not the user's hide: the next capture shows the tray again.
    if (m_isShown && showsNothing() && !m_sheet)
        hide(false);
}

QCoro::Task<void> TrayController::undoMerge(MergeRecord record)
{
    QPointer<TrayController> self(this);
    AppModel &model = m_model; // outlives the controller
    const TrayEdit edit = co_await model.undoMerge(record);
    if (!self)
        co_return;
    if (!edit.ok) {
        self->showStoreFailure(edit.error);
        co_return;
    }
    self->refreshAnnotatedThumbnails(record.source.captureIDs + record.target.captureIDs);
}

QCoro::Task<void> TrayController::undoMove(MoveRecord record)
{
    QPointer<TrayController> self(this);
    AppModel &model = m_model;
    const TrayEdit edit = co_await model.undoMove(record);
    if (!self)
        co_return;
    if (!edit.ok) {
        self->showStoreFailure(edit.error);
        co_return;
    }
    QList<QUuid> ids;
    for (const Batch &b : record.sources)
        ids += b.captureIDs;
    ids += record.target.captureIDs;
    ids += record.moved;
    self->refreshAnnotatedThumbnails(ids);
}
