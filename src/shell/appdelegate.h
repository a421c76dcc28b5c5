#pragma once

#include "model/capturerecord.h"
#include "model/settingsenums.h"
#include "platform/clock.h"
#include "shell/instancelock.h"
#include "windows/welcomewindow.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace QCoro {
template<typename T>
class Task;
}

class AboutController;
class AppModel;
class CaptureRoad;
class GlobalHotKeys;
class HUDPanel;
class OverlayController;
class Platform;
class ReviewController;
class ReviewTrayLink;
class StoreFiles;
class RunningProcesses;
class ScreenCapturer;
class ShareableContentCache;
class SettingsWindow;
class ShortcutController;
class StatusItemController;
class TrayController;
class TrayHostWatch;

// Creates and owns every long-lived object of the application, runs the
// launch sequence and connects the tray icon, the capture overlay and the
// global shortcuts to each other. Every callback it hands out holds it
// weakly. Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // How a second copy waits for an older one to let go of the tray.
    static constexpr int instanceChecks = 50;
    static constexpr Duration instanceCheckInterval = std::chrono::milliseconds(100);
    static constexpr Duration permissionPollInterval = std::chrono::seconds(2);
    static constexpr Duration tidyInterval = std::chrono::hours(1);
    static constexpr Duration readyMessageTime = std::chrono::seconds(3);

    enum class State { notLaunched, waiting, launching, running, quitting };
    Q_ENUM(State)

    // What the application runs on and where it keeps its files.
    struct Setup
    {
        Platform &platform;
        GlobalHotKeys &hotKeys;
        RunningProcesses &processes;
        QString settingsPath; // settings.json
        QString trayFolder; // "tobrinel" under the user's data folder
        QString executable; // our own program, by its absolute path, for the relaunch
        // Whether a system tray host is there now; empty: Qt's own answer.
        std::function<bool()> trayHostAvailable = {};
        // How long the overlay stays quiet before it gives its memory back;
        // empty: its own minute.
        std::optional<Duration> quietPeriod = {};
        // The tray store's file operations; empty: the real ones (tests make
        // them fail).
        std::shared_ptr<StoreFiles> storeFiles = {};
        // The desktop's thumbnail cache the tray keeps its thumbnails in
        // across launches; empty: none.
        QString thumbnailCache = {};
    };
    // The user's own files and this program.
    [[nodiscard]] static Setup standardSetup(Platform &platform, GlobalHotKeys &hotKeys,
                                             RunningProcesses &processes);
    // Logged when no system tray host shows the icon and its menu.
    [[nodiscard]] static QString trayHostMissingText();
    // The quiet period from TOBRINEL_QUIET_SECONDS (whole seconds, 1 to a
    // day), so that tests need not wait the real minute; else none.
    [[nodiscard]] static std::optional<Duration> quietPeriodFromEnvironment(const QString &value);
    // The lock a running instance holds: beside the tray it protects.
    [[nodiscard]] static QString instanceLockPath(const QString &trayFolder);

    explicit AppDelegate(Setup setup, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Starts the launch sequence and returns at once.
    void applicationDidFinishLaunching();
    // The launch sequence: wait for an older instance, load the tray, wire,
    // then the ready message or the welcome window. Tests await it.
    QCoro::Task<void> launch();
    // Checks for an older instance `instanceChecks` times, `instanceCheckInterval`
    // apart; true as soon as none holds the tray, false when one still does
    // after the last check.
    QCoro::Task<bool> waitForPreviousInstance();

    // Windows and notices of the application.
    void showWelcome();
    void openAbout();
    // Builds the settings window on the first call and keeps it; every call
    // refreshes the shortcuts and brings the window to the front.
    void openSettings();
    void relaunch();
    // A request to quit (the menu's Quit, SIGTERM, SIGINT, SIGHUP, the
    // session's end): the review closes at once and the tray's pending discard is
    // committed, then the application ends with 0, once the captures being
    // filed are in the store, the discarded ones deleted and the saves under
    // way have recorded their files (waiting at most `quitFilingWaitMs`).
    void quit();
    static constexpr int quitFilingWaitMs = 5000;
    // The end without the event loop's: the display went away (the X
    // server ended, with the session on it), or the process is ending
    // without the loop's end (Qt ends it at once when its own connection to
    // the X server breaks). The tray's pending discard is committed and the
    // store has carried out what it was handed before this returns (at most
    // `quitFilingWaitMs`); nothing is shown, nothing more is awaited.
    void endWithoutDisplay();
    void showCopied(const QImage &image, double scale);

    // The status item's capture entries and the capture shortcuts.
    void capture(ShortcutID id);
    void startCapture(CaptureMode mode);
    // The tray's start-batch sheet, shown with the tray, empty or not.
    void openStartBatchSheet();
    // Removes expired quick shots (hourly and on wake).
    void tidyQuickShots();
    // Removes the drags' and copies' files that other programs no longer
    // read (at the launch and at each quiet release).
    void tidyHandedFiles();
    // A tiny capture of the main display so the first real one is quick,
    // and the review window made ahead of its first open; only with the
    // permission and a main display.
    void warmUp();
    // What that warm-up runs: the overlay's on `display`, then the review's.
    static void warmUp(OverlayController &overlay, ReviewController *review, std::uint32_t display);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] Platform &platform() const { return m_setup.platform; }
    // Built once no older instance is left (null before).
    [[nodiscard]] AppModel *model() const { return m_model.get(); }
    [[nodiscard]] OverlayController *overlay() const { return m_overlay.get(); }
    [[nodiscard]] HUDPanel *hud() const { return m_hud.get(); }
    [[nodiscard]] ShortcutController *shortcuts() const { return m_shortcuts.get(); }
    [[nodiscard]] StatusItemController *statusItem() const { return m_statusItem.get(); }
    [[nodiscard]] TrayHostWatch *trayHostWatch() const { return m_trayHostWatch.get(); }
    [[nodiscard]] CaptureRoad *road() const { return m_road.get(); }
    [[nodiscard]] WelcomeWindow *welcomeWindow() const { return m_welcomeWindow.data(); }
    [[nodiscard]] AboutController *about() const { return m_about.get(); }
    [[nodiscard]] SettingsWindow *settingsWindow() const { return m_settingsWindow.get(); }
    // The tray's controller over the model, made on first use (wiring makes
    // it); null before the model exists.
    [[nodiscard]] TrayController *tray();
    // The review over the model and the tray, made on first use (making the
    // tray first); null before the model exists.
    [[nodiscard]] ReviewController *review();
    [[nodiscard]] const InstanceLock &instanceLock() const { return m_instance; }

signals:
    // The launch sequence has finished (the application runs).
    void launched();
    // The application should end with this code (the event loop's owner
    // quits); after a relaunch, or when an older instance would not let go.
    void terminateRequested(int exitCode);
    // One tidy of the quick shots finished.
    void quickShotsTidied();

protected:
    // Takes the application's quit requests (see quit()).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void wire();
    // Steps 4 to 7 of the wiring: the review's hooks and the tray's into it.
    void wireReview();
    void readyOrWelcome();
    // Deletes the captures whose discard still offers undo (at the end).
    void commitPendingDiscard();
    QCoro::Task<void> runTidy();
    void scheduleTidy();

    Setup m_setup;
    InstanceLock m_instance;
    State m_state = State::notLaunched;
    bool m_endedWithoutDisplay = false;
    // Declared in the order they are built; each may use those before it.
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ShareableContentCache> m_content;
    std::unique_ptr<ScreenCapturer> m_capturer;
    std::unique_ptr<OverlayController> m_overlay;
    std::unique_ptr<HUDPanel> m_hud;
    std::unique_ptr<CaptureRoad> m_road;
    std::unique_ptr<ShortcutController> m_shortcuts;
    std::unique_ptr<StatusItemController> m_statusItem;
    std::unique_ptr<TrayHostWatch> m_trayHostWatch;
    std::unique_ptr<AboutController> m_about;
    std::unique_ptr<TrayController> m_tray;
    std::unique_ptr<ReviewTrayLink> m_reviewLink;
    std::unique_ptr<ReviewController> m_review;
    QPointer<WelcomeWindow> m_welcomeWindow;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    Delay m_tidyTimer;
};
