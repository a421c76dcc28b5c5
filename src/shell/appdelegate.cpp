#include "shell/appdelegate.h"

#include "app/appmodel.h"
#include "capture/overlaycontroller.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "export/drawingkit.h"
#include "export/exportjob.h"
#include "export/handedfiles.h"
#include "export/sharedthumbnails.h"
#include "menubar/clipboardfiles.h"
#include "menubar/copiedmessage.h"
#include "menubar/hudpanel.h"
#include "menubar/shortcutcontroller.h"
#include "menubar/statusitemcontroller.h"
#include "menubar/trayhostwatch.h"
#include "platform/clock.h"
#include "platform/displays.h"
#include "platform/permission.h"
#include "platform/platform.h"
#include "platform/windowcapture.h"
#include "platform/workspace.h"
#include "review/editor/reviewcontroller.h"
#include "review/settings/reviewsettingsview.h"
#include "shell/captureroad.h"
#include "shell/reviewtraylink.h"
#include "shell/settingswindow.h"
#include "tray/controller/traycontroller.h"
#include "ui/keyboardreturn.h"
#include "ui/motion.h"
#include "windows/aboutcontroller.h"
#include "windows/capturesettingsview.h"
#include "windows/generalsettingsview.h"
#include "windows/welcomewindow.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcShell, "tobrinel.shell", QtInfoMsg)

std::optional<std::uint32_t> mainDisplay(const Platform &platform)
{
    const auto displays = platform.displays().displays();
    for (const auto &d : displays) {
        if (d.isMain)
            return d.id;
    }
    if (!displays.isEmpty())
        return displays.first().id;
    return std::nullopt;
}

// What the user is told of a setting the settings file would not take.
std::optional<QString> settingsFailureText(const std::optional<QString> &reason)
{
    if (!reason)
        return std::nullopt;
    return QStringLiteral("Settings not saved: ") + *reason;
}
} // namespace

AppDelegate::Setup AppDelegate::standardSetup(Platform &platform, GlobalHotKeys &hotKeys,
                                              RunningProcesses &processes)
{
    Setup setup{platform,
                hotKeys,
                processes,
                SettingsStore::standardPath(),
                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                    + QStringLiteral("/tobrinel"),
                QCoreApplication::applicationFilePath()};
    setup.quietPeriod = quietPeriodFromEnvironment(qEnvironmentVariable("TOBRINEL_QUIET_SECONDS"));
    setup.thumbnailCache = SharedThumbnails::desktopFolder();
    return setup;
}

std::optional<Duration> AppDelegate::quietPeriodFromEnvironment(const QString &value)
{
    bool ok = false;
    const int seconds = value.trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > 24 * 3600)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

QString AppDelegate::trayHostMissingText()
{
    return QStringLiteral("No system tray was found: the menu cannot be shown. Capture shortcuts still work; "
                          "install a tray host, such as the AppIndicator extension on GNOME.");
}

QString AppDelegate::instanceLockPath(const QString &trayFolder)
{
    return trayFolder + QStringLiteral("/instance.lock");
}

AppDelegate::AppDelegate(Setup setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup)), m_instance(instanceLockPath(m_setup.trayFolder))
{
    Motion::useWorkspace(&m_setup.platform.workspace());
    // Qt answers a quit request by closing every window and refuses it while
    // one stays up: the review fading out does, so the request would be lost.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    // Without a display there is no session to go on in: what was discarded
    // is deleted, and the application ends.
    connect(&m_setup.platform.workspace(), &Workspace::displayLost, this, [this] {
        endWithoutDisplay();
        emit terminateRequested(1);
    });
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        quit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::quit()
{
    if (m_state == State::quitting)
        return;
    // Closing keeps a text still being typed and gives the focus back.
    if (m_review)
        m_review->closeAtOnce();
    m_state = State::quitting;
    commitPendingDiscard();
    // Edits already handed to the store are finished when it goes; a capture
    // still being encoded, or a save's record of the files it wrote, is not
    // in it yet, and the loop must run for it to get there. Awaited on the
    // loop, bounded in case one hangs.
    if (!m_model || m_model->writesUnderWay() == 0) {
        emit terminateRequested(0);
        return;
    }
    auto ended = std::make_shared<bool>(false);
    auto end = [this, ended] {
        if (std::exchange(*ended, true))
            return;
        emit terminateRequested(0);
    };
    connect(m_model.get(), &AppModel::writesSettled, this, end, Qt::SingleShotConnection);
    QTimer::singleShot(quitFilingWaitMs, this, end);
}

AppDelegate::~AppDelegate()
{
    m_tidyTimer.cancel();
    delete m_welcomeWindow.data();
    // Its pages hold the settings and the shortcut controller.
    m_settingsWindow.reset();
    // The status item and the shortcuts call into the rest: they go first.
    m_trayHostWatch.reset();
    m_statusItem.reset();
    m_about.reset();
    m_shortcuts.reset();
    m_road.reset();
    m_hud.reset();
    m_overlay.reset();
    m_capturer.reset();
    m_content.reset();
    // The review's window and link reach into the tray.
    m_review.reset();
    m_reviewLink.reset();
    m_tray.reset();
    m_model.reset();
    Motion::useWorkspace(nullptr);
}

void AppDelegate::applicationDidFinishLaunching()
{
    launch();
}

QCoro::Task<void> AppDelegate::launch()
{
    if (m_state != State::notLaunched)
        co_return;
    QPointer<AppDelegate> self(this);
    m_state = State::waiting;
    const bool alone = co_await waitForPreviousInstance();
    if (!self)
        co_return;
    if (!alone) {
        // Two processes must never write one tray folder: this one leaves.
        qCWarning(lcShell).nospace() << "another instance (pid " << m_instance.holder().value_or(0)
                                     << ") still holds " << m_setup.trayFolder << "; quitting";
        m_state = State::quitting;
        emit terminateRequested(1);
        co_return;
    }
    m_state = State::launching;
    build();
    co_await m_model->load();
    if (!self)
        co_return;
    wire();
    readyOrWelcome();
    m_state = State::running;
    emit launched();
}

QCoro::Task<bool> AppDelegate::waitForPreviousInstance()
{
    QPointer<AppDelegate> self(this);
    for (int check = 1;; ++check) {
        if (m_instance.tryTake())
            co_return true;
        if (check >= instanceChecks)
            co_return false;
        // A sleep cut short (the clock going away) counts as slept.
        (void)co_await m_setup.platform.clock().sleep(instanceCheckInterval);
        if (!self)
            co_return false;
    }
}

void AppDelegate::build()
{
    Platform &platform = m_setup.platform;
    m_model = std::make_unique<AppModel>(platform, SettingsStore::open(m_setup.settingsPath), m_setup.trayFolder,
                                         nullptr, m_setup.storeFiles);
    m_model->setSharedThumbnailCache(m_setup.thumbnailCache);
    m_content = std::make_unique<ShareableContentCache>(platform);
    m_capturer = std::make_unique<ScreenCapturer>(platform, *m_content);
    m_overlay = std::make_unique<OverlayController>(platform, *m_capturer);
    if (m_setup.quietPeriod)
        m_overlay->setQuietPeriod(*m_setup.quietPeriod);
    m_hud = std::make_unique<HUDPanel>(platform.clock());
    // The tray's and the review's hooks are set below, once they exist.
    CaptureRoad::Hooks hooks;
    QPointer<AppDelegate> self(this);
    hooks.showWelcome = [self] {
        if (self)
            self->showWelcome();
    };
    m_road = std::make_unique<CaptureRoad>(platform, *m_model, *m_overlay, *m_hud, hooks);
    m_shortcuts = std::make_unique<ShortcutController>(m_model->settings(), m_setup.hotKeys, m_setup.processes);
    m_about = std::make_unique<AboutController>(platform);
}

TrayController *AppDelegate::tray()
{
    if (!m_tray && m_model) {
        m_tray = std::make_unique<TrayController>(*m_model, m_setup.hotKeys);
        m_tray->setSharedThumbnailCache(m_setup.thumbnailCache);
    }
    return m_tray.get();
}

ReviewController *AppDelegate::review()
{
    if (!m_review && tray()) {
        m_reviewLink = std::make_unique<ReviewTrayLink>(*m_tray);
        m_reviewLink->reviewWindow = [this] { return m_review ? m_review->window() : nullptr; };
        m_review = std::make_unique<ReviewController>(*m_model, *m_reviewLink);
        m_review->setCapturer(m_capturer.get());
    }
    return m_review.get();
}

void AppDelegate::wireReview()
{
    QPointer<AppDelegate> self(this);
    ReviewController *reviewController = review();
    if (!reviewController)
        return;
    // 4. The review's own hooks.
    reviewController->openSettings = [self] {
        if (self)
            self->openSettings();
    };
    reviewController->isCapturing = [self] { return self && self->m_overlay && self->m_overlay->isActive(); };
    // 5. The tray's hooks into the review.
    const auto isReviewOpen = [self] { return self && self->m_review && self->m_review->isReviewOpen(); };
    m_tray->openReview = [self](const QUuid &capture) {
        if (self && self->review())
            self->m_review->open(capture);
    };
    m_tray->isReviewOpen = isReviewOpen;
    m_tray->expectReview = [self](const QUuid &capture) {
        if (self && self->review())
            self->m_review->expectOpen(capture);
    };
    m_tray->reviewFooter = [self](TrayFooterAction action, const QList<QUuid> &ids) {
        return self && self->m_review && self->m_review->handleFooter(action, ids);
    };
    m_tray->didDiscard = [self](const QSet<QUuid> &ids) {
        if (self && self->m_review)
            self->m_review->trayDidDiscard(ids);
    };
    m_road->hooks().openReview = [self](QUuid capture, const CaptureHandover &handover) {
        if (self && self->review())
            self->m_review->open(capture, handover);
    };
    m_road->hooks().isReviewOpen = isReviewOpen;
    // 6. The displays or their free areas changed.
    connect(&m_setup.platform.displays(), &Displays::displaysChanged, reviewController,
            &ReviewController::fitWindowToScreen);
    // Pictures decoded ahead for an open go at the quiet release.
    connect(m_overlay.get(), &OverlayController::quietPeriodEnded, reviewController,
            &ReviewController::releaseDecodedAhead);
    reviewController->setDecodedAheadLifetime(m_overlay->quietPeriod());
    // 7. The "Copied" card for a capture copied from the review.
    reviewController->showCopied = [self](const QImage &image, double scale) {
        if (self)
            self->showCopied(image, scale);
    };
}

void AppDelegate::wire()
{
    QPointer<AppDelegate> self(this);
    // The tray's hooks: the settings window (the review's come below).
    if (TrayController *trayController = tray()) {
        trayController->openSettings = [self] {
            if (self)
                self->openSettings();
        };
    }
    // A setting the file would not take: the settings window says so while
    // it is open, else the tray does (a tray's size or edge, the review's
    // tools). The setting itself shows its old value again.
    AppSettings &settings = m_model->settings();
    connect(&settings, &AppSettings::writeFailureChanged, this, [this, &settings] {
        if (m_settingsWindow)
            m_settingsWindow->setWriteFailure(settingsFailureText(settings.writeFailure()));
    });
    connect(&settings, &AppSettings::writeFailed, this, [this](const QString &reason) {
        if (m_settingsWindow && m_settingsWindow->isVisible())
            return;
        if (TrayController *trayController = tray())
            trayController->showFeedback(
                TrayController::Feedback::make(*settingsFailureText(reason), TrayController::Feedback::Icon::warning),
                TrayController::warningToastTime);
    });
    // A capture's pointer picture, stored after filing, changes its thumbnail.
    m_road->hooks().refreshThumbnails = [self](QList<QUuid> ids) {
        if (self && self->m_tray)
            self->m_tray->refreshThumbnails(ids);
    };
    // A capture that could not be filed, or copied, is told in the tray.
    m_road->hooks().tell = [self](const QString &text) {
        if (self && self->m_tray)
            self->m_tray->tellRefusal(text);
    };
    // Each filed capture reaches the tray; a quick shot quietly.
    m_road->hooks().captureArrived = [self](QUuid id, bool quiet) {
        if (self && self->m_tray)
            self->m_tray->captureArrived(id, quiet);
    };
    // At the quiet release the tray keeps only the thumbnails it shows, or
    // showed last when hidden, and the review's chip shadows go.
    connect(m_overlay.get(), &OverlayController::quietPeriodEnded, this, [self] {
        releaseChipShadows();
        if (self && self->m_tray)
            self->m_tray->giveBackThumbnails();
        if (self)
            self->tidyHandedFiles();
    });

    // 4 to 7. The review.
    wireReview();

    // 1. The tray icon's menu.
    StatusItemActions actions;
    actions.capture = [self](ShortcutID id) {
        if (self)
            self->capture(id);
    };
    actions.endBatch = [self] {
        if (self)
            self->m_model->endBatch();
    };
    actions.startBatch = [self] {
        if (self)
            self->openStartBatchSheet();
    };
    actions.revealBatch = [self](QUuid batch) {
        if (self && self->m_tray)
            self->m_tray->revealBatch(batch);
    };
    actions.revealQuickShots = [self] {
        if (self && self->m_tray)
            self->m_tray->revealQuickShots();
    };
    actions.openAbout = [self] {
        if (self)
            self->openAbout();
    };
    actions.openSettings = [self] {
        if (self)
            self->openSettings();
    };
    actions.openPermission = [self] {
        if (self)
            self->showWelcome();
    };
    actions.relaunch = [self] {
        if (self)
            self->relaunch();
    };
    actions.isTrayShown = [self] { return self && self->m_tray && self->m_tray->isShown(); };
    actions.pendingDiscard = [self] {
        return self && self->m_tray ? self->m_tray->pendingDiscard() : QSet<QUuid>();
    };
    m_statusItem = std::make_unique<StatusItemController>(*m_model, *m_shortcuts, actions);
    if (m_tray)
        connect(m_tray.get(), &TrayController::pendingDiscardChanged, m_statusItem.get(),
                &StatusItemController::pendingDiscardChanged);
    // Without a tray host the icon and its menu show nowhere, and nothing
    // else would say why; the shortcuts work all the same.
    m_trayHostWatch = std::make_unique<TrayHostWatch>(
        m_setup.platform.clock(),
        m_setup.trayHostAvailable ? m_setup.trayHostAvailable : [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    connect(m_trayHostWatch.get(), &TrayHostWatch::settled, this, [self](bool found) {
        // The host may announce the colours its icons are to use.
        if (found && self && self->m_statusItem)
            self->m_statusItem->refreshIcon();
        if (found)
            qCDebug(lcShell) << "system tray found";
        else
            qCWarning(lcShell).noquote() << trayHostMissingText();
    });
    m_trayHostWatch->start();

    // 2. The overlay leaves the open menu in captures and closes it.
    m_overlay->openMenuWindows = [self] {
        if (!self || !self->m_statusItem)
            return QSet<std::uint32_t>();
        return self->m_statusItem->menuWindowIDs();
    };
    m_overlay->closeMenu = [self] {
        if (self && self->m_statusItem && self->m_statusItem->isMenuOpen())
            self->m_statusItem->closeMenu();
    };

    // 8. The global shortcuts.
    const auto captureAction = [self](CaptureMode mode) {
        return [self, mode] {
            if (self)
                self->startCapture(mode);
        };
    };
    m_shortcuts->setAction(ShortcutID::captureArea, captureAction(CaptureMode::area));
    m_shortcuts->setAction(ShortcutID::captureWindow, captureAction(CaptureMode::window));
    m_shortcuts->setAction(ShortcutID::captureScreen, captureAction(CaptureMode::screen));
    m_shortcuts->setAction(ShortcutID::startBatch, [self] {
        if (self)
            self->openStartBatchSheet();
    });
    m_shortcuts->setAction(ShortcutID::showTray, [self] {
        if (self)
            self->capture(ShortcutID::showTray);
    });
    m_shortcuts->refresh();

    // 9. The permission, 10. the warm-up.
    m_model->permission().startPolling(permissionPollInterval);
    warmUp();

    // 11. The end of an overlay run.
    m_overlay->onConfirm = [self](const OverlayResult &result) {
        if (self)
            self->m_road->captureConfirmed(result);
    };
    m_overlay->onCancel = [self] {
        if (self)
            self->m_road->captureCancelled();
    };

    // 12. Coming to the front: the permission may have changed, and another
    // program may have let go of a shortcut.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s != Qt::ApplicationActive)
                return;
            m_model->permission().refresh();
            m_shortcuts->refresh();
        });
    }

    // 13. Waking from sleep, 14. the hourly tidy.
    connect(&m_setup.platform.workspace(), &Workspace::didWake, this, [this] {
        tidyQuickShots();
        warmUp();
    });
    scheduleTidy();
    // The files earlier runs handed out, once old enough.
    tidyHandedFiles();
}

void AppDelegate::readyOrWelcome()
{
    AppSettings &settings = m_model->settings();
    if (m_model->permission().state() != PermissionMonitor::State::on) {
        showWelcome();
        return;
    }
    if (!settings.showReadyAfterRelaunch())
        return;
    settings.removeShowReadyAfterRelaunch();
    QStringList chips;
    const auto shortcut = settings.shortcuts().value(ShortcutID::captureArea);
    if (shortcut)
        chips = shortcut->symbols();
    m_hud->showReady(chips, readyMessageTime);
}

void AppDelegate::capture(ShortcutID id)
{
    if (id == ShortcutID::showTray) {
        if (TrayController *t = tray())
            t->toggle();
        return;
    }
    if (m_road)
        m_road->startCapture(id);
}

void AppDelegate::openStartBatchSheet()
{
    if (m_tray)
        m_tray->showSheet(TraySheet::startBatch());
}

void AppDelegate::startCapture(CaptureMode mode)
{
    if (m_road)
        m_road->startCapture(mode);
}

void AppDelegate::showWelcome()
{
    if (!m_model)
        return;
    if (!m_welcomeWindow) {
        PermissionMonitor &permission = m_model->permission();
        QPointer<AppDelegate> self(this);
        WelcomeActions actions;
        actions.openSettings = [self] {
            // X11 has no settings page for screen recording: asking is all.
            if (self && self->m_model)
                self->m_model->permission().requestAccess();
        };
        actions.later = [self] {
            if (self && self->m_welcomeWindow)
                self->m_welcomeWindow->close();
        };
        actions.relaunch = [self] {
            if (self)
                self->relaunch();
        };
        auto *window = new WelcomeWindow(permission, permission.wasRevoked(), std::move(actions));
        KeyboardReturn::follow(window, m_setup.platform);
        // Forgotten as it closes, so that the next request builds a new one.
        connect(window, &WelcomeWindow::closed, this, [this, window] {
            if (m_welcomeWindow == window)
                m_welcomeWindow = nullptr;
        });
        m_welcomeWindow = window;
    }
    m_welcomeWindow->present();
}

void AppDelegate::openSettings()
{
    if (!m_model || !m_shortcuts)
        return;
    m_shortcuts->refresh();
    if (!m_settingsWindow) {
        AppSettings &settings = m_model->settings();
        Workspace &workspace = m_setup.platform.workspace();
        auto *general = new GeneralSettingsView(settings, workspace, m_setup.executable,
                                                AppSettings::userDatabaseHome());
        auto *capture = new CaptureSettingsView(settings, *m_shortcuts, m_setup.hotKeys, workspace);
        auto *review = new ReviewSettingsView(settings);
        Platform &platform = m_setup.platform;
        m_settingsWindow = std::make_unique<SettingsWindow>(
            QList<SettingsWindow::Page>{{QStringLiteral("General"), BoardGlyph::gear, general},
                                        {QStringLiteral("Capture"), BoardGlyph::keyboard, capture},
                                        {QStringLiteral("Review"), BoardGlyph::pencil, review}},
            [&platform](std::uint32_t window, bool above) { platform.windowCapture().setKeepAbove(window, above); });
        m_settingsWindow->setActivate([&platform](std::uint32_t window) { platform.windowCapture().activate(window); });
        // Closed, it gives the keyboard back to what had it: another program,
        // or the tray that opened it.
        KeyboardReturn::follow(m_settingsWindow.get(), platform);
        // Above ordinary windows only while the review holds the tray: once
        // it closes, a save-as or its folder chooser is not left behind it.
        if (m_tray) {
            SettingsWindow *window = m_settingsWindow.get();
            TrayController *tray = m_tray.get();
            connect(tray, &TrayController::reviewHoldsChanged, window,
                    [window, tray] { window->setAboveReview(tray->reviewHolds()); });
        }
        m_settingsWindow->setWriteFailure(settingsFailureText(settings.writeFailure()));
    }
    // Above the review window while it is open (and not closing).
    const bool aboveReview = m_review && m_review->isReviewOpen();
    m_settingsWindow->present(aboveReview);
}

void AppDelegate::openAbout()
{
    if (m_about)
        m_about->show();
}

void AppDelegate::showCopied(const QImage &image, double scale)
{
    if (!m_hud)
        return;
    const auto display = mainDisplay(m_setup.platform);
    if (!display)
        return;
    Rect frame;
    for (const auto &d : m_setup.platform.displays().displays()) {
        if (d.id == *display)
            frame = d.visibleFrame();
    }
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return;
    const QUrl file = data->urls().first();
    auto *message = new CopiedMessageController(m_setup.platform, image, file, frame, false, {}, scale);
    m_hud->showCopied(message);
}

void AppDelegate::relaunch()
{
    if (!m_model)
        return;
    m_model->settings().setShowReadyAfterRelaunch(true);
    // Our own program by its absolute path, with no shell between.
    if (!QProcess::startDetached(m_setup.executable, {})) {
        qCWarning(lcShell) << "relaunch failed: could not start" << m_setup.executable;
        m_setup.platform.workspace().beep();
        return;
    }
    m_state = State::quitting;
    commitPendingDiscard();
    emit terminateRequested(0);
}

void AppDelegate::endWithoutDisplay()
{
    // Told by our connection, then by the process's end that Qt's loop
    // brings about right after: the work is done once.
    if (std::exchange(m_endedWithoutDisplay, true))
        return;
    m_state = State::quitting;
    commitPendingDiscard();
    if (m_model && !m_model->waitForStore(quitFilingWaitMs))
        qCWarning(lcShell) << "the tray folder's writes did not finish as the application ended";
    // The store's answers wait for a turn of the loop that may never come:
    // handed over now, a write it refused is logged as every other is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
}

void AppDelegate::commitPendingDiscard()
{
    // What the user discarded is deleted as the application ends, not kept
    // for an undo that can no longer come: else the next run shows it
    // again. The delete is a write under way that a quit waits for; one the
    // disk refuses is logged and the capture stays.
    if (m_tray)
        m_tray->commitDiscard();
}

void AppDelegate::warmUp()
{
    if (!m_overlay || !m_setup.platform.permission().isScreenRecordingGranted())
        return;
    const auto display = mainDisplay(m_setup.platform);
    if (!display)
        return;
    warmUp(*m_overlay, review(), *display);
}

void AppDelegate::warmUp(OverlayController &overlay, ReviewController *review, std::uint32_t display)
{
    (void)overlay.warmUp(display);
    // Its buffer goes at the quiet release, which the overlay's warm-up
    // starts once its own jobs are done.
    if (review)
        review->warmUp();
}

void AppDelegate::tidyQuickShots()
{
    if (m_model)
        runTidy();
}

QCoro::Task<void> AppDelegate::runTidy()
{
    QPointer<AppDelegate> self(this);
    const TrayEdit edit = co_await m_model->pruneExpiredQuickShots();
    if (!self)
        co_return;
    if (!edit.ok)
        qCWarning(lcShell) << "removing expired quick shots failed:" << edit.error;
    emit quickShotsTidied();
}

void AppDelegate::tidyHandedFiles()
{
    const QDateTime now = m_setup.platform.clock().wallTime();
    HandedFiles::prune(DragFiles::root(), now);
    HandedFiles::prune(ClipboardFiles::root(), now);
}

void AppDelegate::scheduleTidy()
{
    m_tidyTimer = m_setup.platform.clock().schedule(tidyInterval, [this] {
        tidyQuickShots();
        scheduleTidy();
    });
}
