// The application binary with its data folder on a full disk (a small tmpfs
// mounted over it and filled to the last page), on a real X server (openbox,
// trayer, no compositor), driven as a user drives it: the batch renamed in
// its header, a capture discarded with Delete, an arrow drawn in review and
// Ctrl+Return. Each write is refused; the user is told, and the tray comes
// back to what it showed before, which is what the tray shows again once
// the application has quit and started anew.
// And a capture discarded with Delete, its undo still offered, when the
// application is quit from its menu, by SIGTERM or SIGHUP, or ends with its
// X server: it is deleted as the application ends and not shown after a
// relaunch; on a full disk the refused delete is logged and the capture is
// shown again.

#include "model/capturerecord.h"
#include "model/json.h"
#include "model/trayindex.h"
#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/readfile.h"
#include "support/windowtree.h"
#include "support/xdotool.h"
#include "tray/views/batchheader.h"
#include "tray/views/traylistlayout.h"
#include "tray/views/trayview.h"

#include "../export/imagecompare.h"
#include "../store/storefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <sys/mount.h>

using testsupport::pollFor;

namespace {

constexpr QRgb kFullDiskRed = 0xCC3333;
constexpr QRgb kFullDiskGreen = 0x33AA55;
constexpr QRgb kWarningRed = 0xFF6961;

class FullDiskOnX : public testsupport::AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_data = m_home.file(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(m_data));
        if (!smallDisk())
            return;
        if (::mount("tmpfs", m_data.toLocal8Bit().constData(), "tmpfs", 0, "size=4m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs over the data folder: " << std::strerror(errno);
        m_mounted = true;
    }
    void TearDown() override
    {
        AppTest::TearDown();
        if (m_mounted)
            ::umount2(m_data.toLocal8Bit().constData(), MNT_DETACH);
    }

    // The data folder is a small disk of its own that fillDisk can fill.
    [[nodiscard]] virtual bool smallDisk() const { return true; }

    // Two captures, red then green, in the user's batch "Q3".
    void fileTwoCaptures()
    {
        const QString root = trayFolder();
        Batch batch(storefixtures::uuid(1000), QStringLiteral("Q3"), storefixtures::at(0), true);
        const QList<QRgb> colours{kFullDiskRed, kFullDiskGreen};
        for (int n = 1; n <= 2; ++n) {
            const CaptureRecord r =
                CaptureRecord::make(storefixtures::uuid(n), storefixtures::at(n * 60), CaptureMode::area, 120, 80,
                                    1.0, QStringLiteral("Editor"), CaptureStatus::new_);
            storefixtures::writeCapture(root, r, false);
            QImage picture(120, 80, QImage::Format_RGB32);
            picture.fill(colours[n - 1]);
            ASSERT_TRUE(picture.save(root + QStringLiteral("/captures/") + json::uuidText(r.id)
                                     + QStringLiteral("/original.png")));
            batch.captureIDs.append(r.id);
            batch.lastCaptureAt = r.takenAt;
        }
        TrayIndex index;
        index.batches.append(batch);
        index.currentBatchID = batch.id;
        storefixtures::writeIndex(root, index);
    }

    // Writes a file until the disk takes no more, in ever smaller pieces,
    // so that not one page is left.
    void fillDisk()
    {
        QFile filler(m_data + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        for (const qsizetype piece : {qsizetype(64 * 1024), qsizetype(4096), qsizetype(1)}) {
            const QByteArray block(piece, 'x');
            while (filler.write(block) == piece) {
            }
        }
        filler.close();
        QFile probe(m_data + QStringLiteral("/probe"));
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        EXPECT_NE(probe.write(QByteArray(4096, 'x')), 4096) << "the disk still takes writes";
        probe.remove();
    }
    void freeDisk() { ASSERT_TRUE(QFile::remove(m_data + QStringLiteral("/filler"))); }

    // The tray's card, with the pointer away. Nothing here brings the tray
    // up by itself (no capture is taken): once the application has handled
    // all the test did (a launch shows no tray; Escape in the tray without a
    // selection hides it), a tray not shown stays so, and only then is it
    // shown with its shortcut, which toggles it.
    [[nodiscard]] std::optional<QRect> shownCard()
    {
        if (!caughtUp(m_app)) {
            ADD_FAILURE() << "the application did not answer";
            return std::nullopt;
        }
        if (trayWindow().isEmpty())
            showTrayByShortcut();
        if (HasFatalFailure())
            return std::nullopt;
        moveTo(kAway);
        std::optional<QRect> card;
        pollFor(30000, [&] { return (card = sideCard(TrayEdge::right, 288)).has_value(); });
        return card;
    }
    // The card once it has stood still for three looks.
    [[nodiscard]] QImage settledCard(const QRect &card)
    {
        QImage last;
        int same = 0;
        pollFor(20000, [&] {
            const QImage now = m_tree->screen(card);
            same = !now.isNull() && now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        });
        return last;
    }
    // Waits until the card shows `expected` again (a toast lasts 10 s). The
    // edges of its rounded corners may come out a level apart from one
    // launch to the next (seen on a dozen pixels); nothing else may differ.
    [[nodiscard]] bool cardShows(const QRect &card, const QImage &expected, const char *name)
    {
        QImage now;
        if (pollFor(30000, [&] { return testsupport::pixelsDiffering(now = m_tree->screen(card), expected, 2) == 0; }))
            return true;
        const QString stem = QDir::tempPath() + QStringLiteral("/fulldisk-") + QString::fromLatin1(name);
        expected.save(stem + QStringLiteral("-expected.png"));
        now.save(stem + QStringLiteral("-shown.png"));
        ADD_FAILURE() << "the card differs from what it showed before (" << name << "): see " << stem.toStdString()
                      << "-*.png";
        return false;
    }

    // The card's toast shows the warning sign (the red of its triangle).
    [[nodiscard]] bool warns(const QRect &card) const
    {
        const QRect toastRoom(card.left(), card.bottom() - 80, card.width(), 80);
        return pollFor(10000, [&] { return findColour(toastRoom, kWarningRed).has_value(); });
    }

    // Where the screen shows `colour` inside `r`: the bounding rectangle.
    [[nodiscard]] std::optional<QRect> findColour(const QRect &r, QRgb colour) const
    {
        const QImage image = m_tree->screen(r);
        QRect found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == colour)
                    found |= QRect(r.left() + x, r.top() + y, 1, 1);
        return found.isEmpty() ? std::nullopt : std::optional(found);
    }

    // Everything the application has written to its output so far.
    [[nodiscard]] QByteArray appOutput()
    {
        // The pipe is read only while this process waits on it.
        while (m_app.waitForReadyRead(0))
            m_output += m_app.readAll();
        m_output += m_app.readAll();
        return m_output;
    }
    // Waits until the application's output holds `text` after what had
    // been read when `from` was taken.
    [[nodiscard]] bool logs(const QByteArray &text, qsizetype from, int timeoutMs = 20000)
    {
        return pollFor(timeoutMs, [&] { return appOutput().indexOf(text, from) >= 0; });
    }

    [[nodiscard]] bool reviewOpen() const { return !windowsNamed(QStringLiteral("^Review$")).isEmpty(); }

    [[nodiscard]] QByteArray captureFile(int n) const
    {
        return testsupport::readAll(trayFolder() + QStringLiteral("/captures/")
                                     + json::uuidText(storefixtures::uuid(n)) + QStringLiteral("/capture.json"));
    }

    // The application started anew, its output kept from now on, once its
    // icon is docked.
    void launch()
    {
        m_output.clear();
        startApp(m_app, QProcess::MergedChannels);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(pollFor(60000, [&] { return iconDocked(m_app); })) << "no tray icon docked:\n"
                                                                       << appOutput().toStdString();
    }

    // What the tray folder holds before the application starts.
    virtual void fileTray() { fileTwoCaptures(); }

    // The two captures filed and the application started with its icon
    // docked: its card, once it stands still showing both, and what it
    // showed then.
    void launchShowingBoth(std::optional<QRect> &card, QImage &before)
    {
        fileTray();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(launch());
        card = shownCard();
        ASSERT_TRUE(card) << "no card";
        // Drawn first: a card just mapped can stand black for a while on a
        // loaded machine, and that is not what it shows.
        ASSERT_TRUE(pollFor(20000, [&] { return findColour(*card, kFullDiskRed) && findColour(*card, kFullDiskGreen); }))
            << "the card does not show both captures";
        before = settledCard(*card);
        ASSERT_FALSE(before.isNull());
        ASSERT_TRUE(findColour(*card, kFullDiskRed) && findColour(*card, kFullDiskGreen))
            << "the card does not show both captures";
    }

    static inline const QPoint kAway{400, 900};
    QString m_data;
    bool m_mounted = false;
    QByteArray m_output;
};

TEST_F(FullDiskOnX, RefusedWritesAreToldAndTheTrayShowsWhatARelaunchShows)
{
    std::optional<QRect> card;
    QImage before;
    launchShowingBoth(card, before);
    ASSERT_FALSE(HasFatalFailure());
    std::optional<QRect> red = findColour(*card, kFullDiskRed);
    const std::optional<QRect> green = findColour(*card, kFullDiskGreen);
    ASSERT_TRUE(red && green);
    const QByteArray storedIndex = testsupport::readAll(trayFolder() + QStringLiteral("/tray.json"));
    const QByteArray storedRed = captureFile(1);
    ASSERT_FALSE(storedIndex.isEmpty());

    fillDisk();
    ASSERT_FALSE(HasFatalFailure());

    // The batch renamed in its header: refused, told, the old name shown.
    qsizetype mark = appOutput().size();
    const QPoint title(card->left() + int(TrayView::listInset - BatchHeader::outset) + 6 + 6 + 12 + 8 + 8,
                       card->top() + int(TrayView::headerHeight + TrayListLayout::topPadding + BatchHeader::height / 2));
    ASSERT_TRUE(m_tree->doubleClick(title)) << "the X server took no double click";
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->screen(*card) != before; })) << "no name field in the header";
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->inputFocus() == trayWindow().toUInt(); }));
    ASSERT_TRUE(keys(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Trip")}));
    ASSERT_TRUE(keys(QStringLiteral("Return")));
    EXPECT_TRUE(logs("tray change not saved", mark)) << "the refused rename was not logged:\n"
                                                     << appOutput().mid(mark).toStdString();
    EXPECT_TRUE(warns(*card)) << "no warning toast for the refused rename";
    ASSERT_TRUE(moveTo(kAway));
    EXPECT_TRUE(cardShows(*card, before, "rename"));

    // The green capture discarded with Delete, then the red one, whose
    // discard commits the green one's: that is refused and told, and the
    // green capture shown again. Ctrl+Z brings the red one back.
    mark = appOutput().size();
    m_tree->click(green->center());
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->inputFocus() == trayWindow().toUInt(); }));
    ASSERT_TRUE(keys(QStringLiteral("Delete")));
    ASSERT_TRUE(pollFor(10000, [&] { return !findColour(*card, kFullDiskGreen); })) << "Delete discarded nothing";
    ASSERT_TRUE(pollFor(10000, [&] {
        const std::optional<QRect> last = red;
        return (red = findColour(*card, kFullDiskRed)).has_value() && red == last;
    })) << "the red capture did not come to rest";
    m_tree->click(red->center());
    ASSERT_TRUE(keys(QStringLiteral("Delete")));
    EXPECT_TRUE(logs("deleting.json", mark)) << "the refused discard was not logged:\n"
                                             << appOutput().mid(mark).toStdString();
    EXPECT_TRUE(warns(*card)) << "no warning toast for the refused discard";
    EXPECT_TRUE(pollFor(10000, [&] { return findColour(*card, kFullDiskGreen).has_value(); }))
        << "the capture whose discard failed is not shown";
    ASSERT_TRUE(keys(QStringLiteral("ctrl+z")));
    ASSERT_TRUE(pollFor(10000, [&] { return findColour(*card, kFullDiskRed).has_value(); })) << "Ctrl+Z restored nothing";
    // The selection is the user's, not the store's: let it go.
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(moveTo(kAway));
    card = shownCard();
    ASSERT_TRUE(card);
    EXPECT_TRUE(cardShows(*card, before, "discard"));
    ASSERT_TRUE((red = findColour(*card, kFullDiskRed)).has_value());

    // An arrow drawn on the red capture in review, then Ctrl+Return: the
    // edit is refused and told, and so is the copy, which would miss it.
    ASSERT_TRUE(m_tree->doubleClick(red->center())) << "the X server took no double click";
    ASSERT_TRUE(pollFor(30000, [&] { return reviewOpen(); })) << "no review window";
    std::optional<QRect> picture;
    ASSERT_TRUE(pollFor(15000, [&] { return (picture = findColour(QRect(0, 0, card->left() - 60, 1080), kFullDiskRed)).has_value()
                                            && picture->width() >= 100; }))
        << "the review shows no red picture";
    mark = appOutput().size();
    ASSERT_TRUE(keys(QStringLiteral("a")));
    const QPoint from = picture->topLeft() + QPoint(picture->width() / 5, picture->height() / 5);
    const QPoint to = picture->topLeft() + QPoint(picture->width() * 4 / 5, picture->height() * 4 / 5);
    ASSERT_TRUE(testsupport::dragTo(*m_session, from, to));
    ASSERT_TRUE(testsupport::mouseUp(*m_session));
    EXPECT_TRUE(logs("tray change not saved", mark)) << "the refused edit was not logged:\n"
                                                     << appOutput().mid(mark).toStdString();
    mark = appOutput().size();
    ASSERT_TRUE(keys(QStringLiteral("ctrl+Return")));
    EXPECT_TRUE(logs("not copied", mark)) << "the refused copy was not logged:\n" << appOutput().mid(mark).toStdString();
    ASSERT_TRUE(caughtUp(m_app));
    EXPECT_TRUE(reviewOpen()) << "the review closed as if its marks had been copied";
    QByteArray targets;
    testsupport::readClipboard(*m_session, QStringLiteral("TARGETS"), &targets);
    EXPECT_FALSE(targets.contains("image/png")) << "a picture without the arrow was copied";

    // Closed, the review leaves the tray as it was: no arrow on the stored
    // capture, none on its thumbnail.
    // A first Escape may only end what the review is doing; another comes
    // only once the application has handled the one before and the review
    // still shows (a late one would reach the tray, where it hides it).
    for (int attempt = 0; attempt < 4 && reviewOpen(); ++attempt) {
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
        ASSERT_TRUE(caughtUp(m_app)) << "the application did not answer";
    }
    ASSERT_FALSE(reviewOpen()) << "Escape did not close the review";
    EXPECT_EQ(captureFile(1), storedRed);
    EXPECT_EQ(testsupport::readAll(trayFolder() + QStringLiteral("/tray.json")), storedIndex);
    card = shownCard();
    ASSERT_TRUE(card);
    // The capture opened stays selected: the user's, not the store's.
    ASSERT_TRUE(testsupport::focusWindow(*m_session, trayWindow()));
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(moveTo(kAway));
    card = shownCard();
    ASSERT_TRUE(card);
    EXPECT_TRUE(cardShows(*card, before, "review"));

    // Quit, room made on the disk, and a fresh start: the same tray.
    stopApp(m_app);
    freeDisk();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(launch());
    card = shownCard();
    ASSERT_TRUE(card);
    EXPECT_TRUE(cardShows(*card, before, "relaunch"));
}

// Discard all from the tray's menu on a full disk: the batch cannot be
// ended, so the discard is taken back whole and told; the tray keeps
// showing both captures after the warning has gone (it does not hide with a
// discard pending). Relaunched with room, a new capture deletes nothing.
TEST_F(FullDiskOnX, ARefusedDiscardAllKeepsEveryCaptureAndALaterCaptureDeletesNothing)
{
    std::optional<QRect> card;
    QImage before;
    launchShowingBoth(card, before);
    ASSERT_FALSE(HasFatalFailure());

    fillDisk();
    ASSERT_FALSE(HasFatalFailure());

    // The card's "…" (28 points, 10 from the card's right edge, in the
    // middle of the 48-point header), then "Discard all…", the second entry.
    const qsizetype mark = appOutput().size();
    m_tree->click(QPoint(card->left() + card->width() - 10 - 14, card->top() + int(TrayView::headerHeight / 2)));
    QList<QRect> menus;
    ASSERT_TRUE(pollFor(10000, [&] { return !(menus = m_tree->overrideRedirectWindows()).isEmpty(); }))
        << "the tray's menu did not open";
    const QRect menu = menus.first();
    m_tree->click(QPoint(menu.center().x(), menu.top() + 5 + 22 + 11));
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->overrideRedirectWindows().isEmpty(); })) << "the menu stayed";
    // The sheet asks (both captures are unsaved); Return confirms.
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->screen(*card) != before; })) << "no sheet";
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->inputFocus() == trayWindow().toUInt(); }))
        << "the tray does not have the keyboard";
    ASSERT_TRUE(keys(QStringLiteral("Return")));
    EXPECT_TRUE(logs("tray change not saved", mark)) << "the refused end of the batch was not logged:\n"
                                                     << appOutput().mid(mark).toStdString();
    EXPECT_TRUE(warns(*card)) << "no warning toast for the refused discard";
    EXPECT_TRUE(pollFor(10000, [&] {
        return findColour(*card, kFullDiskRed).has_value() && findColour(*card, kFullDiskGreen).has_value();
    })) << "the captures of the refused discard are not shown";
    // Once the warning has gone the tray is still up, as it was before.
    ASSERT_TRUE(moveTo(kAway));
    EXPECT_TRUE(cardShows(*card, before, "discardAll"));
    EXPECT_FALSE(trayWindow().isEmpty()) << "the tray hid itself";

    // Quit, room made, a fresh start and a new capture: nothing deleted.
    stopApp(m_app);
    freeDisk();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(launch());
    captureArea(QRect(100, 100, 120, 80));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pollFor(20000, [&] { return filedCaptures().size() == 3; }))
        << "the new capture was not filed beside the two:\n" << appOutput().toStdString();
    ASSERT_TRUE(caughtUp(m_app));
    const QList<QUuid> filed = filedCaptures();
    for (int n = 1; n <= 2; ++n) {
        EXPECT_TRUE(filed.contains(storefixtures::uuid(n))) << "capture " << n << " left the tray";
        EXPECT_FALSE(captureFile(n).isEmpty()) << "capture " << n << " was deleted";
    }
}

// A capture discarded with Delete while its undo is still offered, and the
// application quit then, from its tray icon's menu, by SIGTERM as a
// session's end sends it, by SIGHUP as the terminal it was started from
// sends it when it closes, or by its X server ending (a logout that closes
// the display; the next run then has a display of its own). The discard is
// what the user asked for: the capture's files are gone when the
// application has ended, and the next run does not list it. On a full disk
// the delete is refused: the log says so and, with room made, the next run
// shows the capture again.
// Started as nohup starts it, with hang-ups ignored, it outlives SIGHUP and
// quits on SIGTERM. The server may close the connection Qt draws through
// before ours (an ending server closes its clients one by one), as it does
// alone when that connection's client is killed (xkill): Qt then ends the
// process at once, and the discard is committed before that, while the
// application still stands. After each end the next run reads the index as
// it was filed, less the discarded capture, and sets nothing aside.
enum class QuitBy { menu, sigterm, sighup, sighupIgnored, displayEnd, qtConnectionClosed };

struct DiscardQuitCase
{
    const char *name;
    QuitBy quitBy;
    bool fullDisk;
};

class DiscardAtQuitOnX : public FullDiskOnX, public testing::WithParamInterface<DiscardQuitCase>
{
protected:
    [[nodiscard]] bool smallDisk() const override { return GetParam().fullDisk; }

    // Beside the two captures of "Q3", the current batch: an older batch
    // "Trip" the user ended, with a capture of its own, and a quick shot
    // taken a minute ago (a day later it would expire).
    void fileTray() override
    {
        fileTwoCaptures();
        const QString root = trayFolder();
        std::optional<TrayIndex> index = trayIndex();
        ASSERT_TRUE(index);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 60, Qt::UTC);
        const auto file = [&](int n, const QDateTime &takenAt, QRgb colour) {
            const CaptureRecord r = CaptureRecord::make(storefixtures::uuid(n), takenAt, CaptureMode::area, 120, 80,
                                                        1.0, QStringLiteral("Editor"), CaptureStatus::new_);
            storefixtures::writeCapture(root, r, false);
            QImage picture(120, 80, QImage::Format_RGB32);
            picture.fill(colour);
            EXPECT_TRUE(picture.save(root + QStringLiteral("/captures/") + json::uuidText(r.id)
                                     + QStringLiteral("/original.png")));
            return r;
        };
        Batch trip(storefixtures::uuid(2000), QStringLiteral("Trip"), storefixtures::at(-7200), true);
        const CaptureRecord older = file(3, storefixtures::at(-7000), 0x2255BB);
        trip.captureIDs.append(older.id);
        trip.lastCaptureAt = older.takenAt;
        trip.endedAt = storefixtures::at(-6000);
        index->batches.prepend(trip);
        const CaptureRecord quick = file(4, now, 0xCCAA22);
        index->quickShots.append(QuickShot{quick.id, quick.takenAt});
        storefixtures::writeIndex(root, *index);
        m_filed = *index;
    }

    TrayIndex m_filed;

    [[nodiscard]] QString captureFolder(int n) const
    {
        return trayFolder() + QStringLiteral("/captures/") + json::uuidText(storefixtures::uuid(n));
    }
};

TEST_P(DiscardAtQuitOnX, TheDiscardIsDeletedAsTheApplicationEnds)
{
    if (GetParam().quitBy == QuitBy::sighupIgnored)
        m_app.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    std::optional<QRect> card;
    QImage before;
    launchShowingBoth(card, before);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<QRect> green = findColour(*card, kFullDiskGreen);
    ASSERT_TRUE(green);
    if (GetParam().fullDisk) {
        fillDisk();
        ASSERT_FALSE(HasFatalFailure());
    }

    // The green capture clicked and discarded with Delete: gone from the
    // card, its undo offered for 30 s.
    m_tree->click(green->center());
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->inputFocus() == trayWindow().toUInt(); }))
        << "the tray does not have the keyboard";
    ASSERT_TRUE(keys(QStringLiteral("Delete")));
    ASSERT_TRUE(pollFor(10000, [&] { return !findColour(*card, kFullDiskGreen); })) << "Delete discarded nothing";
    ASSERT_TRUE(QFileInfo::exists(captureFolder(2))) << "the discard was committed at once";

    const qsizetype mark = appOutput().size();
    if (GetParam().quitBy == QuitBy::menu) {
        chooseFromTrayIconMenu(m_app, 1); // "Quit …", the last entry
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(m_app.waitForFinished(30000)) << "Quit did not end the application";
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << appOutput().mid(mark).toStdString();
        EXPECT_EQ(m_app.exitCode(), 0) << appOutput().mid(mark).toStdString();
    } else if (GetParam().quitBy == QuitBy::sighup) {
        ::kill(pid_t(m_app.processId()), SIGHUP);
        ASSERT_TRUE(m_app.waitForFinished(30000)) << "SIGHUP did not end the application";
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << appOutput().mid(mark).toStdString();
        EXPECT_EQ(m_app.exitCode(), 0) << appOutput().mid(mark).toStdString();
    } else if (GetParam().quitBy == QuitBy::sighupIgnored) {
        ::kill(pid_t(m_app.processId()), SIGHUP);
        // Twice through its loop since: the hang-up had its chance to end it.
        ASSERT_TRUE(caughtUp(m_app) && caughtUp(m_app)) << appOutput().mid(mark).toStdString();
        EXPECT_EQ(m_app.state(), QProcess::Running) << "an ignored SIGHUP ended the application";
        stopApp(m_app);
    } else if (GetParam().quitBy == QuitBy::qtConnectionClosed) {
        ASSERT_TRUE(xdotool({QStringLiteral("windowkill"), QString::fromLatin1(trayWindow())}));
        ASSERT_TRUE(m_app.waitForFinished(30000)) << "the application outlived its connection";
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << appOutput().mid(mark).toStdString();
        EXPECT_EQ(m_app.exitCode(), 1) << appOutput().mid(mark).toStdString();
    } else if (GetParam().quitBy == QuitBy::displayEnd) {
        m_tree.reset();
        ASSERT_TRUE(m_session->stopProcess(m_session->processes().front()));
        ASSERT_TRUE(m_app.waitForFinished(30000)) << "the application outlived its X server";
        // Ended as Qt ends a program whose display went away, not by a crash.
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << appOutput().mid(mark).toStdString();
        EXPECT_EQ(m_app.exitCode(), 1) << appOutput().mid(mark).toStdString();
        m_session.reset();
        QString error;
        m_session = testsupport::XSession::start(sessionOptions(), &error);
        ASSERT_TRUE(m_session) << "no second X session: " << error.toStdString();
        m_tree = std::make_unique<testsupport::WindowTree>(m_session->displayName());
        ASSERT_TRUE(m_tree->ok());
    } else {
        stopApp(m_app);
    }
    const QByteArray atQuit = appOutput().mid(mark);

    const bool deleted = !GetParam().fullDisk;
    EXPECT_EQ(QFileInfo::exists(captureFolder(2)), !deleted) << atQuit.toStdString();
    EXPECT_TRUE(QFileInfo::exists(captureFolder(1)));
    EXPECT_EQ(atQuit.contains("tray change not saved"), !deleted)
        << "the refused delete is logged, and only that:\n" << atQuit.toStdString();
    if (GetParam().fullDisk) {
        freeDisk();
        ASSERT_FALSE(HasFatalFailure());
    }

    // A fresh start: the tray lists, and shows, what the quit left. Its
    // index is the one filed, less the discarded capture: every date, both
    // names, the current batch and the quick shot as they were, and nothing
    // set aside as unreadable.
    ASSERT_NO_FATAL_FAILURE(launch());
    const QList<QUuid> filed = filedCaptures();
    EXPECT_TRUE(filed.contains(storefixtures::uuid(1)));
    EXPECT_EQ(filed.contains(storefixtures::uuid(2)), !deleted);
    EXPECT_EQ(QFileInfo::exists(captureFolder(2)), !deleted);
    TrayIndex expected = m_filed;
    if (deleted)
        expected.batches.last().captureIDs.removeAll(storefixtures::uuid(2));
    const std::optional<TrayIndex> relaunched = trayIndex();
    ASSERT_TRUE(relaunched) << "tray.json does not read:\n"
                            << testsupport::readAll(trayFolder() + QStringLiteral("/tray.json")).toStdString();
    EXPECT_EQ(*relaunched, expected) << testsupport::readAll(trayFolder() + QStringLiteral("/tray.json")).toStdString();
    const QStringList aside = QDir(trayFolder()).entryList({QStringLiteral("tray.json.*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(aside.isEmpty()) << "set aside: " << aside.join(u' ').toStdString() << "\n"
                                 << appOutput().toStdString();
    card = shownCard();
    ASSERT_TRUE(card) << "no card";
    ASSERT_TRUE(pollFor(20000, [&] { return findColour(*card, kFullDiskRed).has_value(); }))
        << "the card does not show the red capture";
    if (deleted) {
        ASSERT_TRUE(caughtUp(m_app));
        EXPECT_FALSE(findColour(*card, kFullDiskGreen)) << "the discarded capture is shown again";
    } else {
        EXPECT_TRUE(pollFor(20000, [&] { return findColour(*card, kFullDiskGreen).has_value(); }))
            << "the capture whose delete was refused is not shown";
    }
}

INSTANTIATE_TEST_SUITE_P(Quit, DiscardAtQuitOnX,
                         testing::Values(DiscardQuitCase{"Menu", QuitBy::menu, false},
                                         DiscardQuitCase{"Sigterm", QuitBy::sigterm, false},
                                         DiscardQuitCase{"Sighup", QuitBy::sighup, false},
                                         DiscardQuitCase{"SighupUnderNohup", QuitBy::sighupIgnored, false},
                                         DiscardQuitCase{"DisplayEnd", QuitBy::displayEnd, false},
                                         DiscardQuitCase{"SigtermOnAFullDisk", QuitBy::sigterm, true},
                                         DiscardQuitCase{"DisplayEndOnAFullDisk", QuitBy::displayEnd, true},
                                         DiscardQuitCase{"QtConnectionClosed", QuitBy::qtConnectionClosed, false},
                                         DiscardQuitCase{"QtConnectionClosedOnAFullDisk",
                                                         QuitBy::qtConnectionClosed, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
