/*
 * Runs the application binary on an X session of the test's own and drives it with keys, clicks
 * and its tray icon, reading results from the screen, the window tree and the tray folder on disk.
 * SetUp builds the session and the window tree; settings and captures are filed next, startApp
 * launches the process with its home below m_home, and TearDown ends it. Waits poll a condition up
 * to a deadline. A helper that asserts returns only to its caller, which has to check for a fatal
 * failure before it goes on.
 */
#include "support/apptest.h"

#include "model/json.h"
#include "support/e2eprocess.h"
#include "support/stacks.h"
#include "support/xdotool.h"

#include "../store/storefixtures.h"
#include "support/testpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>

namespace testsupport {

void AppTest::SetUp()
{
    // The session comes first because the window tree connects to its display. After a skip m_tree
    // is still null, so a derived SetUp has to stop as well.
    QString error;
    m_session = XSession::start(sessionOptions(), &error);
    if (!m_session)
        GTEST_SKIP() << "no X session: " << error.toStdString();
    ASSERT_TRUE(m_home.isValid());
    m_tree = std::make_unique<WindowTree>(m_session->displayName());
    ASSERT_TRUE(m_tree->ok());
}

void AppTest::TearDown()
{
    // gtest calls TearDown after a skipped or failed SetUp too; m_app was never started then and
    // stopApp returns at once. The session is still up here, so the application shuts down with
    // its display present.
    stopApp(m_app);
}

void AppTest::stopApp(QProcess &app)
{
    if (app.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(app.processId()), SIGTERM);
    // The application ends on SIGTERM whatever it shows; one that does not
    // is a fault, not a slow machine.
    const bool ended = app.waitForFinished(15000);
    // EXPECT and not ASSERT: an ASSERT would return here, skip the kill below and leave the
    // process running.
    EXPECT_TRUE(ended) << "the application did not end on SIGTERM";
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
        return;
    }
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "the application crashed on SIGTERM";
    EXPECT_EQ(app.exitCode(), 0) << "the application ended with " << app.exitCode() << " on SIGTERM";
}

void AppTest::killApp(QProcess &app)
{
    if (app.state() == QProcess::NotRunning)
        return;
    app.kill();
    app.waitForFinished(5000);
}

void insertAppHome(QProcessEnvironment &env, const TempDir &home)
{
    // insert replaces what the environment already holds. The data folder has to agree with
    // trayFolder, and the config folder with writeSettings, so that the tests read and write where
    // the application looks.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.file(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
}

bool AppTest::waitForTrayFolder() const
{
    return pollFor(30000, [&] { return QFileInfo(trayFolder() + QStringLiteral("/captures")).isDir(); });
}

bool AppTest::iconDocked(const QProcess &app) const
{
    return !m_tree->embeddedWindowsOf(std::uint32_t(app.processId())).isEmpty();
}

void AppTest::startAppAndWaitForIcon(QProcess &app, const QProcessEnvironment &extra,
                                     QProcess::ProcessChannelMode channels)
{
    startApp(app, channels, extra);
    // An ASSERT in startApp returns only from startApp; this check passes its failure on.
    ASSERT_FALSE(HasFatalFailure());
    // When the application never gets there, its stacks say where it stands.
    const qint64 pid = app.processId();
    ASSERT_TRUE(pollForOrShowStacks(
        pid, 30000, [&] { return QFileInfo(trayFolder() + QStringLiteral("/captures")).isDir(); },
        "no tray folder loaded"));
    ASSERT_TRUE(pollForOrShowStacks(pid, 60000, [&] { return iconDocked(app); }, "no tray icon docked"))
        << "no tray icon docked in the tray host";
}

bool AppTest::caughtUp(const QProcess &app) const
{
    // Without an icon the answer is false, so this can be polled. The ping goes before the round
    // trip: it brings the application's earlier requests to the server, and only then does the
    // window manager's answer cover them.
    const QList<xcb_window_t> icon = m_tree->embeddedWindowsOf(std::uint32_t(app.processId()));
    return !icon.isEmpty() && m_tree->pingClient(icon.first()) && m_tree->windowManagerRoundTrip();
}

bool AppTest::caughtUp(const QProcess &app, XSession::WindowManagerKind kind) const
{
    if (kind != XSession::WindowManagerKind::fluxbox && kind != XSession::WindowManagerKind::icewm)
        return caughtUp(app);
    const QList<xcb_window_t> icon = m_tree->embeddedWindowsOf(std::uint32_t(app.processId()));
    return !icon.isEmpty() && m_tree->pingClient(icon.first());
}

std::optional<TrayIndex> AppTest::trayIndex() const
{
    QFile f(trayFolder() + QStringLiteral("/tray.json"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto decoded = TrayIndex::decode(f.readAll());
    return decoded ? std::optional(*decoded) : std::nullopt;
}

QList<QUuid> AppTest::filedCaptures() const
{
    const std::optional<TrayIndex> index = trayIndex();
    // An unreadable index gives the same empty list as one without captures; trayIndex tells the
    // two apart.
    return index ? index->allCaptureIDs() : QList<QUuid>{};
}

void AppTest::writeSettings(const QByteArray &json)
{
    ASSERT_TRUE(QDir().mkpath(m_home.file(QStringLiteral("config/tobrinel"))));
    QFile settings(m_home.file(QStringLiteral("config/tobrinel/settings.json")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    ASSERT_EQ(settings.write(json), json.size());
}

void AppTest::fileOneCapture(const QImage &picture, double scale)
{
    const QString root = trayFolder();
    const CaptureRecord r = CaptureRecord::make(storefixtures::uuid(1), storefixtures::at(0), CaptureMode::area,
                                                picture.width(), picture.height(), scale, QStringLiteral("Editor"),
                                                CaptureStatus::new_);
    storefixtures::writeCapture(root, r, false);
    ASSERT_TRUE(picture.save(root + QStringLiteral("/captures/") + json::uuidText(r.id) + QStringLiteral("/original.png")));
    TrayIndex index;
    Batch b(storefixtures::uuid(1000), std::nullopt, storefixtures::at(0), false);
    // The ids have to match: the batch lists the capture by r.id, and currentBatchID points at
    // this batch. Ids and times are fixed and the index is built afresh, so it names this one
    // capture whatever was filed before.
    b.captureIDs = {r.id};
    b.lastCaptureAt = storefixtures::at(0);
    index.batches.append(b);
    index.currentBatchID = b.id;
    storefixtures::writeIndex(root, index);
}

void AppTest::startTypingXterm(const QString &typed, QByteArray *window)
{
    // The shell opens the file for the redirection before exec replaces it with cat, so the file
    // appearing shows that the program has started. The path must not exist beforehand, or the
    // wait for it passes too early, and must hold no single quote, which would end the quoting.
    const QString command = QStringLiteral("exec cat > '%1'").arg(typed);
    ASSERT_GT(m_session->spawn(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("60x12+760+560"),
                                                           QStringLiteral("-T"), QStringLiteral("typing"),
                                                           QStringLiteral("-e"), QStringLiteral("sh"),
                                                           QStringLiteral("-c"), command}),
              0)
        << "no xterm";
    ASSERT_TRUE(pollFor(20000, [&] {
        *window = windowsNamed(QStringLiteral("^typing$")).value(0);
        return !window->isEmpty();
    })) << "the xterm did not come up";
    // Keys are typed once the xterm's program has opened the file, so that
    // nothing typed can meet a terminal still being set up.
    ASSERT_TRUE(pollFor(20000, [&] { return QFile::exists(typed); })) << "the xterm's program did not start";
    ASSERT_TRUE(testsupport::focusWindow(*m_session, *window)) << "the xterm did not take the keyboard";
}

QList<QByteArray> AppTest::windowsNamed(const QString &pattern) const
{
    return visibleWindowsNamed(*m_session, pattern);
}

QByteArray AppTest::trayWindow() const
{
    return windowsNamed(QStringLiteral("^Tray$")).value(0);
}

std::optional<QRect> AppTest::trayFrame() const
{
    return windowFrame(trayWindow());
}

std::optional<QRect> AppTest::windowFrame(const QByteArray &window) const
{
    QByteArray out;
    if (window.isEmpty()
        || !m_session->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::fromLatin1(window)},
                           &out))
        return std::nullopt;
    // "  Position: X,Y (screen: 0)" and "  Geometry: WxH"
    const qsizetype at = out.indexOf("Position: ");
    const qsizetype size = out.indexOf("Geometry: ");
    if (at < 0 || size < 0)
        return std::nullopt;
    // Both labels are 10 characters long, hence the offsets. From "300,200 (screen: 0)" the first
    // word gives x 300 and y 200, and "400x300" up to the line's end gives the size.
    const QList<QByteArray> xy = out.mid(at + 10).split(' ').value(0).split(',');
    const QList<QByteArray> wh = out.mid(size + 10).split('\n').value(0).trimmed().split('x');
    return QRect(xy.value(0).toInt(), xy.value(1).toInt(), wh.value(0).toInt(), wh.value(1).toInt());
}

bool AppTest::fullScreenOverride() const
{
    const QList<QRect> windows = m_tree->programsOverrideRedirectWindows();
    const QRect screen(QPoint(0, 0), sessionOptions().screen);
    // The size test leaves out small override-redirect windows such as menus. The intersection
    // leaves out one as large that lies beside the screen, say at x = 1920, since the screen's
    // last column is 1919.
    return std::any_of(windows.begin(), windows.end(), [&](const QRect &r) {
        return r.width() >= 1920 && r.height() >= 1080 && r.intersects(screen);
    });
}

std::string AppTest::keepScreen(const QString &name) const
{
    const QString path = QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-')
        + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".png");
    const bool kept = m_tree->screen(QRect(QPoint(0, 0), sessionOptions().screen)).save(path);
    return kept ? " (the screen then: " + path.toStdString() + ")" : " (the screen could not be kept)";
}

std::optional<QRect> AppTest::settledSideCard(TrayEdge edge, int extent, int timeoutMs) const
{
    return standingStill<QRect>(timeoutMs, [&] { return sideCard(edge, extent); });
}

std::optional<QRect> AppTest::sideCard(TrayEdge edge, int extent) const
{
    const std::optional<QRect> w = trayFrame();
    const QList<std::uint32_t> area = m_tree->cardinals(m_tree->root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    if (!w || area.size() < 4)
        return std::nullopt;
    const QRect work{int(area[0]), int(area[1]), int(area[2]), int(area[3])};
    const QRect screen(QPoint(0, 0), sessionOptions().screen);
    // An edge of the panel that lies on the screen's edge, or on the work
    // area's (where the window manager pushed the panel off its own panels,
    // the application keeps it inside the area), is cut: the card keeps its
    // 12 points from the work area there. An edge the room around the card
    // ends at lies past the work area's, never on it.
    const auto cut = [](int panelEdge, int screenEdge, int workEdge) {
        return panelEdge == screenEdge || panelEdge == workEdge;
    };
    const int top = cut(w->top(), screen.top(), work.top()) ? work.top() + 12 : w->top() + 32;
    const int bottom = cut(w->bottom(), screen.bottom(), work.bottom()) ? work.bottom() - 12 : w->bottom() - 68;
    // QRect's right and bottom are the last pixels inside, hence the + 1 here and in the height.
    // Take a work area of 1920 × 1080 at 0,0, a panel at the right edge cut at top, right and
    // bottom, and an extent of 300: the card's last column is 1919 - 12 = 1907 and left is 1907 +
    // 1 - 300 = 1608; top is 12, bottom 1067 and the height 1056.
    const int left = edge == TrayEdge::left
                       ? (cut(w->left(), screen.left(), work.left()) ? work.left() + 12 : w->left() + 50)
                       : (cut(w->right(), screen.right(), work.right()) ? work.right() - 12 : w->right() - 50) + 1
                             - extent;
    return QRect(left, top, extent, bottom - top + 1);
}

bool AppTest::overlayHasKeyboard() const
{
    const xcb_window_t focus = m_tree->inputFocus();
    const QList<WindowTree::Found> windows = m_tree->viewableWindows();
    // One window has to meet all the conditions: focus on an ordinary window as large as the
    // screen does not count, nor does an overlay that is mapped without the focus.
    return std::any_of(windows.begin(), windows.end(), [&](const WindowTree::Found &w) {
        return w.window == focus && w.overrideRedirect && w.rect.width() >= 1920 && w.rect.height() >= 1080;
    });
}

QRect AppTest::trayIconOnScreen(const QProcess &app) const
{
    const auto pid = std::uint32_t(app.processId());
    QRect icon;
    // The embedded windows tell whose icon it is and the viewable ones where it lies, so the two
    // lists are matched by window. Both are read anew on each look, as the icon may be embedded or
    // mapped between two looks. On a timeout icon is still empty.
    pollFor(60000, [&] {
        const QList<xcb_window_t> embedded = m_tree->embeddedWindowsOf(pid);
        for (const WindowTree::Found &f : m_tree->viewableWindows())
            if (!embedded.isEmpty() && f.window == embedded.first())
                icon = f.rect;
        return !icon.isEmpty();
    });
    return icon;
}

void AppTest::chooseFromTrayIconMenu(const QProcess &app, int up)
{
    const QRect icon = trayIconOnScreen(app);
    // The application's own menus: a window manager's panel may map beside
    // them, and stay.
    const auto menusNow = [&] { return m_tree->overrideRedirectWindowsOf(std::uint32_t(app.processId())); };
    ASSERT_FALSE(icon.isEmpty()) << "no tray icon on the screen";
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_tree->click(icon.center());
        QList<QRect> menus;
        if (!pollFor(20000, [&] { return !(menus = menusNow()).isEmpty(); }))
            continue;
        // Each Up is seen to move the menu's highlight before the next goes:
        // one lost while the menu did not yet hold the keyboard would have
        // the rest choose another entry (Quit, say), so it is pressed again.
        const QRect menu = menus.first();
        int taken = 0;
        // With up = 2 at most 6 presses are sent, and the loop ends once 2 of them have changed
        // the picture within the menu's rectangle. The limit bounds a menu that never reacts. With
        // up = 0 no Up is sent and Return goes out at once.
        for (int tries = 0; taken < up && tries < 3 * up; ++tries) {
            const QImage before = m_tree->screen(menu);
            ASSERT_TRUE(keys(QStringLiteral("Up")));
            taken += pollFor(3000, [&] { return m_tree->screen(menu) != before; });
        }
        if (taken < up) {
            keys(QStringLiteral("Escape"));
            pollFor(5000, [&] { return menusNow().isEmpty(); });
            continue;
        }
        ASSERT_TRUE(keys(QStringLiteral("Return")));
        // The menu closing is the sign that Return was taken. If it stays, Escape is sent to clear
        // it, so that the next attempt's click can open a fresh menu.
        if (pollFor(5000, [&] { return menusNow().isEmpty(); }))
            return;
        keys(QStringLiteral("Escape"));
        pollFor(5000, [&] { return menusNow().isEmpty(); });
    }
    FAIL() << "the menu never took the keys";
}

void AppTest::openOverlay(const QString &shortcut)
{
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        ASSERT_TRUE(keys(shortcut));
        shown = pollFor(10000, [&] { return fullScreenOverride(); });
    }
    ASSERT_TRUE(shown) << "the shortcut opened no overlay";
    // The overlay maps a moment before it takes the keyboard; a key typed in
    // between goes to the window that had it.
    ASSERT_TRUE(pollFor(10000, [&] { return overlayHasKeyboard(); })) << "the overlay did not take the keyboard";
}

void AppTest::captureArea(const QRect &area, const QString &held)
{
    const QImage before = m_tree->screen(area);
    ASSERT_FALSE(before.isNull());
    ASSERT_NO_FATAL_FAILURE(openOverlay());
    // One past QRect's own bottomRight: an area of 400 × 300 at 300,200 is dragged to 700,500, not
    // to 699,499.
    const QPoint farCorner = area.topLeft() + QPoint(area.width(), area.height());
    ASSERT_TRUE(testsupport::dragTo(*m_session, area.topLeft(), farCorner));
    // Just inside its corner the screen shows as it was, without the
    // overlay's dimming: the overlay has taken the drag.
    const QRect corner(4, 4, 12, 12);
    // The patch is in the area's own coordinates for the earlier picture and moved by the area's
    // top left for the screen: with an area at 300,200 it is read from 304,204. The area has to be
    // at least 16 points each way to hold it.
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->screen(corner.translated(area.topLeft())) == before.copy(corner); }))
        << "the overlay shows no area being drawn";
    if (!held.isEmpty())
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), held}));
    // The held key goes down before the release and up after it, so that it is down at the moment
    // the drag ends.
    ASSERT_TRUE(testsupport::mouseUp(*m_session));
    if (!held.isEmpty())
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), held}));
    ASSERT_TRUE(pollFor(10000, [&] { return !fullScreenOverride(); })) << "the overlay stayed up";
}

void AppTest::showTrayByShortcut()
{
    ASSERT_TRUE(trayWindow().isEmpty()) << "the tray shows already: the shortcut would hide it";
    // Ctrl+Alt+Shift and the T key (Alt is Mod1 on these servers).
    constexpr xcb_keysym_t kT = 0x74;
    KeyGrabProbe grabs(m_session->displayName());
    ASSERT_TRUE(pollFor(60000, [&] {
        return grabs.heldByAnother(kT, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
    })) << "the application holds no show-tray shortcut";
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(60000, [&] { return !trayWindow().isEmpty(); })) << "the show-tray shortcut showed no tray";
}

void AppTest::waitForTrayWithCapture()
{
    ASSERT_TRUE(pollFor(60000, [&] { return !trayWindow().isEmpty(); })) << "the capture brought no tray up";
}

bool AppTest::xdotool(const QStringList &args) const
{
    return testsupport::xdotool(*m_session, args);
}

bool AppTest::keys(const QString &k) const
{
    return pressKeys(*m_session, k);
}

bool AppTest::moveTo(QPoint p) const
{
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

QString AppTest::trayFolder() const
{
    return m_home.file(QStringLiteral("data/tobrinel"));
}

void AppTest::startApp(QProcess &app, QProcess::ProcessChannelMode channels, const QProcessEnvironment &extra)
{
    QProcessEnvironment env = m_session->environment();
    // The test program itself draws offscreen; the application must not.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    insertAppHome(env, m_home);
    // The X platform's D-Bus library keeps allocations for the life of
    // the process; a sanitizer build would report them at exit.
    QFile supp(m_home.file(QStringLiteral("lsan.supp")));
    if (supp.open(QIODevice::WriteOnly))
        supp.write("leak:libdbus-1\nleak:libfontconfig\n");
    supp.close();
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + supp.fileName());
    // Added last, so that the caller's values win over those set above.
    for (const QString &name : extra.keys())
        env.insert(name, extra.value(name));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(channels);
    app.start(testsupport::appPath(), {});
    ASSERT_TRUE(app.waitForStarted(10000));
}

void PaintedDeskTest::SetUp()
{
    AppTest::SetUp();
    // A skip or a fatal failure in the base's SetUp returns only from there; without this check a
    // skipped test would go on to use a null m_session.
    if (IsSkipped() || HasFatalFailure())
        return;
    m_client = std::make_unique<TestClient>(m_session->displayName());
    ASSERT_TRUE(m_client->ok());
    const xcb_window_t paint = m_client->showWindow(kPaintClient, kPaint, "paint", "Paint");
    // i3 tiles it, over the whole screen while it is alone (half of it
    // beside the next window), and so over that place too.
    if (sessionOptions().windowManagerKind == XSession::WindowManagerKind::i3) {
        ASSERT_TRUE(m_client->area(paint).contains(kPaintClient))
            << "i3 did not tile the window over its place";
        return;
    }
    // Placing gives up silently after a while; the tests assume the place.
    ASSERT_EQ(m_client->position(paint), kPaintClient.topLeft()) << "the window manager did not place the window";
}

void PaintedDeskTest::TearDown()
{
    // The application is stopped while the painted window is still there, and the client goes
    // while the session, a member of the base, still runs.
    AppTest::TearDown();
    m_client.reset();
}

} // namespace testsupport
