/*
 * Adapts the tray controller to the interface the save-as window works against, so that window
 * needs no knowledge of the tray. Calls are forwarded to the tray, with only feedback converted
 * between types, and thumbnail changes travel back as a signal.
 */
#pragma once

#include "windows/saveashost.h"

class TrayController;

// The tray as the save-as window's host.
class TraySaveAsHost : public SaveAsHost
{
    Q_OBJECT
public:
    explicit TraySaveAsHost(TrayController &tray);

    [[nodiscard]] AppModel &model() const override;
    [[nodiscard]] std::optional<Batch> batchContaining(const QUuid &capture) const override;
    [[nodiscard]] std::optional<Batch> batchByID(const QUuid &batch) const override;
    [[nodiscard]] QSet<QString> namesInSaveFolder() const override;
    void revealInFinder(const QStringList &paths) override;
    [[nodiscard]] std::optional<QImage> thumbnail(const QUuid &capture, const CaptureThumb::Use &use,
                                                  const QWidget *holder) override;
    void releaseThumbnails(const QWidget *holder) override;
    void showFeedback(const SaveAsFeedback &feedback) override;
    void openSettings() override;

private:
    // A reference, not a copy: the tray must outlive calls made through this host.
    TrayController &m_tray;
};
