// Copies from the tray as other programs paste them, on the application
// binary: a GTK file manager's paste (x-special/gnome-copied-files), the
// text, and a copy after a drag out of the tray when another program held
// the clipboard.

#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/pixels.h"
#include "support/xclient.h"
#include "support/xdotool.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QUrl>

using testsupport::pollFor;

namespace {

constexpr std::uint32_t kPaintColour = 0x2288CC;
// The other program's window, its class a name with a space and letters
// beyond ASCII: the captures' file names carry it.
const QRect kPainted(300, 200, 400, 300);
const QByteArray kPaintedClass = "Café Über";
// Where the drop target stands, clear of the tray at the right edge.
const QRect kDropTarget(100, 600, 400, 300);
constexpr int kCardWidth = 288;

class ClipboardPaste : public testsupport::AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_client = std::make_unique<testsupport::TestClient>(m_session->displayName());
        ASSERT_TRUE(m_client->ok());
        const xcb_window_t w = m_client->showWindow(kPainted, kPaintColour, "cafe", kPaintedClass);
        ASSERT_EQ(m_client->position(w), kPainted.topLeft()) << "the window manager did not place the window";
    }

    void TearDown() override
    {
        AppTest::TearDown();
        m_client.reset();
    }

    // The application started, one capture of the painted window filed and
    // the tray shown with it; answers the capture's thumbnail.
    std::optional<QPoint> captureAndShowTray()
    {
        startAppAndWaitForIcon(m_app);
        if (HasFatalFailure())
            return std::nullopt;
        captureArea(QRect(kPainted.topLeft() + QPoint(40, 40), QSize(200, 140)));
        if (HasFatalFailure())
            return std::nullopt;
        if (!pollFor(30000, [&] { return filedCaptures().size() == 1; })) {
            ADD_FAILURE() << "no capture filed";
            return std::nullopt;
        }
        if (trayWindow().isEmpty())
            showTrayByShortcut();
        if (HasFatalFailure())
            return std::nullopt;
        std::optional<QRect> last, card;
        pollFor(10000, [&] {
            const std::optional<QRect> now = sideCard(TrayEdge::right, kCardWidth);
            if (now && now == last)
                card = now;
            last = now;
            return card.has_value();
        });
        if (!card) {
            ADD_FAILURE() << "no card docked at the right edge";
            return std::nullopt;
        }
        std::optional<QRect> box;
        pollFor(10000, [&] {
            box = testsupport::boxOf(m_tree->screen(*card), kPaintColour);
            return box && box->width() > 20 && box->height() > 10;
        });
        if (!box) {
            ADD_FAILURE() << "the card shows no capture";
            return std::nullopt;
        }
        return card->topLeft() + box->center();
    }

    // Selects the capture with a click (the tray takes the keyboard) and
    // copies it with Ctrl+C.
    void copyFromTray(QPoint thumbnail)
    {
        m_tree->click(thumbnail);
        ASSERT_TRUE(keys(QStringLiteral("ctrl+c")));
    }

    [[nodiscard]] QByteArray clipboard(const QString &target) const
    {
        QByteArray out;
        return testsupport::readClipboard(*m_session, target, &out) ? out : QByteArray();
    }

    // The file named by the clipboard's URI list once the clipboard offers
    // the PNG and the file; empty when it never did.
    [[nodiscard]] QString copiedFile() const
    {
        QString file;
        pollFor(20000, [&] {
            const QList<QByteArray> targets = clipboard(QStringLiteral("TARGETS")).split('\n');
            if (!targets.contains("image/png") || !targets.contains("text/uri-list"))
                return false;
            const QByteArray uris = clipboard(QStringLiteral("text/uri-list")).trimmed();
            file = QUrl::fromEncoded(uris).toLocalFile();
            return !file.isEmpty();
        });
        return file;
    }

    std::unique_ptr<testsupport::TestClient> m_client;
};

// Thunar, Nautilus and their family paste only x-special/gnome-copied-files:
// "copy", then one URI a line. The URIs there and in the text are
// percent-encoded, whatever the file's name holds.
TEST_F(ClipboardPaste, AGtkFileManagerPastesTheCopiedFile)
{
    const std::optional<QPoint> thumbnail = captureAndShowTray();
    ASSERT_TRUE(thumbnail);
    copyFromTray(*thumbnail);
    const QString file = copiedFile();
    ASSERT_FALSE(file.isEmpty()) << "the clipboard offers no file and PNG";

    const QList<QByteArray> pasted = clipboard(QStringLiteral("x-special/gnome-copied-files")).split('\n');
    ASSERT_EQ(pasted.size(), 2) << pasted.join("|").constData();
    EXPECT_EQ(pasted.at(0), "copy");
    const QByteArray uri = pasted.at(1);
    EXPECT_TRUE(uri.startsWith("file:///")) << uri.constData();
    EXPECT_TRUE(uri.endsWith("%20Caf%C3%A9%20%C3%9Cber.png")) << uri.constData();
    EXPECT_FALSE(uri.contains(' ')) << uri.constData();
    const QFileInfo info(QUrl::fromEncoded(uri).toLocalFile());
    EXPECT_EQ(info.filePath(), file);
    EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(" Café Über.png"))) << info.fileName().toStdString();
    const QImage image(info.filePath());
    EXPECT_EQ(image.size(), QSize(200, 140));
    EXPECT_EQ(testsupport::countNear(image, kPaintColour), 200 * 140);

    // As text (what an editor or a terminal pastes): the same encoded URI.
    EXPECT_EQ(clipboard(QStringLiteral("UTF8_STRING")), uri);
}

// Another program held the clipboard; the capture is dragged out of the tray
// into a drop target, then copied: the clipboard becomes ours and offers the
// PNG and its file. The targets: a plain window, and one that behaves as a
// file manager seen in use (framed, activated at the drop, asking for the
// files during the drag with a time of its own a day ahead of the server's:
// that time once made every later copy fail until a relaunch). A copy after
// another program took the clipboard once more, without a drag, works too.
TEST_F(ClipboardPaste, ACopyAfterADragOutTakesTheClipboardFromAnotherProgram)
{
    const std::optional<QPoint> thumbnail = captureAndShowTray();
    ASSERT_TRUE(thumbnail);
    using Kind = testsupport::XdndTarget::Kind;
    const std::optional<Kind> drags[] = {Kind::plain, Kind::fileManager, std::nullopt};
    for (int copy = 0; copy < int(std::size(drags)); ++copy) {
        SCOPED_TRACE(copy);
        const QByteArray held = "held by another program " + QByteArray::number(copy);
        testsupport::ClipboardOwner other(m_session->displayName(), held);
        ASSERT_TRUE(other.ok() && other.owns());
        ASSERT_TRUE(pollFor(10000, [&] { return clipboard(QStringLiteral("UTF8_STRING")) == held; }));
        if (const std::optional<Kind> kind = drags[copy]) {
            testsupport::XdndTarget target(m_session->displayName(), kDropTarget, *kind);
            ASSERT_TRUE(target.ok());
            ASSERT_TRUE(testsupport::dragTo(*m_session, *thumbnail, kDropTarget.center()));
            // A release before the application has read the target's
            // acceptance cancels the drag, as it would for a hand that
            // lets go that quickly: nudge the pointer until the target
            // hears of it again before letting go.
            ASSERT_TRUE(target.positioned(1, 20000)) << "the drag never reached the target";
            const QPoint nudged = kDropTarget.center() + QPoint(6, 4);
            ASSERT_TRUE(testsupport::xdotool(*m_session, {QStringLiteral("mousemove"), QString::number(nudged.x()),
                                                          QString::number(nudged.y())}));
            ASSERT_TRUE(target.positioned(2, 20000)) << "the drag's source never read the target's answer";
            ASSERT_TRUE(testsupport::mouseUp(*m_session));
            const std::optional<QByteArray> dropped = target.dropped(20000);
            ASSERT_TRUE(dropped) << "nothing was dropped";
            const QString draggedFile = QUrl::fromEncoded(dropped->trimmed()).toLocalFile();
            EXPECT_TRUE(QFileInfo(draggedFile).isFile()) << dropped->constData();
            if (*kind == Kind::fileManager) {
                EXPECT_TRUE(target.focused(10000)) << "the window manager did not activate the target";
            }
        }

        copyFromTray(*thumbnail);
        const QString file = copiedFile();
        ASSERT_FALSE(file.isEmpty()) << "the clipboard stayed another program's: "
                                     << clipboard(QStringLiteral("UTF8_STRING")).constData();
        EXPECT_TRUE(other.lost(10000));
        QImage png;
        ASSERT_TRUE(png.loadFromData(clipboard(QStringLiteral("image/png")), "PNG"));
        EXPECT_EQ(png.size(), QSize(200, 140));
        EXPECT_EQ(testsupport::countNear(png, kPaintColour), 200 * 140);
        EXPECT_EQ(QImage(file).convertToFormat(png.format()), png);
    }
}

} // namespace
