#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "app/notices.h"
#include "platform/displays.h"
#include "platform/platform.h"
#include "tray/controller/notchwatcher.h"
#include "tray/panel/notchdot.h"
#include "tray/panel/notchlip.h"
#include "tray/controller/traydragsource.h"
#include "tray/panel/traypanel.h"
#include "tray/panel/traypreviewpanel.h"
#include "windows/saveascontroller.h"
#include "ui/mainthread.h"

#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTimeZone>
#include <qcoro/qcorotask.h>

TrayController::TrayController(AppModel &model, GlobalHotKeys &hotKeys, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_dockKeys(hotKeys, dockKeysSignature)
    , m_previewKeys(hotKeys, previewKeysSignature)
{
    UI_ASSERT_MAIN_THREAD();
    // The notch is no side edge: leaving it goes back to the right.
    const TrayEdge stored = model.settings().trayEdge();
    if (stored != TrayEdge::top)
        m_lastDockedEdge = stored;
    // Thumbnails are made on every core: most come from the desktop's cache,
    // and what is missing is wanted on screen now. Each job decodes and
    // shrinks on its own thread, in images of its own.
    m_thumbnailPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    // Connections end with the controller, so neither reaction outlives it.
    connect(&model.platform().displays(), &Displays::displaysChanged, this, &TrayController::screensChanged);
    connect(&Notices::instance(), &Notices::captureVisibilityPosted, this, &TrayController::applyCaptureVisibility);
    // Captures leave the tray in many ways (a committed discard, expiry,
    // a failed filing cleaned up): whatever the tray was told, what it keeps
    // for a capture goes when the published tray lets it go.
    connect(&model, &AppModel::trayChanged, this, &TrayController::dropGoneCaptures);
    forgetLeftThumbnails(); // only notes what the tray holds now
    connect(this, &TrayController::notchOpenChanged, this, &TrayController::updateNotchLip);
    connect(this, &TrayController::selectionChanged, this, [this] {
        if (m_selection.size() == 1)
            expectReview(*m_selection.cbegin());
    });
}

TrayController::~TrayController()
{
    // The panel, the preview and the save-as window call back into the
    // controller while they go.
    m_panel.reset();
    m_ownPreviewPanel.reset();
    m_saveAs.reset();
    m_notchWatcher.reset();
    m_notchDot.reset();
    m_notchLip.reset();
    for (Delay *task : {&m_discardTask, &m_feedbackTask, &m_hoverTask, &m_keyDockPoll, &m_summonKeysTask,
                        &m_pendingNameFold})
        task->cancel();
}

TrayContent TrayController::content() const
{
    return TrayContent(m_model.tray(), m_pendingDiscard);
}

std::optional<Batch> TrayController::batchContaining(const QUuid &capture) const
{
    return content().batchContaining(capture);
}

std::optional<Batch> TrayController::batchByID(const QUuid &batch) const
{
    return content().batchByID(batch);
}

std::optional<CaptureRecord> TrayController::record(const QUuid &capture) const
{
    const auto &captures = m_model.tray().captures;
    const auto it = captures.constFind(capture);
    if (it == captures.cend())
        return std::nullopt;
    return *it;
}

TrayController::MiniContent TrayController::miniContent() const
{
    const TrayContent c = content();
    MiniContent mini;
    const std::optional<QUuid> &currentID = m_model.tray().index.currentBatchID;
    for (const Batch &b : c.shownBatches()) {
        if (!mini.current && currentID && b.id == *currentID) {
            mini.current = b;
            mini.tiles = int(c.tiles(b).size());
        } else {
            mini.older.append(b);
        }
    }
    mini.quick = int(c.shownQuickShots().size());
    return mini;
}

QString TrayController::title(const Batch &batch) const
{
    return batch.title(m_model.platform().clock().wallTime(), QLocale(), QTimeZone::systemTimeZone());
}

void TrayController::reportSpot(const Spot &spot, const QUuid &owner, const Rect &frame)
{
    UI_ASSERT_MAIN_THREAD();
    m_spots.report(spot, owner, frame);
}

void TrayController::withdrawSpot(const Spot &spot, const QUuid &owner)
{
    UI_ASSERT_MAIN_THREAD();
    m_spots.withdraw(spot, owner);
}

QCoro::Task<void> TrayController::endNameEditing()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_editingBatchID)
        co_return;
    const QUuid batch = *m_editingBatchID;
    const QString name = m_editingName;
    setEditingBatchID(std::nullopt);
    // A refused rename leaves the name the folder holds, which the header
    // shows again, and the toast says why.
    co_await reportRefusal(m_model.renameBatch(batch, name));
}
