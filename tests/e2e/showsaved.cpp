// "Show" on the tray's toast after a save, on the application binary, as the
// first thing the launch does with it: the click reaches a real file
// manager's service (Thunar's org.freedesktop.FileManager1, in a D-Bus
// session of its own), which opens a window onto the folder; where neither
// a service nor the desktop's opener is there, the toast says so. Under the
// window managers where the first click once did nothing.

#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

using testsupport::pollFor;
using testsupport::XSession;

namespace {

constexpr QRgb kShot = 0x2288CC;
constexpr QRgb kWarningRed = 0xFF6961;
constexpr QRgb kTitle = 0xE7E7E9; // a button's title
constexpr int kCardWidth = 288;
// The save toast's button, from the card's bottom right corner: the toast
// stands above the strip that counts the selection.
const QPoint kShowFromCorner(-46, -84);

struct ShowCase
{
    XSession::WindowManagerKind manager;
    bool fileManager; // Thunar's service on the bus and xdg-open on the path
};

class ShowSaved : public testsupport::AppTest, public testing::WithParamInterface<ShowCase>
{
protected:
    [[nodiscard]] XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.windowManagerKind = GetParam().manager;
        return o;
    }

    [[nodiscard]] QString saveFolder() const { return m_home.file(QStringLiteral("Saved")); }

    // The card once it has stood still at the right edge.
    std::optional<QRect> settledCard() { return settledSideCard(TrayEdge::right, kCardWidth, 30000); }

    // A fresh launch with one capture in the tray and the save folder set;
    // the capture selected with a click (the tray takes the keyboard) and
    // saved with Ctrl+S. Answers the card.
    std::optional<QRect> launchAndSave(const QProcessEnvironment &env)
    {
        QImage shot(160, 100, QImage::Format_RGB32);
        shot.fill(kShot);
        fileOneCapture(shot, 1);
        writeSettings("{\"saveFolderPath\": \"" + saveFolder().toUtf8() + "\"}");
        if (HasFatalFailure())
            return std::nullopt;
        startAppAndWaitForIcon(m_app, env);
        showTrayByShortcut();
        if (HasFatalFailure())
            return std::nullopt;
        const std::optional<QRect> card = settledCard();
        if (!card) {
            ADD_FAILURE() << "no card docked at the right edge";
            return std::nullopt;
        }
        std::optional<QRect> box;
        pollFor(30000, [&] {
            box = testsupport::boxOf(m_tree->screen(*card), kShot);
            return box && box->width() > 20;
        });
        if (!box) {
            ADD_FAILURE() << "the card shows no capture";
            return std::nullopt;
        }
        m_tree->click(card->topLeft() + box->center());
        // Keys before the tray holds the keyboard are lost, and a second
        // Ctrl+S would save again: pressed once, when the tray has it.
        if (!pollFor(30000, [&] { return m_tree->inputFocus() == trayWindow().toUInt(); })) {
            ADD_FAILURE() << "the click gave the tray no keyboard: it is with " << std::hex << m_tree->inputFocus()
                          << ", the tray " << trayWindow().toUInt() << " in the frame " << m_tree->topLevelOf(trayWindow().toUInt());
            return std::nullopt;
        }
        if (!keys(QStringLiteral("ctrl+s"))) {
            ADD_FAILURE() << "xdotool pressed no Ctrl+S";
            return std::nullopt;
        }
        const bool saved = pollFor(30000, [&] {
            return !QDir(saveFolder()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty();
        });
        if (!saved) {
            ADD_FAILURE() << "nothing saved into " << saveFolder().toStdString();
            return std::nullopt;
        }
        return card;
    }

    // The pointer brought to the toast's "Show" and clicked, as a hand does,
    // once the toast shows (it comes after the store has noted the save):
    // the button's light title drawn there. The pointer moves a little over
    // the place meanwhile, so that the toast knows it is pointed at (and
    // stays on a loaded machine).
    void clickShow(QRect card)
    {
        // Measured again: the window manager may have moved the panel since
        // the first look (fluxbox pushes it off its tool bar, and the panel
        // is placed again inside the work area).
        const std::optional<QRect> now = settledCard();
        ASSERT_TRUE(now);
        card = *now;
        const QPoint at = card.bottomRight() + kShowFromCorner;
        ASSERT_TRUE(moveTo(at - QPoint(30, 20)));
        int step = 0;
        const bool shown = pollFor(20000, [&] {
            moveTo(at + QPoint(step++ % 2, 0));
            const QImage button = m_tree->screen(QRect(at - QPoint(25, 10), QSize(50, 20)));
            return !button.isNull() && testsupport::countNear(button, kTitle, 24) > 10;
        });
        if (!shown) {
            m_beforeClick = wholeScreen();
            FAIL() << "no toast with its button at " << at.x() << "," << at.y() << keepClickScreen("toast");
        }
        ASSERT_TRUE(moveTo(at));
        m_beforeClick = wholeScreen();
        m_tree->click(at);
    }

    [[nodiscard]] QImage wholeScreen() const
    {
        return m_tree->screen(QRect(QPoint(0, 0), sessionOptions().screen));
    }

    // The screen as it stood at the click, kept for a failure.
    [[nodiscard]] std::string keepClickScreen(const char *name) const
    {
        const QString path = QDir::tempPath() + QStringLiteral("/showsaved-") + QString::fromLatin1(name)
            + QStringLiteral(".png");
        m_beforeClick.save(path);
        return " (the screen at the click: " + path.toStdString() + ")";
    }

    QImage m_beforeClick;
};

TEST_P(ShowSaved, TheFirstShowOfALaunchOpensTheFolderOrSaysWhyNot)
{
    QProcessEnvironment env;
    if (GetParam().fileManager) {
        QString error;
        const QString bus = m_session->startBus(QStringLiteral("thunar-bus"), &error);
        ASSERT_FALSE(bus.isEmpty()) << error.toStdString();
        QProcessEnvironment thunarEnv;
        thunarEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        thunarEnv.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        ASSERT_GT(m_session->spawn(QStringLiteral("thunar"), {QStringLiteral("--daemon")}, thunarEnv), 0)
            << "thunar did not start (is it installed?)";
        ASSERT_TRUE(pollFor(30000, [&] {
            return m_session->busNameOwned(bus, QStringLiteral("org.freedesktop.FileManager1"));
        })) << "Thunar took no org.freedesktop.FileManager1";
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    } else {
        // No bus (the session's address names none) and no opener.
        const QString empty = m_home.file(QStringLiteral("no-programs"));
        ASSERT_TRUE(QDir().mkpath(empty));
        env.insert(QStringLiteral("PATH"), empty);
    }
    const std::optional<QRect> card = launchAndSave(env);
    ASSERT_TRUE(card);
    clickShow(*card);
    if (HasFatalFailure())
        return;

    if (GetParam().fileManager) {
        // Thunar titles its window with the folder's name.
        EXPECT_TRUE(pollFor(30000, [&] { return !windowsNamed(QStringLiteral("^Saved")).isEmpty(); }))
            << "the file manager showed no window onto " << saveFolder().toStdString() << keepClickScreen("opened");
        return;
    }
    // The warning toast in the card's lower part: its sign's red.
    const QRect toastRoom(card->left(), card->bottom() - 160, card->width(), 160);
    EXPECT_TRUE(pollFor(20000, [&] {
        const QImage room = m_tree->screen(toastRoom);
        return !room.isNull() && testsupport::countNear(room, kWarningRed, 24) > 0;
    })) << "no toast says why nothing showed the folder" << keepClickScreen("told");
}

std::string showCaseName(const testing::TestParamInfo<ShowCase> &info)
{
    return XSession::name(info.param.manager) + std::string(info.param.fileManager ? "_Thunar" : "_NothingToOpen");
}

INSTANTIATE_TEST_SUITE_P(Managers, ShowSaved,
                         testing::Values(ShowCase{XSession::WindowManagerKind::xfwm4, true},
                                         ShowCase{XSession::WindowManagerKind::fluxbox, true},
                                         ShowCase{XSession::WindowManagerKind::icewm, true},
                                         ShowCase{XSession::WindowManagerKind::xfwm4, false}),
                         showCaseName);

} // namespace
