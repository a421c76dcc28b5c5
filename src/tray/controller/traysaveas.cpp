// The tray's save-as window: made on first use, the tray as its host.
#include "tray/controller/traysaveas.h"

#include "tray/controller/traycontroller.h"
#include "windows/saveascontroller.h"

// Passes the tray's change notice on, so whoever listens to the host can ask for thumbnails again
// without knowing the tray.
TraySaveAsHost::TraySaveAsHost(TrayController &tray) : SaveAsHost(&tray), m_tray(tray)
{
    connect(&tray, &TrayController::thumbnailsChanged, this, &SaveAsHost::thumbnailsChanged);
}

AppModel &TraySaveAsHost::model() const
{
    return m_tray.model();
}

std::optional<Batch> TraySaveAsHost::batchContaining(const QUuid &capture) const
{
    return m_tray.batchContaining(capture);
}

std::optional<Batch> TraySaveAsHost::batchByID(const QUuid &batch) const
{
    return m_tray.batchByID(batch);
}

QSet<QString> TraySaveAsHost::namesInSaveFolder() const
{
    return m_tray.namesInSaveFolder();
}

void TraySaveAsHost::revealInFinder(const QStringList &paths)
{
    m_tray.revealInFinder(paths);
}

// Returns at once with what is cached, even if stale or of another size, or nullopt while a job
// makes it or after a failed read. The holder is the key under which the tray notes the demand, so
// releaseThumbnails needs the same pointer.
std::optional<QImage> TraySaveAsHost::thumbnail(const QUuid &capture, const CaptureThumb::Use &use,
                                                const QWidget *holder)
{
    return m_tray.thumbnail(capture, use, holder);
}

void TraySaveAsHost::releaseThumbnails(const QWidget *holder)
{
    m_tray.releaseThumbnails(holder);
}

void TraySaveAsHost::showFeedback(const SaveAsFeedback &feedback)
{
    // Any icon other than check becomes a warning.
    const auto icon = feedback.icon == SaveAsFeedback::Icon::check ? TrayFeedback::Icon::check
                                                                   : TrayFeedback::Icon::warning;
    // An empty title becomes nullopt, so "no button text" has one form in the toast; the duration
    // goes separately because TrayFeedback has no field for it.
    m_tray.showFeedback(TrayFeedback::make(feedback.text, icon,
                                           feedback.actionTitle.isEmpty() ? std::nullopt
                                                                          : std::optional(feedback.actionTitle),
                                           feedback.action),
                        feedback.duration);
}

void TraySaveAsHost::openSettings()
{
    m_tray.openSettings();
}

SaveAsController &TrayController::saveAs()
{
    // m_saveAs alone guards both objects; the host comes first because the controller is built on
    // a reference to it.
    if (!m_saveAs) {
        m_saveAsHost = new TraySaveAsHost(*this);
        m_saveAs = std::make_unique<SaveAsController>(*m_saveAsHost);
    }
    return *m_saveAs;
}

void TrayController::openSaveAs(const QList<QUuid> &captures)
{
    // Returns before anything changes: the preview stays up and no window is made.
    if (captures.isEmpty())
        return;
    hidePreview();
    saveAs().open(captures);
}
