#pragma once

#include "app/appsettings.h"
#include "app/permissionmonitor.h"
#include "model/annotations.h"
#include "store/traystore.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class Platform;

// How a tray edit went: when it could not be saved (a full disk, say), the
// store's reason in brief, so that the place where the user acted can say so.
// The tray is then published as the folder holds it, without the change.
struct TrayEdit
{
    bool ok = true;
    QString error;
    [[nodiscard]] static TrayEdit success() { return {}; }
    [[nodiscard]] static TrayEdit failure(QString text) { return {false, std::move(text)}; }
};

template<typename R>
struct TrayEditWith
{
    TrayEdit edit;
    std::optional<R> record; // none on failure, or when there was nothing to undo
};

// The one object through which the interface reaches the application's
// state: the settings, the permission, the tray store, and the tray as it was
// last published. Main thread only.
class AppModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCapturing READ isCapturing WRITE setCapturing NOTIFY isCapturingChanged)

public:
    // `trayFolder` is "tobrinel" under the user's data folder in the
    // application; tests pass a temporary folder. The store touches no file
    // before load(). `files` stands for the store's file operations (tests
    // make them fail); none gives the real ones.
    AppModel(Platform &platform, SettingsStore settings, QString trayFolder,
             QObject *parent = nullptr, std::shared_ptr<StoreFiles> files = nullptr);
    ~AppModel() override;

    [[nodiscard]] AppSettings &settings() { return m_settings; }
    [[nodiscard]] PermissionMonitor &permission() { return m_permission; }
    [[nodiscard]] TrayStore &store() { return *m_store; }
    [[nodiscard]] const QString &trayFolder() const { return m_trayFolder; }
    // The desktop's shared thumbnail folder: the thumbnails there of a
    // capture that leaves for good are removed as the store lets it go
    // (a delete, or a load that takes captures out). Set before load().
    void setSharedThumbnailCache(const QString &folder);
    [[nodiscard]] Platform &platform() const { return m_platform; }

    [[nodiscard]] const TraySnapshot &tray() const { return m_tray; }
    // Tells observers only when the snapshot differs from the current one.
    // A store snapshot older than one already published is dropped: edits
    // can finish out of order on the main thread.
    void publish(const TraySnapshot &snapshot);

    [[nodiscard]] bool isCapturing() const { return m_capturing; }
    void setCapturing(bool capturing);
    [[nodiscard]] const std::optional<QString> &lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString> &error);

    // Loads the tray folder. A tray.json that could not be used keeps
    // "The tray could not be loaded: " and the reason as the last error; the
    // captures recovered from their folders are published all the same.
    QCoro::Task<void> load();

    QCoro::Task<TrayEdit> endBatch();
    QCoro::Task<TrayEdit> pruneExpiredQuickShots();
    QCoro::Task<TrayEdit> setAnnotations(Annotations annotations, QUuid capture);
    QCoro::Task<TrayEdit> startBatch(QString name);
    QCoro::Task<TrayEdit> renameBatch(QUuid batch, QString name);
    QCoro::Task<TrayEdit> deleteCaptures(QList<QUuid> ids);
    QCoro::Task<TrayEdit> updateRecords(QHash<QUuid, QString> savedNames);
    QCoro::Task<TrayEdit> continueBatch(QUuid batch);
    QCoro::Task<TrayEdit> restoreCurrentBatch(QUuid batch);
    QCoro::Task<TrayEdit> splitBatch(QUuid batch, QUuid capture);
    QCoro::Task<TrayEditWith<MergeRecord>> mergeBatch(QUuid source, QUuid target);
    QCoro::Task<TrayEdit> undoMerge(MergeRecord record);
    QCoro::Task<TrayEditWith<MoveRecord>> moveCaptures(QList<QUuid> ids, QUuid batch);
    // Captures put at a place in a batch: right before `before`, or at the
    // end when it is none or not in the batch.
    QCoro::Task<TrayEditWith<MoveRecord>> insertCaptures(QList<QUuid> ids, QUuid batch, std::optional<QUuid> before);
    QCoro::Task<TrayEdit> undoMove(MoveRecord record);
    QCoro::Task<TrayEdit> moveQuickShotsToCurrentBatch(QList<QUuid> ids);

    struct Group
    {
        QList<QUuid> ids;
        std::optional<QString> title;
    };
    // The batch holding the capture, else every quick shot under "Quick shots".
    [[nodiscard]] Group group(const QUuid &capture) const;
    // The capture's batch, or the capture alone.
    [[nodiscard]] QList<QUuid> batchMembers(const QUuid &capture) const;
    // Step numbers across the capture's batch, `editing` standing in for the
    // capture's own stored marks.
    [[nodiscard]] QHash<QUuid, qint64> stepNumbers(const QUuid &capture,
                                          const std::optional<Annotations> &editing = {}) const;
    [[nodiscard]] std::optional<CaptureRecord> newestCaptureInCurrentBatch() const;

    // Something on its way into the tray folder that the store does not have
    // yet: a capture being encoded for filing, or a save's record of the
    // files it wrote (their saved names, which later exports reuse). Held
    // until the store has it, so that a quit can wait for it.
    class WriteUnderWay
    {
    public:
        explicit WriteUnderWay(AppModel &model);
        ~WriteUnderWay();
        WriteUnderWay(const WriteUnderWay &) = delete;
        WriteUnderWay &operator=(const WriteUnderWay &) = delete;

    private:
        QPointer<AppModel> m_model;
    };
    [[nodiscard]] int writesUnderWay() const { return m_writesUnderWay; }
    // Blocks until the store has carried out every edit handed to it so far
    // (their answers come later, on the loop), at most `timeoutMs`; false
    // when one still runs then. For an end without the event loop.
    bool waitForStore(int timeoutMs);

signals:
    void trayChanged();
    void isCapturingChanged();
    void lastErrorChanged();
    // The last write under way ended.
    void writesSettled();

private:
    // Awaits a store edit and publishes the tray it gives. After a failed
    // edit the interface shows what the store now holds, which is what the
    // folder holds: the store takes back a change it could not write.
    QCoro::Task<TrayEdit> finish(QCoro::Task<StoreResult<TraySnapshot>> edit);
    template<typename Outcome, typename R>
    QCoro::Task<TrayEditWith<R>> finishWithRecord(QCoro::Task<StoreResult<Outcome>> edit);
    QCoro::Task<TrayEdit> failed(const QString &text);
    [[nodiscard]] QDateTime now() const;

    Platform &m_platform;
    AppSettings m_settings;
    PermissionMonitor m_permission;
    QString m_trayFolder;
    std::unique_ptr<TrayStore> m_store;
    TraySnapshot m_tray;
    std::uint64_t m_newestPublished = 0; // the highest store sequence published
    bool m_capturing = false;
    std::optional<QString> m_lastError;
    int m_writesUnderWay = 0;
};

// Build-time facts about the application, by the keys the about window and
// the version text use ("CFBundleDisplayName", "CFBundleName",
// "CFBundleShortVersionString", "CFBundleVersion"); none for other keys.
[[nodiscard]] std::optional<QString> infoPlistString(const QString &key);
// The running kernel's version, or none.
[[nodiscard]] std::optional<QString> osBuildVersion();
// "<name> <version> (<build>), <system> (<kernel>)", copied by the about window.
[[nodiscard]] QString versionInfoText();
