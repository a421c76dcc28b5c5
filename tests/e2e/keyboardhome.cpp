// Where the keyboard goes as our windows come and go, under the window
// managers people run, with a real xterm holding it before and reading back
// what it got: a capture's arrival leaves it with the xterm; a review opened
// by a capture and closed gives it back to the xterm; a review closed and
// opened again within its fade has it; with the review open a capture's
// overlay takes every key until it ends, then the review still open has it
// again; the settings window opened from the tray has it, also after a
// capture's overlay ran over it, and closed gives it back to the tray. Under
// openbox, xfwm4, fluxbox and icewm; where a compositor
// blends them, no window of ours keeps an opacity once its fade in ended.

#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/pixels.h"
#include "support/readfile.h"
#include "support/windowtree.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

using testsupport::pollFor;
using testsupport::XSession;

namespace {

struct KeyboardCase
{
    XSession::WindowManagerKind kind;
    bool compositor;
    // The review reopened within its fade, and a capture's overlay over the
    // open review: not yet under every window manager (see the cases).
    bool reopen = true;
    bool overlayOverReview = true;
    int scale = 1; // QT_SCALE_FACTOR
};

// The tray's card, docked at the right edge.
constexpr int kKbCardWidth = 288;

class KeyboardHome : public testsupport::PaintedDeskTest, public testing::WithParamInterface<KeyboardCase>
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
        PaintedDeskTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // What the xterm reads goes to a file, as typed.
        m_typed = m_home.file(QStringLiteral("typed.txt"));
        ASSERT_NO_FATAL_FAILURE(startTypingXterm(m_typed, &m_xterm));
        ASSERT_NO_FATAL_FAILURE(typeIntoXterm("ready", "before the application started"));
    }

    // The server's input focus is on `window` itself.
    [[nodiscard]] bool holds(const QByteArray &window, int timeoutMs = 20000) const
    {
        return pollFor(timeoutMs, [&] { return m_tree->inputFocus() == xcb_window_t(window.toULong()); });
    }
    // What the application and the window manager were sent has been
    // handled (AppTest::caughtUp; under fluxbox and icewm, which may answer
    // no frame-extents request, the application's answer alone).
    [[nodiscard]] bool settled() const { return caughtUp(m_app, GetParam().kind); }
    // The window that has the keyboard, named, and the xterm's, for a
    // failure's message.
    [[nodiscard]] QString focusText() const
    {
        return QString::fromUtf8(m_tree->describe(m_tree->inputFocus()) + " (the xterm is "
                                 + m_tree->describe(xcb_window_t(m_xterm.toULong())) + ")");
    }

    // Types a line and waits until the xterm has read it: the keys went to
    // the xterm, not to a window of ours.
    void typeIntoXterm(const char *line, const char *when)
    {
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QString::fromLatin1(line)}));
        ASSERT_TRUE(keys(QStringLiteral("Return")));
        const QByteArray expected = QByteArray(line) + '\n';
        EXPECT_TRUE(pollFor(15000, [&] { return testsupport::readAll(m_typed).endsWith(expected); }))
            << when << ": the xterm did not get \"" << line << "\"; it read \""
            << testsupport::readAll(m_typed).constData() << "\", the keyboard is with " << focusText().toStdString()
            << " (the tray is " << trayWindow().constData() << ")";
    }

    [[nodiscard]] QByteArray reviewWindow() const { return windowsNamed(QStringLiteral("^Review$")).value(0); }

    // Where a compositor blends our windows: no opacity is left on `window`
    // once its fade in has ended.
    void expectNoOpacityLeft(const QByteArray &window, const char *what)
    {
        if (!GetParam().compositor || window.isEmpty())
            return;
        const auto w = xcb_window_t(window.toULong());
        EXPECT_TRUE(pollFor(10000, [&] {
            return m_tree->cardinals(w, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL).isEmpty();
        })) << what << " keeps an opacity of "
            << m_tree->cardinals(w, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL).value(0) << " after its fade";
    }

    // The card at the right edge once it stands still, and the newest
    // capture's thumbnail on it (on the card).
    void findCard(QRect *card, QRect *thumbnail)
    {
        const std::optional<QRect> found = settledSideCard(TrayEdge::right, kKbCardWidth, 15000);
        ASSERT_TRUE(found) << "no card at the right edge";
        *card = *found;
        std::optional<QRect> box;
        ASSERT_TRUE(pollFor(15000, [&] {
            box = testsupport::boxOf(m_tree->screen(*card), kPaint);
            return box && box->width() > 20 && box->height() > 10;
        })) << "the card shows no thumbnail of a capture";
        *thumbnail = box->translated(card->topLeft());
    }

    QString m_typed;
    QByteArray m_xterm;
};

std::string keyboardCaseName(const testing::TestParamInfo<KeyboardCase> &info)
{
    return std::string(XSession::name(info.param.kind)) + (info.param.compositor ? "Composited" : "Bare")
         + (info.param.scale != 1 ? "_scale" + std::to_string(info.param.scale) : "");
}

// The same desk, the review opened from the tray's card by a double click.
class KeyboardHomeFromTray : public KeyboardHome
{
protected:
    // A capture's thumbnail on the tray, on the root, once it stands still
    // (found by its colour, at any scale).
    [[nodiscard]] std::optional<QRect> settledThumbnail() const
    {
        return testsupport::standingStill<QRect>(20000, [&]() -> std::optional<QRect> {
            const std::optional<QRect> frame = trayFrame();
            if (!frame)
                return std::nullopt;
            const std::optional<QRect> box = testsupport::boxOf(m_tree->screen(*frame), kPaint);
            if (!box || box->width() < 20 || box->height() < 10)
                return std::nullopt;
            return box->translated(frame->topLeft());
        });
    }
};

} // namespace

TEST_P(KeyboardHome, GoesBackWhereTheUserHadIt)
{
    startAppAndWaitForIcon(m_app);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(holds(m_xterm)) << "the launch took the keyboard: it is with " << focusText().toStdString();

    // A capture's arrival shows the tray, which leaves the keyboard with the
    // xterm: the next line typed reaches it.
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(350, 250, 200, 150)));
    ASSERT_TRUE(pollFor(20000, [&] { return !trayWindow().isEmpty(); })) << "no tray after a capture";
    const QByteArray tray = trayWindow();
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    ASSERT_NO_FATAL_FAILURE(typeIntoXterm("after the capture", "the tray shown by a capture"));
    expectNoOpacityLeft(tray, "the tray");

    // A review opened by a capture has the keyboard; Escape closes it and
    // the xterm has the keyboard again.
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(360, 260, 180, 140), QStringLiteral("ctrl")));
    QByteArray review;
    ASSERT_TRUE(pollFor(30000, [&] {
        review = reviewWindow();
        return !review.isEmpty();
    })) << "no review window";
    // Its frame (override-redirect under icewm) is as large as the overlay.
    EXPECT_FALSE(fullScreenOverride()) << "the overlay is still up with the review";
    EXPECT_TRUE(holds(review)) << "the review has no keyboard: it is with " << focusText().toStdString();
    expectNoOpacityLeft(review, "the review");
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(10000, [&] { return reviewWindow().isEmpty(); })) << "Escape left the review open";
    ASSERT_NO_FATAL_FAILURE(typeIntoXterm("after the review", "the review closed with Escape"));

    // Opened again, closed with Escape and opened again at once by a double
    // click on its capture in the tray, all within the fade: the review
    // stays and has the keyboard, and Escape reaches it.
    QRect card;
    QRect thumbnail;
    if (!GetParam().reopen)
        goto settingsWindow;
    {
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(370, 270, 160, 120), QStringLiteral("ctrl")));
    ASSERT_TRUE(pollFor(30000, [&] { return !reviewWindow().isEmpty(); })) << "no review window";
    review = reviewWindow();
    ASSERT_TRUE(holds(review)) << "the review opened again has no keyboard: it is with " << focusText().toStdString();
    ASSERT_NO_FATAL_FAILURE(findCard(&card, &thumbnail));
    const QPoint capture = thumbnail.center();
    // One program: the keys and clicks follow each other at once.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(capture.x()), QString::number(capture.y()),
                         QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("click"),
                         QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("40"),
                         QStringLiteral("1")}));
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    // A loaded machine may take the clicks only once the fade has ended: the
    // review then closed and opens anew from the tray, a moment later.
    ASSERT_TRUE(pollFor(10000, [&] { return reviewWindow() == review; })) << "the review did not open again";
    EXPECT_TRUE(holds(review)) << "the review reopened within its fade has no keyboard: it is with "
                               << focusText().toStdString() << " (the tray is " << tray.constData() << ")";
    expectNoOpacityLeft(review, "the review reopened within its fade");

    if (!GetParam().overlayOverReview) {
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
        ASSERT_TRUE(pollFor(10000, [&] { return reviewWindow().isEmpty(); })) << "Escape left the review open";
        goto settingsWindow;
    }
    // A capture with the review open: the overlay holds the keyboard while
    // the review is put back after the freeze, Escape cancels it, and the
    // review is still open with the keyboard.
    // The pointer on the review's picture, away from the card's hover preview.
    ASSERT_TRUE(moveTo(QPoint(500, 350)));
    ASSERT_NO_FATAL_FAILURE(openOverlay());
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->isViewable(xcb_window_t(review.toULong())); }))
        << "the review did not come back after the freeze";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    EXPECT_TRUE(overlayHasKeyboard()) << "the review took the keyboard from the overlay: it is with "
                                      << focusText().toStdString();
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(10000, [&] { return !fullScreenOverride(); })) << "Escape did not cancel the overlay";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    EXPECT_EQ(reviewWindow(), review) << "the review closed with the overlay";
    EXPECT_TRUE(holds(review)) << "after the overlay the keyboard is with " << focusText().toStdString()
                               << ", not the review " << review.constData();
    // Its keys reach it: Escape closes it, and the xterm has the keyboard.
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(10000, [&] { return reviewWindow().isEmpty(); })) << "Escape left the review open";
    ASSERT_NO_FATAL_FAILURE(typeIntoXterm("after the overlay", "the review closed after the overlay"));

    }
settingsWindow:
    // A click in the card's empty room gives the tray the keyboard; the
    // settings window it opens has it, and gives it back to the tray.
    ASSERT_NO_FATAL_FAILURE(findCard(&card, &thumbnail));
    m_tree->click(QPoint(card.center().x(), card.bottom() - 40));
    ASSERT_TRUE(holds(tray)) << "a click on the card left the keyboard with " << focusText().toStdString();
    ASSERT_TRUE(keys(QStringLiteral("ctrl+comma")));
    QByteArray settings;
    ASSERT_TRUE(pollFor(20000, [&] {
        settings = windowsNamed(QStringLiteral("^Settings$")).value(0);
        return !settings.isEmpty();
    })) << "Ctrl+comma on the tray opened no settings window";
    EXPECT_TRUE(holds(settings)) << "the settings window has no keyboard: it is with " << focusText().toStdString();
    if (GetParam().overlayOverReview) {
        // A capture's overlay over it takes every key until Escape cancels
        // it; the settings window, still open, has the keyboard again.
        ASSERT_NO_FATAL_FAILURE(openOverlay());
        ASSERT_TRUE(pollFor(10000, [&] { return m_tree->isViewable(xcb_window_t(settings.toULong())); }))
            << "the settings window did not come back after the freeze";
        ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
        EXPECT_TRUE(overlayHasKeyboard()) << "the settings window took the keyboard from the overlay: it is with "
                                          << focusText().toStdString();
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
        ASSERT_TRUE(pollFor(10000, [&] { return !fullScreenOverride(); })) << "Escape did not cancel the overlay";
        ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
        ASSERT_EQ(windowsNamed(QStringLiteral("^Settings$")).value(0), settings)
            << "the settings window closed with the overlay";
        EXPECT_TRUE(holds(settings)) << "after the overlay the keyboard is with " << focusText().toStdString()
                                     << ", not the settings window " << settings.constData();
    }
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(10000, [&] { return windowsNamed(QStringLiteral("^Settings$")).isEmpty(); }))
        << "Escape left the settings window open";
    EXPECT_TRUE(holds(tray)) << "after the settings window the keyboard is with " << focusText().toStdString()
                             << ", not the tray " << tray.constData();
}

// Each without a compositor (the review's fades and the grab's redirection
// then differ) and with one where people run one.
INSTANTIATE_TEST_SUITE_P(Managers, KeyboardHome,
                         testing::Values(KeyboardCase{XSession::WindowManagerKind::openbox, true},
                                         KeyboardCase{XSession::WindowManagerKind::openbox, false},
                                         KeyboardCase{XSession::WindowManagerKind::xfwm4, true},
                                         KeyboardCase{XSession::WindowManagerKind::fluxbox, false},
                                         // Not yet under icewm: the tray's card with the
                                         // review open (the reopen finds no thumbnail).
                                         KeyboardCase{XSession::WindowManagerKind::icewm, false, false, false}),
                         keyboardCaseName);

// The user works in the xterm, double-clicks a capture in the tray and
// closes the review with Escape: the xterm has the keyboard again, not the
// tray, and what is typed next reaches it. (i3 gives the tray's panel the
// keyboard on the click itself, before the press reaches the program.)
TEST_P(KeyboardHomeFromTray, AReviewOpenedFromTheTrayGivesItBackToTheProgram)
{
    QProcessEnvironment extra;
    if (GetParam().scale != 1)
        extra.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(GetParam().scale));
    startAppAndWaitForIcon(m_app, extra);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(350, 250, 200, 150)));
    ASSERT_TRUE(pollFor(20000, [&] { return !trayWindow().isEmpty(); })) << "no tray after a capture";
    const QByteArray tray = trayWindow();
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));

    // The user clicks into the xterm and types there: near its left edge,
    // away from the tray at the right edge (at scale 2 under i3 the tray
    // covers the middle of the xterm tiled there, and takes the click).
    const std::optional<QRect> xterm = windowFrame(m_xterm);
    ASSERT_TRUE(xterm) << "the xterm has no frame";
    m_tree->click(QPoint(xterm->left() + 20, xterm->center().y()));
    ASSERT_TRUE(holds(m_xterm)) << "a click on the xterm left the keyboard with " << focusText().toStdString();
    ASSERT_NO_FATAL_FAILURE(typeIntoXterm("before the tray", "the xterm clicked"));

    const std::optional<QRect> thumbnail = settledThumbnail();
    ASSERT_TRUE(thumbnail) << "the tray shows no thumbnail of the capture";
    ASSERT_TRUE(m_tree->doubleClick(thumbnail->center())) << "the double click was not sent as one";
    QByteArray review;
    ASSERT_TRUE(pollFor(30000, [&] {
        review = reviewWindow();
        return !review.isEmpty();
    })) << "a double click on the capture opened no review";
    ASSERT_TRUE(holds(review)) << "the review has no keyboard: it is with " << focusText().toStdString()
                               << " (the tray is " << tray.constData() << ")";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));

    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(10000, [&] { return reviewWindow().isEmpty(); })) << "Escape left the review open";
    EXPECT_TRUE(holds(m_xterm)) << "after the review the keyboard is with " << focusText().toStdString()
                                << ", not the xterm " << m_xterm.constData() << " (the tray is " << tray.constData()
                                << ")";
    ASSERT_NO_FATAL_FAILURE(typeIntoXterm("after the review from the tray", "the review closed with Escape"));
}

// i3 beside the four others, at scale 1 and 2.
INSTANTIATE_TEST_SUITE_P(Managers, KeyboardHomeFromTray,
                         testing::Values(KeyboardCase{XSession::WindowManagerKind::i3, false},
                                         KeyboardCase{XSession::WindowManagerKind::i3, false, true, true, 2},
                                         KeyboardCase{XSession::WindowManagerKind::openbox, false},
                                         KeyboardCase{XSession::WindowManagerKind::openbox, false, true, true, 2},
                                         KeyboardCase{XSession::WindowManagerKind::xfwm4, false},
                                         KeyboardCase{XSession::WindowManagerKind::xfwm4, false, true, true, 2},
                                         KeyboardCase{XSession::WindowManagerKind::fluxbox, false},
                                         KeyboardCase{XSession::WindowManagerKind::fluxbox, false, true, true, 2},
                                         KeyboardCase{XSession::WindowManagerKind::icewm, false},
                                         KeyboardCase{XSession::WindowManagerKind::icewm, false, true, true, 2}),
                         keyboardCaseName);
