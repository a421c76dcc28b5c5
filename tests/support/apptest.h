#pragma once

#include "model/settingsenums.h"
#include "model/trayindex.h"
#include "support/tempdir.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace testsupport {

// The application's home below `home`, added to `env`: HOME, and the XDG
// data, config, cache and runtime folders (data/, config/, cache/ and the
// folder itself), so that its tray folder is data/tobrinel.
void insertAppHome(QProcessEnvironment &env, const TempDir &home);

// Tests of the application binary on an X session of their own (openbox and
// trayer unless `sessionOptions` says otherwise), with HOME and the XDG
// folders below a fresh folder.
class AppTest : public testing::Test
{
protected:
    // Skips the test when no session starts.
    void SetUp() override;
    // Stops the application if it still runs.
    void TearDown() override;
    // The session the test runs on: one 1920 × 1080 screen by default.
    [[nodiscard]] virtual XSession::Options sessionOptions() const { return {}; }

    // The application's tray folder.
    [[nodiscard]] QString trayFolder() const;

    // Starts the application binary on the session's display; its output goes
    // to the test's unless `channels` keeps it for the test to read. `extra`
    // adds to (or overrides) its environment.
    void startApp(QProcess &app, QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels,
                  const QProcessEnvironment &extra = {});
    // Ends `app` as the session would (SIGTERM), killing it when it lingers.
    static void stopApp(QProcess &app);
    // Kills `app` if it still runs.
    static void killApp(QProcess &app);

    // Waits until the application has made its tray folder (a sanitizer
    // build on a loaded machine starts slowly).
    [[nodiscard]] bool waitForTrayFolder() const;
    // The tray icon of `app` is docked in the tray host.
    [[nodiscard]] bool iconDocked(const QProcess &app) const;
    // Starts the application and waits until it is ready: its tray folder
    // loaded and its icon docked (it sets up its icon and grabs its
    // shortcuts in one go, once the folder is loaded). `extra` and
    // `channels` as for startApp.
    void startAppAndWaitForIcon(QProcess &app, const QProcessEnvironment &extra = {},
                                QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels);
    // An ordering marker for checks that the application did NOT do
    // something: once true, every request `app` made before has reached the
    // server and the window manager has handled what it was sent until then
    // (WindowTree::pingClient, then windowManagerRoundTrip, through its
    // docked icon). What the application does later on a timer of its own
    // it cannot cover.
    [[nodiscard]] bool caughtUp(const QProcess &app) const;
    // The same under `kind`; under fluxbox and icewm, which may answer no
    // request of the round trip's, the application's answer alone.
    [[nodiscard]] bool caughtUp(const QProcess &app, XSession::WindowManagerKind kind) const;

    // The tray folder's index as stored; none while it cannot be read.
    [[nodiscard]] std::optional<TrayIndex> trayIndex() const;
    // Every capture the stored index lists.
    [[nodiscard]] QList<QUuid> filedCaptures() const;
    // Writes the application's settings file before it starts.
    void writeSettings(const QByteArray &json);
    // Files one capture of `picture` at `scale` in the current batch of the
    // tray folder, before the application starts.
    void fileOneCapture(const QImage &picture, double scale);

    // The visible windows whose title matches `pattern`, as xdotool numbers them.
    [[nodiscard]] QList<QByteArray> windowsNamed(const QString &pattern) const;
    // Starts an xterm titled "typing" at the middle of the screen whose
    // program writes what it reads to `typed`, and gives it the keyboard
    // once its program runs; its window, as xdotool numbers it.
    void startTypingXterm(const QString &typed, QByteArray *window);
    // The tray panel's window (titled "Tray") as xdotool numbers it while it
    // is mapped; empty while it is not.
    [[nodiscard]] QByteArray trayWindow() const;
    // The tray panel window's frame on the root; none while it is not mapped.
    [[nodiscard]] std::optional<QRect> trayFrame() const;
    // The frame on the root of `window` (as xdotool numbers it); none when
    // xdotool cannot tell.
    [[nodiscard]] std::optional<QRect> windowFrame(const QByteArray &window) const;
    // A full-screen override-redirect window of a program is mapped on the
    // screen: the capture overlay or the dock targets. Not a window
    // manager's frame around a window as large (icewm, fluxbox and i3 make
    // theirs override-redirect; the review's is full-screen), nor the review
    // mapped beside the screen while it warms up.
    [[nodiscard]] bool fullScreenOverride() const;

    // The full card inside the panel docked at the left or right edge, as
    // wide as `extent`: the panel is the card grown by its shadow's room
    // (32 above, 50 at the sides, 68 below), cut where it reaches the
    // screen's edge, or the work area's where the window manager keeps the
    // panel inside it; there the card keeps 12 points from the work area.
    // None while the panel is not mapped.
    [[nodiscard]] std::optional<QRect> sideCard(TrayEdge edge, int extent) const;
    // That card once it has stood still for two looks in a row (a loaded
    // machine takes its time to show and dock the tray); none if it did not
    // within `timeoutMs`.
    [[nodiscard]] std::optional<QRect> settledSideCard(TrayEdge edge, int extent, int timeoutMs) const;

    // The capture overlay has the keyboard focus: keys typed now reach it.
    [[nodiscard]] bool overlayHasKeyboard() const;
    // Opens the capture overlay with `shortcut` (Ctrl+Alt+Shift+4, the
    // area's, by default) and waits until it is up and holds the keyboard.
    // A slow (sanitizer) start may not have grabbed the shortcut at the
    // first press: each try waits long enough for a loaded machine to map
    // the overlay.
    void openOverlay(const QString &shortcut = QStringLiteral("ctrl+alt+shift+4"));
    // Opens `app`'s tray icon menu with a click and picks the entry `up`
    // places above the end with the keys, as a user would. Keys pressed
    // before the menu holds the keyboard are lost; then the menu stays open,
    // and the whole choice is made again.
    void chooseFromTrayIconMenu(const QProcess &app, int up);
    // The application's tray icon where it shows, once it does; empty when it
    // did not within a minute.
    [[nodiscard]] QRect trayIconOnScreen(const QProcess &app) const;
    // Captures `area` as a user does: the area shortcut, a drag from its
    // top left to its far corner, waiting until the overlay draws the area,
    // and the release, with `held` (xdotool's key name, e.g. "super" or
    // "ctrl") held down over it when given. Returns once the overlay is gone.
    void captureArea(const QRect &area, const QString &held = {});
    // Shows the hidden tray panel with the show-tray shortcut
    // (Ctrl+Alt+Shift+T) and waits until it is mapped. The shortcut toggles
    // the tray, so it is pressed once, never again on a time: only while the
    // tray is not shown (a failure otherwise) and once the application holds
    // the shortcut, as the X server tells (a press before its grab would be
    // lost). Not for a tray that is on its way by itself, as after a capture
    // (waitForTrayWithCapture). Called once the application is up (its icon
    // docked): asking the server takes the shortcut for a moment when no
    // one holds it, which a grab of the application's just then would meet.
    void showTrayByShortcut();
    // The tray panel that a capture filed in a batch brings up by itself
    // (unless the user hid the tray): waits until it is mapped, however long
    // a loaded machine takes, and presses nothing.
    void waitForTrayWithCapture();

    // The whole screen as it stands now, kept in the temporary folder under
    // `name` for a failure's message: says where.
    [[nodiscard]] std::string keepScreen(const QString &name) const;

    bool xdotool(const QStringList &args) const;
    bool keys(const QString &k) const;
    bool moveTo(QPoint p) const;

    std::unique_ptr<XSession> m_session;
    // The session's windows, as another program sees them.
    std::unique_ptr<WindowTree> m_tree;
    TempDir m_home;
    QProcess m_app;
};

// An AppTest with a window of another program painted kPaint, its client
// area placed at kPaintClient by the window manager: what captures are
// taken of.
class PaintedDeskTest : public AppTest
{
protected:
    static constexpr std::uint32_t kPaint = 0x3366CC;
    static inline const QRect kPaintClient{300, 200, 400, 300};

    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TestClient> m_client;
};

} // namespace testsupport
