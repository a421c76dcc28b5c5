#include "shell/appdelegate.h"
#include "shell/settingswindow.h"
#include "ui/settingskit.h"
#include "ui/theme.h"
#include "windows/adjustkeyrecorder.h"
#include "windows/capturesettingsview.h"
#include "windows/ratioseditor.h"
#include <QApplication>
#include <QBackingStore>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include "ui/settingspage.h"

#include "shell/captureroad.h"
#include "review/canvas/canvasview.h"
#include "review/editor/reviewcontroller.h"
#include "review/window/reviewhostingview.h"
#include "review/window/reviewhudwindow.h"
#include "review/window/reviewview.h"

#include "app/appmodel.h"
#include "capture/overlaycontroller.h"
#include "export/drawingkit.h"
#include "export/imageencoder.h"
#include "export/sharedthumbnails.h"
#include "menubar/copiedmessage.h"
#include "menubar/hudpanel.h"
#include "menubar/readymessage.h"
#include "menubar/shortcutcontroller.h"
#include "menubar/statusitemcontroller.h"
#include "model/shortcutslot.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/virtual/virtualprocesses.h"
#include "store/storefixtures.h"
#include "support/capturelog.h"
#include "support/filesizelimit.h"
#include "support/pixels.h"
#include "support/coro.h"
#include "support/spinuntil.h"
#include "support/tempdir.h"
#include "support/virtualdesktop.h"
#include "tray/controller/traycontroller.h"
#include "tray/views/traycardparts.h"
#include "tray/views/capturecell.h"
#include "tray/views/trayscene.h"
#include "ui/sizedfont.h"
#include "tray/x11mouse.h"
#include "tray/panel/traypanel.h"
#include "ui/buttons.h"
#include "windows/aboutcontroller.h"
#include "windows/aboutwindow.h"
#include "windows/saveascontroller.h"
#include "windows/welcomewindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::spinUntil;

namespace {

const QDateTime kNow = QDateTime(QDate(2025, 3, 14), QTime(9, 30, 0), Qt::UTC);

QByteArray smallPng()
{
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    return *ImageEncoder::encode(img, ImageFormat::png, 1, 0.9);
}

// Every file under a folder with its size, time and contents.
QMap<QString, QByteArray> listing(const QString &root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray line = QByteArray::number(info.size()) + ' '
                          + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
        QFile f(path);
        if (info.isFile() && f.open(QIODevice::ReadOnly))
            line += ' ' + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
        out.insert(path, line);
    }
    return out;
}

class Shell : public testing::Test
{
protected:
    Shell() { platform->virtualClock().setWallTime(kNow); }
    ~Shell() override
    {
        if (delegate && delegate->overlay())
            delegate->overlay()->teardown();
        delegate.reset();
        QCoreApplication::processEvents();
    }

    QString trayFolder() const { return dir.file(QStringLiteral("data/tobrinel")); }
    QString settingsPath() const { return dir.file(QStringLiteral("config/settings.json")); }

    void make(const QString &executable = QStringLiteral("/bin/true"))
    {
        AppDelegate::Setup setup{
            *platform, hotKeys, processes, settingsPath(), trayFolder(), executable, trayHostAvailable};
        setup.storeFiles = storeFiles;
        setup.thumbnailCache = thumbnailCache;
        delegate = std::make_unique<AppDelegate>(std::move(setup));
        terminations = std::make_unique<QSignalSpy>(delegate.get(), &AppDelegate::terminateRequested);
    }

    // A confirmed area of 100 × 50 green pixels at (10, 20) on the first display.
    [[nodiscard]] OverlayResult greenArea() const
    {
        OverlayResult result;
        result.mode = CaptureMode::area;
        result.screen = DisplayInfo::from(platform->displays().displays().first());
        result.rect = {10, 20, 100, 50};
        result.image = testsupport::solidImage(QSize(100, 50), Qt::green);
        result.takenAt = kNow;
        return result;
    }

    void launch(const QString &executable = QStringLiteral("/bin/true"))
    {
        make(executable);
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(spinUntil([&] { return delegate->state() == AppDelegate::State::running; }));
    }

    // Settings as an earlier run left them.
    void editSettings(const std::function<void(AppSettings &)> &edit)
    {
        AppSettings settings(SettingsStore::open(settingsPath()));
        edit(settings);
    }

    // A capture filed by an earlier run, `age` before now.
    QUuid fileEarlier(CaptureDestination destination, std::chrono::seconds age)
    {
        AppModel model(*platform, SettingsStore::inMemory(), trayFolder());
        testsupport::waitFor(model.load());
        const CaptureRecord record = CaptureRecord::make(QUuid::createUuid(), kNow.addSecs(-age.count()),
                                                         CaptureMode::area, 4, 4, 1, std::nullopt,
                                                         CaptureStatus::new_);
        EXPECT_TRUE(testsupport::waitFor(model.store().add(smallPng(), record, destination, 1800, false)).ok());
        return record.id;
    }

    void advance(Duration d) { platform->virtualClock().advance(d); }

    // A capture confirmed now through the running delegate; its id.
    QUuid fileNow(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        OverlayResult result = greenArea();
        result.modifiers = modifiers;
        QSignalSpy filed(delegate->road(), &CaptureRoad::resultFiled);
        delegate->overlay()->onConfirm(result);
        EXPECT_TRUE(spinUntil([&] { return filed.count() == 1; }));
        return filed.value(0).value(0).toUuid();
    }

    testsupport::TempDir dir;
    std::unique_ptr<VirtualPlatform> platform = testsupport::makeVirtualPlatform({{{0, 0, 800, 600}}});
    VirtualHotKeys hotKeys;
    VirtualRunningProcesses processes;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QSignalSpy> terminations;
    std::function<bool()> trayHostAvailable; // empty: Qt's answer (none offscreen)
    std::shared_ptr<StoreFiles> storeFiles; // empty: the real ones
    QString thumbnailCache; // empty: none kept
};

// Thumbnails of captures that left while no run could forget them ----------

namespace {

// Where the desktop keeps thumbnails of `file` at each size: ours at "large"
// and "x-large", a file manager's at "normal" and "xx-large".
QStringList thumbnailsOf(const QString &cache, const QString &file)
{
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(SharedThumbnails::fileUri(file), QCryptographicHash::Md5).toHex());
    QStringList paths;
    for (const char *size : {"normal", "large", "x-large", "xx-large"})
        paths << cache + u'/' + QLatin1String(size) + u'/' + name + QStringLiteral(".png");
    return paths;
}

bool anyExists(const QStringList &paths)
{
    return std::any_of(paths.cbegin(), paths.cend(), [](const QString &p) { return QFileInfo::exists(p); });
}

} // namespace

// A discard noted just before the application was killed, and a capture
// whose folder was removed while it was not running: the next launch leaves
// no thumbnail of either in the desktop's cache, nor a thumbnail write a kill
// cut short; the thumbnails of the capture that stays, and another program's
// file, stay.
TEST_F(Shell, TheNextLaunchLeavesNoThumbnailOfCapturesThatLeftWhileItWasNotRunning)
{
    thumbnailCache = dir.file(QStringLiteral("cache/thumbnails"));
    const QUuid noted = fileEarlier(CaptureDestination::batch(false), 300s);
    const QUuid removed = fileEarlier(CaptureDestination::batch(false), 200s);
    const QUuid stays = fileEarlier(CaptureDestination::quickShot(), 100s);
    const auto imageOf = [&](const QUuid &id) {
        return trayFolder() + QStringLiteral("/captures/") + json::uuidText(id) + QStringLiteral("/original.png");
    };
    QHash<QUuid, QStringList> thumbs;
    for (const QUuid &id : {noted, removed, stays}) {
        thumbs[id] = thumbnailsOf(thumbnailCache, imageOf(id));
        const std::optional<SharedThumbnails::Key> key = SharedThumbnails::keyOf(imageOf(id));
        ASSERT_TRUE(key);
        const QImage small = testsupport::solidImage(QSize(4, 4), Qt::red);
        ASSERT_TRUE(SharedThumbnails::write(thumbnailCache, *key, SharedThumbnails::kLarge, small));
        ASSERT_TRUE(SharedThumbnails::write(thumbnailCache, *key, SharedThumbnails::kXLarge, small));
        for (const QString &other : {thumbs[id][0], thumbs[id][3]}) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(other).path()));
            ASSERT_TRUE(QFile::copy(thumbs[id][1], other));
        }
    }
    // The kill came right after the discard was noted: the index still lists it.
    ASSERT_TRUE(storefixtures::writeFile(
        trayFolder() + QStringLiteral("/deleting.json"),
        "{\"captureIDs\": [\"" + json::uuidText(noted).toLatin1() + "\"], \"version\": 1}"));
    ASSERT_TRUE(QDir(trayFolder() + QStringLiteral("/captures/") + json::uuidText(removed)).removeRecursively());
    // A thumbnail of ours written but not yet renamed when a kill came, and
    // another program's under a name of that form.
    const QString leftover = thumbs[stays][1] + QStringLiteral(".k3Xq7Z");
    ASSERT_TRUE(QFile::copy(thumbs[stays][1], leftover));
    const QString foreign = thumbs[stays][2] + QStringLiteral(".Ab12Cd");
    ASSERT_TRUE(storefixtures::writeFile(foreign, QByteArray("\x89PNG\r\n\x1a\n", 8) + "another program's"));

    launch();
    const TraySnapshot &tray = delegate->model()->tray();
    EXPECT_EQ(tray.index.allCaptureIDs(), QList<QUuid>{stays});
    EXPECT_TRUE(spinUntil([&] { return !anyExists(thumbs[noted]) && !anyExists(thumbs[removed]); }))
        << "thumbnails of captures that left stayed in the desktop's cache";
    EXPECT_TRUE(spinUntil([&] { return !QFileInfo::exists(leftover); })) << "a half-written thumbnail of ours stayed";
    for (const QString &path : std::as_const(thumbs[stays]))
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(foreign));
}

// Launch ----------------------------------------------------------------------

TEST_F(Shell, AloneItLoadsTheTrayWiresTheShortcutsAndShowsNothing)
{
    launch();
    EXPECT_TRUE(QFileInfo(trayFolder() + QStringLiteral("/captures")).isDir());
    EXPECT_TRUE(delegate->instanceLock().isHeld());
    ASSERT_NE(delegate->statusItem(), nullptr);
    // The default shortcuts of the three captures and of the tray.
    EXPECT_EQ(hotKeys.registered().size(), 4u);
    EXPECT_TRUE(hotKeys.isRegistered(*defaultShortcut(ShortcutID::captureArea)));
    EXPECT_EQ(delegate->hud()->panel(), nullptr);
    EXPECT_EQ(delegate->welcomeWindow(), nullptr);
    EXPECT_EQ(terminations->count(), 0);
    // The main display was warmed up for the first capture.
    EXPECT_EQ(platform->virtualScreenGrabber().grabCount(), 1);
}

// A desktop without a tray host shows neither the icon nor its menu: the log
// says so once, unless a host turns up while the desktop is still starting.
TEST_F(Shell, WithoutATrayHostTheLogSaysSoOnce)
{
    struct Case
    {
        const char *name;
        std::optional<Duration> hostAt;
        bool warned;
    };
    for (const Case &c : {Case{"never", std::nullopt, true}, Case{"after two seconds", 2s, false},
                          Case{"at launch", 0s, false}, Case{"after ten seconds", 10s, true}}) {
        SCOPED_TRACE(c.name);
        testsupport::CaptureLog log("tobrinel.shell");
        Duration elapsed = 0s;
        trayHostAvailable = [&] { return c.hostAt && elapsed >= *c.hostAt; };
        launch();
        for (int i = 0; i < 30; ++i) {
            elapsed += 500ms;
            advance(500ms);
        }
        const QStringList warnings = log.lines().filter(QStringLiteral("tray"), Qt::CaseInsensitive);
        if (c.warned) {
            EXPECT_EQ(warnings, QStringList{AppDelegate::trayHostMissingText()});
            EXPECT_EQ(AppDelegate::trayHostMissingText(),
                      QStringLiteral("No system tray was found: the menu cannot be shown. Capture shortcuts "
                                     "still work; install a tray host, such as the AppIndicator extension on GNOME."));
        } else {
            EXPECT_FALSE(log.lines().contains(AppDelegate::trayHostMissingText()));
        }
        // Nothing else changes: no window is made for it, and the shortcuts hold.
        EXPECT_EQ(delegate->welcomeWindow(), nullptr);
        EXPECT_TRUE(hotKeys.isRegistered(*defaultShortcut(ShortcutID::captureArea)));
        const QWidgetList windows = QApplication::topLevelWidgets();
        EXPECT_TRUE(std::none_of(windows.cbegin(), windows.cend(), [](const QWidget *w) { return w->isVisible(); }));
        delegate->overlay()->teardown();
        delegate.reset();
        QCoreApplication::processEvents();
    }
}

TEST_F(Shell, TheLaunchedDelegateHoldsOneTrayOverItsModel)
{
    make();
    EXPECT_EQ(delegate->tray(), nullptr); // no model yet
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(spinUntil([&] { return delegate->state() == AppDelegate::State::running; }));
    TrayController *tray = delegate->tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(&tray->model(), delegate->model());
    EXPECT_EQ(delegate->tray(), tray);
}

TEST_F(Shell, ASecondInstanceGoesOnAtTheFirstCheckAfterTheOlderOneEnds)
{
    InstanceLock older(AppDelegate::instanceLockPath(trayFolder()));
    ASSERT_TRUE(older.tryTake());
    make();
    delegate->applicationDidFinishLaunching();
    advance(2s); // checks at 0, 0.1, ..., 2.0 s
    EXPECT_EQ(delegate->state(), AppDelegate::State::waiting);
    EXPECT_EQ(delegate->model(), nullptr);
    advance(50ms);
    older.release();
    advance(40ms);
    EXPECT_EQ(delegate->state(), AppDelegate::State::waiting);
    advance(10ms); // the check at 2.1 s
    EXPECT_NE(delegate->state(), AppDelegate::State::waiting);
    ASSERT_TRUE(spinUntil([&] { return delegate->state() == AppDelegate::State::running; }));
    EXPECT_EQ(terminations->count(), 0);
}

TEST_F(Shell, ASecondInstanceLeavesTheTrayUntouchedWhenTheOlderOneStays)
{
    fileEarlier(CaptureDestination::batch(false), 60s);
    fileEarlier(CaptureDestination::quickShot(), std::chrono::hours(30)); // expired: a load would remove it
    editSettings([](AppSettings &s) { s.setShowReadyAfterRelaunch(true); });
    const auto before = listing(dir.path());
    ASSERT_FALSE(before.isEmpty());

    InstanceLock older(AppDelegate::instanceLockPath(trayFolder()));
    ASSERT_TRUE(older.tryTake());
    const auto locked = listing(dir.path());
    make();
    delegate->applicationDidFinishLaunching();
    advance(4890ms); // 49 checks so far: 0 … 4.8 s
    EXPECT_EQ(terminations->count(), 0);
    advance(10ms); // the 50th check, at 4.9 s
    ASSERT_EQ(terminations->count(), 1);
    EXPECT_EQ(terminations->at(0).at(0).toInt(), 1);
    EXPECT_EQ(delegate->state(), AppDelegate::State::quitting);
    EXPECT_EQ(delegate->model(), nullptr);
    advance(10s);
    QCoreApplication::processEvents();
    EXPECT_EQ(listing(dir.path()), locked);
    EXPECT_EQ(terminations->count(), 1);
    EXPECT_TRUE(hotKeys.registered().empty());
}

// The ready message or the welcome window ----------------------------------------

struct ReadyCase
{
    const char *name;
    bool permission;
    bool keySet;
    bool areaShortcut;
    bool readyShown;
    QStringList chips;
    bool keyAfter;
};

class ReadyAfterRelaunch : public Shell, public testing::WithParamInterface<ReadyCase>
{
};

TEST_P(ReadyAfterRelaunch, ShowsTheReadyMessageOnlyWithThePermission)
{
    const ReadyCase c = GetParam();
    editSettings([&](AppSettings &s) {
        if (c.keySet)
            s.setShowReadyAfterRelaunch(true);
        if (!c.areaShortcut)
            s.setCombo(std::nullopt, ShortcutID::captureArea, false);
    });
    platform->virtualPermission().setGranted(c.permission);
    launch();

    auto *ready = qobject_cast<ReadyMessage *>(delegate->hud()->panel());
    EXPECT_EQ(ready != nullptr, c.readyShown);
    if (ready) {
        EXPECT_EQ(ready->shortcut(), c.chips);
        ASSERT_TRUE(delegate->hud()->hideTask().deadline());
        EXPECT_EQ(*delegate->hud()->hideTask().deadline() - platform->clock().now(), Duration(3s));
        advance(2900ms);
        EXPECT_NE(delegate->hud()->panel(), nullptr);
        advance(100ms);
        EXPECT_EQ(delegate->hud()->panel(), nullptr);
    }
    EXPECT_EQ(SettingsStore::open(settingsPath()).contains(AppSettings::showReadyAfterRelaunchKey()), c.keyAfter);
    // Without the permission the welcome window asks for it.
    EXPECT_EQ(delegate->welcomeWindow() != nullptr, !c.permission);
}

INSTANTIATE_TEST_SUITE_P(
    Launch, ReadyAfterRelaunch,
    testing::Values(
        ReadyCase{"OnWithShortcut", true, true, true, true, {"Ctrl", "Alt", "Shift", "4"}, false},
        ReadyCase{"OnWithoutShortcut", true, true, false, true, {}, false},
        ReadyCase{"OnKeyUnset", true, false, true, false, {}, false},
        ReadyCase{"OffKeySet", false, true, true, false, {}, true}),
    [](const testing::TestParamInfo<ReadyCase> &info) { return std::string(info.param.name); });

// Wiring ----------------------------------------------------------------------

TEST_F(Shell, TheCaptureShortcutAndTheMenuStartTheOverlay)
{
    launch();
    EXPECT_TRUE(hotKeys.press(*defaultShortcut(ShortcutID::captureWindow)));
    EXPECT_TRUE(delegate->overlay()->isActive());
    EXPECT_EQ(delegate->overlay()->session().mode, CaptureMode::window);
    delegate->overlay()->cancel();
    advance(1s);

    for (const StatusMenuItem &item : delegate->statusItem()->menuItems()) {
        if (item.title == QStringLiteral("Capture screen") && item.handler)
            item.handler();
    }
    EXPECT_TRUE(delegate->overlay()->isActive());
    EXPECT_EQ(delegate->overlay()->session().mode, CaptureMode::screen);
    // The open menu's windows: none while it is closed.
    EXPECT_TRUE(delegate->overlay()->openMenuWindows().isEmpty());
}

TEST_F(Shell, ShowTrayInTheMenuAndItsShortcutToggleTheTray)
{
    fileEarlier(CaptureDestination::batch(false), 60s);
    launch();
    auto menuItem = [&](const QString &title) -> std::optional<StatusMenuItem> {
        for (const StatusMenuItem &item : delegate->statusItem()->menuItems()) {
            if (item.title == title)
                return item;
        }
        return std::nullopt;
    };
    const std::optional<StatusMenuItem> show = menuItem(QStringLiteral("Show tray"));
    ASSERT_TRUE(show && show->handler);
    show->handler();
    TrayController *tray = delegate->tray();
    EXPECT_TRUE(tray->isShown());
    EXPECT_TRUE(tray->panel().isVisible());
    EXPECT_TRUE(menuItem(QStringLiteral("Hide tray")));

    EXPECT_TRUE(hotKeys.press(*defaultShortcut(ShortcutID::showTray)));
    EXPECT_FALSE(tray->isShown());
    EXPECT_TRUE(tray->hiddenByUser());
    EXPECT_TRUE(menuItem(QStringLiteral("Show tray")));
    EXPECT_TRUE(hotKeys.press(*defaultShortcut(ShortcutID::showTray)));
    EXPECT_TRUE(tray->isShown());
}

TEST_F(Shell, AConfirmedOverlayRunIsFiledAndACancelEndsCapturing)
{
    launch();
    EXPECT_TRUE(hotKeys.press(*defaultShortcut(ShortcutID::captureArea)));
    ASSERT_TRUE(delegate->model()->isCapturing());
    delegate->overlay()->cancel();
    EXPECT_FALSE(delegate->model()->isCapturing());

    OverlayResult result = greenArea();
    QSignalSpy filed(delegate->road(), &CaptureRoad::resultFiled);
    delegate->overlay()->onConfirm(result);
    ASSERT_TRUE(spinUntil([&] { return filed.count() == 1; }));
    const QUuid id = filed.at(0).at(0).toUuid();
    ASSERT_FALSE(id.isNull());
    EXPECT_TRUE(delegate->model()->tray().captures.contains(id));
}

TEST_F(Shell, ACaptureFiledWithThePointerInsideLeavesItsThumbnailStaleInTheTray)
{
    launch();
    OverlayResult result = greenArea();
    QImage picture(6, 8, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::magenta);
    result.pointer = PointerShot{picture, Point{1, 1}, Point{10 + 40, 20 + 10}};
    // The shown tray's cell asks for the thumbnail at once: the one made
    // after the layer was added carries it.
    auto withLayer = std::make_shared<std::atomic<bool>>(false);
    TrayController::ThumbnailMaker make = delegate->tray()->thumbnailMaker;
    delegate->tray()->thumbnailMaker = [make, withLayer](const ThumbnailInputs &in) {
        if (in.annotations)
            *withLayer = true;
        return make(in);
    };
    QSignalSpy filed(delegate->road(), &CaptureRoad::resultFiled);
    delegate->overlay()->onConfirm(result);
    ASSERT_TRUE(spinUntil([&] { return filed.count() == 1; }));
    const QUuid id = filed.at(0).at(0).toUuid();
    ASSERT_TRUE(delegate->model()->tray().captures.value(id).annotations) << "the pointer became a layer";
    EXPECT_TRUE(spinUntil([&] {
        return delegate->tray()->staleThumbnails().contains(id) || withLayer->load();
    }));
}

TEST_F(Shell, AFiledCaptureReachesTheTrayAndAQuickShotStaysQuiet)
{
    launch();
    TrayController *tray = delegate->tray();
    ASSERT_FALSE(tray->isShown());
    const auto file = [&](Qt::KeyboardModifiers modifiers) {
        OverlayResult result = greenArea();
        result.modifiers = modifiers;
        QSignalSpy filed(delegate->road(), &CaptureRoad::resultFiled);
        delegate->overlay()->onConfirm(result);
        EXPECT_TRUE(spinUntil([&] { return filed.count() == 1; }));
        return filed.value(0).value(0).toUuid();
    };

    // The shown tray's view follows the target and clears it.
    QList<std::optional<QUuid>> targets;
    QObject listening;
    QObject::connect(tray, &TrayController::scrollTargetChanged, &listening,
                     [&] { targets.append(tray->scrollTarget()); });
    file(Qt::MetaModifier);
    EXPECT_FALSE(tray->isShown()) << "a quick shot does not show the tray";
    const QUuid id = file(Qt::NoModifier);
    EXPECT_TRUE(tray->isShown());
    EXPECT_EQ(targets.value(0), std::optional(id));
    tray->hide(false);

    // The menu's quick-shots line reveals them.
    bool found = false;
    for (const StatusMenuItem &item : delegate->statusItem()->menuItems()) {
        if (item.title.contains(QStringLiteral("quick shot")) && item.handler) {
            found = true;
            item.handler();
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(tray->quickShotsOpen());
    EXPECT_TRUE(tray->isShown());
    EXPECT_EQ(tray->scrollToSection(), QStringLiteral("quick-shots"));
}

TEST_F(Shell, TheMenuAndTheShortcutOpenTheStartBatchSheet)
{
    launch();
    TrayController *tray = delegate->tray();
    bool found = false;
    for (const StatusMenuItem &item : delegate->statusItem()->menuItems()) {
        if (item.title == QStringLiteral("Start batch…") && item.handler) {
            found = true;
            item.handler();
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(tray->sheet(), TraySheet::startBatch());
    EXPECT_TRUE(tray->isShown()) << "even an empty tray";
    tray->closeSheet();
    ASSERT_FALSE(tray->isShown());

    const KeyCombo combo{11, KeyCombo::Modifiers(KeyCombo::Modifiers::command | KeyCombo::Modifiers::option)};
    // As the settings window records it.
    delegate->model()->settings().setCombo(combo, ShortcutID::startBatch, false);
    delegate->shortcuts()->refresh();
    ASSERT_TRUE(hotKeys.isRegistered(combo));
    EXPECT_TRUE(hotKeys.press(combo));
    EXPECT_EQ(tray->sheet(), TraySheet::startBatch());
    EXPECT_TRUE(tray->isShown());
}

// The start-batch shortcut shows the tray with its sheet and asks for the
// keyboard before the window is on the screen, where the focus is refused;
// the tray hides again before it maps (Escape closes the sheet of an empty
// tray, or the show-tray shortcut hides it). The tray shown later by a
// capture's arrival or by the show-tray shortcut, which the user did not
// ask to type into, leaves the keyboard where it is.
TEST_F(Shell, TheKeyboardAskedForBeforeTheTrayMappedIsNotTakenAtALaterShowing)
{
    launch();
    TrayController *tray = delegate->tray();
    ASSERT_FALSE(tray->isShown());
    const KeyCombo startBatch{11, KeyCombo::Modifiers(KeyCombo::Modifiers::command | KeyCombo::Modifiers::option)};
    delegate->model()->settings().setCombo(startBatch, ShortcutID::startBatch, false);
    delegate->shortcuts()->refresh();
    const KeyCombo showTray = *defaultShortcut(ShortcutID::showTray);
    struct Case
    {
        const char *name;
        std::function<void()> hide;
        std::function<void()> show;
    };
    // The first with the tray empty, the second with the capture the first filed.
    const Case cases[] = {
        {"Escape, then a capture arrives",
         [&] { QTest::keyClick(tray->panel().windowHandle(), Qt::Key_Escape); }, [&] { fileNow(); }},
        {"the show-tray shortcut twice", [&] { EXPECT_TRUE(hotKeys.press(showTray)); },
         [&] { EXPECT_TRUE(hotKeys.press(showTray)); }},
    };
    VirtualWindowCapture &windows = platform->virtualWindowCapture();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = windows.focusTaken().size();
        ASSERT_TRUE(hotKeys.press(startBatch));
        ASSERT_TRUE(tray->panel().isVisible());
        ASSERT_EQ(tray->sheet(), TraySheet::startBatch());
        const auto number = std::uint32_t(tray->panel().winId());
        ASSERT_EQ(windows.focusTaken().size(), before) << "the focus was not refused before the map";
        c.hide();
        ASSERT_FALSE(tray->panel().isVisible());
        QCoreApplication::processEvents();

        c.show();
        ASSERT_TRUE(tray->panel().isVisible());
        ASSERT_TRUE(spinUntil([&] { return tray->panel().windowHandle()->isExposed(); })) << "the tray never mapped";
        QCoreApplication::processEvents();
        EXPECT_EQ(windows.focusTaken().size(), before) << "the tray set the focus on itself at the map";
        EXPECT_FALSE(windows.hasKeyboard(number));
        ASSERT_TRUE(hotKeys.press(showTray));
        ASSERT_FALSE(tray->isShown());
        ASSERT_TRUE(spinUntil([&] { return !tray->panel().windowHandle()->isExposed(); }));
    }
}

TEST_F(Shell, CallbacksDoNothingOnceTheDelegateIsGone)
{
    launch();
    const auto openMenuWindows = delegate->overlay()->openMenuWindows;
    std::function<void()> captureArea;
    for (const StatusMenuItem &item : delegate->statusItem()->menuItems()) {
        if (item.title == QStringLiteral("Capture area"))
            captureArea = item.handler;
    }
    ASSERT_TRUE(captureArea);
    delegate.reset();
    captureArea();
    EXPECT_TRUE(openMenuWindows().isEmpty());
}

TEST_F(Shell, WakeAndTheHourlyTimerRemoveExpiredQuickShots)
{
    const QUuid first = fileEarlier(CaptureDestination::quickShot(), std::chrono::minutes(23 * 60 + 30));
    launch();
    ASSERT_TRUE(delegate->model()->tray().captures.contains(first));
    QSignalSpy tidied(delegate.get(), &AppDelegate::quickShotsTidied);

    // The hourly tidy: the quick shot is 24.5 hours old by then.
    advance(59min);
    QCoreApplication::processEvents();
    EXPECT_EQ(tidied.count(), 0);
    advance(1min);
    ASSERT_TRUE(spinUntil([&] { return tidied.count() == 1; }));
    EXPECT_FALSE(delegate->model()->tray().captures.contains(first));
    EXPECT_FALSE(QFileInfo::exists(trayFolder() + QStringLiteral("/captures/") + first.toString(QUuid::WithoutBraces).toUpper()));

    // Waking: time passed asleep shows only in the wall time.
    const CaptureRecord second = CaptureRecord::make(QUuid::createUuid(), platform->clock().wallTime(),
                                                     CaptureMode::area, 4, 4, 1, std::nullopt,
                                                     CaptureStatus::new_);
    auto added = testsupport::waitFor(
        delegate->model()->store().add(smallPng(), second, CaptureDestination::quickShot(), 1800, false));
    ASSERT_TRUE(added.ok());
    delegate->model()->publish(*added);
    const int grabsBefore = platform->virtualScreenGrabber().grabCount();
    platform->virtualClock().setWallTime(platform->clock().wallTime().addSecs(25 * 3600));
    platform->virtualWorkspace().wake();
    ASSERT_TRUE(spinUntil([&] { return tidied.count() == 2; }));
    advance(1s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(delegate->model()->tray().captures.contains(second.id));
    EXPECT_GT(platform->virtualScreenGrabber().grabCount(), grabsBefore) << "no warm-up after waking";
}

// Windows ---------------------------------------------------------------------

TEST_F(Shell, TheWelcomeWindowIsBuiltOnceWhileOpenAndAnewAfterItCloses)
{
    platform->virtualPermission().setGranted(false);
    launch();
    QPointer<WelcomeWindow> first = delegate->welcomeWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(platform->virtualScreenGrabber().grabCount(), 0) << "no warm-up without the permission";
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Welcome to Tobrinel"));
    EXPECT_TRUE(first->isVisible());
    delegate->showWelcome();
    EXPECT_EQ(delegate->welcomeWindow(), first.data());

    first->close();
    EXPECT_EQ(delegate->welcomeWindow(), nullptr);
    delegate->showWelcome();
    ASSERT_NE(delegate->welcomeWindow(), nullptr);
    EXPECT_NE(delegate->welcomeWindow(), first.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(Shell, AfterARevocationTheWelcomeWindowSaysScreenRecordingIsOff)
{
    launch();
    EXPECT_EQ(delegate->welcomeWindow(), nullptr);
    platform->virtualPermission().setGranted(false);
    advance(AppDelegate::permissionPollInterval);
    ASSERT_TRUE(delegate->model()->permission().wasRevoked());
    // The menu's permission entry, or a capture, asks for the window.
    EXPECT_TRUE(hotKeys.press(*defaultShortcut(ShortcutID::captureArea)));
    EXPECT_FALSE(delegate->overlay()->isActive());
    ASSERT_NE(delegate->welcomeWindow(), nullptr);
    EXPECT_EQ(delegate->welcomeWindow()->windowTitle(), QStringLiteral("Screen Recording is off"));
}

TEST_F(Shell, TheMenuOpensTheAboutWindow)
{
    launch();
    for (const StatusMenuItem &item : delegate->statusItem()->menuItems()) {
        if (item.title.startsWith(QStringLiteral("About ")) && item.handler)
            item.handler();
    }
    ASSERT_NE(delegate->about()->window(), nullptr);
    EXPECT_TRUE(delegate->about()->window()->isVisible());
    delegate->about()->window()->close();
}

TEST_F(Shell, TheWelcomeWindowsButtonsAskForThePermissionCloseAndRelaunch)
{
    platform->virtualPermission().setGranted(false);
    launch();
    QPointer<WelcomeWindow> window = delegate->welcomeWindow();
    ASSERT_TRUE(window);
    window->view()->defaultButton()->click(); // asks for the permission
    EXPECT_EQ(platform->virtualPermission().requestCount(), 1);
    window->view()->firstButton()->click(); // later
    EXPECT_EQ(delegate->welcomeWindow(), nullptr);

    // Granted while running: the window offers to reopen the application.
    platform->virtualPermission().setGranted(true);
    advance(AppDelegate::permissionPollInterval);
    ASSERT_EQ(delegate->model()->permission().state(), PermissionMonitor::State::grantedNeedsRelaunch);
    delegate->showWelcome();
    ASSERT_NE(delegate->welcomeWindow(), nullptr);
    delegate->welcomeWindow()->view()->defaultButton()->click();
    ASSERT_EQ(terminations->count(), 1);
    EXPECT_EQ(terminations->at(0).at(0).toInt(), 0);
    EXPECT_TRUE(SettingsStore::open(settingsPath()).value(AppSettings::showReadyAfterRelaunchKey()).toBool());
}

TEST_F(Shell, ShowCopiedNamesTheFileOnTheClipboardAndReplacesTheMessageOnScreen)
{
    launch();
    const QImage image = testsupport::solidImage(QSize(40, 30), Qt::blue);
    QGuiApplication::clipboard()->clear();
    delegate->showCopied(image, 1);
    EXPECT_EQ(delegate->hud()->copied(), nullptr) << "no file on the clipboard: nothing shows";

    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(dir.file(QStringLiteral("Capture.png")))});
    QGuiApplication::clipboard()->setMimeData(data);
    delegate->showCopied(image, 1);
    QPointer<CopiedMessageController> first = delegate->hud()->copied();
    ASSERT_TRUE(first);
    delegate->showCopied(image, 2);
    ASSERT_NE(delegate->hud()->copied(), nullptr);
    EXPECT_NE(delegate->hud()->copied(), first.data());
    delegate->hud()->copied()->close(false);
    advance(2s);
    QGuiApplication::clipboard()->clear();
}

// Relaunch --------------------------------------------------------------------

TEST_F(Shell, RelaunchStartsOurProgramAndQuits)
{
    launch(QStringLiteral("/bin/true"));
    delegate->relaunch();
    ASSERT_EQ(terminations->count(), 1);
    EXPECT_EQ(terminations->at(0).at(0).toInt(), 0);
    EXPECT_EQ(platform->virtualWorkspace().beepCount(), 0);
    EXPECT_TRUE(SettingsStore::open(settingsPath()).value(AppSettings::showReadyAfterRelaunchKey()).toBool());
}

TEST_F(Shell, ARelaunchThatCannotStartBeepsAndKeepsRunning)
{
    launch(dir.file(QStringLiteral("no-such-program")));
    delegate->relaunch();
    EXPECT_EQ(terminations->count(), 0);
    EXPECT_EQ(platform->virtualWorkspace().beepCount(), 1);
    EXPECT_EQ(delegate->state(), AppDelegate::State::running);
    EXPECT_TRUE(SettingsStore::open(settingsPath()).value(AppSettings::showReadyAfterRelaunchKey()).toBool());
}

// Quit --------------------------------------------------------------------------

// What is on screen when the menu's Quit or a SIGTERM asks the application to end.
enum class ReviewAtQuit { none, open, fadingOut };

struct QuitCase
{
    const char *name;
    ReviewAtQuit review;
};

class ShellQuit : public Shell, public testing::WithParamInterface<QuitCase>
{
protected:
    // The review fades (a compositor blends windows, motion is allowed); the
    // virtual clock never moves here, so a fade-out stays under way.
    ShellQuit() { CopiedMessageController::setCompositingOverride(true); }
    ~ShellQuit() override { CopiedMessageController::setCompositingOverride(std::nullopt); }
};

TEST_P(ShellQuit, TheApplicationEndsWithZeroAndTheReviewIsClosed)
{
    launch();
    ReviewController *review = nullptr;
    if (GetParam().review != ReviewAtQuit::none) {
        const QUuid id = fileNow();
        delegate->tray()->openReview(id);
        review = delegate->review();
        ASSERT_TRUE(spinUntil([&] { return review->isReviewOpen(); }));
        ASSERT_TRUE(review->hudWindow()->isTranslucent());
    }
    if (GetParam().review == ReviewAtQuit::fadingOut) {
        review->close();
        ASSERT_TRUE(review->hudWindow()->isVisible()) << "the fade-out ended at once";
    }

    // As QCoreApplication::quit() delivers it inside the event loop.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);

    ASSERT_EQ(terminations->count(), 1) << "the quit request was refused";
    EXPECT_EQ(terminations->at(0).at(0).toInt(), 0);
    EXPECT_EQ(delegate->state(), AppDelegate::State::quitting);
    if (review) {
        EXPECT_FALSE(review->hudWindow()->isVisible());
        EXPECT_FALSE(review->isReviewOpen());
        EXPECT_FALSE(delegate->tray()->reviewHolds());
    }
}

INSTANTIATE_TEST_SUITE_P(Review, ShellQuit,
                         testing::Values(QuitCase{"None", ReviewAtQuit::none}, QuitCase{"Open", ReviewAtQuit::open},
                                         QuitCase{"FadingOut", ReviewAtQuit::fadingOut}),
                         [](const auto &info) { return std::string(info.param.name); });

// What was under way when the quit came is in the folder that a later run
// loads: a capture still being encoded (not yet in the store), a review edit
// (handed to the store at once), and the saved name of a capture that the
// save-as window or the tray's Save was writing. The delegate goes as soon as
// the end is asked for, as when the event loop ends. A colour pick left open
// in review is taken back: its colour was never added.
enum class InFlight { capture, reviewEdit, reviewPick, saveAs, traySave };

struct InFlightCase
{
    const char *name;
    InFlight what;
};

class ShellQuitInFlight : public Shell, public testing::WithParamInterface<InFlightCase>
{
};

TEST_P(ShellQuitInFlight, IsInTheFolderTheNextRunLoads)
{
    launch();
    std::optional<QUuid> edited;
    std::optional<QUuid> saved;
    const QString saveFolder = dir.file(QStringLiteral("Pictures/Shots"));
    if (GetParam().what == InFlight::capture) {
        // The whole display in noise: its encoding takes long enough that it
        // is surely still under way when the quit comes.
        OverlayResult result = greenArea();
        result.rect = {0, 0, 800, 600};
        result.image = QImage(800, 600, QImage::Format_RGB32);
        QRandomGenerator noise(7);
        for (int y = 0; y < result.image.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(result.image.scanLine(y));
            for (int x = 0; x < result.image.width(); ++x)
                line[x] = 0xff000000u | (noise.generate() & 0xffffffu);
        }
        delegate->overlay()->onConfirm(result);
    } else if (GetParam().what == InFlight::reviewEdit || GetParam().what == InFlight::reviewPick) {
        edited = fileNow();
        delegate->tray()->openReview(*edited);
        ReviewController *review = delegate->review();
        ASSERT_TRUE(spinUntil([&] { return review->isReviewOpen(); }));
        const Mark rect = Mark::make(QUuid::createUuid(), Mark::Kind::Rect{Rect(10, 10, 40, 20)}, MarkColor::red,
                                     MarkWeight::large);
        review->commit(Annotations::make({rect}));
        if (GetParam().what == InFlight::reviewPick) {
            review->setSelectedMarkID(rect.id);
            review->beginColourPick();
            review->previewColour(0x00CC88);
            ASSERT_EQ(review->annotations().marks.first().hex.value_or(0), 0x00CC88u);
        }
    } else {
        saved = fileNow();
        ASSERT_TRUE(QDir().mkpath(saveFolder));
        delegate->model()->settings().setSaveFolderPath(saveFolder);
        if (GetParam().what == InFlight::saveAs) {
            SaveAsController &saveAs = delegate->tray()->saveAs();
            saveAs.open({*saved});
            saveAs.setName(QStringLiteral("shot"));
            (void)saveAs.save();
        } else {
            (void)delegate->tray()->save({*saved});
        }
    }

    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    ASSERT_TRUE(spinUntil([&] { return terminations->count() == 1; }));
    EXPECT_EQ(terminations->at(0).at(0).toInt(), 0);
    delegate.reset();


    AppModel next(*platform, SettingsStore::inMemory(), trayFolder());
    testsupport::waitFor(next.load());
    ASSERT_EQ(next.tray().captures.size(), 1) << "the capture under way was lost";
    if (edited) {
        const CaptureRecord &record = next.tray().captures.value(*edited);
        ASSERT_TRUE(record.annotations.has_value()) << "the review's edit was lost";
        ASSERT_EQ(record.annotations->marks.size(), 1);
        EXPECT_EQ(record.annotations->marks.first().color, MarkColor::red);
        EXPECT_FALSE(record.annotations->marks.first().hex) << "a previewed colour was kept";
    }
    if (saved) {
        const QStringList written = QDir(saveFolder).entryList(QDir::Files);
        ASSERT_EQ(written.size(), 1);
        const CaptureRecord &record = next.tray().captures.value(*saved);
        ASSERT_TRUE(record.savedName.has_value()) << "the saved name was not recorded";
        EXPECT_EQ(*record.savedName + QStringLiteral(".png"), written.first());
    }
}

INSTANTIATE_TEST_SUITE_P(Quit, ShellQuitInFlight,
                         testing::Values(InFlightCase{"CaptureBeingEncoded", InFlight::capture},
                                         InFlightCase{"ReviewEdit", InFlight::reviewEdit},
                                         InFlightCase{"ReviewPickOpen", InFlight::reviewPick},
                                         InFlightCase{"SaveAs", InFlight::saveAs},
                                         InFlightCase{"TraySave", InFlight::traySave}),
                         [](const auto &info) { return std::string(info.param.name); });

// A capture discarded in the tray, its undo still offered, when the quit
// comes: it is deleted before the application ends, and a later run does not
// show it. Taken back by undo it stays; a delete the folder refuses is
// logged before the end and the capture stays too.
enum class DiscardAtQuit { pending, undone, refused };

struct DiscardCase
{
    const char *name;
    DiscardAtQuit what;
};

class ShellQuitDiscard : public Shell, public testing::WithParamInterface<DiscardCase>
{
protected:
    ShellQuitDiscard() { storeFiles = files; }
    ~ShellQuitDiscard() override
    {
        files->failWrites(nullptr);
        files->releaseWrites();
    }

    std::shared_ptr<storefixtures::FlakyFiles> files = std::make_shared<storefixtures::FlakyFiles>();
};

TEST_P(ShellQuitDiscard, TheNextRunShowsWhatTheQuitLeft)
{
    const QUuid kept = fileEarlier(CaptureDestination::batch(false), 120s);
    const QUuid discarded = fileEarlier(CaptureDestination::batch(false), 60s);
    launch();
    TrayController *tray = delegate->tray();
    tray->discard({discarded});
    ASSERT_EQ(tray->pendingDiscard(), QSet<QUuid>{discarded});
    if (GetParam().what == DiscardAtQuit::undone)
        tray->undo();
    if (GetParam().what == DiscardAtQuit::refused)
        files->failWrites([](const QString &) { return true; });
    // The note of what is being deleted waits: the quit must wait with it.
    if (GetParam().what == DiscardAtQuit::pending)
        files->holdWrites([](const QString &path) { return path.endsWith(QStringLiteral("deleting.json")); });
    const QString folder = trayFolder() + QStringLiteral("/captures/") + json::uuidText(discarded);
    ASSERT_TRUE(QFileInfo::exists(folder));

    testsupport::CaptureLog log("tobrinel.app");
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    if (GetParam().what == DiscardAtQuit::pending) {
        ASSERT_TRUE(spinUntil([&] { return files->held > 0; })) << "no delete started at the quit";
        EXPECT_EQ(terminations->count(), 0) << "the application ended before the delete was done";
        files->releaseWrites();
    }
    ASSERT_TRUE(spinUntil([&] { return terminations->count() == 1; }));
    EXPECT_EQ(terminations->at(0).at(0).toInt(), 0);
    const bool gone = GetParam().what == DiscardAtQuit::pending;
    EXPECT_EQ(!QFileInfo::exists(folder), gone) << "the discarded capture's folder at the end";
    const bool told = log.lines().filter(QStringLiteral("tray change not saved")).size() == 1;
    EXPECT_EQ(told, GetParam().what == DiscardAtQuit::refused) << log.lines().join('\n').toStdString();
    delegate.reset();
    files->failWrites(nullptr);

    AppModel next(*platform, SettingsStore::inMemory(), trayFolder());
    testsupport::waitFor(next.load());
    EXPECT_TRUE(next.tray().captures.contains(kept));
    EXPECT_EQ(next.tray().captures.contains(discarded), !gone);
    EXPECT_EQ(next.tray().index.allCaptureIDs().contains(discarded), !gone);
}

// The display goes away (the X server ended with the session on it): the
// process may end at once after, without the loop running again, so the
// pending discard is deleted on the disk before the display's end has been
// handled, and the application asks to end with 1. A discard taken back by
// undo stays; a delete the folder refuses is logged by then, and the
// capture stays too.
TEST_F(Shell, TheDisplaysEndDeletesThePendingDiscardAtOnce)
{
    const auto files = std::make_shared<storefixtures::FlakyFiles>();
    storeFiles = files;
    for (const DiscardAtQuit what : {DiscardAtQuit::pending, DiscardAtQuit::undone, DiscardAtQuit::refused}) {
        SCOPED_TRACE(int(what));
        files->failWrites(nullptr);
        const QUuid discarded = fileEarlier(CaptureDestination::batch(false), 60s);
        launch();
        TrayController *tray = delegate->tray();
        tray->discard({discarded});
        if (what == DiscardAtQuit::undone)
            tray->undo();
        if (what == DiscardAtQuit::refused)
            files->failWrites([](const QString &) { return true; });
        const QString folder = trayFolder() + QStringLiteral("/captures/") + json::uuidText(discarded);
        ASSERT_TRUE(QFileInfo::exists(folder));

        testsupport::CaptureLog log("tobrinel.app");
        platform->virtualWorkspace().loseDisplay();
        const bool kept = what != DiscardAtQuit::pending;
        EXPECT_EQ(QFileInfo::exists(folder), kept) << "the discarded capture's folder as the display went";
        ASSERT_EQ(terminations->count(), 1);
        EXPECT_EQ(terminations->at(0).at(0).toInt(), 1);
        const bool told = log.lines().filter(QStringLiteral("tray change not saved")).size() == 1;
        EXPECT_EQ(told, what == DiscardAtQuit::refused) << log.lines().join('\n').toStdString();
        delegate.reset();
        files->failWrites(nullptr);

        {
            AppModel next(*platform, SettingsStore::inMemory(), trayFolder());
            testsupport::waitFor(next.load());
            EXPECT_EQ(next.tray().captures.contains(discarded), kept);
        }
        ASSERT_TRUE(QDir(trayFolder()).removeRecursively());
    }
}

INSTANTIATE_TEST_SUITE_P(Quit, ShellQuitDiscard,
                         testing::Values(DiscardCase{"Pending", DiscardAtQuit::pending},
                                         DiscardCase{"Undone", DiscardAtQuit::undone},
                                         DiscardCase{"Refused", DiscardAtQuit::refused}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// The settings window ----------------------------------------------------------

TEST_F(Shell, TheMenusSettingsEntryOpensOneKeptSettingsWindow)
{
    launch();
    delegate->statusItem()->rebuildMenu();
    const QList<StatusMenuItem> &items = delegate->statusItem()->shownItems();
    const auto entry = std::find_if(items.begin(), items.end(),
                                    [](const StatusMenuItem &i) { return i.title == QStringLiteral("Settings…"); });
    ASSERT_NE(entry, items.end());
    ASSERT_TRUE(entry->handler);
    const int registrations = hotKeys.registerCalls();
    entry->handler();
    SettingsWindow *window = delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Settings");
    EXPECT_EQ(window->tabTitles(), (QStringList{"General", "Capture", "Review"}));
    EXPECT_TRUE(window->property(capturableProperty).toBool());
    EXPECT_EQ(window->width(), 640);
    EXPECT_GT(hotKeys.registerCalls(), registrations);  // the shortcuts were refreshed

    // Closed, it is only hidden; the tray's hook shows the same window.
    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate->tray()->openSettings();
    EXPECT_EQ(delegate->settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());

    // A click on a tab shows its page, and the window follows the page's height.
    SettingsTabStrip *strip = window->tabStrip();
    EXPECT_EQ(strip->selectedIndex(), 0);
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRects()[2].center().toPoint());
    EXPECT_EQ(window->currentIndex(), 2);
    EXPECT_TRUE(window->page(2)->isVisible());
    EXPECT_FALSE(window->page(0)->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->height(), SettingsWindow::stripHeight + window->page(2)->sizeHint().height());
    window->showPage(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->height(), SettingsWindow::stripHeight + window->page(1)->sizeHint().height());
    if (qEnvironmentVariableIsSet("TOBRINEL_SETTINGS_SHOT"))
        window->grab().save(QStringLiteral("/tmp/settingswindow.png"));
    window->close();
}

namespace {
// The height each settings window had as it was shown.
class SettingsShownHeights : public QObject
{
public:
    QList<int> heights;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *window = qobject_cast<SettingsWindow *>(watched))
                heights << window->height();
        return false;
    }
};
} // namespace

// The settings window shows the first time already at its page's height,
// capped by the free area (600 points here): no resize follows its map,
// which a window manager framing the window may miss (fluxbox kept it at the
// page's natural height, taller than the screen). Within the free area, its
// page showing its last rows by scrolling.
TEST_F(Shell, TheSettingsWindowShowsFirstAtItsCappedHeight)
{
    launch();
    SettingsShownHeights shown;
    qApp->installEventFilter(&shown);
    delegate->openSettings();
    SettingsWindow *window = delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&shown);
    SettingsPage *page = window->page(0);
    ASSERT_GT(page->measuredHeight(), 600 - SettingsPage::screenMargin) << "the page fits uncapped";
    EXPECT_EQ(window->height(), SettingsWindow::stripHeight + 600 - SettingsPage::screenMargin);
    EXPECT_EQ(shown.heights, QList<int>{window->height()});
    window->close();
}

// Settings, About and Welcome, closed as a user closes them, give the
// keyboard back to the program's window that had it; once that window has
// closed and the server gave its id to another program's window, they leave
// that window alone.
TEST_F(Shell, OurWindowsGiveTheKeyboardBackOnlyToTheWindowThatHadIt)
{
    launch();
    struct Case
    {
        const char *name;
        std::function<QWidget *()> open;
        std::function<void(QWidget *)> close;
    };
    const auto escape = [](QWidget *w) { QTest::keyClick(w->windowHandle(), Qt::Key_Escape); };
    const Case cases[] = {
        {"Settings", [&] { delegate->openSettings(); return static_cast<QWidget *>(delegate->settingsWindow()); },
         escape},
        {"About",
         [&] {
             delegate->about()->show();
             return static_cast<QWidget *>(delegate->about()->window());
         },
         escape},
        {"Welcome",
         [&] {
             delegate->showWelcome();
             return static_cast<QWidget *>(delegate->welcomeWindow());
         },
         [](QWidget *w) { static_cast<WelcomeWindow *>(w)->view()->firstButton()->click(); }},
    };
    VirtualWorkspace &workspace = platform->virtualWorkspace();
    // Another program's window: an id from another client's range, which no
    // window of ours gets however many the tests before made.
    constexpr std::uint32_t other = 0x04a00077;
    for (const bool reused : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (reused ? ", the id went to another program" : ""));
            workspace.setExistingWindows({});
            workspace.openWindow(ActiveWindow{other, 4242});
            workspace.setActiveWindow(ActiveWindow{other, 4242});
            const qsizetype before = workspace.activations().size();
            QPointer<QWidget> window = c.open();
            ASSERT_TRUE(window && window->isVisible());
            if (reused) {
                workspace.closeWindow(other);
                workspace.openWindow(ActiveWindow{other, 5151});
            }
            c.close(window);
            QCoreApplication::processEvents();
            EXPECT_TRUE(!window || !window->isVisible());
            EXPECT_EQ(workspace.activations().mid(before),
                      reused ? QList<std::uint32_t>{} : QList<std::uint32_t>{other});
        }
    }
}

TEST_F(Shell, ASettingTheFileRefusesIsToastedByTheTrayOrNotedInTheSettingsWindow)
{
    launch();
    AppSettings &settings = delegate->model()->settings();
    TrayController *tray = delegate->tray();
    // The tray's own setting, changed while no settings window is open.
    {
        testsupport::FileSizeLimit full(0);
        settings.setTrayKeepOnTop(true);
    }
    EXPECT_FALSE(settings.trayKeepOnTop());
    ASSERT_TRUE(settings.writeFailure());
    const QString said = QStringLiteral("Settings not saved: ") + *settings.writeFailure();
    ASSERT_TRUE(tray->feedback());
    EXPECT_EQ(tray->feedback()->text, said);
    EXPECT_EQ(tray->feedback()->icon, TrayController::Feedback::Icon::warning);

    // The window opened since shows the note; a change made in it is told there.
    tray->setFeedback(std::nullopt);
    delegate->openSettings();
    SettingsWindow *window = delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->writeFailureNote());
    EXPECT_TRUE(window->writeFailureNote()->isVisible());
    EXPECT_EQ(window->writeFailureNote()->text(), said);
    QCoreApplication::processEvents();
    // Drawn as a warning, not as a grey aside: the warning sign in its red.
    {
        const QImage drawn = window->writeFailureNote()->grab().toImage();
        int red = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                const QColor d = Theme::danger();
                red += std::abs(c.red() - d.red()) + std::abs(c.green() - d.green()) + std::abs(c.blue() - d.blue()) < 40;
            }
        EXPECT_GT(red, 10) << "no warning sign drawn";
    }
    EXPECT_GT(window->height(), SettingsWindow::stripHeight + window->page(0)->sizeHint().height())
        << "the note takes its own room above the page";
    {
        testsupport::FileSizeLimit full(0);
        settings.setFormat(ImageFormat::jpeg);
    }
    EXPECT_EQ(settings.format(), ImageFormat::png);
    EXPECT_TRUE(window->writeFailureNote()->isVisible());
    EXPECT_FALSE(tray->feedback()) << "said once, in the window the user works in";

    // A change written again takes the note away.
    settings.setFormat(ImageFormat::jpeg);
    EXPECT_FALSE(window->writeFailureNote()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->height(), SettingsWindow::stripHeight + window->page(0)->sizeHint().height());
    EXPECT_EQ(AppSettings(SettingsStore::open(settingsPath())).format(), ImageFormat::jpeg);
    window->close();
}

TEST_F(Shell, TheSettingsWindowStandsAboveAnOpenReviewAndKeepsItsPagesState)
{
    launch();
    const QUuid id = fileNow();
    delegate->tray()->openReview(id);
    ReviewController *review = delegate->review();
    ASSERT_TRUE(spinUntil([&] { return review->isReviewOpen(); }));
    delegate->openSettings();
    SettingsWindow *window = delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    const auto keptAbove = [&] {
        return platform->virtualWindowCapture().keepAbove(std::uint32_t(window->winId())).value_or(false);
    };
    EXPECT_TRUE(keptAbove());
    EXPECT_TRUE(window->isVisible());
    // The window manager's state, not Qt's flag, which would make a new native window.
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    const WId native = window->winId();
    delegate->openSettings();
    EXPECT_EQ(window->winId(), native);
    // The review closing lets the shown window go back among the others at
    // once: a save-as opened next is not left behind it.
    review->close();
    ASSERT_FALSE(review->isReviewOpen());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(keptAbove());
    EXPECT_EQ(window->winId(), native);
    window->close();
    delegate->openSettings();
    EXPECT_FALSE(keptAbove());
    // And while it is shown, the review opening puts it above again.
    delegate->tray()->openReview(id);
    ASSERT_TRUE(spinUntil([&] { return review->isReviewOpen(); }));
    EXPECT_TRUE(keptAbove());
    review->close();
    EXPECT_FALSE(keptAbove());

    // A ratio being typed and a refused adjust key survive closing and reopening.
    window->showPage(1);
    auto *capture = static_cast<CaptureSettingsView *>(window->page(1));
    capture->ratiosEditor()->startAdding();
    capture->ratiosEditor()->field()->setText(QStringLiteral("21:"));
    capture->adjustKeyRecorder()->startRecording();
    QKeyEvent n(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));
    capture->adjustKeyRecorder()->handleKey(n);
    window->close();
    delegate->openSettings();
    EXPECT_EQ(capture->ratiosEditor()->field()->text(), "21:");
    EXPECT_EQ(capture->adjustKeyRecorder()->problem(), AdjustKeyRecorder::takenText());

    // A note appearing grows the window by its height and the 4-point gap.
    QCoreApplication::processEvents();
    const int before = window->height();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(capture->ratiosEditor()->field(), &enter);
    QCoreApplication::processEvents();
    ASSERT_TRUE(capture->ratiosEditor()->note()->isVisible());
    // Capped by the free area of the display the window is on.
    const qreal available = platform->displays().displays().first().visibleFrame().height();
    const int cap = int(SettingsPage::frameHeight(capture->measuredHeight(), available).value_or(0));
    EXPECT_EQ(window->height(), SettingsWindow::stripHeight + cap);
    EXPECT_GE(window->height(), before);
    window->close();
}

// The review -------------------------------------------------------------------

TEST_F(Shell, TheTraysOpenReviewShowsTheReviewBesideTheHeldTrayAndItsDiscardsReachIt)
{
    launch();
    const QUuid a = fileNow();
    const QUuid b = fileNow();
    TrayController *tray = delegate->tray();
    EXPECT_FALSE(tray->isReviewOpen());
    EXPECT_FALSE(delegate->road()->hooks().isReviewOpen());
    tray->openReview(a);
    ReviewController *review = delegate->review();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(spinUntil([&] { return review->isReviewOpen(); }));
    EXPECT_EQ(review->captureID(), a);
    EXPECT_TRUE(tray->isReviewOpen());
    EXPECT_TRUE(delegate->road()->hooks().isReviewOpen());
    EXPECT_TRUE(tray->reviewHolds());
    EXPECT_EQ(review->hudWindow()->geometry(), QRect(0, 0, 800, 600));

    // A panel appears at the top: the visible window follows.
    PlatformDisplay display = platform->displays().displays().first();
    display.workArea = Rect{0, 30, 800, 570};
    platform->virtualDisplays().setDisplays({display});
    EXPECT_EQ(review->hudWindow()->geometry(), QRect(0, 30, 800, 570));

    // The tray discards the open capture: the review moves to the other one.
    tray->discard({a});
    EXPECT_EQ(review->captureID(), b);
    EXPECT_TRUE(review->isReviewOpen());
    tray->commitDiscard();
    ASSERT_TRUE(spinUntil([&] { return !delegate->model()->tray().captures.contains(a); }));
    tray->discard({b});
    EXPECT_FALSE(review->isReviewOpen());
    EXPECT_FALSE(tray->reviewHolds());
    EXPECT_FALSE(tray->isReviewOpen());
    tray->commitDiscard();
    ASSERT_TRUE(spinUntil([&] { return !delegate->model()->tray().captures.contains(b); }));
}

// The review's edit that the tray folder would not take -----------------------------

namespace {

class ShellRefusedEdit : public Shell
{
protected:
    ShellRefusedEdit()
    {
        storeFiles = files;
        CopiedMessageController::setCompositingOverride(true);
    }
    ~ShellRefusedEdit() override
    {
        files->failWrites(nullptr);
        CopiedMessageController::setCompositingOverride(std::nullopt);
        QGuiApplication::clipboard()->clear();
    }

    // Opens the review on the capture as the tray does, laid out.
    ReviewController *openReview(const QUuid &capture)
    {
        delegate->tray()->openReview(capture);
        ReviewController *review = delegate->review();
        EXPECT_TRUE(spinUntil([&] { return review->isReviewOpen(); }));
        ReviewView *view = review->hudWindow()->findChild<ReviewHostingView *>()->view();
        view->resize(review->hudWindow()->size());
        view->relayout();
        return review;
    }
    static QWindow *native(ReviewController *review) { return review->hudWindow()->windowHandle(); }
    static QPoint atPixel(ReviewController *review, Point pixel)
    {
        auto *canvas = qobject_cast<CanvasView *>(review->canvasView());
        return canvas->mapTo(review->hudWindow(), canvas->toView(pixel).toQt().toPoint());
    }
    // The rectangle tool by its letter and a rectangle dragged on the canvas.
    static void drawRect(ReviewController *review, Point from, Point to)
    {
        QTest::keyClick(native(review), Qt::Key_R);
        QTest::mousePress(native(review), Qt::LeftButton, Qt::NoModifier, atPixel(review, from));
        QTest::mouseMove(native(review), atPixel(review, from + (to - from) * 0.5));
        QTest::mouseMove(native(review), atPixel(review, to));
        QTest::mouseRelease(native(review), Qt::LeftButton, Qt::NoModifier, atPixel(review, to));
    }
    // Pixels of two pictures of one size further apart than the rounding of
    // two drawing paths; every pixel when the sizes differ.
    [[nodiscard]] static int pixelsApart(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return a.width() * a.height() + b.width() * b.height();
        const QImage x = a.convertToFormat(QImage::Format_RGB32);
        const QImage y = b.convertToFormat(QImage::Format_RGB32);
        int apart = 0;
        for (int row = 0; row < x.height(); ++row)
            for (int col = 0; col < x.width(); ++col)
                apart += testsupport::near(x.pixel(col, row), testsupport::rgbOf(y.pixel(col, row)), 4) ? 0 : 1;
        return apart;
    }
    [[nodiscard]] static QString toast(ReviewController *review)
    {
        return review->feedback() ? review->feedback()->text : QString();
    }

    std::shared_ptr<storefixtures::FlakyFiles> files = std::make_shared<storefixtures::FlakyFiles>();
};

} // namespace

// A capture the disk refuses does not just vanish with the overlay: beside
// the beep the tray shows itself with a warning that gives the reason, even
// with nothing else in it, and goes with the warning. A quick shot filed but
// not copied is told the same way.
TEST_F(ShellRefusedEdit, ACaptureNotFiledOrNotCopiedIsToldInTheTray)
{
    launch();
    TrayController *tray = delegate->tray();
    ASSERT_FALSE(tray->isShown());

    files->failWrites([](const QString &) { return true; });
    OverlayResult result = greenArea();
    QSignalSpy filed(delegate->road(), &CaptureRoad::resultFiled);
    delegate->overlay()->onConfirm(result);
    ASSERT_TRUE(spinUntil([&] { return filed.count() == 1; }));
    EXPECT_TRUE(filed.at(0).at(0).toUuid().isNull()) << "filed on a full disk";
    EXPECT_EQ(platform->virtualWorkspace().beepCount(), 1);
    ASSERT_TRUE(tray->feedback()) << "only the beep told it";
    EXPECT_TRUE(tray->feedback()->text.startsWith(QStringLiteral("Saving the capture failed: ")))
        << tray->feedback()->text.toStdString();
    EXPECT_TRUE(tray->feedback()->text.contains(QStringLiteral("No space left on device")))
        << tray->feedback()->text.toStdString();
    EXPECT_EQ(tray->feedback()->icon, TrayController::Feedback::Icon::warning);
    EXPECT_TRUE(tray->isShown()) << "the warning is in a tray nobody sees";
    advance(TrayController::warningToastTime);
    QCoreApplication::processEvents();
    EXPECT_FALSE(tray->feedback());
    EXPECT_FALSE(tray->isShown()) << "an empty tray shown for the warning stays after it";
    files->failWrites(nullptr);

    // A quick shot filed, its copy refused: a file where its clipboard
    // folder would be made.
    QFile blocker(dir.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    delegate->road()->setClipboardRoot(dir.path() + QStringLiteral("/blocked/clipboard"));
    const QUuid quick = fileNow(Qt::MetaModifier);
    EXPECT_FALSE(quick.isNull());
    EXPECT_TRUE(delegate->model()->tray().captures.contains(quick));
    EXPECT_EQ(platform->virtualWorkspace().beepCount(), 2);
    ASSERT_TRUE(tray->feedback()) << "a quick shot not copied is not told";
    EXPECT_TRUE(tray->feedback()->text.startsWith(QStringLiteral("Not copied: "))) << tray->feedback()->text.toStdString();
    EXPECT_EQ(tray->feedback()->icon, TrayController::Feedback::Icon::warning);
    EXPECT_TRUE(tray->isShown());
}

// A refused capture's toast gives the reason within its lines, at the
// card's full width and at its narrowest, with only the short name of the
// file or folder that refused (the whole path stays in the log): a full
// disk, a captures folder that takes nothing new, a captures folder that is
// a link to a drive that is gone.
namespace refusedcapture {

// The captures folder made read-only as far as this process goes: its
// permission bits, or where they stop nothing (root) its immutable flag.
// Undone at the end, so that the test's folder can be removed.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(QFile::encodeName(path))
    {
        ::chmod(m_path.constData(), 0555);
        if (::access(m_path.constData(), W_OK) != 0) {
            m_held = true;
            return;
        }
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        m_held = m_immutable;
    }
    ~ReadOnlyFolder()
    {
        if (m_immutable) {
            const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        ::chmod(m_path.constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;
    [[nodiscard]] bool held() const { return m_held; }

private:
    QByteArray m_path;
    bool m_immutable = false;
    bool m_held = false;
};

struct Case
{
    const char *name;
    QString shortName; // in brackets after the reason
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

} // namespace refusedcapture

class RefusedCaptureToast : public ShellRefusedEdit, public testing::WithParamInterface<refusedcapture::Case>
{};

TEST_P(RefusedCaptureToast, GivesTheReasonWithinItsLines)
{
    const refusedcapture::Case &c = GetParam();
    launch();
    TrayController *tray = delegate->tray();
    const QString captures = trayFolder() + QStringLiteral("/captures");
    ASSERT_TRUE(QDir().mkpath(captures));

    std::unique_ptr<refusedcapture::ReadOnlyFolder> readOnly;
    QString reason;
    const std::string name = c.name;
    if (name == "fullDisk") {
        files->failWrites([](const QString &path) { return path.endsWith(QStringLiteral("/original.png")); });
        reason = QStringLiteral("No space left on device");
    } else if (name == "readOnlyFolder") {
        readOnly = std::make_unique<refusedcapture::ReadOnlyFolder>(captures);
        if (!readOnly->held())
            GTEST_SKIP() << "this file system lets this process write in any folder";
        reason = QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EPERM : EACCES));
    } else {
        // The captures folder is a link to a drive that is not there.
        ASSERT_TRUE(QDir(captures).removeRecursively());
        ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("unplugged/captures")), captures));
        reason = QString::fromLocal8Bit(std::strerror(ENOENT));
    }

    const QUuid id = fileNow();
    EXPECT_TRUE(id.isNull()) << "filed";
    ASSERT_TRUE(tray->feedback()) << "only the beep told it";
    const QString text = tray->feedback()->text;
    EXPECT_EQ(text, QStringLiteral("Saving the capture failed: ") + reason + QStringLiteral(" (") + c.shortName
                        + QStringLiteral(")"));
    // The whole path is kept for the log and the model.
    ASSERT_TRUE(delegate->model()->lastError());
    EXPECT_TRUE(delegate->model()->lastError()->contains(trayFolder())) << delegate->model()->lastError()->toStdString();

    // The reason ends within the lines the toast draws, wide and narrow.
    const qsizetype reasonEnd = text.indexOf(reason) + reason.size();
    ASSERT_GT(reasonEnd, reason.size());
    const SizedFont font(12.5, QFont::Medium);
    for (const qreal width : {FeedbackToast::maxWidth, FeedbackToast::widthIn(150)}) {
        SCOPED_TRACE(width);
        const FeedbackToast::Geometry g = FeedbackToast::geometry(*tray->feedback(), width);
        EXPECT_LE(font.wrap(text.left(reasonEnd), g.text.width(), FeedbackToast::lineSpacing).lines, g.maxLines)
            << text.toStdString();
    }
    files->failWrites(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shell, RefusedCaptureToast,
                         testing::Values(refusedcapture::Case{"fullDisk", QStringLiteral("original.png")},
                                         refusedcapture::Case{"readOnlyFolder", QStringLiteral("captures")},
                                         refusedcapture::Case{"missingFolder", QStringLiteral("captures")}),
                         [](const testing::TestParamInfo<refusedcapture::Case> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ShellRefusedEdit, CopyAndSaveOfTheReviewExportTheMarksShownOrSayNothingWasDone)
{
    launch();
    const QString saveFolder = dir.file(QStringLiteral("Pictures/Shots"));
    ASSERT_TRUE(QDir().mkpath(saveFolder));
    delegate->model()->settings().setSaveFolderPath(saveFolder);
    const QUuid id = fileNow();
    ReviewController *review = openReview(id);
    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));

    files->failWrites([](const QString &path) { return path.endsWith(QStringLiteral("/capture.json")); });
    drawRect(review, Point{20, 10}, Point{80, 40});
    ASSERT_EQ(review->annotations().marks.size(), 1);
    ASSERT_TRUE(spinUntil([&] { return toast(review).startsWith(QStringLiteral("Could not save the edit: ")); }));
    ASSERT_TRUE(spinUntil([&] { return review->pendingStoreWrites() == 0; }));

    struct Press
    {
        Qt::Key key;
        const char *said;
    };
    for (const Press press : {Press{Qt::Key_C, "Not copied: "}, Press{Qt::Key_S, "Not saved: "},
                              Press{Qt::Key_Return, "Not copied: "}}) {
        SCOPED_TRACE(press.said);
        review->setFeedback(std::nullopt);
        QTest::keyClick(native(review), press.key, Qt::ControlModifier);
        ASSERT_TRUE(spinUntil([&] { return toast(review).startsWith(QString::fromUtf8(press.said)); }))
            << toast(review).toStdString();
        EXPECT_EQ(review->pendingStoreWrites(), 0);
        EXPECT_TRUE(toast(review).contains(QStringLiteral("No space left on device"))) << "with the store's reason";
        EXPECT_TRUE(review->isReviewOpen());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("held before")) << "nothing was copied";
        EXPECT_TRUE(QDir(saveFolder).entryList(QDir::Files).isEmpty()) << "nothing was saved";
        EXPECT_EQ(delegate->hud()->copied(), nullptr) << "no \"Copied\" card";
        EXPECT_EQ(review->annotations().marks.size(), 1) << "the marks stay shown";
    }

    // Room again: Ctrl+S and Ctrl+Return export what the review shows.
    files->failWrites(nullptr);
    const std::optional<QImage> shown = review->flattenedImage();
    ASSERT_TRUE(shown);
    ASSERT_GT(testsupport::countNotNear(shown->convertToFormat(QImage::Format_RGB32), 0x00FF00, 8), 100)
        << "the review shows the rectangle";
    review->setFeedback(std::nullopt);
    QTest::keyClick(native(review), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return QDir(saveFolder).entryList(QDir::Files).size() == 1; }));
    EXPECT_TRUE(spinUntil([&] { return toast(review) == QStringLiteral("Saved"); }));
    const QImage saved(saveFolder + u'/' + QDir(saveFolder).entryList(QDir::Files).first());
    EXPECT_EQ(pixelsApart(saved, *shown), 0) << "the saved file is not what the review showed";

    QTest::keyClick(native(review), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return !review->isReviewOpen(); }));
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    const QImage copied(urls.first().toLocalFile());
    EXPECT_EQ(pixelsApart(copied, *shown), 0) << "the copied file is not what the review showed";
    EXPECT_NE(delegate->hud()->copied(), nullptr);

    // And the next launch holds the marks that were copied and saved.
    delegate.reset();
    AppModel next(*platform, SettingsStore::inMemory(), trayFolder());
    testsupport::waitFor(next.load());
    const CaptureRecord record = next.tray().captures.value(id);
    ASSERT_TRUE(record.annotations);
    EXPECT_EQ(record.annotations->marks.size(), 1);
}

TEST(QuietPeriodFromEnvironment, WholeSecondsFromOneToADayElseNone)
{
    struct Row
    {
        const char *value;
        std::optional<Duration> period;
    };
    for (const Row r : {Row{"5", std::chrono::seconds(5)}, Row{" 90 ", std::chrono::seconds(90)},
                        Row{"86400", std::chrono::hours(24)}, Row{"86401", std::nullopt}, Row{"0", std::nullopt},
                        Row{"-3", std::nullopt}, Row{"1.5", std::nullopt}, Row{"soon", std::nullopt},
                        Row{"", std::nullopt}}) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(AppDelegate::quietPeriodFromEnvironment(QString::fromUtf8(r.value)), r.period);
    }
}

TEST_F(Shell, TheOverlayTakesTheQuietPeriodOfTheSetup)
{
    AppDelegate::Setup setup{*platform, hotKeys, processes, settingsPath(), trayFolder(), QStringLiteral("/bin/true"),
                             trayHostAvailable};
    setup.quietPeriod = std::chrono::seconds(3);
    delegate = std::make_unique<AppDelegate>(std::move(setup));
    terminations = std::make_unique<QSignalSpy>(delegate.get(), &AppDelegate::terminateRequested);
    delegate->applicationDidFinishLaunching();
    advance(1s);
    ASSERT_NE(delegate->overlay(), nullptr);
    EXPECT_EQ(delegate->overlay()->quietPeriod(), std::chrono::seconds(3));
}

// The quiet minute -------------------------------------------------------------

namespace {

// The colour the window's buffer holds at `at` (window coordinates, at any
// scale); none while it has no buffer of its size.
std::optional<QColor> bufferPixel(QWidget *window, QPoint at)
{
    QBackingStore *store = window->backingStore();
    if (!store || store->size() != window->size() || store->paintDevice()->devType() != QInternal::Image)
        return std::nullopt;
    const auto *image = static_cast<const QImage *>(store->paintDevice());
    return image->pixelColor((QPointF(at) * image->devicePixelRatio()).toPoint());
}

} // namespace

// The tray panel (its hosting view, cards and fields) on screen while another
// window is in use, then hidden, shown, activated and repainted across quiet
// minutes, and held by the review: it keeps a buffer of its size with the
// card drawn in it, and everything goes cleanly at the end.
TEST_F(Shell, TheQuietMinuteLeavesTheTrayAndTheReviewDrawnThroughShowsHidesAndActivation)
{
    launch();
    const QUuid id = fileNow();
    TrayController *tray = delegate->tray();
    ASSERT_TRUE(tray->isShown());
    TrayPanel &panel = tray->panel();
    QWidget other;
    other.setGeometry(600, 400, 100, 80);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(spinUntil([&] { return panel.isVisible() && bufferPixel(&panel, QPoint(1, 1)).has_value(); }));
    const QPoint card = [&] {
        const Rect c = panel.cardInWindow();
        return QPoint(int(c.midX()), int(c.midY()));
    }();
    const auto cardDrawn = [&] {
        const std::optional<QColor> c = bufferPixel(&panel, card);
        return c && c->alpha() == 255;
    };
    ASSERT_TRUE(spinUntil(cardDrawn));
    const auto quietMinute = [&] {
        EXPECT_TRUE(hotKeys.press(*defaultShortcut(ShortcutID::captureArea)));
        delegate->overlay()->cancel();
        advance(61s);
        QCoreApplication::processEvents();
    };
    testsupport::CaptureLog log("tobrinel.overlay");

    quietMinute();
    EXPECT_EQ(log.lines().count(QStringLiteral("kept memory released after 60 s without a capture")), 1);
    EXPECT_TRUE(cardDrawn()) << "the shown tray lost its buffer";

    // Hidden through the quiet minute: its buffer goes, and the next show
    // draws it in full.
    EXPECT_TRUE(hotKeys.press(*defaultShortcut(ShortcutID::showTray)));
    ASSERT_FALSE(tray->isShown());
    ASSERT_TRUE(spinUntil([&] { return !panel.isVisible(); }));
    quietMinute();
    EXPECT_EQ(panel.backingStore()->size(), QSize(1, 1));
    EXPECT_TRUE(hotKeys.press(*defaultShortcut(ShortcutID::showTray)));
    ASSERT_TRUE(spinUntil([&] { return panel.isVisible(); }));
    EXPECT_TRUE(spinUntil(cardDrawn)) << "shown again without its card";

    // Activated and repainted, then quiet again while it stays on screen.
    panel.activateWindow();
    QCoreApplication::processEvents();
    panel.update();
    EXPECT_TRUE(spinUntil(cardDrawn));
    other.activateWindow();
    quietMinute();
    EXPECT_TRUE(cardDrawn());

    // Held by the review; an edit repaints the held tray's thumbnail.
    tray->openReview(id);
    ReviewController *review = delegate->review();
    ASSERT_TRUE(spinUntil([&] { return review->isReviewOpen(); }));
    ReviewHUDWindow *hud = review->hudWindow();
    other.activateWindow();
    quietMinute();
    review->commit(Annotations::make(
        {Mark::make(QUuid::createUuid(), Mark::Kind::Rect{Rect(10, 10, 40, 20)}, MarkColor::red, MarkWeight::large)}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(spinUntil(cardDrawn)) << "the held tray blanked at its repaint";
    EXPECT_EQ(hud->backingStore()->size(), hud->size());
    review->closeAtOnce();
    QCoreApplication::processEvents();
    delegate.reset();
    QCoreApplication::processEvents();
}

// The launch's warm-up makes the review window, hidden, with a buffer of its
// size, so that the first open finds them; the quiet minute takes the buffer
// of the hidden window, and each open after draws the capture in full.
TEST_F(Shell, TheLaunchMakesTheReviewWindowAheadAndTheQuietMinuteTakesItsBuffer)
{
    launch();
    ReviewController *review = delegate->review();
    ASSERT_NE(review, nullptr);
    ReviewHUDWindow *hud = review->hudWindow();
    ASSERT_NE(hud, nullptr) << "not made at launch";
    EXPECT_FALSE(hud->isVisible());
    EXPECT_NE(hud->internalWinId(), 0u);
    advance(0ms); // the warm-up's own jobs
    ASSERT_TRUE(spinUntil([&] { return !review->isWarmingUp(); }));
    EXPECT_EQ(hud->backingStore()->size(), hud->size());
    EXPECT_FALSE(hud->isVisible());

    const QUuid id = fileNow();
    TrayController *tray = delegate->tray();
    ReviewView *view = hud->findChild<ReviewHostingView *>()->view();
    const auto captureDrawn = [&] {
        auto *canvas = qobject_cast<CanvasView *>(view->canvas());
        const QPoint picture = canvas->imageRect().toQt().center().toPoint();
        const std::optional<QColor> c = bufferPixel(hud, canvas->mapTo(hud, picture));
        return c && c->green() > 200 && c->red() < 60 && c->blue() < 60;
    };
    const auto openAndClose = [&](const char *when) {
        SCOPED_TRACE(when);
        tray->openReview(id);
        ASSERT_TRUE(spinUntil([&] { return review->isReviewOpen(); }));
        EXPECT_TRUE(spinUntil(captureDrawn));
        review->closeAtOnce();
        QCoreApplication::processEvents();
        ASSERT_FALSE(hud->isVisible());
    };
    openAndClose("first after launch");
    EXPECT_EQ(hud->backingStore()->size(), hud->size()) << "kept while the overlay keeps its own";
    testsupport::CaptureLog log("tobrinel.overlay");
    advance(61s);
    QCoreApplication::processEvents();
    ASSERT_EQ(log.lines().count(QStringLiteral("kept memory released after 60 s without a capture")), 1);
    EXPECT_EQ(hud->backingStore()->size(), QSize(1, 1));
    openAndClose("after the quiet minute");
    delegate.reset();
    QCoreApplication::processEvents();
}

// A review left open through the quiet release and closed after it with its
// key gives back its buffer, and the chip shadows the GUI thread drew, one
// quiet period later: the release does not wait for the next capture.
TEST_F(Shell, AReviewClosedAfterTheQuietReleaseGivesItsBufferBackWithinTheQuietPeriod)
{
    launch();
    advance(0ms); // the warm-up's own jobs
    const QUuid id = fileNow();
    ReviewController *review = delegate->review();
    ASSERT_NE(review, nullptr);
    ReviewHUDWindow *hud = review->hudWindow();
    delegate->tray()->openReview(id);
    ASSERT_TRUE(spinUntil([&] { return review->isReviewOpen(); }));
    testsupport::CaptureLog log("tobrinel.overlay");
    const auto releases = [&] {
        return log.lines().count(QStringLiteral("kept memory released after 60 s without a capture"));
    };
    for (int s = 0; s < 180 && releases() == 0; ++s) {
        advance(1s);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(releases(), 1);
    ASSERT_EQ(hud->backingStore()->size(), hud->size()) << "a window on screen keeps its buffer";

    // Chips drawn on the GUI thread while the review is open.
    QImage page(600, 200, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        RenderStatus status;
        fillRoundedRectWithShadow(painter, status, Shadow::black(QPointF(0, 3), 12, 0.4), QRectF(40, 40, 480, 90),
                                  20, Qt::yellow);
    }
    ASSERT_GT(cachedChipShadowBytes(), 0);

    hud->activateWindow();
    QTest::keyClick(hud->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] {
        advance(50ms);
        return !hud->isVisible();
    })) << "Escape did not close the review";
    EXPECT_EQ(hud->backingStore()->size(), hud->size()) << "not yet: the quiet period starts again";
    advance(61s);
    QCoreApplication::processEvents();
    EXPECT_EQ(releases(), 2);
    EXPECT_EQ(hud->backingStore()->size(), QSize(1, 1));
    EXPECT_EQ(cachedChipShadowBytes(), 0);
    delegate.reset();
    QCoreApplication::processEvents();
}

// The capture under the pointer in the tray's card is decoded while the user
// is still on the way to the double click, which then shows that very
// picture; the quiet minute gives it back, and the next open reads the file
// again.
TEST_F(Shell, TheCaptureUnderThePointerIsDecodedAheadOfItsDoubleClickUntilTheQuietMinute)
{
    launch();
    const QUuid a = fileNow();
    (void)fileNow(); // the newest, above it
    TrayController *tray = delegate->tray();
    ReviewController *review = delegate->review();
    ASSERT_TRUE(tray->isShown());
    const DecodedAhead &ahead = review->decodedAhead();
    ASSERT_FALSE(ahead.held().contains(a)) << "decoded before the pointer came";

    QWindow *panel = tray->panel().windowHandle();
    auto *view = tray->panel().findChild<TrayScene *>();
    ASSERT_NE(view, nullptr);
    std::optional<Rect> cell;
    ASSERT_TRUE(spinUntil([&] { return (cell = tray->spotRegistry().frame(TraySpot::capture(a))).has_value(); }));
    const QPointF onA = cell->center().toQt();
    // The pointer comes once the card has made room for the newest capture,
    // its cells moved to where they stay.
    ASSERT_TRUE(spinUntil([&] {
        const TrayElement *under = view->elementAt(view->mapFrom(&tray->panel(), onA));
        return under && under->key == CaptureCell::key(a);
    })) << "the capture's cell never came under its place";
    x11mouse::send(panel, QEvent::MouseMove, onA, Qt::NoButton);
    ASSERT_TRUE(ahead.held().contains(a)) << "nothing started for the capture under the pointer";
    ASSERT_TRUE(spinUntil([&] { return !ahead.peek(a).isNull(); })) << "not decoded under the pointer";
    const QImage decoded = ahead.peek(a);
    const QImage stored(trayFolder() + QStringLiteral("/captures/") + json::uuidText(a) + QStringLiteral("/original.png"));
    const auto doubleClickA = [&] {
        x11mouse::doubleClick(panel, onA);
        return spinUntil([&] { return review->isReviewOpen() && review->captureID() == a; });
    };
    ASSERT_TRUE(doubleClickA());
    EXPECT_EQ(review->original().cacheKey(), decoded.cacheKey()) << "read again at the open";
    EXPECT_EQ(review->original().convertToFormat(QImage::Format_RGB32), stored.convertToFormat(QImage::Format_RGB32));
    review->closeAtOnce();
    QCoreApplication::processEvents();

    testsupport::CaptureLog log("tobrinel.overlay");
    advance(61s);
    QCoreApplication::processEvents();
    ASSERT_EQ(log.lines().count(QStringLiteral("kept memory released after 60 s without a capture")), 1);
    EXPECT_TRUE(ahead.held().isEmpty()) << "kept past the quiet minute";
    ASSERT_TRUE(doubleClickA());
    EXPECT_NE(review->original().cacheKey(), decoded.cacheKey()) << "the picture of before the quiet minute";
    EXPECT_EQ(review->original().convertToFormat(QImage::Format_RGB32), stored.convertToFormat(QImage::Format_RGB32));
    review->closeAtOnce();
    QCoreApplication::processEvents();
    delegate.reset();
    QCoreApplication::processEvents();
}

TEST_F(Shell, TheOpenReviewKeepsClearOfTheHeldCardAsASheetWidensItAndItIsResized)
{
    editSettings([](AppSettings &settings) { settings.setTrayWidthRight(150); });
    launch();
    const QUuid a = fileNow();
    TrayController *tray = delegate->tray();
    tray->openReview(a);
    ReviewController *review = delegate->review();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(spinUntil([&] { return review->isReviewOpen(); }));
    ReviewView *view = review->hudWindow()->findChild<ReviewHostingView *>()->view();
    view->resize(review->hudWindow()->size());
    QWidget *canvas = view->canvas();
    ASSERT_EQ(tray->reviewHoldEdge(), TrayEdge::right);
    EXPECT_EQ(canvas->width(), 800 - (150 + 24));

    // The start-batch sheet needs the widest card.
    tray->showSheet(TraySheet::startBatch());
    EXPECT_EQ(canvas->width(), 800 - (288 + 24));
    tray->closeSheet();
    EXPECT_EQ(canvas->width(), 800 - (150 + 24));

    // The card dragged wider.
    delegate->model()->settings().setTrayWidthRight(230);
    EXPECT_EQ(canvas->width(), 800 - (230 + 24));
}
