// The road of a capture with the application binary on a real X server
// (openbox, trayer): the area shortcut opens the overlay, a drag over a
// coloured window files a capture into the tray folder, N pressed during the
// drag starts a new batch, and Escape files nothing; in review, Ctrl opens it,
// the backdrop and Escape close it, and a Super-held capture is copied and
// shown there; a window without a class is picked by its title; on a screen
// split into two monitors, areas inside each and across both are filed as the
// screen's own pixels; an emoji typed into a text shows in the saved picture.

#include "model/capturerecord.h"
#include "model/mark.h"
#include "model/batch.h"
#include "model/trayindex.h"
#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/stacks.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <memory>
#include <optional>

using testsupport::pollFor;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

class CaptureRoadOnX : public testsupport::PaintedDeskTest
{
protected:
    // Ready once the tray folder is loaded and the tray icon is docked.
    void startApp() { startAppAndWaitForIcon(m_app); }

    [[nodiscard]] bool overlayShown() const { return fullScreenOverride(); }

    // The overlay draws the area being dragged over the painted window: the
    // band across its left edge (the outline, the dimmed outside) is not all
    // the window's colour, as the frozen image alone would be.
    [[nodiscard]] bool showsAreaEdge(const QRect &area)
    {
        const QImage band = m_tree->screen(QRect(area.left() - 3, area.top() + 5, 7, area.height() - 10));
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x)
                if ((band.pixel(x, y) & 0xFFFFFF) != kPaint)
                    return true;
        return false;
    }

    // Presses at `from`, drags to `to` over the painted window and waits
    // until the overlay shows the area being drawn, as the user sees it
    // before going on; the release is left to the caller.
    void dragTo(QPoint from, QPoint to)
    {
        ASSERT_TRUE(testsupport::dragTo(*m_session, from, to));
        const QRect area = QRect(from, to).normalized();
        ASSERT_TRUE(pollFor(10000, [&] { return showsAreaEdge(area); })) << "the overlay shows no area being drawn";
    }

    [[nodiscard]] QStringList captureFolders() const
    {
        return QDir(trayFolder() + QStringLiteral("/captures")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The capture filed after the ones in `before`, once there is one.
    [[nodiscard]] std::optional<QUuid> filedAfter(const QList<QUuid> &before) const
    {
        for (const QUuid &id : filedCaptures())
            if (!before.contains(id))
                return id;
        return std::nullopt;
    }
    [[nodiscard]] std::optional<CaptureRecord> recordOf(const QUuid &id) const
    {
        QFile file(folderOf(id) + QStringLiteral("/capture.json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        auto record = json::decodeCaptureRecord(file.readAll());
        if (!record.ok())
            return std::nullopt;
        return *record;
    }
    [[nodiscard]] QString folderOf(const QUuid &id) const
    {
        return trayFolder() + QStringLiteral("/captures/") + id.toString(QUuid::WithoutBraces).toUpper();
    }

    // Drags an area from `from` to `to` and confirms it with Ctrl held; the
    // review window appears (in `review`, as the search found it: a search
    // repeated a moment later may fail while windows come and go).
    void openReviewOver(QPoint from, QPoint to, QByteArray *review = nullptr)
    {
        openOverlay();
        dragTo(from, to);
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
        QList<QByteArray> found;
        ASSERT_TRUE(pollFor(30000, [&] {
            found = reviewWindows();
            return found.size() == 1;
        })) << "no review window appeared";
        if (review)
            *review = found.first();
    }

    // The visible windows titled exactly as the review's.
    [[nodiscard]] QList<QByteArray> reviewWindows() const { return windowsNamed(QStringLiteral("^Review$")); }
    // Where a viewable window is, in root coordinates.
    [[nodiscard]] std::optional<QRect> rectOf(xcb_window_t window)
    {
        for (const WindowTree::Found &w : m_tree->viewableWindows())
            if (w.window == window)
                return w.rect;
        return std::nullopt;
    }
    // The tray's window: the viewable one titled "Tray".
    [[nodiscard]] std::optional<QByteArray> trayCard() const
    {
        const QByteArray found = trayWindow();
        return found.isEmpty() ? std::nullopt : std::optional(found);
    }
};

TEST_F(CaptureRoadOnX, ADragOverAWindowFilesItsPixels)
{
    startApp();
    openOverlay();
    dragTo({320, 220}, {660, 460});
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QList<QUuid> filed;
    ASSERT_TRUE(pollFor(30000, [&] {
        filed = filedCaptures();
        return filed.size() == 1;
    })) << "no capture in tray.json";
    EXPECT_TRUE(pollFor(5000, [&] { return !overlayShown(); }));

    const QUuid id = filed.first();
    const QString folder = folderOf(id);
    QImage original(folder + QStringLiteral("/original.png"));
    ASSERT_FALSE(original.isNull());
    // The release point is the area's far corner: 340 × 240 pt at 1×.
    EXPECT_NEAR(original.width(), 340, 1);
    EXPECT_NEAR(original.height(), 240, 1);
    int off = 0;
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x)
            off += (original.pixel(x, y) & 0xFFFFFF) != kPaint;
    EXPECT_EQ(off, 0) << "pixels that are not the window's";

    const auto record = recordOf(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->id, id);
    EXPECT_EQ(record->mode, CaptureMode::area);
    EXPECT_EQ(record->pixelWidth, original.width());
    EXPECT_EQ(record->pixelHeight, original.height());
    EXPECT_EQ(record->scale, 1);
    EXPECT_EQ(record->sourceApp, QStringLiteral("Paint"));

    std::optional<TrayIndex> tray = trayIndex();
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->batches.size(), 1);
    EXPECT_EQ(tray->batches.at(0).captureIDs, QList<QUuid>{id});
    EXPECT_TRUE(tray->quickShots.isEmpty());
}

TEST_F(CaptureRoadOnX, NPressedBeforeTheReleaseStartsANewBatch)
{
    // A batch the user started a minute ago: without N the capture would join it.
    TrayIndex seeded;
    Batch sprint(QUuid::createUuid(), QStringLiteral("Sprint"),
                 QDateTime::currentDateTimeUtc().addSecs(-60), true);
    seeded.batches = {sprint};
    seeded.currentBatchID = sprint.id;
    ASSERT_TRUE(QDir().mkpath(trayFolder() + QStringLiteral("/captures")));
    const auto bytes = seeded.encode();
    ASSERT_TRUE(bytes.ok());
    QFile file(trayFolder() + QStringLiteral("/tray.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*bytes);
    file.close();

    startApp();
    openOverlay();
    dragTo({350, 250}, {450, 300});
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("n")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(pollFor(30000, [&] { return filedCaptures().size() == 1; }))
        << "no capture in tray.json; overlay " << (overlayShown() ? "still up" : "gone");
    const std::optional<TrayIndex> tray = trayIndex();
    ASSERT_TRUE(tray);
    const std::optional<Batch> current = tray->currentBatch();
    ASSERT_TRUE(current);
    EXPECT_NE(current->id, sprint.id);
    EXPECT_FALSE(current->startedByUser);
    EXPECT_EQ(current->captureIDs, filedCaptures());
    const Batch *old = tray->batch(sprint.id);
    EXPECT_TRUE(!old || old->captureIDs.isEmpty()) << "the capture joined the user's batch";
}

// Review: a capture confirmed with Ctrl held opens the review over its
// monitor below the work area's top with the tray docked beside it; Escape
// gives the focus back, another program taking it closes the review.
TEST_F(CaptureRoadOnX, ConfirmingWithCtrlOpensTheReviewAndClosingItGivesTheFocusBack)
{
    const xcb_window_t before = m_client->showWindow(QRect(40, 600, 200, 150), 0x22AA22, "before", "Before");
    const xcb_window_t other = m_client->showWindow(QRect(1500, 600, 200, 150), 0xAA2222, "other", "Other");
    const QByteArray beforeId = QByteArray::number(before);
    const QByteArray otherId = QByteArray::number(other);
    startApp();

    ASSERT_TRUE(testsupport::focusWindow(*m_session, beforeId));
    QByteArray review;
    ASSERT_NO_FATAL_FAILURE(openReviewOver({320, 220}, {500, 400}, &review));
    const std::optional<QRect> frame = rectOf(review.toUInt());
    ASSERT_TRUE(frame);
    const QList<std::uint32_t> area = m_tree->cardinals(m_tree->root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    ASSERT_GE(area.size(), 4);
    EXPECT_EQ(*frame, QRect(0, int(area[1]), 1920, 1080 - int(area[1])));
    EXPECT_TRUE(testsupport::waitForFocus(*m_session, review, 10000)) << "the review did not take the keyboard";
    // The tray's card stands beside it, above it.
    const std::optional<QByteArray> trayWindow = trayCard();
    ASSERT_TRUE(trayWindow) << "no tray card is shown";
    const std::optional<QRect> tray = rectOf(trayWindow->toUInt());
    ASSERT_TRUE(tray);
    // Its window leaves room for the card's shadow past the screen's edge.
    EXPECT_GT(tray->left(), frame->center().x());
    EXPECT_GE(tray->right(), frame->right());
    EXPECT_TRUE(pollFor(10000, [&] {
        const QList<std::uint32_t> stacking =
            m_tree->cardinals(m_tree->root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
        return stacking.indexOf(trayWindow->toUInt()) > stacking.indexOf(review.toUInt());
    })) << "the tray is not above the review";

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(pollFor(10000, [&] { return reviewWindows().isEmpty(); })) << "Escape left the review open";
    EXPECT_TRUE(testsupport::waitForFocus(*m_session, beforeId, 10000)) << "the focus did not go back";

    QByteArray second;
    ASSERT_NO_FATAL_FAILURE(openReviewOver({330, 230}, {480, 380}, &second));
    ASSERT_TRUE(testsupport::waitForFocus(*m_session, second, 10000));
    ASSERT_TRUE(testsupport::focusWindow(*m_session, otherId));
    EXPECT_TRUE(pollFor(10000, [&] { return reviewWindows().isEmpty(); })) << "the review stayed open";
    // The review hands the focus back as it closes: once the application
    // has caught up, any such hand-over has reached the window manager.
    ASSERT_TRUE(caughtUp(m_app)) << "the application or the window manager did not answer";
    EXPECT_EQ(testsupport::focusedWindow(*m_session), otherId) << "the review took the focus back";
}

// In review: a click on the backdrop closes it; Ctrl+Return copies the
// marked-up capture, puts up the "Copied" card and closes the review.
TEST_F(CaptureRoadOnX, TheBackdropClosesTheReviewAndCtrlReturnCopiesAndCloses)
{
    startApp();
    const auto openReview = [&](QPoint from, QPoint to) {
        QByteArray review;
        ASSERT_NO_FATAL_FAILURE(openReviewOver(from, to, &review));
        ASSERT_TRUE(testsupport::waitForFocus(*m_session, review, 10000));
    };

    openReview({320, 220}, {500, 400});
    // Far from the picture and from the tray at the right.
    m_tree->click(QPoint(30, 1000));
    EXPECT_TRUE(pollFor(10000, [&] { return reviewWindows().isEmpty(); })) << "the click left the review open";

    openReview({330, 230}, {480, 380});
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")}));
    EXPECT_TRUE(pollFor(10000, [&] { return reviewWindows().isEmpty(); })) << "Ctrl+Return left the review open";
    EXPECT_TRUE(pollFor(10000, [&] { return !windowsNamed(QStringLiteral("^Copied$")).isEmpty(); }))
        << "no \"Copied\" card";
}

// Without a compositor the review's backdrop is the display under black:
// a window moved while the overlay showed its frozen picture is shown where
// it stands now, not where the freeze saw it.
TEST_F(CaptureRoadOnX, TheReviewsBackdropShowsAWindowMovedSinceTheFreezeWhereItIsNow)
{
    // Clear of the review's tools, its picture and the tray card.
    const QRect before(1150, 820, 150, 100);
    const QRect after(1150, 250, 150, 100);
    const xcb_window_t moved = m_client->showWindow(before, 0x2222DD, "moved", "Moved");
    startApp();
    openOverlay();
    m_client->moveTo(moved, after.topLeft());
    ASSERT_TRUE(pollFor(10000, [&] { return rectOf(moved) == after; })) << "the window did not move";
    dragTo({320, 220}, {500, 400});
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    QList<QByteArray> reviews;
    ASSERT_TRUE(pollFor(30000, [&] {
        reviews = reviewWindows();
        return reviews.size() == 1;
    })) << "no review window appeared";
    ASSERT_TRUE(testsupport::waitForFocus(*m_session, reviews.first(), 10000));

    // Dimmed blue (0xDD under black at 0.72 is about 0x3E) where it is, none where it was.
    const auto bluish = [&](const QRect &r) {
        const QImage seen = m_tree->screen(QRect(r.center(), QSize(1, 1)));
        if (seen.isNull())
            return false;
        const QRgb p = seen.pixel(0, 0);
        return qBlue(p) > qRed(p) + 20 && qBlue(p) > qGreen(p) + 20 && qBlue(p) < 0x60;
    };
    EXPECT_TRUE(pollFor(10000, [&] { return bluish(after); })) << "the backdrop does not show the window where it is";
    EXPECT_FALSE(bluish(before)) << "the backdrop shows the window where the freeze saw it";
}

// In review: a capture confirmed with Super held is a quick shot, copied
// (the clipboard serves its pixels) and then shown in the open review in
// place of the one shown before.
TEST_F(CaptureRoadOnX, ASuperHeldCaptureWhileInReviewIsCopiedAndShownThere)
{
    constexpr std::uint32_t kGreen = 0x22AA22;
    const QRect greenClient(1000, 300, 320, 220);
    const xcb_window_t green = m_client->showWindow(greenClient, kGreen, "green", "Green");
    ASSERT_EQ(m_client->position(green), greenClient.topLeft()) << "the window manager did not place the window";
    startApp();
    QByteArray review;
    ASSERT_NO_FATAL_FAILURE(openReviewOver({320, 220}, {500, 400}, &review));
    ASSERT_TRUE(testsupport::waitForFocus(*m_session, review, 10000));
    const QList<QUuid> before = filedCaptures();
    ASSERT_EQ(before.size(), 1);

    // The review's own windows are left out of the frozen display (captures
    // do not show them by default): the green window is captured as it is.
    openOverlay();
    dragTo({1020, 320}, {1260, 460});
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("super")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("super")}));
    ASSERT_TRUE(pollFor(30000, [&] { return filedAfter(before).has_value(); })) << "no second capture filed";
    const QUuid shot = *filedAfter(before);
    const std::optional<TrayIndex> tray = trayIndex();
    ASSERT_TRUE(tray);
    EXPECT_TRUE(std::any_of(tray->quickShots.begin(), tray->quickShots.end(),
                            [&](const QuickShot &q) { return q.id == shot; }))
        << "the Super-held capture is not a quick shot";

    // Copied: the clipboard's PNG is the green area, 240 × 140 at 1×.
    QImage copied;
    EXPECT_TRUE(pollFor(20000, [&] {
        QByteArray png;
        if (!testsupport::readClipboard(*m_session, QStringLiteral("image/png"), &png))
            return false;
        copied = QImage::fromData(png, "PNG");
        return copied.size() == QSize(240, 140);
    })) << "the clipboard holds no 240 x 140 PNG";
    int notGreen = 0;
    for (int y = 0; y < copied.height(); ++y)
        for (int x = 0; x < copied.width(); ++x)
            notGreen += (copied.pixel(x, y) & 0xFFFFFF) != kGreen;
    EXPECT_EQ(notGreen, 0) << "pixels on the clipboard that are not the green window's";

    // Shown in the same, still open review: its canvas (left of the tray)
    // draws the green capture whole, and the blue one is gone from it.
    EXPECT_EQ(reviewWindows(), QList<QByteArray>{review});
    const QRect canvas(0, 0, 1500, 1080);
    int greenPixels = 0, bluePixels = 0;
    EXPECT_TRUE(pollFor(20000, [&] {
        const QImage shown = m_tree->screen(canvas);
        greenPixels = bluePixels = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const std::uint32_t rgb = shown.pixel(x, y) & 0xFFFFFF;
                greenPixels += rgb == kGreen;
                bluePixels += rgb == kPaint;
            }
        return greenPixels >= 240 * 140 * 9 / 10 && bluePixels == 0;
    })) << greenPixels << " green and " << bluePixels << " blue pixels in the review";
    EXPECT_TRUE(testsupport::waitForFocus(*m_session, review, 10000)) << "the review lost the keyboard";
}

TEST_F(CaptureRoadOnX, EscapeFilesNothing)
{
    startApp();
    openOverlay();
    dragTo({320, 220}, {500, 400});
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(pollFor(10000, [&] { return !overlayShown(); })) << "Escape left the overlay up";
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));

    // The application is still ready for the next capture. The Escape that
    // ends it comes to the application after the release above, on the same
    // connection: once it has closed this overlay, the release was handled.
    openOverlay();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(pollFor(10000, [&] { return !overlayShown(); }));
    EXPECT_TRUE(filedCaptures().isEmpty());
    EXPECT_TRUE(captureFolders().isEmpty());
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

// A window that names no class and no process is offered under its title,
// and a capture of it is filed with that title as its source application.
TEST_F(CaptureRoadOnX, WindowModePicksAWindowWithoutAClassUnderItsTitle)
{
    const QRect plainClient(900, 300, 300, 200);
    const xcb_window_t plain = m_client->showBareWindow(plainClient, 0x884422, "Plain");
    ASSERT_EQ(m_client->position(plain), plainClient.topLeft()) << "the window manager did not place the window";
    startApp();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("1050"), QStringLiteral("400")}));
    openOverlay(QStringLiteral("ctrl+alt+shift+5"));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QList<QUuid> filed;
    ASSERT_TRUE(pollFor(30000, [&] {
        filed = filedCaptures();
        return filed.size() == 1;
    })) << "no capture in tray.json";
    const auto record = recordOf(filed.first());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mode, CaptureMode::window);
    EXPECT_EQ(record->sourceApp, QStringLiteral("Plain"));
    const QImage original(folderOf(record->id) + QStringLiteral("/original.png"));
    ASSERT_FALSE(original.isNull());
    // The window with its frame: its client area lies inside.
    EXPECT_GE(original.width(), plainClient.width());
    EXPECT_GE(original.height(), plainClient.height());
}

// The screen split into two monitors, LEFT 1920 × 1080 and RIGHT
// 1280 × 1024 beside it, both at scale 1.
class SplitScreenRoadOnX : public CaptureRoadOnX
{
protected:
    [[nodiscard]] XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.screen = QSize(3200, 1080);
        o.monitors = {{QStringLiteral("LEFT"), QRect(0, 0, 1920, 1080)},
                      {QStringLiteral("RIGHT"), QRect(1920, 0, 1280, 1024)}};
        return o;
    }

    void SetUp() override
    {
        CaptureRoadOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // One window across the monitors' edge, one inside RIGHT.
        m_client->showWindow(QRect(1780, 80, 200, 150), 0xCC6633, "across", "Across");
        m_client->showWindow(QRect(2150, 250, 300, 200), 0x33AA55, "right", "Right");
    }
};

TEST_F(SplitScreenRoadOnX, AreasInsideEachMonitorAndAcrossBothAreFiledPixelForPixel)
{
    // A filed capture shows the tray. Docked at its default right edge, LEFT's
    // card would cover the area across both monitors on screen, while captures
    // leave our own windows out: dock it at the left edge, clear of every area.
    writeSettings(R"({"trayEdge": "left"})");
    startApp();
    struct Row
    {
        const char *where;
        QRect area;
    };
    for (const Row &row : {Row{"inside LEFT", QRect(600, 400, 300, 200)}, Row{"inside RIGHT", QRect(2200, 300, 300, 200)},
                           Row{"across both", QRect(1800, 100, 300, 200)}}) {
        SCOPED_TRACE(row.where);
        const QRect area = row.area;
        const QImage screen = m_tree->screen(area);
        ASSERT_FALSE(screen.isNull());
        const QList<QUuid> before = filedCaptures();
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")}));
        openOverlay();
        const QPoint farCorner = area.topLeft() + QPoint(area.width(), area.height());
        ASSERT_TRUE(testsupport::dragTo(*m_session, area.topLeft(), farCorner));
        // The overlay draws the area: just inside its corner the screen
        // shows again as it was, without the dimming.
        const QRect corner(4, 4, 12, 12);
        ASSERT_TRUE(pollFor(10000, [&] { return m_tree->screen(corner.translated(area.topLeft())) == screen.copy(corner); }))
            << "the overlay shows no area being drawn";
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(pollFor(30000, [&] { return filedAfter(before).has_value(); })) << "no capture in tray.json";
        ASSERT_TRUE(pollFor(5000, [&] { return !overlayShown(); }));

        const QUuid id = *filedAfter(before);
        const QImage original(folderOf(id) + QStringLiteral("/original.png"));
        ASSERT_FALSE(original.isNull());
        ASSERT_EQ(original.size(), area.size());
        int transparent = 0, wrong = 0;
        for (int y = 0; y < original.height(); ++y) {
            for (int x = 0; x < original.width(); ++x) {
                const QRgb p = original.pixel(x, y);
                transparent += qAlpha(p) != 255;
                wrong += (p & 0xFFFFFF) != (screen.pixel(x, y) & 0xFFFFFF);
            }
        }
        EXPECT_EQ(transparent, 0);
        EXPECT_EQ(wrong, 0) << "pixels that are not the screen's";
        const auto record = recordOf(id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->scale, 1);
        EXPECT_EQ(record->pixelWidth, area.width());
    }
}

// The review with openbox's Alt+button bindings taken out, so that an
// Alt+drag reaches the canvas (openbox moves windows with it by default).
class ReviewDrawingOnX : public CaptureRoadOnX
{
protected:
    [[nodiscard]] XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        QString error;
        o.windowManagerConfig = XSession::openboxConfigWithoutAltButtons(m_home.path(), &error);
        EXPECT_FALSE(o.windowManagerConfig.isEmpty()) << error.toStdString();
        return o;
    }

    // Where the capture's picture stands on the screen: the box of its colour
    // left of the tray's card (the backdrop around it is darkened).
    [[nodiscard]] QRect pictureOnScreen()
    {
        const QImage screen = m_tree->screen(QRect(0, 0, 1500, 1080));
        QRect box;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if ((screen.pixel(x, y) & 0xFFFFFF) == kPaint)
                    box = box.united(QRect(x, y, 1, 1));
        return box;
    }

    [[nodiscard]] QList<Mark> marksOf(const QUuid &id) const
    {
        const std::optional<CaptureRecord> record = recordOf(id);
        return record && record->annotations ? record->annotations->marks : QList<Mark>{};
    }
    [[nodiscard]] static std::optional<Rect> rectOf(const QList<Mark> &marks)
    {
        if (marks.size() != 1 || !marks.front().kind.is<Mark::Kind::Rect>())
            return std::nullopt;
        return marks.front().rect()->standardized();
    }
    // Captures the painted window's area from (310, 210) to (690, 480) into
    // the review and waits until it shows at view scale 1 (one screen pixel
    // per capture pixel): the capture's id and its picture's place on the screen.
    void openCaptureInReview(QUuid *id, QRect *picture)
    {
        QByteArray review;
        ASSERT_NO_FATAL_FAILURE(openReviewOver({310, 210}, {690, 480}, &review));
        ASSERT_TRUE(testsupport::waitForFocus(*m_session, review, 10000));
        QList<QUuid> filed;
        ASSERT_TRUE(pollFor(10000, [&] {
            filed = filedCaptures();
            return filed.size() == 1;
        }));
        *id = filed.first();
        ASSERT_TRUE(pollFor(10000, [&] {
            *picture = pictureOnScreen();
            return picture->size() == QSize(380, 270);
        })) << "the picture is not shown at 380 x 270: " << picture->width() << " x " << picture->height();
    }
    void dragAndRelease(QPoint from, QPoint to)
    {
        ASSERT_TRUE(testsupport::dragTo(*m_session, from, to));
        ASSERT_TRUE(testsupport::mouseUp(*m_session));
    }
};

// "r" and a drag draw a rectangle stored in "capture.json", Ctrl+Z takes it
// out again; Alt held with the select tool springs the rectangle tool for one
// drag, and letting Alt go returns to select with the new one selected.
TEST_F(ReviewDrawingOnX, DrawingUndoingAndSpringLoadedDrawingReachTheFile)
{
    startApp();
    QUuid id;
    QRect picture;
    ASSERT_NO_FATAL_FAILURE(openCaptureInReview(&id, &picture));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("r")}));
    const QPoint from = picture.topLeft() + QPoint(40, 40);
    ASSERT_NO_FATAL_FAILURE(dragAndRelease(from, from + QPoint(200, 100)));
    std::optional<Rect> drawn;
    ASSERT_TRUE(pollFor(10000, [&] { return (drawn = rectOf(marksOf(id))).has_value(); }))
        << "no rectangle in capture.json";
    EXPECT_EQ(drawn->size, (Size{200, 100}));
    // The picture's first pixel is the canvas's (0, 0).
    EXPECT_NEAR(drawn->minX(), 40, 1);
    EXPECT_NEAR(drawn->minY(), 40, 1);

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+z")}));
    ASSERT_TRUE(pollFor(10000, [&] { return marksOf(id).isEmpty(); })) << "Ctrl+Z left the rectangle in the file";

    // Drawing switched to select; Alt springs the rectangle back for a drag.
    const QPoint second = picture.topLeft() + QPoint(60, 120);
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_NO_FATAL_FAILURE(dragAndRelease(second, second + QPoint(150, 80)));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    ASSERT_TRUE(pollFor(10000, [&] { return (drawn = rectOf(marksOf(id))).has_value(); }))
        << "the Alt+drag drew no rectangle";
    EXPECT_EQ(drawn->size, (Size{150, 80}));
    const Rect springDrawn = *drawn;

    // It is selected: Backspace deletes it.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("BackSpace")}));
    ASSERT_TRUE(pollFor(10000, [&] { return marksOf(id).isEmpty(); })) << "the new rectangle was not selected";
    // And select is the tool: a drag on the rectangle, back again, moves it.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+z")}));
    ASSERT_TRUE(pollFor(10000, [&] { return rectOf(marksOf(id)) == springDrawn; }));
    const QPoint inside = second + QPoint(75, 40);
    ASSERT_NO_FATAL_FAILURE(dragAndRelease(inside, inside + QPoint(30, 20)));
    // (Moved marks stick to edges and line up with others: near the pointer's move.)
    std::optional<Rect> moved;
    const bool wasMoved = pollFor(10000, [&] {
        const QList<Mark> marks = marksOf(id);
        moved = marks.size() == 1 ? rectOf(marks) : std::nullopt;
        return marks.size() != 1 || (moved && moved->origin != springDrawn.origin);
    });
    ASSERT_TRUE(wasMoved && moved) << "the drag did not move the rectangle: the tool is not select ("
                                   << marksOf(id).size() << " marks)";
    EXPECT_EQ(moved->size, springDrawn.size);
    EXPECT_NEAR(moved->minX(), springDrawn.minX() + 30, 8);
    EXPECT_NEAR(moved->minY(), springDrawn.minY() + 20, 8);
}

// An emoji typed into a text with the real keyboard path (xdotool types it
// as a character that no key of the layout has): "capture.json" keeps it,
// and the capture saved with Ctrl+S shows the emoji's own colours between
// the words, where before the fix a gap stood.
TEST_F(ReviewDrawingOnX, AnEmojiTypedInATextKeepsItsColoursInTheSavedPicture)
{
    const QString saveFolder = m_home.file(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(saveFolder));
    writeSettings(R"({"saveFolderPath": ")" + saveFolder.toUtf8() + R"("})");
    // xdotool types a character that no key has by mapping a spare key to it
    // for the moment of the press; an application slowed by the sanitizers
    // may read the keymap only after that moment and find no character on
    // the key. A key of its own, mapped before the application starts, is
    // read with the rest of the keymap.
    QByteArray keymap;
    ASSERT_TRUE(m_session->run(QStringLiteral("xmodmap"), {QStringLiteral("-pke")}, &keymap));
    int spare = 0;
    for (const QByteArray &line : keymap.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 3 && parts[0] == "keycode" && parts[2] == "=")
            spare = parts[1].toInt();
    }
    ASSERT_GT(spare, 0) << "no spare key in the keymap";
    ASSERT_TRUE(m_session->run(QStringLiteral("xmodmap"),
                               {QStringLiteral("-e"), QStringLiteral("keycode %1 = U1F44D").arg(spare)}));
    startApp();
    QUuid id;
    QRect picture;
    ASSERT_NO_FATAL_FAILURE(openCaptureInReview(&id, &picture));

    const QString typed = QStringLiteral("ok \U0001F44D ok");
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("t")}));
    const QPoint at = picture.topLeft() + QPoint(60, 120);
    ASSERT_TRUE(moveTo(at));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), typed}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    std::optional<Mark> text;
    ASSERT_TRUE(pollFor(10000, [&] {
        const QList<Mark> marks = marksOf(id);
        if (marks.size() == 1 && marks.front().kind.is<Mark::Kind::Text>())
            text = marks.front();
        return text.has_value();
    })) << "no text mark in capture.json";
    ASSERT_EQ(text->kind.get<Mark::Kind::Text>()->string, typed);

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
    QImage saved;
    ASSERT_TRUE(pollFor(20000, [&] {
        const QStringList files = QDir(saveFolder).entryList({QStringLiteral("*.png")}, QDir::Files);
        if (files.size() != 1)
            return false;
        saved = QImage(QDir(saveFolder).filePath(files.front()));
        return !saved.isNull();
    })) << "Ctrl+S saved no picture";
    ASSERT_EQ(saved.size(), QSize(380, 270));

    // The thumb is yellow, a colour no other pixel of the picture has: the
    // capture is kPaint, and the chip and its letters are of the mark's colour
    // and white or black.
    const QColor mark = QColor::fromRgb(text->rgb());
    int yellow = 0;
    QRect where;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            const QColor c = saved.pixelColor(x, y);
            const bool thumb = c.hsvHue() >= 30 && c.hsvHue() <= 55 && c.hsvSaturation() > 150 && c.value() > 180;
            if (thumb && std::abs(c.hsvHue() - mark.hsvHue()) > 8) {
                ++yellow;
                where = where.united(QRect(x, y, 1, 1));
            }
        }
    }
    EXPECT_GT(yellow, 40) << "no emoji in the saved picture";
    EXPECT_LT(where.width(), 40) << "yellow beyond one emoji's width";
}

} // namespace
