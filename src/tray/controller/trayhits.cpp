// What lies under the pointer on the card, and clicks on batch headers.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "platform/platform.h"
#include "tray/panel/traypanel.h"
#include "ui/mainthread.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>

namespace {

// The panel's click and the header view's tap of one click come this close.
constexpr Duration kHeaderClickGuard = std::chrono::milliseconds(600);
// A double click on a name within this of a header fold takes the fold back.
constexpr Duration kFoldRevertWindow = std::chrono::seconds(1);
constexpr Duration kNameFoldDelay = std::chrono::milliseconds(350);

} // namespace

// The lookups that answer for a point ask this first and find nothing while it holds. hitsAt does
// not check it, so code that calls hitsAt directly has to.
bool TrayController::hitTestsPaused() const
{
    return m_editingBatchID.has_value() || m_sheet.has_value();
}

QList<SpotRegistry::Hit> TrayController::hitsAt(Point p) const
{
    QList<SpotRegistry::Hit> hits = m_spots.at(p);
    // One cover anywhere among the hits empties the whole list, whatever its place in it, so the
    // callers need no test for covers of their own.
    for (const SpotRegistry::Hit &hit : hits) {
        if (hit.spot.kind == Spot::Kind::cover)
            return {}; // a toast or the pill takes the click itself
    }
    return hits;
}

std::optional<QUuid> TrayController::firstSpotAt(TraySpot::Kind kind, Point p) const
{
    if (hitTestsPaused())
        return std::nullopt;
    // The order of the registry's hits decides: where two spots of the kind overlap, the first one
    // listed wins.
    for (const SpotRegistry::Hit &hit : hitsAt(p)) {
        if (hit.spot.kind == kind)
            return hit.spot.id;
    }
    return std::nullopt;
}

std::optional<QUuid> TrayController::headerAt(Point p) const
{
    return firstSpotAt(Spot::Kind::header, p);
}

std::optional<QUuid> TrayController::headerNameAt(Point p) const
{
    return firstSpotAt(Spot::Kind::headerName, p);
}

std::optional<QUuid> TrayController::trashAt(Point p) const
{
    if (hitTestsPaused())
        return std::nullopt;
    for (const SpotRegistry::Hit &hit : hitsAt(p)) {
        // A capture already waiting to be discarded is passed over rather than ending the search,
        // so a second click on its trash button does not name it again.
        if (hit.spot.kind == Spot::Kind::trash && !m_pendingDiscard.contains(hit.spot.id))
            return hit.spot.id;
    }
    return std::nullopt;
}

bool TrayController::isOnHandle(Point p) const
{
    if (hitTestsPaused() || m_reviewHolds)
        return false;
    const std::optional<Rect> frame = m_spots.frame(Spot::handle());
    // The frame test alone knows nothing of covers. Under one, hitsAt comes back empty, and that
    // turns the answer to false.
    return frame && frame->contains(p) && !hitsAt(p).isEmpty();
}

std::optional<QUuid> TrayController::captureAt(Point p) const
{
    if (hitTestsPaused())
        return std::nullopt;
    const QList<SpotRegistry::Hit> hits = hitsAt(p);
    // This needs a pass of its own: a trash button or header must win even when the list has the
    // capture before it.
    for (const SpotRegistry::Hit &hit : hits) {
        if (hit.spot.kind == Spot::Kind::trash || hit.spot.kind == Spot::Kind::header)
            return std::nullopt; // the trash button or the header takes the click
    }
    for (const SpotRegistry::Hit &hit : hits) {
        if (hit.spot.kind != Spot::Kind::capture || m_pendingDiscard.contains(hit.spot.id))
            continue;
        // A quick shot ends the search while the quick shots are folded; no capture further down
        // the list is tried.
        if (isQuickShot(hit.spot.id) && !m_quickShotsOpen)
            return std::nullopt;
        return hit.spot.id;
    }
    return std::nullopt;
}

std::optional<TrayDrag> TrayController::dragSubject(Point p) const
{
    if (hitTestsPaused())
        return std::nullopt;
    // Asked before the loop, so a header wins over a capture that comes earlier in the hits.
    if (const std::optional<QUuid> header = headerAt(p))
        return Drag::ofBatch(*header);
    for (const SpotRegistry::Hit &hit : hitsAt(p)) {
        switch (hit.spot.kind) {
        case Spot::Kind::header:
        case Spot::Kind::batchTile:
        case Spot::Kind::batchHandle:
            return Drag::ofBatch(hit.spot.id);
        case Spot::Kind::capture:
            // The break leaves only the switch, so the loop goes on to the next spot at this
            // point.
            if (m_pendingDiscard.contains(hit.spot.id))
                break;
            // Dragging a selected capture takes the whole selection along in its order. One
            // outside the selection goes alone, and the selection stays as it is.
            if (m_selection.contains(hit.spot.id))
                return Drag::ofCaptures(selectedInOrder());
            return Drag::ofCaptures({hit.spot.id});
        // These kinds start no drag themselves but let the spots after them be tried. They are
        // spelled out instead of using a default, so a compiler can warn about a kind added later.
        case Spot::Kind::headerName:
        case Spot::Kind::batch:
        case Spot::Kind::trash:
        case Spot::Kind::handle:
        case Spot::Kind::cover:
            break;
        }
    }
    return std::nullopt;
}

void TrayController::foldFromHeader(const QUuid &batch)
{
    // Noted for beginNameEditing, which takes this fold back when the click turns out to be the
    // first half of a double click.
    m_lastHeaderToggle = HeaderFold{batch, m_model.platform().clock().now()};
    endNameEditing();
    // The views animate the fold where motion is allowed.
    toggleFold(batch);
}

void TrayController::panelHeaderClicked(const QUuid &batch, bool onName)
{
    UI_ASSERT_MAIN_THREAD();
    // An unknown batch returns before m_panelFold is written, so it cannot make headerClicked drop
    // a click.
    if (!batchByID(batch))
        return;
    // Written for name clicks too, because headerClicked compares just the batch and the time.
    // After a panel click at 0 ms, a header click on the same batch at 200 ms is dropped, while
    // one at 600 ms acts.
    m_panelFold = HeaderFold{batch, m_model.platform().clock().now()};
    if (onName)
        scheduleNameFold(batch);
    else
        foldFromHeader(batch);
}

void TrayController::headerClicked(const QUuid &batch, bool onName)
{
    UI_ASSERT_MAIN_THREAD();
    if (m_panelFold && m_panelFold->id == batch
        && m_model.platform().clock().now() - m_panelFold->at < kHeaderClickGuard)
        return; // the panel has handled this click already
    if (onName)
        scheduleNameFold(batch);
    else
        foldFromHeader(batch);
}

Duration TrayController::nameFoldDelay()
{
    const Duration doubleClick = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // The shorter time wins: a system interval of 500 ms gives 350 ms, one of 250 ms gives 250 ms.
    // In the first case a second click at 450 ms comes after the fold, which beginNameEditing then
    // has to undo.
    return std::min(kNameFoldDelay, doubleClick);
}

void TrayController::scheduleNameFold(const QUuid &batch)
{
    UI_ASSERT_MAIN_THREAD();
    // One name fold waits at a time; a newer click on a name replaces it and starts the delay
    // afresh.
    m_pendingNameFold.cancel();
    QPointer<TrayController> self(this);
    m_pendingNameFold = m_model.platform().clock().schedule(nameFoldDelay(), [self, batch] {
        if (!self)
            return;
        // Dropped before folding: from here on a double click has to undo a finished fold, not
        // cancel a waiting one.
        self->m_pendingNameFold = Delay();
        self->foldFromHeader(batch);
    });
}

void TrayController::beginNameEditing(const QUuid &batch)
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Batch> b = batchByID(batch);
    if (!b)
        return;
    const Instant now = m_model.platform().clock().now();
    // The first click of the double click has either left a fold waiting, which is cancelled, or
    // has folded already. With a fold at 350 ms and the second click at 450 ms, the gap of 100 ms
    // is under a second, so the fold is toggled back.
    if (m_pendingNameFold.isPending()) {
        m_pendingNameFold.cancel();
        m_pendingNameFold = Delay();
    } else if (m_lastHeaderToggle && m_lastHeaderToggle->id == batch && now - m_lastHeaderToggle->at < kFoldRevertWindow) {
        // Takes back the fold the first click made.
        endNameEditing();
        toggleFold(batch);
    }
    // Forgotten once dealt with, so that the same fold cannot be taken back twice.
    m_lastHeaderToggle.reset();
    // Any edit still running has to end before the new name and batch are set, or ending it would
    // act on the new ones.
    endNameEditing();
    setEditingName(b->name.value_or(QString()));
    setEditingBatchID(batch);
    // The name field needs the keyboard.
    if (m_panel && m_panel->isVisible())
        m_panel->takeKeyboard();
}
