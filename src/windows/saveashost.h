#pragma once

#include "model/batch.h"
#include "platform/clock.h"
#include "ui/capturethumb.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class AppModel;

// A toast the save-as window asks its host to show; the tray turns it into
// its own.
struct SaveAsFeedback
{
    enum class Icon { check, warning };
    QString text;
    Icon icon = Icon::check;
    QString actionTitle;
    std::function<void()> action;
    Duration duration{};
};

// What the save-as window needs of the tray, which lives above it: the tray
// fills this in. Main thread only.
class SaveAsHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual AppModel &model() const = 0;
    // The batch that holds the capture; none for a quick shot.
    [[nodiscard]] virtual std::optional<Batch> batchContaining(const QUuid &capture) const = 0;
    [[nodiscard]] virtual std::optional<Batch> batchByID(const QUuid &batch) const = 0;
    // Every entry name in the default save folder.
    [[nodiscard]] virtual QSet<QString> namesInSaveFolder() const = 0;
    // Shows the files selected in the file manager.
    virtual void revealInFinder(const QStringList &paths) = 0;
    // The cached thumbnail as `holder` draws it (`use`); asking may start
    // making it, and thumbnailsChanged tells when it arrives. What a holder
    // asks for is kept until it lets go.
    [[nodiscard]] virtual std::optional<QImage> thumbnail(const QUuid &capture, const CaptureThumb::Use &use,
                                                          const QWidget *holder) = 0;
    virtual void releaseThumbnails(const QWidget *holder) = 0;
    virtual void showFeedback(const SaveAsFeedback &feedback) = 0;
    // The settings window, where the default save folder is chosen.
    virtual void openSettings() = 0;

signals:
    void thumbnailsChanged();
};
