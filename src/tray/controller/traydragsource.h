#pragma once

#include "model/geometry.h"
#include "platform/clock.h"

#include <QImage>
#include <QList>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class Platform;
class TrayController;

// The data of a drag out of the tray: only text/uri-list. X11 asks for the
// data when the target wants it (at the drop, or as the pointer comes over
// it), so the answer is made then: the batch folder or the files, for where
// the pointer is at that moment.
class TrayDragData final : public QMimeData
{
    Q_OBJECT
public:
    explicit TrayDragData(std::function<QList<QUrl>()> urls);

    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString &mimeType) const override;
    [[nodiscard]] QList<QUrl> currentUrls() const { return m_urls(); }
    // The text/uri-list bytes: one URI per line, CR LF after each.
    [[nodiscard]] QByteArray uriList() const;
    // From now on the data answers these, whatever the source holds: X11
    // asks for it after the drag has ended.
    void freeze(QList<QUrl> urls);

protected:
    [[nodiscard]] QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    std::function<QList<QUrl>()> m_urls;
    std::optional<QList<QUrl>> m_frozen;
};

// The source of every drag out of the tray: follows the pointer during a
// batch drag to decide whether the batch goes as its loose files or as one
// folder (only a file manager gets the folder), keeps the picture's wording
// in step with Alt, and at the end clears the tray's drag state and hands
// the focus to whatever took the drop. Main thread only.
class TrayDragSource : public QObject
{
    Q_OBJECT
public:
    // A batch drag with its folder, while it runs.
    struct BatchOut
    {
        QList<QUrl> files; // the written files, in order
        QUrl folder; // the batch folder holding them
        bool preferFolder = false; // the setting asked for the folder at the start
        std::function<QImage(bool folderMode)> stack; // the picture for a folder mode
        bool givesFolder = false; // the data is the folder now (else the files)
        std::optional<bool> labelFolder; // the folder mode of the picture shown
        bool intoFinder = false; // the latest file-manager test
        std::optional<Instant> checkedAt; // when it ran; none: never
    };

    // Pointer checks against the window list run at most this often.
    static constexpr Duration finderCheckInterval = std::chrono::milliseconds(100);

    TrayDragSource(TrayController &controller, Platform &platform);

    // Starts a drag session's state: the files a captures drag carries
    // (ignored while a batch drag with its folder runs), the batch part, and
    // the first picture.
    void begin(QList<QUrl> files, std::optional<BatchOut> batchOut, QImage image);
    [[nodiscard]] const std::optional<BatchOut> &batchOut() const { return m_batchOut; }
    // What a drop target gets now.
    [[nodiscard]] QList<QUrl> currentUrls() const;
    // The picture the drag shows now.
    [[nodiscard]] const QImage &image() const { return m_image; }
    // The drag's data; reads this source while it lives.
    [[nodiscard]] TrayDragData *makeData();

    // The pointer moved to a global point during the drag.
    void moved(Point p);
    // The drag ended with the pointer at a global point; answers what its
    // data carries for a drop there (the files, or the batch's folder).
    QList<QUrl> ended(Point p);

    // Whether the data came from a drag out of the tray.
    [[nodiscard]] static bool isTrayDrag(const QMimeData *data);
    // Whether a global point lies over a file manager: the frontmost ordinary
    // window there is one, or no ordinary window is there and the point is
    // on a display (the desktop, which the file manager draws).
    [[nodiscard]] bool isFileManager(Point p) const;
    // Brings forward what lies under a global point after a drop: one of our
    // own windows (the tray panel: nothing), else the frontmost ordinary
    // window of another program there. Never starts a program.
    void activateDropTarget(Point p);

    // Whether an application class (WM_CLASS) names a file manager.
    [[nodiscard]] static bool isFileManagerClass(const QString &appClass);
    // The file managers recognised, by WM_CLASS class (compared ignoring case).
    static const QStringList fileManagerClasses;

    // A window of ours that never counts as a drop target (the picture).
    void setPictureWindow(std::uint32_t number) { m_pictureWindow = number; }

signals:
    // The picture changed during the drag.
    void imageChanged(const QImage &image);

private:
    // Follows the pointer at `p`; `checkNow` tests for a file manager there
    // at once rather than at most every `finderCheckInterval`.
    void follow(Point p, bool checkNow);

    QPointer<TrayController> m_controller;
    Platform &m_platform;
    QList<QUrl> m_files;
    std::optional<BatchOut> m_batchOut;
    QImage m_image;
    QPointer<TrayDragData> m_data;
    std::uint32_t m_pictureWindow = 0;
};
