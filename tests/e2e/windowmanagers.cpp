// Our windows under the window managers people run (openbox with trayer,
// xfwm4 with its compositor as XFCE runs it, fluxbox with the tray of its own
// tool bar, icewm with the tray of its task bar), the application binary on a real X server: the tray comes on the
// workspace in use after a capture and stays on every workspace the user
// switches to, where it was placed; the review opens where it was placed with
// the keyboard and its backdrop lines up with the screen below; a click on
// the tray's card gives it the keyboard, which it gets back after a save-as
// window; the settings window takes the keyboard.

#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/pixels.h"
#include "support/stacks.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <optional>

using testsupport::pollFor;
using testsupport::TestClient;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

struct ManagerCase
{
    XSession::WindowManagerKind kind;
    bool compositor;
};

constexpr std::uint32_t kWmPaint = 0x3366CC;
// The tray's card, docked at an edge.
constexpr int kWmCardWidth = 288;
// Another program's window, most of the screen: what captures and the
// review's backdrop show.
const QRect kWmPaintClient{40, 120, 1400, 840};

class WindowsUnderWindowManager : public testsupport::AppTest, public testing::WithParamInterface<ManagerCase>
{
protected:
    XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.windowManagerKind = GetParam().kind;
        o.compositor = GetParam().compositor;
        return o;
    }

    void SetUp() override
    {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_client = std::make_unique<TestClient>(m_session->displayName());
        ASSERT_TRUE(m_client->ok());
        m_paint = m_client->showWindow(kWmPaintClient, kWmPaint, "paint", "Paint");
        ASSERT_EQ(m_client->position(m_paint), kWmPaintClient.topLeft()) << "the window manager did not place the window";
    }
    void TearDown() override
    {
        AppTest::TearDown();
        m_client.reset();
    }

    [[nodiscard]] QRect workArea() const
    {
        const QList<std::uint32_t> area = m_tree->cardinals(m_tree->root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
        return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect();
    }
    // The client area of `window` (as xdotool numbers it) on the root, as the
    // server has it; none while it is not viewable.
    [[nodiscard]] std::optional<QRect> clientRect(const QByteArray &window) const
    {
        for (const WindowTree::Found &f : m_tree->viewableWindows())
            if (f.window == xcb_window_t(window.toULong()))
                return f.rect;
        return std::nullopt;
    }
    // The server's input focus is on `window` itself (xdotool's focused
    // window is a guess where the window manager's own window has it).
    [[nodiscard]] bool holdsKeyboard(const QByteArray &window) const
    {
        return pollFor(20000, [&] { return m_tree->inputFocus() == xcb_window_t(window.toULong()); });
    }
    [[nodiscard]] QRgb pixel(QPoint p) const
    {
        const QImage image = m_tree->screen(QRect(p, QSize(1, 1)));
        return image.isNull() ? 0 : image.pixel(0, 0);
    }
    bool switchToDesktop(int desktop) const
    {
        if (!xdotool({QStringLiteral("set_desktop"), QString::number(desktop)}))
            return false;
        return pollFor(10000, [&] {
            return m_tree->cardinals(m_tree->root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL)
                == QList<std::uint32_t>{std::uint32_t(desktop)};
        });
    }
    // The tray is mapped with its card against the screen's right edge and
    // its top (its shadow room cut there), where it was placed.
    void expectTrayWherePlaced(const char *when) const
    {
        std::optional<QRect> tray;
        const bool placed = pollFor(10000, [&] {
            tray = clientRect(trayWindow());
            return tray && tray->top() == 0 && tray->right() == 1919;
        });
        EXPECT_TRUE(placed) << when << ": the tray is at "
                            << (tray ? testsupport::rectText(*tray).constData() : "nowhere visible");
    }

    // Captures `area` of the painted window and opens it in review (Ctrl
    // held at the release).
    void captureIntoReview(const QRect &area)
    {
        ASSERT_NO_FATAL_FAILURE(openOverlay());
        ASSERT_TRUE(testsupport::dragTo(*m_session, area.topLeft(), area.bottomRight()));
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
        ASSERT_TRUE(testsupport::mouseUp(*m_session));
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
        ASSERT_TRUE(pollFor(30000, [&] { return !reviewWindow().isEmpty(); })) << "no review window";
    }
    [[nodiscard]] QByteArray reviewWindow() const { return windowsNamed(QStringLiteral("^Review$")).value(0); }


    // Opens a capture in review and checks it: it takes the keyboard once
    // the window manager maps it (the held tray raised above it without
    // taking the keyboard), is where it was placed, its backdrop lines up
    // with what lies below it, and Escape reaches it.
    void checkReview()
    {
        startAppAndWaitForIcon(m_app);
        ASSERT_FALSE(HasFatalFailure());
        captureIntoReview(QRect(700, 400, 200, 150));
        ASSERT_FALSE(HasFatalFailure());
        const QByteArray review = reviewWindow();
        EXPECT_TRUE(holdsKeyboard(review)) << "the keyboard is with " << std::hex << m_tree->inputFocus()
                                           << ", not the review " << review.constData();

        // Where it was placed: the display below the work area's top, and
        // standing still there (a window manager may move it once more after
        // the map).
        const QRect area = workArea();
        ASSERT_FALSE(area.isEmpty());
        const QRect placed(0, area.top(), 1920, 1080 - area.top());
        std::optional<QRect> onServer;
        std::optional<QRect> previous;
        EXPECT_TRUE(pollFor(10000, [&] {
            onServer = clientRect(review);
            const bool settled = onServer == placed && previous == placed;
            previous = onServer;
            return settled;
        })) << "the review is at " << (onServer ? testsupport::rectText(*onServer).constData() : "nowhere")
            << ", not " << testsupport::rectText(placed).constData();
        ASSERT_NO_FATAL_FAILURE(expectReviewFrameUncopied("opened"));
        ASSERT_NO_FATAL_FAILURE(expectReviewNoLargerThanTheScreen());

        // The backdrop lines up with the painted window below it: its top edge
        // and right edge are where they are on the screen, away from the
        // review's controls (the tool bar at the left, the picture in the
        // middle). Drawn once the window stands where it is: all of it at once.
        const QRgb inside = testsupport::dimmedUnderReview(kWmPaint);
        const QPoint far(1200, 900);
        const QList<QPoint> insidePoints{far, {1200, kWmPaintClient.top() + 2}, {1300, kWmPaintClient.top() + 2},
                                         {kWmPaintClient.right() - 2, 900}};
        const QList<QPoint> outsidePoints{{1200, kWmPaintClient.top() - 3}, {1300, kWmPaintClient.top() - 3},
                                          {kWmPaintClient.right() + 3, 900}};
        const auto linedUp = [&] {
            return std::all_of(insidePoints.begin(), insidePoints.end(),
                               [&](QPoint p) { return testsupport::nearColour(pixel(p), inside); })
                && std::none_of(outsidePoints.begin(), outsidePoints.end(),
                                [&](QPoint p) { return testsupport::nearColour(pixel(p), inside, 12); });
        };
        if (!pollFor(15000, linedUp)) {
            for (const QPoint p : insidePoints)
                EXPECT_TRUE(testsupport::nearColour(pixel(p), inside))
                    << "inside the painted window at " << p.x() << "," << p.y() << " the backdrop shows " << std::hex
                    << pixel(p) << ", not " << inside;
            for (const QPoint p : outsidePoints)
                EXPECT_FALSE(testsupport::nearColour(pixel(p), inside, 12))
                    << "outside the painted window at " << p.x() << "," << p.y() << " the backdrop shows the window";
        }

        // The tray held beside the review refuses the keyboard until the user
        // clicks its card: then the tray takes it, and a click on the
        // review's picture gives it back. A plain click on a capture shows it
        // in the review and leaves the keyboard where it was.
        const QByteArray tray = trayWindow();
        ASSERT_FALSE(tray.isEmpty()) << "no tray beside the review";
        std::optional<QRect> card;
        std::optional<QRect> lastCard;
        ASSERT_TRUE(pollFor(10000, [&] {
            const std::optional<QRect> now = sideCard(TrayEdge::right, kWmCardWidth);
            if (now && now == lastCard)
                card = now;
            lastCard = now;
            return card.has_value();
        })) << "no card beside the review";
        std::optional<QRect> thumbnail;
        ASSERT_TRUE(pollFor(10000, [&] {
            thumbnail = testsupport::boxOf(m_tree->screen(*card), kWmPaint);
            return thumbnail && thumbnail->width() > 20 && thumbnail->height() > 10;
        })) << "the card shows no thumbnail of the capture";
        // Below the batch's only capture, in the card's empty room.
        const QPoint emptyRoom(card->center().x(), card->top() + card->height() * 3 / 5);
        ASSERT_GT(emptyRoom.y(), card->top() + thumbnail->bottom() + 80);
        const QRect besideCard(0, area.top(), card->left(), 1080 - area.top());
        std::optional<QRect> picture;
        ASSERT_TRUE(pollFor(10000, [&] {
            picture = testsupport::boxOf(m_tree->screen(besideCard), kWmPaint);
            return picture && picture->width() > 20 && picture->height() > 10;
        })) << "the review shows no picture";
        const struct
        {
            const char *what;
            QPoint at;
            const QByteArray &holder;
        } clicks[] = {
            {"the card's empty room", emptyRoom, tray},
            {"the capture on the card, the tray holding the keyboard", card->topLeft() + thumbnail->center(), tray},
            {"the review's picture", besideCard.topLeft() + picture->center(), review},
            {"the capture on the card, the review holding the keyboard", card->topLeft() + thumbnail->center(),
             review},
        };
        for (const auto &click : clicks) {
            // The card stays above the review: a click on it reaches the tray.
            if (card->contains(click.at)) {
                EXPECT_TRUE(pollFor(10000, [&] {
                    return testsupport::boxOf(m_tree->screen(*card), kWmPaint) == thumbnail;
                })) << "before a click on " << click.what << " the card does not show above the review";
            }
            m_tree->click(click.at);
            // The click handled before the keyboard is looked at: the review
            // holds it already before the last one.
            EXPECT_TRUE(pollFor(10000, [&] { return caughtUp(m_app, GetParam().kind); }));
            EXPECT_TRUE(holdsKeyboard(click.holder))
                << "after a click on " << click.what << " the keyboard is with " << std::hex << m_tree->inputFocus()
                << ", not " << (&click.holder == &tray ? "the tray " : "the review ") << click.holder.constData();
        }

        // The keys reach the review: Escape closes it.
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
        EXPECT_TRUE(pollFor(10000, [&] { return reviewWindow().isEmpty(); })) << "Escape left the review open";

        // Opened again: the window manager frames it anew, and that frame
        // is left out too; the painted window's stays redirected.
        EXPECT_TRUE(m_tree->isRedirected(m_tree->topLevelOf(m_paint))) << "after the review closed";
        captureIntoReview(QRect(720, 420, 160, 120));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(holdsKeyboard(reviewWindow())) << "the review opened again has no keyboard";
        ASSERT_NO_FATAL_FAILURE(expectReviewFrameUncopied("opened again"));
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
        EXPECT_TRUE(pollFor(10000, [&] { return reviewWindow().isEmpty(); })) << "Escape left the review open";
    }

    // The review's frame is left out of the server's copies, as the opaque
    // review window itself is, from before its first map; the painted
    // window's frame stays in them, so that window captures read it whole.
    void expectReviewFrameUncopied(const char *when)
    {
        const auto review = xcb_window_t(reviewWindow().toULong());
        const xcb_window_t frame = m_tree->topLevelOf(review);
        ASSERT_NE(frame, review) << when << ": the window manager did not frame the review";
        EXPECT_TRUE(m_tree->isViewable(frame)) << when;
        EXPECT_TRUE(pollFor(10000, [&] { return !m_tree->isRedirected(frame); }))
            << when << ": the review's frame is redirected";
        EXPECT_TRUE(m_tree->isRedirected(m_tree->topLevelOf(m_paint)))
            << when << ": the painted window's frame is not redirected";
    }

    // The review's hints let no window manager size it past the screen:
    // fluxbox sizes a window it frames to the largest its hints allow, and
    // the review's picture would then go into a bitmap of that size.
    void expectReviewNoLargerThanTheScreen()
    {
        const auto review = xcb_window_t(reviewWindow().toULong());
        const QList<std::uint32_t> hints = m_tree->cardinals(review, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS);
        ASSERT_GE(hints.size(), 9) << "the review has no size hints";
        constexpr std::uint32_t largestSize = 1u << 5;
        EXPECT_TRUE(hints[0] & largestSize) << "the review's hints name no largest size";
        EXPECT_LE(hints[7], 1920u) << "the review may be made wider than the screen";
        EXPECT_LE(hints[8], 1080u) << "the review may be made taller than the screen";
    }

    std::unique_ptr<TestClient> m_client;
    xcb_window_t m_paint = XCB_WINDOW_NONE;
};

// The review's checks alone, and with the settings window's.
class ReviewUnderWindowManager : public WindowsUnderWindowManager
{
};
class ReviewAndSettingsUnderWindowManager : public WindowsUnderWindowManager
{
};

std::string windowManagerName(const testing::TestParamInfo<ManagerCase> &info)
{
    return XSession::name(info.param.kind);
}

} // namespace

// The first showing after the launch comes on the workspace in use (not the
// last one), and every later one: after a capture, on a workspace switched
// to, hidden and shown again there. It is never listed in a task bar.
TEST_P(WindowsUnderWindowManager, TheTrayComesOnTheWorkspaceInUseAndStaysOnEveryOneWherePlaced)
{
    startAppAndWaitForIcon(m_app);
    ASSERT_FALSE(HasFatalFailure());
    const QList<std::uint32_t> desktops =
        m_tree->cardinals(m_tree->root(), "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL);
    ASSERT_EQ(desktops, QList<std::uint32_t>{4}) << "the window manager does not offer four workspaces";

    captureArea(QRect(600, 300, 200, 150));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pollFor(15000, [&] { return !trayWindow().isEmpty(); })) << "no tray on the workspace in use after a capture";
    expectTrayWherePlaced("after the capture");
    const QByteArray tray = trayWindow();
    const QList<QByteArray> states = [&] {
        QByteArray out;
        m_session->run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::fromLatin1(tray),
                                                 QStringLiteral("_NET_WM_STATE")},
                       &out);
        return out.split(',');
    }();
    const QByteArray stateText = states.join(',');
    EXPECT_TRUE(stateText.contains("_NET_WM_STATE_SKIP_TASKBAR")) << stateText.constData();
    EXPECT_TRUE(stateText.contains("_NET_WM_STATE_SKIP_PAGER")) << stateText.constData();

    // Another workspace: the tray is there too.
    ASSERT_TRUE(switchToDesktop(2));
    EXPECT_TRUE(pollFor(10000, [&] { return !trayWindow().isEmpty(); })) << "the tray is not on workspace 3";
    expectTrayWherePlaced("on workspace 3");

    // Hidden and shown again by its shortcut there: the show after a
    // withdrawal is on the workspace in use and on every other.
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(10000, [&] { return trayWindow().isEmpty(); })) << "the shortcut did not hide the tray";
    ASSERT_NO_FATAL_FAILURE(showTrayByShortcut());
    expectTrayWherePlaced("shown again on workspace 3");
    ASSERT_TRUE(switchToDesktop(1));
    EXPECT_TRUE(pollFor(10000, [&] { return !trayWindow().isEmpty(); })) << "the tray is not on workspace 2";
    expectTrayWherePlaced("on workspace 2");
}

// A click on a capture in the tray's card gives the tray the keyboard: its
// save-as shortcut opens the save-as window, which has the keyboard; once it
// closes the tray has it back and the shortcut works again; its settings
// shortcut opens the settings window with the keyboard.
TEST_P(WindowsUnderWindowManager, TheTrayTakesTheKeyboardFromAClickOnItsCardAndGetsItBackAfterSaveAs)
{
    startAppAndWaitForIcon(m_app);
    ASSERT_FALSE(HasFatalFailure());
    captureArea(QRect(600, 300, 200, 150));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pollFor(15000, [&] { return !trayWindow().isEmpty(); })) << "no tray after a capture";
    expectTrayWherePlaced("after the capture");
    const QByteArray tray = trayWindow();

    // The card, once it stands still, and the capture's thumbnail in it.
    std::optional<QRect> card;
    std::optional<QRect> last;
    ASSERT_TRUE(pollFor(10000, [&] {
        const std::optional<QRect> now = sideCard(TrayEdge::right, kWmCardWidth);
        if (now && now == last)
            card = now;
        last = now;
        return card.has_value();
    })) << "no card docked at the right edge";
    std::optional<QRect> thumbnail;
    ASSERT_TRUE(pollFor(10000, [&] {
        thumbnail = testsupport::boxOf(m_tree->screen(*card), kWmPaint);
        return thumbnail && thumbnail->width() > 20 && thumbnail->height() > 10;
    })) << "the card shows no thumbnail of the capture";

    // Ctrl and a click: the capture selected, the keyboard with the tray.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    m_tree->click(card->topLeft() + thumbnail->center());
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    EXPECT_TRUE(holdsKeyboard(tray)) << "after a click on the card the keyboard is with " << std::hex
                                     << m_tree->inputFocus() << ", not the tray " << tray.constData();

    for (const char *round : {"first", "second"}) {
        ASSERT_TRUE(keys(QStringLiteral("shift+ctrl+s")));
        QByteArray saveAs;
        ASSERT_TRUE(pollFor(20000, [&] {
            saveAs = windowsNamed(QStringLiteral("^Save as$")).value(0);
            return !saveAs.isEmpty();
        })) << "the " << round << " save-as shortcut opened no save-as window";
        EXPECT_TRUE(holdsKeyboard(saveAs)) << "the save-as window has no keyboard";
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
        ASSERT_TRUE(pollFor(20000, [&] { return windowsNamed(QStringLiteral("^Save as$")).isEmpty(); }))
            << "Escape left the save-as window open";
        EXPECT_TRUE(holdsKeyboard(tray)) << "after the " << round << " save-as window the keyboard is with "
                                         << std::hex << m_tree->inputFocus() << ", not the tray " << tray.constData();
    }

    // Ctrl+comma there: the settings window, which takes the keyboard.
    ASSERT_TRUE(keys(QStringLiteral("ctrl+comma")));
    QByteArray settings;
    ASSERT_TRUE(pollFor(20000, [&] {
        settings = windowsNamed(QStringLiteral("^Settings$")).value(0);
        return !settings.isEmpty();
    })) << "Ctrl+comma on the tray opened no settings window";
    EXPECT_TRUE(holdsKeyboard(settings)) << "the keyboard is with " << std::hex << m_tree->inputFocus()
                                         << ", not the settings " << settings.constData();
}

// The review's checks (see checkReview).
TEST_P(ReviewUnderWindowManager, TakesTheKeyboardAndLinesUp)
{
    ASSERT_NO_FATAL_FAILURE(checkReview());
}

// The review, then the settings window chosen from the tray icon's menu:
// it takes the keyboard too.
TEST_P(ReviewAndSettingsUnderWindowManager, TakeTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(checkReview());
    chooseFromTrayIconMenu(m_app, 2);
    ASSERT_FALSE(HasFatalFailure());
    QByteArray settings;
    ASSERT_TRUE(pollFor(30000, [&] {
        settings = windowsNamed(QStringLiteral("^Settings$")).value(0);
        return !settings.isEmpty();
    })) << "no settings window";
    EXPECT_TRUE(holdsKeyboard(settings)) << "the keyboard is with " << std::hex << m_tree->inputFocus()
                                         << ", not the settings " << settings.constData();
}

// The tray under the four with fixed workspaces (i3 makes its workspaces
// as they are used).
INSTANTIATE_TEST_SUITE_P(Managers, WindowsUnderWindowManager,
                         testing::Values(ManagerCase{XSession::WindowManagerKind::openbox, false},
                                         ManagerCase{XSession::WindowManagerKind::xfwm4, false},
                                         ManagerCase{XSession::WindowManagerKind::fluxbox, false},
                                         ManagerCase{XSession::WindowManagerKind::icewm, false}),
                         windowManagerName);
// The review under those whose checks run no settings window. (i3 tiles
// the painted window the checks measure against.)
INSTANTIATE_TEST_SUITE_P(Managers, ReviewUnderWindowManager,
                         testing::Values(ManagerCase{XSession::WindowManagerKind::xfwm4, false},
                                         ManagerCase{XSession::WindowManagerKind::fluxbox, false},
                                         ManagerCase{XSession::WindowManagerKind::icewm, false}),
                         windowManagerName);
// The tray icon's menu does not take xdotool's keys under fluxbox and xfwm4:
// the settings window from the menu is checked under openbox (from the tray's
// own shortcut under all three).
INSTANTIATE_TEST_SUITE_P(Managers, ReviewAndSettingsUnderWindowManager,
                         testing::Values(ManagerCase{XSession::WindowManagerKind::openbox, false}), windowManagerName);
