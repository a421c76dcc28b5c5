// A filed capture reaching the tray, and bringing a capture, a batch or the
// quick shots into view.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "model/json.h"
#include "platform/displays.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "ui/mainthread.h"

#include <qcoro/qcorotask.h>

QString TrayController::sectionID(const QUuid &batch)
{
    return QStringLiteral("batch-") + json::uuidText(batch);
}

void TrayController::captureArrived(const QUuid &capture, bool quiet)
{
    UI_ASSERT_MAIN_THREAD();
    // A discard whose undo time ran out goes before this capture shows; one
    // still within its time goes when that time ends.
    if (m_discardWaitsForCapture)
        commitDiscard();
    else if (!m_pendingDiscard.isEmpty())
        m_captureSinceDiscard = true;
    warnIfDiskLow();
    if (quiet)
        return;

    if (!m_hiddenByUser && !m_isShown)
        show();

    if (m_isShown && layout().edge == TrayEdge::top && !m_notchOpen) {
        Platform &platform = m_model.platform();
        std::optional<PlatformDisplay> display =
            platform.displays().displayAt(platform.input().pointerPosition());
        if (!display)
            display = trayScreen();
        if (display)
            flashNotchDot(*display);
    }

    QSet<QUuid> current;
    if (const std::optional<QUuid> &id = m_model.tray().index.currentBatchID) {
        if (const std::optional<Batch> b = batchByID(*id))
            current = QSet<QUuid>(b->captureIDs.cbegin(), b->captureIDs.cend());
    }
    if (!m_isActive && !m_drag && current.contains(m_selection)) {
        setScrollTarget(capture);
        return;
    }
    editNewCaptures([&](QList<QUuid> &l) { l.append(capture); });
}

void TrayController::unfold(const QUuid &batch)
{
    if (isBatchOpen(batch))
        return;
    endNameEditing();
    // The views animate the fold when motion is allowed.
    toggleFold(batch);
}

void TrayController::reveal(const QUuid &capture)
{
    UI_ASSERT_MAIN_THREAD();
    setSelection({capture});
    m_anchor = capture;
    if (const std::optional<Batch> b = batchContaining(capture))
        unfold(b->id);
    setScrollTarget(capture);
}

void TrayController::revealBatch(const QUuid &batch)
{
    UI_ASSERT_MAIN_THREAD();
    if (batchByID(batch))
        unfold(batch);
    show();
    if (layout().edge == TrayEdge::top && !m_notchOpen)
        openNotchUnderPointer();
    setScrollToSection(sectionID(batch));
}

void TrayController::revealQuickShots()
{
    UI_ASSERT_MAIN_THREAD();
    setQuickShotsOpen(true);
    show();
    if (layout().edge == TrayEdge::top && !m_notchOpen)
        openNotchUnderPointer();
    setScrollToSection(quickShotsSection);
}
