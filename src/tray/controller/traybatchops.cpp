// The sheets, and the batch operations: start, continue, split, end, merge,
// move and insert, with their toasts and undo steps.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "store/traystore.h"
#include "tray/panel/traypanel.h"
#include "ui/mainthread.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <algorithm>

namespace {

// One capture gives "Moved to Trip", three give "3 captures moved to Trip". The title is joined on
// after arg() has run, so a "%1" inside a title stays as typed.
QString movedText(qsizetype count, const QString &title)
{
    return count == 1 ? QStringLiteral("Moved to ") + title
                      : QStringLiteral("%1 captures moved to ").arg(count) + title;
}

} // namespace

// Replaces whatever sheet was up. The sheet and the closed notch are set before relayout() or
// show(), so that both work from the new state.
void TrayController::showSheet(const Sheet &sheet)
{
    UI_ASSERT_MAIN_THREAD();
    hidePreview();
    setSheet(sheet);
    if (sheet.kind == Sheet::Kind::startBatch)
        setStartBatchName(QString());
    // With a sheet the tray is a full card at a side edge.
    setNotchOpen(false);
    if (m_isShown)
        relayout();
    else
        show();
    // The sheet's keys and name field need the keyboard.
    if (m_isShown) {
        // Asked again rather than assumed: only a tray that is on screen by now is raised and
        // given the keyboard.
        TrayPanel &p = panel();
        p.orderFront();
        p.takeKeyboard();
    }
}

// The sheet is cleared before showsNothing() is asked, so the answer is about what remains without
// it: a tray with nothing left hides, any other is laid out anew.
void TrayController::closeSheet()
{
    UI_ASSERT_MAIN_THREAD();
    setSheet(std::nullopt);
    if (showsNothing())
        hide(false);
    else
        relayout();
}

// Clears the sheet itself instead of calling closeSheet(), which could hide a tray that has
// nothing else to show just before the new batch appears in it. startBatchTask() does the layout
// once the store has answered.
void TrayController::confirmStartBatch()
{
    UI_ASSERT_MAIN_THREAD();
    const QString name = m_startBatchName;
    const std::optional<PlatformDisplay> screen = trayScreen();
    setSheet(std::nullopt);
    if (layout().edge == TrayEdge::top && m_isShown) {
        // The notch tray stays open where the sheet was.
        m_notchScreen = screen ? std::optional(screen->id) : std::nullopt;
        setNotchOpen(true);
        setNotchShown(true);
    }
    // Not awaited: a QCoro task starts at once and carries on by itself after this method returns.
    startBatchTask(name);
}

// The pattern of the tasks below: parameters are taken by value, because the caller's variables
// may be gone when the coroutine resumes, and `self` turns null if the controller is destroyed
// during the wait, so no member is touched before it is checked.
QCoro::Task<void> TrayController::startBatchTask(QString name)
{
    AppModel &model = m_model;
    QPointer<TrayController> self(this);
    const TrayEdit edit = co_await model.startBatch(name);
    if (!self)
        co_return;
    if (!edit.ok)
        self->showStoreFailure(edit.error);
    // Reached after a failure too, since the sheet is already gone and the tray must be laid out
    // without it.
    if (self->m_isShown)
        self->relayout();
    else
        self->show();
}

void TrayController::continueBatch(const Batch &batch)
{
    UI_ASSERT_MAIN_THREAD();
    // Once current, the batch shows open by default.
    if (m_flipped.contains(batch.id))
        editFlipped([&](QSet<QUuid> &f) { f.remove(batch.id); });
    continueBatchTask(batch.id);
}

QCoro::Task<void> TrayController::continueBatchTask(QUuid batch)
{
    AppModel &model = m_model;
    QPointer<TrayController> self(this);
    const TrayEdit edit = co_await model.continueBatch(batch);
    if (!self)
        co_return;
    if (!edit.ok)
        self->showStoreFailure(edit.error);
    self->setScrollToSection(sectionID(batch));
}

// The oldest selected capture among the batch's tiles, where the second part would begin. With
// tiles A B C D, selecting C and D gives C; selecting A and C gives none, as nothing would be left
// before A. No selected tile gives none as well.
std::optional<QUuid> TrayController::splitPoint(const Batch &batch) const
{
    const QList<QUuid> shown = tiles(batch); // oldest first
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (m_selection.contains(shown[i]))
            return i == 0 ? std::nullopt : std::optional(shown[i]);
    }
    return std::nullopt;
}

void TrayController::split(const Batch &batch)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<QUuid> at = splitPoint(batch);
    if (!at)
        return;
    // The tiles are listed before the split, so the list covers the captures of both parts when
    // splitTask() refreshes their thumbnails.
    splitTask(batch.id, *at, tiles(batch));
}

QCoro::Task<void> TrayController::splitTask(QUuid batch, QUuid at, QList<QUuid> shown)
{
    AppModel &model = m_model;
    QPointer<TrayController> self(this);
    const TrayEdit edit = co_await model.splitBatch(batch, at);
    if (!self)
        co_return;
    if (!edit.ok)
        self->showStoreFailure(edit.error);
    self->refreshAnnotatedThumbnails(shown);
}

void TrayController::endBatch()
{
    UI_ASSERT_MAIN_THREAD();
    reportRefusal(m_model.endBatch());
}

// Keeps the order of shownBatches(), which both the first choice in askMerge() and the steps of
// moveMergeChoice() rely on. Empty when the source is the only batch shown.
QList<Batch> TrayController::mergeTargets(const QUuid &source) const
{
    QList<Batch> targets = shownBatches();
    targets.removeIf([&](const Batch &b) { return b.id == source; });
    return targets;
}

void TrayController::askMerge(const QUuid &source, std::optional<QUuid> preferring)
{
    UI_ASSERT_MAIN_THREAD();
    const QList<Batch> targets = mergeTargets(source);
    if (targets.isEmpty())
        return;
    // The first target stands unless the preferred batch is itself a target; the source or a batch
    // not shown is passed over.
    QUuid choice = targets.first().id;
    if (preferring && std::any_of(targets.cbegin(), targets.cend(), [&](const Batch &b) { return b.id == *preferring; }))
        choice = *preferring;
    endNameEditing();
    // Chosen before the sheet opens, because confirmMerge() does nothing without a choice.
    setMergeChoice(choice);
    showSheet(Sheet::merge(source));
}

void TrayController::moveMergeChoice(int step)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_sheet || m_sheet->kind != Sheet::Kind::merge || !m_mergeChoice)
        return;
    // Listed afresh at each step, as batches may have come or gone while the sheet was open; if
    // the chosen one is no longer listed, the choice stays untouched.
    const QList<Batch> targets = mergeTargets(m_sheet->source);
    qsizetype at = -1;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (targets[i].id == *m_mergeChoice)
            at = i;
    }
    if (at < 0)
        return;
    // Stops at the ends instead of wrapping: with three targets, a step of 1 from place 2 gives 3,
    // clamped back to 2.
    at = std::clamp<qsizetype>(at + step, 0, targets.size() - 1);
    setMergeChoice(targets[at].id);
}

void TrayController::confirmMerge()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_sheet || m_sheet->kind != Sheet::Kind::merge || !m_mergeChoice)
        return;
    // Both ids are copied out first, since closeSheet() empties m_sheet.
    const QUuid source = m_sheet->source;
    const QUuid target = *m_mergeChoice;
    closeSheet();
    merge(source, target);
}

void TrayController::merge(const QUuid &source, const QUuid &target)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Batch> from = batchByID(source);
    const std::optional<Batch> into = batchByID(target);
    if (!from || !into)
        return;
    // Captures and titles are gathered while both batches still exist as they were; after the
    // merge the source could no longer be asked.
    StepDone done{from->captureIDs + into->captureIDs, target,
                  title(*from) + QStringLiteral(" merged into ") + title(*into)};
    mergeTask(source, target, std::move(done));
}

QCoro::Task<void> TrayController::mergeTask(QUuid source, QUuid target, StepDone done)
{
    AppModel &model = m_model;
    QPointer<TrayController> self(this);
    const TrayEditWith<MergeRecord> merged = co_await model.mergeBatch(source, target);
    if (!self)
        co_return;
    if (!merged.edit.ok)
        self->showStoreFailure(merged.edit.error);
    // Judged apart from `ok`: whenever a record came back there is something to undo, even if a
    // failure was shown.
    if (!merged.record)
        co_return;
    self->recordStep(*merged.record, done);
}

namespace {

// Every batch giving up one of the captures, in index order, then the target.
QList<QUuid> affectedBy(const TrayIndex &index, const QList<QUuid> &captures, const Batch &target)
{
    // Ids may repeat. Moving b from [a, b] into [c] gives a, b, c; moving b within [a, b] gives a,
    // b, a, b.
    QList<QUuid> ids;
    for (const Batch &b : index.batches) {
        if (std::any_of(captures.cbegin(), captures.cend(), [&](const QUuid &c) { return b.captureIDs.contains(c); }))
            ids += b.captureIDs;
    }
    return ids + target.captureIDs;
}

} // namespace

void TrayController::move(const QList<QUuid> &captures, const QUuid &target)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Batch> into = batchByID(target);
    if (!into)
        return;
    // Worked out before the move, while the index still tells which batches the captures come
    // from.
    StepDone done{affectedBy(m_model.tray().index, captures, *into), target, movedText(captures.size(), title(*into))};
    moveTask(captures, target, std::move(done));
}

QCoro::Task<void> TrayController::moveTask(QList<QUuid> captures, QUuid target, StepDone done)
{
    AppModel &model = m_model;
    QPointer<TrayController> self(this);
    const TrayEditWith<MoveRecord> moved = co_await model.moveCaptures(captures, target);
    if (!self)
        co_return;
    if (!moved.edit.ok)
        self->showStoreFailure(moved.edit.error);
    if (!moved.record)
        co_return;
    done.refresh += moved.record->moved;
    // Scrolls to the last capture the store reports as moved, not the last one asked for; with
    // none moved, no scroll target is set here.
    if (!moved.record->moved.isEmpty())
        done.scrollTo = moved.record->moved.last();
    self->recordStep(*moved.record, done);
}

void TrayController::move(const QList<QUuid> &captures, const QUuid &target, const std::optional<QUuid> &before)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Batch> into = batchByID(target);
    if (!into)
        return;
    // When every capture is already in the target this is a change of order, and the toast leaves
    // out the batch's title.
    const bool reorder = std::all_of(captures.cbegin(), captures.cend(),
                                     [&](const QUuid &c) { return into->captureIDs.contains(c); });
    const QString text = !reorder                ? movedText(captures.size(), title(*into))
                         : captures.size() == 1 ? QStringLiteral("Capture moved")
                                                : QStringLiteral("%1 captures moved").arg(captures.size());
    // A reorder passes no target, so recordStep() leaves the batch's fold alone.
    StepDone done{affectedBy(m_model.tray().index, captures, *into), reorder ? std::nullopt : std::optional(target),
                  text};
    insertTask(captures, target, before, std::move(done));
}

QCoro::Task<void> TrayController::insertTask(QList<QUuid> captures, QUuid target, std::optional<QUuid> before,
                                             StepDone done)
{
    AppModel &model = m_model;
    QPointer<TrayController> self(this);
    const TrayEditWith<MoveRecord> inserted = co_await model.insertCaptures(captures, target, before);
    if (!self)
        co_return;
    if (!inserted.edit.ok)
        self->showStoreFailure(inserted.edit.error);
    if (!inserted.record)
        co_return;
    done.refresh += inserted.record->moved;
    self->recordStep(*inserted.record, done);
}

// Shared end of merge, move and insert, called only once the store has returned a record.
void TrayController::recordStep(UndoStep step, const StepDone &done)
{
    refreshAnnotatedThumbnails(done.refresh);
    if (done.target && m_flipped.contains(*done.target))
        editFlipped([&](QSet<QUuid> &f) { f.remove(*done.target); });
    // A discard still waiting is settled before this step becomes the one to undo.
    commitDiscard();
    m_undoStep = std::move(step);
    if (done.scrollTo)
        setScrollTarget(*done.scrollTo);
    // The toast's button can outlive this call and the controller, hence the guarded pointer in
    // the callback.
    QPointer<TrayController> self(this);
    showFeedback(Feedback::make(done.text, std::nullopt, QStringLiteral("Undo"),
                                [self] {
                                    if (self)
                                        self->undo();
                                }),
                 undoToastTime);
}

void TrayController::moveQuickShotsToCurrentBatch(const QList<QUuid> &captures)
{
    UI_ASSERT_MAIN_THREAD();
    QList<QUuid> quick;
    for (const QUuid &id : captures) {
        if (isQuickShot(id))
            quick.append(id);
    }
    // Also protects moveQuickShotsTask(), whose captures.last() needs a list that is not empty.
    if (quick.isEmpty())
        return;
    moveQuickShotsTask(quick);
}

QCoro::Task<void> TrayController::moveQuickShotsTask(QList<QUuid> captures)
{
    AppModel &model = m_model;
    QPointer<TrayController> self(this);
    const TrayEdit edit = co_await model.moveQuickShotsToCurrentBatch(captures);
    if (!self)
        co_return;
    if (!edit.ok)
        self->showStoreFailure(edit.error);
    // The current batch is looked up after the wait, so its tiles are those the index holds now,
    // and all of them are refreshed, not just the newcomers.
    if (const std::optional<Batch> current = model.tray().index.currentBatch())
        self->refreshAnnotatedThumbnails(self->tiles(*current));
    self->setScrollTarget(captures.last());
}
