// Copies from the tray as other programs paste them, on the application
// binary: a GTK file manager's paste (x-special/gnome-copied-files), the
// text, and drops and pastes into pcmanfm and Thunar themselves, with a copy
// after a drag out of the tray while another program held the clipboard.

#include "platform/inputstate.h"
#include "platform/platform.h"
#include "platform/x11/x11platform.h"
#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/filemodemask.h"
#include "support/pixels.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "tray/views/batchheader.h"
#include "tray/views/traylistlayout.h"
#include "tray/views/trayview.h"

#include "model/json.h"
#include "../store/storefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

using testsupport::pollFor;

namespace {

constexpr std::uint32_t kPaintColour = 0x2288CC;
// The other program's window, its class a name with a space and letters
// beyond ASCII: the captures' file names carry it.
const QRect kPainted(300, 200, 400, 300);
const QByteArray kPaintedClass = "Café Über";
constexpr int kCardWidth = 288;
// A second program's window, for a second capture in the same batch.
constexpr std::uint32_t kOtherColour = 0x33AA55;
const QRect kOther(1000, 200, 300, 220);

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

    // The application started, one capture of the painted window filed (and
    // then one of each of `others`, in the same batch) and the tray shown
    // with them; answers the painted capture's thumbnail, and the card in
    // `m_card`.
    std::optional<QPoint> captureAndShowTray(const QList<QRect> &others = {})
    {
        startAppAndWaitForIcon(m_app, {}, m_channels);
        if (HasFatalFailure())
            return std::nullopt;
        QList<QRect> areas{QRect(kPainted.topLeft() + QPoint(40, 40), QSize(200, 140))};
        areas += others;
        for (const QRect &area : areas) {
            const qsizetype before = filedCaptures().size();
            captureArea(area);
            if (HasFatalFailure())
                return std::nullopt;
            if (!pollFor(30000, [&] { return filedCaptures().size() == before + 1; })) {
                ADD_FAILURE() << "no capture filed";
                return std::nullopt;
            }
        }
        // The first capture brings the tray up by itself, after it is filed:
        // the shortcut pressed before that would hide the tray again.
        waitForTrayWithCapture();
        if (HasFatalFailure())
            return std::nullopt;
        // A loaded machine takes its time to show and dock the tray.
        const std::optional<QRect> card = settledSideCard(TrayEdge::right, kCardWidth, 30000);
        if (!card) {
            ADD_FAILURE() << "no card docked at the right edge";
            return std::nullopt;
        }
        m_card = card;
        // Each capture shown, and the list standing still.
        const std::optional<QRect> box = testsupport::standingStill<QRect>(30000, [&]() -> std::optional<QRect> {
            const QImage now = m_tree->screen(*card);
            const std::optional<QRect> painted = testsupport::boxOf(now, kPaintColour);
            const bool all = painted && painted->width() > 20 && painted->height() > 10
                && (others.isEmpty() || testsupport::boxOf(now, kOtherColour).has_value());
            return all ? painted : std::nullopt;
        });
        if (!box) {
            ADD_FAILURE() << "the card does not show the captures";
            return std::nullopt;
        }
        return card->topLeft() + box->center();
    }

    // Selects the capture with a click (the tray takes the keyboard) and
    // copies it with Ctrl+C.
    void copyFromTray(QPoint thumbnail)
    {
        m_tree->click(thumbnail);
        ASSERT_TRUE(pollFor(10000, [&] { return m_tree->inputFocus() == trayWindow().toUInt(); }))
            << "a click on a capture left the keyboard elsewhere";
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

    // Everything the application has written to its output so far, when
    // `m_channels` keeps it for the test.
    [[nodiscard]] QByteArray appOutput()
    {
        // The pipe is read only while this process waits on it.
        while (m_app.waitForReadyRead(0))
            m_output += m_app.readAll();
        m_output += m_app.readAll();
        return m_output;
    }

    std::unique_ptr<testsupport::TestClient> m_client;
    std::optional<QRect> m_card;
    QProcess::ProcessChannelMode m_channels = QProcess::ForwardedChannels;
    QByteArray m_output;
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

// A file manager, and whether a batch dragged into it gives a folder (the
// setting) or loose files (the default).
struct DropCase
{
    const char *program;
    bool batchAsFolder;
};

// The file managers people use as the other side, each in a D-Bus session
// and a folder of its own, placed where the window manager likes: a capture
// dragged out of the tray into its window arrives as a file, and the batch
// of two dragged by its header as two files or a folder holding them
// (pcmanfm asks for a drag's files with a clock of its own, once, before
// the drop); then, with another program holding the clipboard, Ctrl+C in
// the tray makes the clipboard ours with the PNG and the file, and Ctrl+V in
// the file manager pastes the file. That copy once failed after a drop into
// pcmanfm, whose time had reached the clipboard's.
class FileManagerDrops : public ClipboardPaste, public testing::WithParamInterface<DropCase>
{
protected:
    // The file manager's window onto `folder`, once it is shown; its frame.
    std::optional<QRect> startFileManager(const QString &folder)
    {
        const QString program = QString::fromLatin1(GetParam().program);
        QString error;
        const QString bus = m_session->startBus(program + QStringLiteral("-bus"), &error);
        if (bus.isEmpty()) {
            ADD_FAILURE() << error.toStdString();
            return std::nullopt;
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        if (m_session->spawn(program, {folder}, env) <= 0) {
            ADD_FAILURE() << program.toStdString() << " did not start (is it installed?)";
            return std::nullopt;
        }
        // pcmanfm titles its window with the folder's name, Thunar adds its own.
        const QString title = QStringLiteral("^") + QFileInfo(folder).fileName();
        std::optional<QRect> frame;
        pollFor(30000, [&] {
            frame = windowFrame(windowsNamed(title).value(0));
            return frame && frame->width() > 100;
        });
        if (!frame)
            ADD_FAILURE() << program.toStdString() << " showed no window onto " << folder.toStdString();
        return frame;
    }

    [[nodiscard]] std::optional<QImage> pointerPicture() const
    {
        const std::optional<PointerPicture> picture = m_platform->input().pointerPicture();
        return picture ? std::optional<QImage>(picture->image) : std::nullopt;
    }

    // Moves the pointer a little back and forth near `at` until `done`
    // holds; false when it does not within 20 s.
    bool nudgeUntil(QPoint at, const std::function<bool()> &done)
    {
        int step = 0;
        return pollFor(20000, [&] {
            const QPoint p = at + QPoint(step % 2 == 0 ? 3 : -3, (step / 2) % 2 == 0 ? 2 : -2);
            ++step;
            moveTo(p);
            return done();
        });
    }

    // Some program owns the selection `name`.
    [[nodiscard]] bool selectionOwned(const char *name) const
    {
        xcb_connection_t *c = xcb_connect(m_session->displayName().constData(), nullptr);
        bool owned = false;
        if (!xcb_connection_has_error(c)) {
            auto *a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
            if (a) {
                auto *o = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr);
                owned = o && o->owner != XCB_NONE;
                std::free(o);
            }
            std::free(a);
        }
        xcb_disconnect(c);
        return owned;
    }

    // Drags from `from` into `to` as a hand does: the press, a move over the
    // bare desktop until the drag has begun (the application owns the
    // drag's selection), then over the target until the drag's pointer
    // shows, three moves in a row, a picture of neither the resting pointer
    // nor the one over the desktop (the target has taken the drag). Answers
    // the pointer's picture over the desktop, where nothing takes the drag.
    std::optional<QImage> dragUntilTaken(QPoint from, QPoint to)
    {
        std::optional<QImage> overDesktop;
        [&] {
            ASSERT_TRUE(moveTo(from));
            const std::optional<QImage> resting = pointerPicture();
            ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
            const QPoint bare(900, 60);
            ASSERT_TRUE(nudgeUntil(bare, [&] { return selectionOwned("XdndSelection"); }))
                << "the drag did not start";
            ASSERT_TRUE(nudgeUntil(bare, [&] {
                const std::optional<QImage> now = pointerPicture();
                const bool same = now == overDesktop;
                overDesktop = now;
                return same;
            }));
            std::optional<QImage> last;
            int inARow = 0;
            ASSERT_TRUE(nudgeUntil(to, [&] {
                const std::optional<QImage> now = pointerPicture();
                inARow = now && now != resting && now != overDesktop && now == last ? inARow + 1 : 0;
                last = now;
                return inARow >= 2;
            })) << "the target never took the drag";
        }();
        return overDesktop;
    }

    // dragUntilTaken, and the release there.
    void dragInto(QPoint from, QPoint to)
    {
        dragUntilTaken(from, to);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    }

    // The PNG files in `dir` when there are `n` or more and each is a whole
    // 200 x 140 picture (a file manager makes a file before it writes it);
    // none else.
    [[nodiscard]] static QStringList wholePngs(const QDir &dir, qsizetype n)
    {
        const QStringList pngs = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
        const bool whole = pngs.size() >= n && std::all_of(pngs.begin(), pngs.end(), [&](const QString &png) {
                               return QImage(dir.filePath(png)).size() == QSize(200, 140);
                           });
        return whole ? pngs : QStringList();
    }

    // The PNG files in `folder` once `n` are there whole, within 30 s.
    [[nodiscard]] QStringList pngsIn(const QString &folder, qsizetype n) const
    {
        QStringList names;
        pollFor(30000, [&] { return !(names = wholePngs(QDir(folder), n)).isEmpty(); });
        return names;
    }

    // The folders in `folder` once one holds `n` whole PNG files, within 30 s.
    [[nodiscard]] QStringList foldersIn(const QString &folder, qsizetype n) const
    {
        QStringList names;
        pollFor(30000, [&] {
            names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return names.size() == 1 && !wholePngs(QDir(QDir(folder).filePath(names.first())), n).isEmpty();
        });
        return names;
    }

    void SetUp() override
    {
        ClipboardPaste::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const xcb_window_t w = m_client->showWindow(kOther, kOtherColour, "other", "Other");
        ASSERT_EQ(m_client->position(w), kOther.topLeft()) << "the window manager did not place the other window";
        if (GetParam().batchAsFolder)
            writeSettings(R"({"batchIntoFinder": "folder"})");
        auto platform = X11Platform::open({m_session->displayName(), 1});
        ASSERT_TRUE(platform.ok());
        m_platform = std::move(*platform);
    }

    void TearDown() override
    {
        m_platform.reset();
        ClipboardPaste::TearDown();
    }

    std::unique_ptr<X11Platform> m_platform;
};

TEST_P(FileManagerDrops, ADragInArrivesAndACopyAfterItPastes)
{
    // The desktop's usual mask, for the application and the file manager:
    // what arrives is as readable as a file saved into the folder.
    const testsupport::FileModeMask mask(022);
    const std::optional<QPoint> thumbnail =
        captureAndShowTray({QRect(kOther.topLeft() + QPoint(30, 30), QSize(200, 140))});
    ASSERT_TRUE(thumbnail && m_card);
    const QString folder = m_home.file(QStringLiteral("Drops-") + QString::fromLatin1(GetParam().program));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<QRect> window = startFileManager(folder);
    ASSERT_TRUE(window);

    const QByteArray held = "held by another program";
    testsupport::ClipboardOwner other(m_session->displayName(), held);
    ASSERT_TRUE(other.ok() && other.owns());

    dragInto(*thumbnail, window->center());
    if (HasFatalFailure())
        return;
    const QStringList dropped = pngsIn(folder, 1);
    ASSERT_EQ(dropped.size(), 1) << "nothing arrived in " << folder.toStdString();
    const QImage arrived(QDir(folder).filePath(dropped.first()));
    EXPECT_EQ(arrived.size(), QSize(200, 140));
    EXPECT_EQ(testsupport::countNear(arrived, kPaintColour), 200 * 140);
    const int droppedMode = testsupport::modeOf(QFile::encodeName(QDir(folder).filePath(dropped.first())));
    EXPECT_EQ(droppedMode, 0644) << "the dropped file's mode is 0" << QByteArray::number(droppedMode, 8).constData();
    // Gone again, so that the paste below makes it anew.
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(dropped.first())));

    // The batch of both, by its header.
    const QPoint header(m_card->center().x(),
                        m_card->top() + int(TrayView::headerHeight + TrayListLayout::topPadding + BatchHeader::height / 2));
    dragInto(header, window->center());
    if (HasFatalFailure())
        return;
    if (GetParam().batchAsFolder) {
        const QStringList made = foldersIn(folder, 2);
        ASSERT_EQ(made.size(), 1) << "no folder of the batch arrived in " << folder.toStdString() << ", which holds "
                                  << QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
        const QDir inside(QDir(folder).filePath(made.first()));
        EXPECT_EQ(inside.entryList({QStringLiteral("*.png")}, QDir::Files).size(), 2);
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty())
            << "loose files came with the folder";
        ASSERT_TRUE(QDir(inside).removeRecursively());
    } else {
        const QStringList both = pngsIn(folder, 2);
        ASSERT_EQ(both.size(), 2) << "the batch's two files did not arrive in " << folder.toStdString();
        int painted = 0;
        for (const QString &name : both) {
            const QImage image(QDir(folder).filePath(name));
            EXPECT_EQ(image.size(), QSize(200, 140)) << name.toStdString();
            painted += testsupport::countNear(image, kPaintColour) == 200 * 140;
            ASSERT_TRUE(QFile::remove(QDir(folder).filePath(name)));
        }
        EXPECT_EQ(painted, 1) << "the batch's files are not its two captures";
        EXPECT_TRUE(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << "a folder came too";
    }

    ASSERT_TRUE(pollFor(10000, [&] { return clipboard(QStringLiteral("UTF8_STRING")) == held; }));
    copyFromTray(*thumbnail);
    const QString file = copiedFile();
    ASSERT_FALSE(file.isEmpty()) << "the clipboard stayed another program's: "
                                 << clipboard(QStringLiteral("UTF8_STRING")).constData();
    EXPECT_TRUE(other.lost(10000));
    QImage png;
    ASSERT_TRUE(png.loadFromData(clipboard(QStringLiteral("image/png")), "PNG"));
    EXPECT_EQ(QImage(file).convertToFormat(png.format()), png);

    // Into the file manager's folder view, clear of its items, then Ctrl+V.
    const QPoint empty = window->bottomRight() - QPoint(60, 90);
    m_tree->click(empty);
    // The file manager's frame takes the keyboard once the window manager has
    // seen the click.
    ASSERT_TRUE(pollFor(10000, [&] {
        const std::optional<QRect> focused = windowFrame(QByteArray::number(m_tree->topLevelOf(m_tree->inputFocus())));
        return focused && focused->contains(empty);
    })) << "a click into the file manager left the keyboard elsewhere";
    ASSERT_TRUE(keys(QStringLiteral("ctrl+v")));
    const QStringList pasted = pngsIn(folder, 1);
    ASSERT_EQ(pasted.size(), 1) << "nothing was pasted into " << folder.toStdString();
    EXPECT_EQ(pasted.first(), QFileInfo(file).fileName());
    EXPECT_EQ(QImage(QDir(folder).filePath(pasted.first())).convertToFormat(png.format()), png);
    const int pastedMode = testsupport::modeOf(QFile::encodeName(QDir(folder).filePath(pasted.first())));
    EXPECT_EQ(pastedMode, 0644) << "the pasted file's mode is 0" << QByteArray::number(pastedMode, 8).constData();
}

INSTANTIATE_TEST_SUITE_P(RealFileManagers, FileManagerDrops,
                         testing::Values(DropCase{"pcmanfm", false}, DropCase{"pcmanfm", true},
                                         DropCase{"thunar", false}, DropCase{"thunar", true}),
                         [](const testing::TestParamInfo<DropCase> &info) {
                             return std::string(info.param.program)
                                 + (info.param.batchAsFolder ? "_BatchAsFolder" : "_BatchAsFiles");
                         });

// pcmanfm asks before it replaces a file: a capture dropped again where its
// file already lies (it keeps its name) leaves that copy waiting on
// pcmanfm's "Confirm File Replacing" window. The question is pcmanfm's own
// and outlives our drag; another capture dropped into the folder while it
// stands arrives, and once it is answered, the next drag arrives, with its
// own file.
class PcmanfmReplaceQuestion : public FileManagerDrops
{};

TEST_P(PcmanfmReplaceQuestion, ADropThatWaitsOnTheQuestionLeavesTheNextDragItsOwnFile)
{
    const std::optional<QPoint> painted =
        captureAndShowTray({QRect(kOther.topLeft() + QPoint(30, 30), QSize(200, 140))});
    ASSERT_TRUE(painted && m_card);
    const std::optional<QRect> otherBox = testsupport::boxOf(m_tree->screen(*m_card), kOtherColour);
    ASSERT_TRUE(otherBox);
    const QPoint other = m_card->topLeft() + otherBox->center();
    const QString folder = m_home.file(QStringLiteral("Drops-pcmanfm"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<QRect> window = startFileManager(folder);
    ASSERT_TRUE(window);

    dragInto(*painted, window->center());
    if (HasFatalFailure())
        return;
    const QStringList first = pngsIn(folder, 1);
    ASSERT_EQ(first.size(), 1) << "nothing arrived in " << folder.toStdString();

    // Again: pcmanfm takes the drop, then asks whether to replace the file.
    dragInto(*painted, window->center());
    if (HasFatalFailure())
        return;
    const QString question = QStringLiteral("^Confirm File Replacing$");
    QByteArray asked;
    ASSERT_TRUE(pollFor(30000, [&] { return !(asked = windowsNamed(question).value(0)).isEmpty(); }))
        << "pcmanfm did not ask about the file it holds";
    std::optional<QRect> frame;
    ASSERT_TRUE(pollFor(10000, [&] { return (frame = windowFrame(asked)).has_value(); }));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files), first);

    // While it stands, a drop let go on the folder's background beside it
    // still arrives: only one let go on the question itself would be lost.
    // The folder view's background clear of the question (which may cover
    // most of the window), looked for at the right from the middle down,
    // away from the icons at the top left, the side pane at the left and
    // the status bar at the bottom.
    const QRect asking = frame->adjusted(-12, -12, 12, 12);
    std::optional<QPoint> beside;
    for (int x = window->right() - 16; !beside && x > window->left() + window->width() / 2; x -= 8)
        for (int y = window->center().y(); !beside && y < window->bottom() - 60; y += 8)
            if (!asking.contains(QPoint(x, y)))
                beside = QPoint(x, y);
    ASSERT_TRUE(beside) << "the question covers the folder's background: window " << window->x() << ","
                        << window->y() << " " << window->width() << "x" << window->height() << ", question "
                        << frame->x() << "," << frame->y() << " " << frame->width() << "x" << frame->height();
    dragInto(other, *beside);
    if (HasFatalFailure())
        return;
    const QStringList whileAsked = pngsIn(folder, 2);
    ASSERT_EQ(whileAsked.size(), 2) << "a drop beside the question did not arrive in " << folder.toStdString()
                                    << " at " << beside->x() << "," << beside->y() << " "
                                    << keepScreen(QStringLiteral("pcmanfm-beside-question"));
    for (const QString &name : whileAsked) {
        if (name == first.first())
            continue;
        EXPECT_EQ(testsupport::countNear(QImage(QDir(folder).filePath(name)), kOtherColour), 200 * 140);
        // Gone again, so that the drag after the answer brings it anew.
        ASSERT_TRUE(QFile::remove(QDir(folder).filePath(name)));
    }
    ASSERT_FALSE(windowsNamed(question).isEmpty()) << "the question went with the drop beside it";

    // Answered as a user does: the window made active by a click on its
    // text, then Escape, which cancels the copy.
    m_tree->click(frame->topLeft() + QPoint(frame->width() / 2, 30));
    ASSERT_TRUE(pollFor(10000, [&] { return QByteArray::number(m_tree->activeWindow()) == asked; }))
        << "the question never became the active window";
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(30000, [&] {
        return windowsNamed(question).isEmpty() && windowsNamed(QStringLiteral("^Copying files$")).isEmpty();
    })) << "pcmanfm's question or its copy stayed";

    // The other capture, dragged next, arrives as itself.
    dragInto(other, window->center());
    if (HasFatalFailure())
        return;
    const QStringList both = pngsIn(folder, 2);
    ASSERT_EQ(both.size(), 2) << "the next drag did not arrive in " << folder.toStdString();
    int painting = 0;
    int others = 0;
    for (const QString &name : both) {
        const QImage image(QDir(folder).filePath(name));
        painting += testsupport::countNear(image, kPaintColour) == 200 * 140;
        others += testsupport::countNear(image, kOtherColour) == 200 * 140;
    }
    EXPECT_EQ(painting, 1);
    EXPECT_EQ(others, 1) << "the next drag brought the earlier drag's file";
}

INSTANTIATE_TEST_SUITE_P(Pcmanfm, PcmanfmReplaceQuestion, testing::Values(DropCase{"pcmanfm", false}),
                         [](const testing::TestParamInfo<DropCase> &) { return std::string("pcmanfm"); });

// pcmanfm takes drops onto its folder's background and refuses one let go
// on a file's icon (a PNG is no folder to copy into): the drag's pointer
// shows the refusal over the icon, the log says the drag was not taken, and
// nothing arrives. The same capture let go on the background then arrives.
class PcmanfmIconDrop : public FileManagerDrops
{};

TEST_P(PcmanfmIconDrop, ADropOnAFilesIconIsRefusedAndOneOnTheBackgroundArrives)
{
    m_channels = QProcess::MergedChannels;
    const std::optional<QPoint> painted =
        captureAndShowTray({QRect(kOther.topLeft() + QPoint(30, 30), QSize(200, 140))});
    ASSERT_TRUE(painted && m_card);
    const std::optional<QRect> otherBox = testsupport::boxOf(m_tree->screen(*m_card), kOtherColour);
    ASSERT_TRUE(otherBox);
    const QPoint other = m_card->topLeft() + otherBox->center();
    const QString folder = m_home.file(QStringLiteral("Drops-pcmanfm"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<QRect> window = startFileManager(folder);
    ASSERT_TRUE(window);
    // Clear of the icons, which pcmanfm lays out from the top left.
    const QPoint background = window->bottomRight() - QPoint(60, 90);

    dragInto(*painted, background);
    if (HasFatalFailure())
        return;
    const QStringList first = pngsIn(folder, 1);
    ASSERT_EQ(first.size(), 1) << "nothing arrived in " << folder.toStdString();
    EXPECT_TRUE(pollFor(10000, [&] { return appOutput().contains("drag dropped: copy of 1 file"); }))
        << appOutput().toStdString();

    // The file's icon: its thumbnail, in the capture's colour, inside
    // pcmanfm's window (not in the tray's card).
    std::optional<QRect> icon;
    ASSERT_TRUE(pollFor(30000, [&] {
        const QRect view = window->intersected(QRect(0, 0, m_card->left(), 10000));
        icon = testsupport::boxOf(m_tree->screen(view), kPaintColour);
        if (icon)
            icon->translate(view.topLeft());
        return icon && icon->width() >= 16 && icon->height() >= 8;
    })) << "pcmanfm shows no thumbnail of the file: " << keepScreen(QStringLiteral("pcmanfm-icon"));

    // Over the background the target takes the drag; over the icon its
    // pointer shows the refusal again (as over the bare desktop) before the
    // release.
    const qsizetype mark = appOutput().size();
    const std::optional<QImage> refused = dragUntilTaken(other, background);
    ASSERT_FALSE(HasFatalFailure());
    int inARow = 0;
    ASSERT_TRUE(nudgeUntil(icon->center(), [&] {
        inARow = pointerPicture() == refused ? inARow + 1 : 0;
        return inARow >= 3;
    })) << "pcmanfm took the drag over the file's icon";
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(pollFor(20000, [&] { return appOutput().indexOf("drag not taken", mark) >= 0; }))
        << "the refused drag is not logged:\n" << appOutput().mid(mark).toStdString();
    EXPECT_FALSE(appOutput().mid(mark).contains("drag dropped")) << appOutput().mid(mark).toStdString();
    ASSERT_TRUE(caughtUp(m_app));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), first)
        << "a drop on the file's icon arrived";

    // The same capture let go on the background arrives beside the first.
    dragInto(other, background);
    if (HasFatalFailure())
        return;
    const QStringList both = pngsIn(folder, 2);
    ASSERT_EQ(both.size(), 2) << "the drop on the background did not arrive in " << folder.toStdString();
    int others = 0;
    for (const QString &name : both)
        others += testsupport::countNear(QImage(QDir(folder).filePath(name)), kOtherColour) == 200 * 140;
    EXPECT_EQ(others, 1);
    EXPECT_TRUE(pollFor(10000, [&] { return appOutput().indexOf("drag dropped: copy of 1 file", mark) >= 0; }))
        << appOutput().mid(mark).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pcmanfm, PcmanfmIconDrop, testing::Values(DropCase{"pcmanfm", false}),
                         [](const testing::TestParamInfo<DropCase> &) { return std::string("pcmanfm"); });

} // namespace

namespace {

// A batch whose files take their time to write: full-screen captures of a
// 5K screen, of noise, which no encoder makes small.
constexpr int kBigBatch = 4;
const QSize kBigCapture(5120, 2880);

// Drops where the hand does little: a batch dragged by its header to the
// folder's background and let go there without a further move, once its
// files are written and while they are; and at a scale of 2 on a 5K
// screen, a capture let go on the first move into pcmanfm.
class RestingDrops : public FileManagerDrops
{
protected:
    // A batch of `n` captures of noise, `size` pixels each, filed before
    // the application starts.
    void fileNoisyBatch(int n, QSize size)
    {
        const QString root = trayFolder();
        TrayIndex index;
        Batch b(storefixtures::uuid(1000), std::nullopt, storefixtures::at(0), false);
        for (int i = 0; i < n; ++i) {
            const CaptureRecord r = CaptureRecord::make(storefixtures::uuid(i + 1), storefixtures::at(i),
                                                        CaptureMode::area, size.width(), size.height(), 1,
                                                        QStringLiteral("Editor"), CaptureStatus::new_);
            storefixtures::writeCapture(root, r, false);
            QImage noise(size, QImage::Format_RGB32);
            for (int y = 0; y < noise.height(); ++y) {
                auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
                QRandomGenerator::global()->fillRange(line, noise.width());
                for (int x = 0; x < noise.width(); ++x)
                    line[x] |= 0xff000000u;
            }
            // Stored without compression: quick to write here.
            ASSERT_TRUE(noise.save(root + QStringLiteral("/captures/") + json::uuidText(r.id)
                                       + QStringLiteral("/original.png"),
                                   "PNG", 100));
            b.captureIDs.append(r.id);
        }
        b.lastCaptureAt = storefixtures::at(n);
        index.batches.append(b);
        index.currentBatchID = b.id;
        storefixtures::writeIndex(root, index);
    }

    // The PNG files the application has written for drags so far.
    [[nodiscard]] QStringList dragFiles() const
    {
        QStringList files;
        QDirIterator it(m_home.file(QStringLiteral("cache/tobrinel/drag")), {QStringLiteral("*.png")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

    // The PNG files in `folder` once `n` are there, each as long as the
    // file of that name the application wrote for the drag (a file manager
    // makes a file before it copies into it), within `timeoutMs`.
    [[nodiscard]] QStringList copiesIn(const QString &folder, qsizetype n, int timeoutMs) const
    {
        QStringList names;
        pollFor(timeoutMs, [&] {
            names = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
            if (names.size() < n)
                return false;
            const QStringList written = dragFiles();
            return std::all_of(names.begin(), names.end(), [&](const QString &name) {
                const qint64 size = QFileInfo(QDir(folder).filePath(name)).size();
                return std::any_of(written.begin(), written.end(), [&](const QString &w) {
                    return QFileInfo(w).fileName() == name && QFileInfo(w).size() == size;
                });
            });
        });
        return names;
    }

    // The press on `from`, a move past the drag's threshold, then straight
    // to `to`, where the pointer rests.
    void pressAndRestAt(QPoint from, QPoint to)
    {
        ASSERT_TRUE(moveTo(from));
        ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        ASSERT_TRUE(moveTo(from + QPoint(-8, 0)));
        ASSERT_TRUE(moveTo(from + QPoint(-24, 0)));
        ASSERT_TRUE(moveTo(to));
    }
};

TEST_P(RestingDrops, ABatchLetGoAtRestOnTheFolderArrivesOnceItsFilesAreWrittenAndWhileTheyAre)
{
    m_channels = QProcess::MergedChannels;
    ASSERT_NO_FATAL_FAILURE(fileNoisyBatch(kBigBatch, kBigCapture));
    ASSERT_NO_FATAL_FAILURE(startAppAndWaitForIcon(m_app, {}, m_channels));
    ASSERT_NO_FATAL_FAILURE(showTrayByShortcut());
    m_card = settledSideCard(TrayEdge::right, kCardWidth, 60000);
    ASSERT_TRUE(m_card) << "no card docked at the right edge";
    const QString folder = m_home.file(QStringLiteral("Drops-") + QString::fromLatin1(GetParam().program));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<QRect> window = startFileManager(folder);
    ASSERT_TRUE(window);
    // The folder view's background, clear of the icons at the top left.
    const QPoint background = window->bottomRight() - QPoint(60, 90);
    const QPoint header(m_card->center().x(),
                        m_card->top() + int(TrayView::headerHeight + TrayListLayout::topPadding + BatchHeader::height / 2));

    // Let go after the files are written and the drag has begun (it owns
    // the drag's selection), with no move since the pointer came to rest.
    ASSERT_FALSE(selectionOwned("XdndSelection"));
    ASSERT_NO_FATAL_FAILURE(pressAndRestAt(header, background));
    ASSERT_FALSE(selectionOwned("XdndSelection"))
        << "the batch's files were written before the pointer came to rest: the batch is too small to show it";
    ASSERT_TRUE(pollFor(120000, [&] { return selectionOwned("XdndSelection"); })) << "the drag never began";
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    const QStringList first = copiesIn(folder, kBigBatch, 120000);
    ASSERT_EQ(first.size(), kBigBatch) << "the batch let go after its files were written did not arrive in "
                                       << folder.toStdString() << ":\n" << appOutput().toStdString();
    for (const QString &name : first)
        ASSERT_TRUE(QFile::remove(QDir(folder).filePath(name)));
    ASSERT_TRUE(caughtUp(m_app));

    // Let go while the files of the next drag are still being written.
    const qsizetype before = dragFiles().size();
    ASSERT_NO_FATAL_FAILURE(pressAndRestAt(header, background));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_LT(dragFiles().size(), before + kBigBatch)
        << "the batch's files were written before the release: the batch is too small to show it";
    const QStringList second = copiesIn(folder, kBigBatch, 120000);
    EXPECT_EQ(second.size(), kBigBatch) << "the batch let go while its files were written did not arrive in "
                                        << folder.toStdString() << ":\n" << appOutput().toStdString();
}

INSTANTIATE_TEST_SUITE_P(RealFileManagers, RestingDrops,
                         testing::Values(DropCase{"pcmanfm", false}, DropCase{"thunar", false}),
                         [](const testing::TestParamInfo<DropCase> &info) { return std::string(info.param.program); });

// pcmanfm at a scale of 2 on a 5K screen: the first position of a drag in
// its window is refused (it asks for the files then, and decides at the next
// position); a capture let go right after the first move into it arrives.
class PcmanfmFirstPosition : public FileManagerDrops
{
protected:
    [[nodiscard]] XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.screen = QSize(5120, 2880);
        return o;
    }
};

TEST_P(PcmanfmFirstPosition, ACaptureLetGoOnTheFirstMoveIntoTheFolderArrives)
{
    m_channels = QProcess::MergedChannels;
    constexpr std::uint32_t kColour = 0xCC5522;
    const QSize size(400, 300);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor::fromRgb(kColour));
    ASSERT_NO_FATAL_FAILURE(fileOneCapture(picture, 1));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    ASSERT_NO_FATAL_FAILURE(startAppAndWaitForIcon(m_app, extra, m_channels));
    ASSERT_NO_FATAL_FAILURE(showTrayByShortcut());
    const std::optional<QPoint> thumbnail = testsupport::standingStill<QPoint>(60000, [&]() -> std::optional<QPoint> {
        const std::optional<QRect> frame = trayFrame();
        if (!frame)
            return std::nullopt;
        const std::optional<QRect> box = testsupport::boxOf(m_tree->screen(*frame), kColour);
        return box && box->width() > 40 ? std::optional<QPoint>(frame->topLeft() + box->center()) : std::nullopt;
    });
    ASSERT_TRUE(thumbnail) << "the tray does not show the capture";
    const QString folder = m_home.file(QStringLiteral("Drops-pcmanfm"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<QRect> window = startFileManager(folder);
    ASSERT_TRUE(window);
    const QPoint background = window->bottomRight() - QPoint(60, 90);

    // The drag begun over the bare desktop, and its picture there.
    ASSERT_TRUE(moveTo(*thumbnail));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    const QPoint bare(900, 60);
    ASSERT_TRUE(nudgeUntil(bare, [&] { return selectionOwned("XdndSelection"); })) << "the drag did not start";
    std::optional<QImage> overDesktop;
    ASSERT_TRUE(nudgeUntil(bare, [&] {
        const std::optional<QImage> now = pointerPicture();
        const bool same = now && now == overDesktop;
        overDesktop = now;
        return same;
    }));
    // One move into the folder's window, and the release at once.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(background.x()),
                         QString::number(background.y()), QStringLiteral("mouseup"), QStringLiteral("1")}));
    QStringList arrived;
    pollFor(30000, [&] {
        arrived = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
        return arrived.size() == 1 && QImage(QDir(folder).filePath(arrived.first())).size() == size;
    });
    ASSERT_EQ(arrived.size(), 1) << "nothing arrived in " << folder.toStdString() << ":\n"
                                 << appOutput().toStdString();
    EXPECT_EQ(testsupport::countNear(QImage(QDir(folder).filePath(arrived.first())), kColour),
              size.width() * size.height());
}

INSTANTIATE_TEST_SUITE_P(Pcmanfm, PcmanfmFirstPosition, testing::Values(DropCase{"pcmanfm", false}),
                         [](const testing::TestParamInfo<DropCase> &) { return std::string("pcmanfm_scale2"); });

} // namespace
