// The tray and the review with the keyboard under the window managers
// people run, i3 among them, with a real xterm holding the keyboard before
// and reading back what it got, each checked by the server's input focus:
// one click on a capture in the tray gives the tray the keyboard (Ctrl+C
// copies the capture, the xterm gets nothing); the tray takes a batch's name
// typed after "Start batch…"; the review keeps the keyboard beside the held
// tray, after the settings window opened from it closes and after a
// capture's overlay ran over it. Under i3: its own close of the tray hides
// the tray as the user's hide would, and the first press of its shortcut
// shows it again; and after an overlay the room beside the card still
// passes clicks to the windows below it, our icon in i3bar among them.

#include "model/capturerecord.h"
#include "model/json.h"
#include "model/mark.h"
#include "support/apptest.h"
#include "support/heldprocess.h"
#include "support/pixels.h"
#include "support/readfile.h"
#include "support/windowtree.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>

using testsupport::pollFor;
using testsupport::XSession;

namespace {

struct TrayKeyboardCase
{
    XSession::WindowManagerKind kind;
    int scale = 1; // QT_SCALE_FACTOR
};

std::string trayKeyboardCaseName(const testing::TestParamInfo<TrayKeyboardCase> &info)
{
    return std::string(XSession::name(info.param.kind))
         + (info.param.scale != 1 ? "_scale" + std::to_string(info.param.scale) : "");
}

class TrayKeyboardDesk : public testsupport::PaintedDeskTest
{
protected:
    [[nodiscard]] virtual XSession::WindowManagerKind kind() const = 0;
    [[nodiscard]] virtual int scale() const { return 1; }

    XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.windowManagerKind = kind();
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
        m_expectedTyping = "ready\n";
    }

    // Starts the application at the case's scale, takes a capture that the
    // tray shows, and gives the xterm the keyboard back with a click.
    void startWithACaptureInTheTray()
    {
        QProcessEnvironment extra;
        if (scale() != 1)
            extra.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale()));
        ASSERT_NO_FATAL_FAILURE(startAppAndWaitForIcon(m_app, extra));
        ASSERT_NO_FATAL_FAILURE(captureArea(QRect(350, 250, 200, 150)));
        ASSERT_TRUE(pollFor(20000, [&] { return !trayWindow().isEmpty(); })) << "no tray after a capture";
        m_tray = trayWindow();
        ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
        ASSERT_NO_FATAL_FAILURE(clickXterm());
        ASSERT_NO_FATAL_FAILURE(typeIntoXterm("before the tray", "the xterm clicked"));
    }

    // A click near the xterm's left edge, away from the tray at the right
    // edge (which at scale 2 covers the middle of the xterm i3 tiled there).
    void clickXterm()
    {
        const std::optional<QRect> xterm = windowFrame(m_xterm);
        ASSERT_TRUE(xterm) << "the xterm has no frame";
        m_tree->click(QPoint(xterm->left() + 20, xterm->center().y()));
        ASSERT_TRUE(holds(m_xterm)) << "a click on the xterm left the keyboard with " << focusText().toStdString();
    }

    // A second capture opened in review (Ctrl held at the release), the
    // tray held beside it: the review has the keyboard.
    void openReviewBesideTheTray()
    {
        ASSERT_NO_FATAL_FAILURE(captureArea(QRect(360, 260, 180, 140), QStringLiteral("ctrl")));
        ASSERT_TRUE(pollFor(30000, [&] {
            m_review = reviewWindow();
            return !m_review.isEmpty();
        })) << "no review window";
        ASSERT_TRUE(pollFor(20000, [&] { return !trayWindow().isEmpty(); })) << "no tray beside the review";
        ASSERT_TRUE(holds(m_review)) << "the review has no keyboard: it is with " << focusText().toStdString()
                                     << " (the tray is " << trayWindow().constData() << ")";
        ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    }

    // The review has the keyboard (under i3 the held tray raised above it is
    // the window i3 names focused, while it refuses the keyboard: the keys
    // went to the tray whenever a window of ours closed over the review).
    void expectReviewHasTheKeyboard(const char *when)
    {
        EXPECT_TRUE(holds(m_review)) << when << ": the keyboard is with " << focusText().toStdString()
                                     << ", not the review " << m_review.constData() << " (the tray is "
                                     << trayWindow().constData() << ")";
    }

    // Escape closes the review, which gives the keyboard back to the xterm.
    void closeReviewWithEscape(const char *when)
    {
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
        ASSERT_TRUE(pollFor(10000, [&] { return reviewWindow().isEmpty(); }))
            << when << ": Escape left the review open; the keyboard is with " << focusText().toStdString();
        ASSERT_NO_FATAL_FAILURE(typeIntoXterm("after the review", when));
    }

    // The settings window into `settings`, once shown with the keyboard;
    // `how` says what opened it.
    void expectSettingsWithTheKeyboard(const char *how, QByteArray *settings)
    {
        ASSERT_TRUE(pollFor(20000, [&] {
            *settings = windowsNamed(QStringLiteral("^Settings$")).value(0);
            return !settings->isEmpty();
        })) << how << " opened no settings window";
        ASSERT_TRUE(holds(*settings)) << "the settings window has no keyboard: it is with "
                                      << focusText().toStdString();
    }

    // Ctrl+C has put a picture on the clipboard.
    void expectPictureCopied()
    {
        QByteArray targets;
        EXPECT_TRUE(pollFor(15000, [&] {
            testsupport::readClipboard(*m_session, QStringLiteral("TARGETS"), &targets);
            return targets.split('\n').contains("image/png");
        })) << "Ctrl+C copied no picture; the clipboard offers \"" << targets.constData() << "\"";
    }

    // The server's input focus is on `window` itself.
    [[nodiscard]] bool holds(const QByteArray &window, int timeoutMs = 20000) const
    {
        return pollFor(timeoutMs, [&] { return m_tree->inputFocus() == xcb_window_t(window.toULong()); });
    }
    // What the application and the window manager were sent has been
    // handled (under fluxbox and icewm, which may answer no frame-extents
    // request, the application's answer alone).
    [[nodiscard]] bool settled() const { return caughtUp(m_app, kind()); }
    [[nodiscard]] QString focusText() const { return QString::number(m_tree->inputFocus(), 16); }
    [[nodiscard]] QByteArray reviewWindow() const { return windowsNamed(QStringLiteral("^Review$")).value(0); }

    // Types a line and waits until the xterm has read it, and only what was
    // typed into it so far: no key meant for the tray reached it.
    void typeIntoXterm(const char *line, const char *when)
    {
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QString::fromLatin1(line)}));
        ASSERT_TRUE(keys(QStringLiteral("Return")));
        const QByteArray expected = QByteArray(line) + '\n';
        EXPECT_TRUE(pollFor(15000, [&] { return testsupport::readAll(m_typed).endsWith(expected); }))
            << when << ": the xterm did not get \"" << line << "\"; it read \""
            << testsupport::readAll(m_typed).constData() << "\", the keyboard is with " << focusText().toStdString()
            << " (the tray is " << trayWindow().constData() << ")";
        m_expectedTyping += expected;
        EXPECT_EQ(testsupport::readAll(m_typed), m_expectedTyping) << when << ": the xterm read other keys";
    }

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

    // The boxes of kPaint in `image`, each apart from the others by a row
    // or a column without it: the thumbnails of a card, say.
    [[nodiscard]] static QList<QRect> paintBoxes(const QImage &image)
    {
        const auto runs = [](int size, const std::function<bool(int)> &has) {
            QList<std::pair<int, int>> out;
            for (int i = 0; i < size; ++i) {
                if (!has(i))
                    continue;
                if (!out.isEmpty() && out.last().second == i - 1)
                    out.last().second = i;
                else
                    out.append({i, i});
            }
            return out;
        };
        QList<QRect> boxes;
        const auto rowHas = [&](int y) {
            for (int x = 0; x < image.width(); ++x)
                if (testsupport::near(image.pixel(x, y), kPaint, 0))
                    return true;
            return false;
        };
        for (const auto &[top, bottom] : runs(image.height(), rowHas)) {
            const auto columnHas = [&](int x) {
                for (int y = top; y <= bottom; ++y)
                    if (testsupport::near(image.pixel(x, y), kPaint, 0))
                        return true;
                return false;
            };
            for (const auto &[left, right] : runs(image.width(), columnHas)) {
                // Its own rows: a thumbnail beside a taller one.
                const std::optional<QRect> tight =
                    testsupport::boxOf(image.copy(QRect(QPoint(left, top), QPoint(right, bottom))), kPaint);
                if (tight)
                    boxes.append(tight->translated(left, top));
            }
        }
        return boxes;
    }

    // The picture the review shows, on the root: kPaint left of the held
    // tray, once it stands still.
    [[nodiscard]] std::optional<QRect> reviewPicture() const
    {
        return testsupport::standingStill<QRect>(20000, [&]() -> std::optional<QRect> {
            const std::optional<QRect> review = windowFrame(m_review);
            const std::optional<QRect> tray = trayFrame();
            if (!review || !tray)
                return std::nullopt;
            const QRect left(review->topLeft(), QPoint(std::min(review->right(), tray->left() - 1), review->bottom()));
            const std::optional<QRect> box = testsupport::boxOf(m_tree->screen(left), kPaint);
            if (!box || box->width() < 20 || box->height() < 20)
                return std::nullopt;
            return box->translated(left.topLeft());
        });
    }

    QString m_typed;
    QByteArray m_expectedTyping;
    QByteArray m_xterm;
    QByteArray m_tray;
    QByteArray m_review;
};

class TrayKeyboard : public TrayKeyboardDesk, public testing::WithParamInterface<TrayKeyboardCase>
{
protected:
    [[nodiscard]] XSession::WindowManagerKind kind() const override { return GetParam().kind; }
    [[nodiscard]] int scale() const override { return GetParam().scale; }
};

} // namespace

// One click on a capture: the tray has the keyboard, and Ctrl+C copies the
// capture instead of ending the xterm's program.
TEST_P(TrayKeyboard, OneClickOnACaptureTakesIt)
{
    ASSERT_NO_FATAL_FAILURE(startWithACaptureInTheTray());
    const std::optional<QRect> thumbnail = settledThumbnail();
    ASSERT_TRUE(thumbnail) << "the tray shows no thumbnail of the capture";
    m_tree->click(thumbnail->center());
    ASSERT_TRUE(holds(m_tray)) << "a click on a capture left the keyboard with " << focusText().toStdString()
                               << ", not the tray " << m_tray.constData() << " (the window manager names "
                               << std::hex << m_tree->activeWindow() << " active)";
    ASSERT_TRUE(keys(QStringLiteral("ctrl+c")));
    expectPictureCopied();
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    // Ctrl+C in the xterm would have ended its program, and the xterm.
    ASSERT_FALSE(windowsNamed(QStringLiteral("^typing$")).isEmpty()) << "the xterm closed: Ctrl+C reached it";
    ASSERT_NO_FATAL_FAILURE(clickXterm());
    ASSERT_NO_FATAL_FAILURE(typeIntoXterm("after the copy", "the xterm clicked after the copy"));
}

// With the settings window of ours holding the keyboard, one click on a
// capture gives the tray the keyboard as from another program's window:
// Ctrl+C copies the capture.
TEST_P(TrayKeyboard, OneClickOnACaptureTakesItFromTheSettingsWindow)
{
    ASSERT_NO_FATAL_FAILURE(startWithACaptureInTheTray());
    // "Settings…", the second entry up from the end.
    ASSERT_NO_FATAL_FAILURE(chooseFromTrayIconMenu(m_app, 2));
    QByteArray settings;
    ASSERT_NO_FATAL_FAILURE(expectSettingsWithTheKeyboard("the icon's menu", &settings));
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    const std::optional<QRect> thumbnail = settledThumbnail();
    ASSERT_TRUE(thumbnail) << "the tray shows no thumbnail of the capture";
    m_tree->click(thumbnail->center());
    ASSERT_TRUE(holds(m_tray)) << "a click on a capture left the keyboard with " << focusText().toStdString()
                               << ", not the tray " << m_tray.constData() << " (the settings window is "
                               << settings.constData() << ")";
    ASSERT_TRUE(keys(QStringLiteral("ctrl+c")));
    expectPictureCopied();
}

// The user turned to the tray with a click, then starts a batch from the
// icon's menu: the name typed goes into the sheet's field.
TEST_P(TrayKeyboard, AStartedBatchTakesTheTypedName)
{
    ASSERT_NO_FATAL_FAILURE(startWithACaptureInTheTray());
    const std::optional<QRect> thumbnail = settledThumbnail();
    ASSERT_TRUE(thumbnail) << "the tray shows no thumbnail of the capture";
    m_tree->click(thumbnail->center());
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    const std::optional<QRect> frame = trayFrame();
    ASSERT_TRUE(frame);
    const QImage before = m_tree->screen(*frame);
    // "Start batch…", the fourth entry up from the end (Quit, Settings…, About).
    ASSERT_NO_FATAL_FAILURE(chooseFromTrayIconMenu(m_app, 4));
    ASSERT_TRUE(holds(m_tray)) << "\"Start batch…\" left the keyboard with " << focusText().toStdString()
                               << ", not the tray " << m_tray.constData();
    // The user sees the sheet before typing.
    ASSERT_TRUE(pollFor(10000, [&] {
        const std::optional<QRect> now = trayFrame();
        return now && m_tree->screen(*now) != before;
    })) << "the tray shows no sheet to name the batch";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("North trip")}));
    ASSERT_TRUE(keys(QStringLiteral("Return")));
    std::optional<QString> named;
    EXPECT_TRUE(pollFor(15000, [&] {
        const std::optional<TrayIndex> index = trayIndex();
        if (!index || index->batches.isEmpty())
            return false;
        named = index->batches.last().name;
        return named == QStringLiteral("North trip");
    })) << "the newest batch is named \"" << named.value_or(QStringLiteral("(none)")).toStdString()
        << "\"; the xterm read \"" << testsupport::readAll(m_typed).constData() << "\"";
    EXPECT_EQ(testsupport::readAll(m_typed), m_expectedTyping) << "the name reached the xterm";
}

// With the review open beside the held tray, Ctrl+comma opens the settings
// window; Escape closes it and the review has the keyboard again: the next
// Escape closes the review.
TEST_P(TrayKeyboard, TheReviewHasItBackAfterTheSettingsWindow)
{
    ASSERT_NO_FATAL_FAILURE(startWithACaptureInTheTray());
    ASSERT_NO_FATAL_FAILURE(openReviewBesideTheTray());
    expectReviewHasTheKeyboard("the review opened beside the tray");
    ASSERT_TRUE(keys(QStringLiteral("ctrl+comma")));
    QByteArray settings;
    ASSERT_NO_FATAL_FAILURE(expectSettingsWithTheKeyboard("Ctrl+comma on the review", &settings));
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(10000, [&] { return windowsNamed(QStringLiteral("^Settings$")).isEmpty(); }))
        << "Escape left the settings window open";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    expectReviewHasTheKeyboard("the settings window closed");
    ASSERT_NO_FATAL_FAILURE(closeReviewWithEscape("the review closed after the settings window"));
}

// With the review open, a capture's overlay cancelled and then a capture
// filed: the review has the keyboard again each time, where it stood.
TEST_P(TrayKeyboard, TheReviewHasItBackAfterACapture)
{
    ASSERT_NO_FATAL_FAILURE(startWithACaptureInTheTray());
    ASSERT_NO_FATAL_FAILURE(openReviewBesideTheTray());
    const std::optional<QRect> before = windowFrame(m_review);
    ASSERT_TRUE(before) << "the review has no frame";

    // The pointer on the review's picture, away from the card's hover preview.
    ASSERT_TRUE(moveTo(QPoint(500, 350)));
    ASSERT_NO_FATAL_FAILURE(openOverlay());
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(10000, [&] { return !fullScreenOverride(); })) << "Escape did not cancel the overlay";
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->isViewable(xcb_window_t(m_review.toULong())); }))
        << "the review did not come back after the overlay";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    ASSERT_EQ(reviewWindow(), m_review) << "the review closed with the overlay";
    expectReviewHasTheKeyboard("the overlay cancelled");
    EXPECT_EQ(windowFrame(m_review), before) << "the review moved with the overlay";

    // The overlay shows the screen without the review: the area is drawn
    // on what the review covered.
    const qsizetype filed = filedCaptures().size();
    ASSERT_NO_FATAL_FAILURE(openOverlay());
    ASSERT_TRUE(testsupport::dragTo(*m_session, QPoint(600, 300), QPoint(760, 420)));
    ASSERT_TRUE(testsupport::mouseUp(*m_session));
    ASSERT_TRUE(pollFor(10000, [&] { return !fullScreenOverride(); })) << "the overlay stayed after the drag";
    ASSERT_TRUE(pollFor(15000, [&] { return filedCaptures().size() == filed + 1; }))
        << "the capture over the review was not filed";
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->isViewable(xcb_window_t(m_review.toULong())); }))
        << "the review did not come back after the capture";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    ASSERT_EQ(reviewWindow(), m_review) << "the review closed with the capture";
    expectReviewHasTheKeyboard("a capture filed");
    EXPECT_EQ(windowFrame(m_review), before) << "the review moved with the capture";
    ASSERT_NO_FATAL_FAILURE(closeReviewWithEscape("the review closed after the captures"));
}

// A text being typed on the review's picture, the user clicks another
// capture in the held tray: the review shows that capture, as a click there
// does whenever the review is open, and keeps the text typed so far.
TEST_P(TrayKeyboard, AClickOnAnotherCaptureWhileTypingATextShowsIt)
{
    ASSERT_NO_FATAL_FAILURE(startWithACaptureInTheTray());
    // The second capture stands upright, the first lies wide: each is told
    // on the screen by its shape.
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(420, 230, 110, 220), QStringLiteral("ctrl")));
    ASSERT_TRUE(pollFor(30000, [&] {
        m_review = reviewWindow();
        return !m_review.isEmpty();
    })) << "no review window";
    ASSERT_TRUE(holds(m_review)) << "the review has no keyboard: it is with " << focusText().toStdString();
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    const std::optional<QRect> upright = reviewPicture();
    ASSERT_TRUE(upright && upright->height() > upright->width()) << "the review does not show the upright capture";

    ASSERT_TRUE(keys(QStringLiteral("t")));
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    m_tree->click(upright->center());
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("Hi")}));
    // The text shows before the click: its letters draw over the picture.
    ASSERT_TRUE(pollFor(10000, [&] {
        const QImage picture = m_tree->screen(*upright);
        return testsupport::countNotNear(picture, kPaint, 24) > 10;
    })) << "no text shows on the picture";

    std::optional<QRect> wide;
    const std::optional<QRect> frame = trayFrame();
    ASSERT_TRUE(frame);
    for (const QRect &box : paintBoxes(m_tree->screen(*frame)))
        if (box.width() > box.height() && box.width() >= 20)
            wide = box.translated(frame->topLeft());
    ASSERT_TRUE(wide) << "the tray shows no wide capture";
    m_tree->click(wide->center());
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    ASSERT_FALSE(reviewWindow().isEmpty()) << "the click on the other capture closed the review";
    std::optional<QRect> shown;
    EXPECT_TRUE(pollFor(15000, [&] {
        shown = reviewPicture();
        return shown && shown->width() > shown->height();
    })) << "the review does not show the wide capture; the keyboard is with " << focusText().toStdString();
    EXPECT_FALSE(reviewWindow().isEmpty()) << "the review closed";
    // The text typed on the upright capture is kept in its record.
    const auto typedText = [&] {
        for (const QUuid &id : filedCaptures()) {
            const auto record = json::decodeCaptureRecord(testsupport::readAll(
                trayFolder() + QStringLiteral("/captures/") + json::uuidText(id) + QStringLiteral("/capture.json")));
            if (!record.ok() || !record->annotations)
                continue;
            for (const Mark &m : record->annotations->marks)
                if (m.kind.is<Mark::Kind::Text>() && m.kind.get<Mark::Kind::Text>()->string == QStringLiteral("Hi"))
                    return true;
        }
        return false;
    };
    EXPECT_TRUE(pollFor(15000, typedText)) << "no capture keeps the text \"Hi\"";
}

// i3 beside the four others; i3 also at scale 2.
INSTANTIATE_TEST_SUITE_P(Managers, TrayKeyboard,
                         testing::Values(TrayKeyboardCase{XSession::WindowManagerKind::i3},
                                         TrayKeyboardCase{XSession::WindowManagerKind::i3, 2},
                                         TrayKeyboardCase{XSession::WindowManagerKind::openbox},
                                         TrayKeyboardCase{XSession::WindowManagerKind::xfwm4},
                                         TrayKeyboardCase{XSession::WindowManagerKind::fluxbox},
                                         TrayKeyboardCase{XSession::WindowManagerKind::icewm}),
                         trayKeyboardCaseName);

namespace {

// The window managers whose answers to a late request differ: i3 focuses
// the tray on the click itself, openbox answers the tray's activation.
class TrayKeyboardLate : public TrayKeyboardDesk, public testing::WithParamInterface<XSession::WindowManagerKind>
{
protected:
    [[nodiscard]] XSession::WindowManagerKind kind() const override { return GetParam(); }
};

} // namespace

// The application busy a moment (held still): the user clicks a capture in
// the tray, then the xterm, and the application handles the click on the
// tray only after that. The keyboard stays with the xterm, where the user
// put it last: the keys typed then reach it and the tray gets none.
TEST_P(TrayKeyboardLate, APressHandledAfterAClickElsewhereLeavesTheKeyboardThere)
{
    ASSERT_NO_FATAL_FAILURE(startWithACaptureInTheTray());
    const std::optional<QRect> thumbnail = settledThumbnail();
    ASSERT_TRUE(thumbnail) << "the tray shows no thumbnail of the capture";
    const auto pid = pid_t(m_app.processId());
    testsupport::Held held(pid);
    ASSERT_TRUE(pollFor(10000, [&] { return testsupport::allThreadsStopped(pid); })) << "the application did not stop";
    m_tree->click(thumbnail->center());
    ASSERT_NO_FATAL_FAILURE(clickXterm());
    held.release();
    // Caught up twice: the press reaches the tray's views after the pass
    // that answered the first ping.
    ASSERT_TRUE(pollFor(20000, [&] { return settled(); })) << "the application did not go on";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    EXPECT_EQ(m_tree->inputFocus(), xcb_window_t(m_xterm.toULong()))
        << "the late press took the keyboard: it is with " << focusText().toStdString() << ", the xterm is "
        << m_xterm.constData() << " (the tray " << m_tray.constData() << ")";
    ASSERT_NO_FATAL_FAILURE(typeIntoXterm("after the late press", "the tray's press handled after the xterm's click"));
}

INSTANTIATE_TEST_SUITE_P(Managers, TrayKeyboardLate,
                         testing::Values(XSession::WindowManagerKind::openbox, XSession::WindowManagerKind::i3),
                         [](const testing::TestParamInfo<XSession::WindowManagerKind> &info) {
                             return std::string(XSession::name(info.param));
                         });

namespace {

// What only i3 does: its own close command, and a frame made anew at each
// map (after every overlay) that takes the pointer wherever the window
// itself does not say otherwise again.
class TrayKeyboardUnderI3 : public TrayKeyboardDesk
{
protected:
    [[nodiscard]] XSession::WindowManagerKind kind() const override { return XSession::WindowManagerKind::i3; }

    // i3's own close of the window it counts focused ($mod+Shift+q).
    void i3Kill()
    {
        QByteArray out;
        ASSERT_TRUE(m_session->run(QStringLiteral("i3-msg"), {QStringLiteral("kill")}, &out))
            << "i3-msg kill failed: " << out.constData();
    }
};

} // namespace

// Pressed while the user works in the tray, i3's close hides the tray,
// which the show-tray shortcut shows again at its first press: the same
// window, kept for the next show.
TEST_F(TrayKeyboardUnderI3, ItsCloseHidesTheTray)
{
    ASSERT_NO_FATAL_FAILURE(startWithACaptureInTheTray());
    const std::optional<QRect> thumbnail = settledThumbnail();
    ASSERT_TRUE(thumbnail) << "the tray shows no thumbnail of the capture";
    m_tree->click(thumbnail->center());
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->activeWindow() == m_tray.toULong(); }))
        << "i3 did not focus the clicked tray";
    ASSERT_NO_FATAL_FAILURE(i3Kill());
    ASSERT_TRUE(pollFor(10000, [&] { return trayWindow().isEmpty(); })) << "i3's close left the tray shown";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); })) << "the application did not outlive i3's close";
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(10000, [&] { return !trayWindow().isEmpty(); }))
        << "the first press of the show-tray shortcut showed no tray";
    EXPECT_EQ(trayWindow(), m_tray) << "the tray's window was made anew";
}

// The tray held above the review leaves i3's focus with the review, which
// has the keys: i3's close then closes the review, not the tray, and the
// keyboard goes back to the xterm.
TEST_F(TrayKeyboardUnderI3, TheHeldTrayLeavesItsFocusWithTheReview)
{
    ASSERT_NO_FATAL_FAILURE(startWithACaptureInTheTray());
    ASSERT_NO_FATAL_FAILURE(openReviewBesideTheTray());
    const auto review = xcb_window_t(m_review.toULong());
    const auto tray = xcb_window_t(trayWindow().toULong());
    int trayPlace = -1;
    int reviewPlace = -1;
    EXPECT_TRUE(pollFor(10000, [&] {
        trayPlace = m_tree->stackingPlace(tray);
        reviewPlace = m_tree->stackingPlace(review);
        return reviewPlace >= 0 && trayPlace > reviewPlace;
    })) << "the tray's frame stands at " << trayPlace << ", the review's at " << reviewPlace << " from the bottom";
    EXPECT_TRUE(pollFor(10000, [&] { return m_tree->activeWindow() == review; }))
        << "i3 names " << std::hex << m_tree->activeWindow() << " focused, not the review " << m_review.constData();
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    expectReviewHasTheKeyboard("the review opened beside the tray");
    ASSERT_NO_FATAL_FAILURE(i3Kill());
    ASSERT_TRUE(pollFor(10000, [&] { return reviewWindow().isEmpty(); })) << "i3's close left the review open";
    EXPECT_EQ(trayWindow(), m_tray) << "i3's close hid the tray";
    ASSERT_NO_FATAL_FAILURE(typeIntoXterm("after i3's close", "the review closed by i3"));
}

// After a capture's overlay hid and showed the tray again, a click in the
// room beside the card reaches the window below, and one on our icon in
// i3bar below the tray's window opens its menu.
TEST_F(TrayKeyboardUnderI3, TheRoomBesideTheCardPassesClicksAfterAnOverlay)
{
    ASSERT_NO_FATAL_FAILURE(startWithACaptureInTheTray());
    ASSERT_NO_FATAL_FAILURE(openOverlay());
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(10000, [&] { return !fullScreenOverride(); })) << "Escape did not cancel the overlay";
    ASSERT_TRUE(pollFor(10000, [&] { return trayWindow() == m_tray; })) << "the tray did not come back";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    // And hidden and shown again with its shortcut: i3 frames it anew.
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(10000, [&] { return trayWindow().isEmpty(); })) << "the shortcut did not hide the tray";
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(10000, [&] { return trayWindow() == m_tray; })) << "the shortcut did not show the tray";
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    const std::optional<QRect> thumbnail = settledThumbnail();
    ASSERT_TRUE(thumbnail) << "the tray shows no thumbnail of the capture";
    const std::optional<QRect> frame = trayFrame();
    ASSERT_TRUE(frame);

    // Beside the card, in the room the window keeps for the card's shadow
    // (50 points at its sides), over a window of another program that i3
    // tiled there.
    const QPoint room(frame->left() + 20, thumbnail->center().y());
    ASSERT_LT(frame->right(), thumbnail->left() + 400) << "the card lies elsewhere than at the right edge";
    QByteArray below;
    for (const QByteArray &window : {m_xterm, windowsNamed(QStringLiteral("^Paint window$")).value(0)}) {
        const std::optional<QRect> other = window.isEmpty() ? std::nullopt : windowFrame(window);
        if (other && other->contains(room))
            below = window;
    }
    ASSERT_FALSE(below.isEmpty()) << "no window of another program lies below the room at " << room.x() << ","
                                  << room.y();
    m_tree->click(room);
    ASSERT_TRUE(pollFor(10000, [&] { return settled(); }));
    EXPECT_TRUE(pollFor(10000, [&] { return m_tree->activeWindow() == below.toULong(); }))
        << "the click in the room went to " << std::hex << m_tree->activeWindow() << ", not the window below "
        << below.constData() << " (the tray is " << m_tray.constData() << ")";

    // Our icon, in i3bar below the tray's window: one click opens its menu.
    const QRect icon = trayIconOnScreen(m_app);
    ASSERT_FALSE(icon.isEmpty()) << "no tray icon on the screen";
    ASSERT_TRUE(frame->contains(icon.center()))
        << "the icon at " << icon.x() << "," << icon.y() << " lies outside the tray's window";
    m_tree->click(icon.center());
    EXPECT_TRUE(pollFor(10000, [&] { return !m_tree->overrideRedirectWindows().isEmpty(); }))
        << "a click on the icon below the tray's room opened no menu";
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
}
