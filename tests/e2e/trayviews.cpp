// The tray's views end to end with the application binary on a real X server
// (openbox, trayer, one 1920 × 1080 screen, no compositor), as a user drives
// them: a capture filed through the area shortcut shows in the card; a click
// on its cell and one on the footer's save button write its PNG into the save
// folder; the start-batch shortcut opens the sheet, whose name starts a
// batch; a double click on that name in its header renames it; the handle
// drags the card to the left edge over the dock targets; and the tray menu
// docks it in the notch, where it folds away, a capture flashes the dot, the
// pointer coming up unfolds it and leaving folds it away. Minimised, the
// shown tray is a 48-wide bar down the right edge holding the capture's
// thumbnail, and its expand button brings the full card back.

#include "model/trayindex.h"
#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "tray/panel/docktargets.h"
#include "tray/views/batchheader.h"
#include "tray/views/traycardparts.h"
#include "tray/views/traylistlayout.h"
#include "tray/views/trayview.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

using testsupport::pollFor;
using testsupport::WindowTree;

namespace {

class TrayViewsOnX : public testsupport::PaintedDeskTest
{
protected:
    void SetUp() override
    {
        PaintedDeskTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_saveFolder.isValid());
    }

    // The application's settings file as stored.
    [[nodiscard]] QJsonObject settings() const
    {
        QFile f(m_home.file(QStringLiteral("config/tobrinel/settings.json")));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    [[nodiscard]] int filedCount() const
    {
        const std::optional<TrayIndex> i = trayIndex();
        return i ? int(i->allCaptureIDs().size()) : 0;
    }
    [[nodiscard]] std::optional<Batch> currentBatch() const
    {
        const std::optional<TrayIndex> i = trayIndex();
        if (!i)
            return std::nullopt;
        for (const Batch &b : i->batches)
            if (i->currentBatchID == b.id)
                return b;
        return std::nullopt;
    }

    // One capture of the painted window's colour in the current batch of the
    // tray folder.
    void fileOneCapture()
    {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(kPaint));
        AppTest::fileOneCapture(image, 1.0);
    }

    // Starts the application and shows the tray with the show-tray shortcut,
    // once, when the application holds it.
    void startAndShowTray()
    {
        startAppAndWaitForIcon(m_app);
        ASSERT_FALSE(HasFatalFailure());
        showTrayByShortcut();
    }

    // The desktop's own colour, far from every window.
    void noteDesktop()
    {
        const QImage corner = m_tree->screen(QRect(700, 700, 1, 1));
        ASSERT_FALSE(corner.isNull());
        m_desktop = corner.pixel(0, 0) & 0xFFFFFF;
    }
    // The rows of the column at `x` whose pixels are not the desktop's.
    [[nodiscard]] int rowsCovered(int x)
    {
        const QImage column = m_tree->screen(QRect(x, 0, 1, 1080));
        int covered = 0;
        for (int y = 0; y < column.height(); ++y)
            covered += (column.pixel(0, y) & 0xFFFFFF) != m_desktop;
        return column.isNull() ? -1 : covered;
    }

    // Docked in the notch and folded away: a capture filed now flashes the
    // dot below the notch; the pointer coming up into the notch zone
    // unfolds the tray, black across its top with the row's thumbnail, and
    // leaving it folds the tray away (a 0.35 s wait, then the fold; how
    // soon is not a loaded machine's to show).
    void foldedNotchFlashesUnfoldsAndFolds()
    {
        captureArea(QRect(350, 250, 200, 150));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(pollFor(5000, [&] {
            const QList<WindowTree::Found> windows = m_tree->viewableWindows();
            return std::any_of(windows.begin(), windows.end(),
                               [](const WindowTree::Found &f) { return f.rect == QRect(957, 9, 6, 6); });
        })) << "no notch dot at (957, 9)";
        EXPECT_FALSE(trayMapped());
        // No top panel here (trayer runs along the bottom): the lip marks the place.
        EXPECT_TRUE(pollFor(5000, [&] {
            const QList<WindowTree::Found> windows = m_tree->viewableWindows();
            return std::any_of(windows.begin(), windows.end(),
                               [](const WindowTree::Found &f) { return f.rect == QRect(860, 0, 200, 24); });
        })) << "no lip at the top middle";

        ASSERT_TRUE(moveTo(QPoint(960, 400)));
        ASSERT_TRUE(moveTo(QPoint(960, 5)));
        ASSERT_TRUE(pollFor(5000, [&] { return trayMapped(); })) << "the pointer in the notch zone opened no tray";
        EXPECT_TRUE(pollFor(5000, [&] {
            const QImage lip = m_tree->screen(QRect(860, 2, 200, 1));
            for (int x = 0; x < lip.width(); ++x)
                if ((lip.pixel(x, 0) & 0xFFFFFF) != 0)
                    return false;
            return !lip.isNull();
        })) << "the open notch tray is not black across its top";
        EXPECT_TRUE(pollFor(5000, [&] { return findPaint(QRect(700, 0, 520, 140)).has_value(); }))
            << "the open row shows no thumbnail of the captures";

        ASSERT_TRUE(moveTo(QPoint(960, 600)));
        EXPECT_TRUE(pollFor(20000, [&] { return !trayMapped(); })) << "the notch tray did not fold away";
    }

    [[nodiscard]] bool trayMapped() const { return !trayWindow().isEmpty(); }

    // Where the screen shows the painted window's colour inside `r`.
    [[nodiscard]] std::optional<QPoint> findPaint(const QRect &r)
    {
        const QImage image = m_tree->screen(r);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == kPaint)
                    return r.topLeft() + QPoint(x, y);
        return std::nullopt;
    }

    // Files a capture of `area` through the area shortcut and a drag.
    void captureArea(const QRect &area)
    {
        const int before = filedCount();
        AppTest::captureArea(area);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(pollFor(30000, [&] { return filedCount() > before; })) << "no capture in tray.json";
    }
    // Waits until the screen in `r` no longer shows `before`.
    [[nodiscard]] bool changes(const QRect &r, const QImage &before)
    {
        return pollFor(10000, [&] {
            const QImage now = m_tree->screen(r);
            return !now.isNull() && now != before;
        });
    }
    // Waits until the screen in `r` stops changing (what comes in has come,
    // a field has drawn its focus ring), as the eye does.
    [[nodiscard]] bool settles(const QRect &r)
    {
        QImage last;
        int same = 0;
        return pollFor(10000, [&] {
            const QImage now = m_tree->screen(r);
            same = !now.isNull() && now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        });
    }
    // Waits until the tray's window stands still (a move animates) and gives
    // its frame.
    [[nodiscard]] std::optional<QRect> settledFrame() const
    {
        return testsupport::standingStill<QRect>(10000, [&] { return trayFrame(); });
    }

    [[nodiscard]] int savedPngs() const
    {
        return int(QDir(m_saveFolder.path()).entryList({QStringLiteral("*.png")}, QDir::Files).size());
    }

    testsupport::TempDir m_saveFolder;
    QRgb m_desktop = 0;
};

TEST_F(TrayViewsOnX, CardSheetNameDockDragAndNotchAsAUserDrivesThem)
{
    // Ctrl+Alt+B starts a batch (key code 11, Ctrl and Alt).
    writeSettings(R"({"shortcuts": {"startBatch": {"keyCode": 11, "modifiers": 10}}, "saveFolderPath": ")"
                  + m_saveFolder.path().toUtf8() + R"("})");
    startApp(m_app);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForTrayFolder());

    // A capture of the painted window: the card shows it, docked at the right.
    captureArea(QRect(350, 250, 200, 150));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pollFor(10000, [&] { return trayMapped(); })) << "the filed capture showed no tray";
    std::optional<QRect> card;
    ASSERT_TRUE(pollFor(5000, [&] { return (card = sideCard(TrayEdge::right, 288)).has_value(); }));
    std::optional<QPoint> cell;
    ASSERT_TRUE(pollFor(10000, [&] { return (cell = findPaint(*card)).has_value(); })) << "the card shows no capture";

    // Its cell, then the footer's save button: one PNG in the save folder.
    const QRect footer(card->left(), card->bottom() + 1 - int(TrayView::footerHeight), card->width(),
                       int(TrayView::footerHeight));
    const QImage noFooter = m_tree->screen(footer);
    m_tree->click(*cell + QPoint(10, 10));
    ASSERT_TRUE(changes(footer, noFooter)) << "no footer came with the selection";
    const QPoint save(card->right() + 1 - 10 - int(TrayFooterButtons::width) + int(TrayFooterButtons::button)
                          + int(TrayFooterButtons::spacing) + int(TrayFooterButtons::button) / 2,
                      card->bottom() + 1 - int(TrayView::footerHeight) / 2);
    m_tree->click(save);
    EXPECT_TRUE(pollFor(10000, [&] { return savedPngs() == 1; })) << savedPngs() << " PNGs saved";

    // The start-batch shortcut opens the sheet; its name starts the batch.
    const QImage noSheet = m_tree->screen(*card);
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+b")));
    ASSERT_TRUE(changes(*card, noSheet)) << "no sheet over the card";
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->inputFocus() == trayWindow().toUInt(); }))
        << "the tray did not take the keys for its sheet";
    ASSERT_TRUE(settles(*card)) << "the sheet never came to rest";
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Q3")}));
    ASSERT_TRUE(keys(QStringLiteral("Return")));
    EXPECT_TRUE(pollFor(10000, [&] {
        const std::optional<Batch> b = currentBatch();
        return b && b->startedByUser && b->name == QStringLiteral("Q3");
    })) << "the current batch is not the user's \"Q3\"";

    // A double click on "Q3" in its header edits the name.
    const QPoint title(card->left() + int(TrayView::listInset - BatchHeader::outset) + 6 + 6 + 12 + 8 + 8,
                       card->top() + int(TrayView::headerHeight + TrayListLayout::topPadding + BatchHeader::height / 2));
    const QRect header(card->left(), title.y() - int(BatchHeader::height) / 2, card->width(), int(BatchHeader::height));
    ASSERT_TRUE(moveTo(title));
    const QImage notEditing = m_tree->screen(header);
    ASSERT_TRUE(m_tree->doubleClick(title)) << "the X server took no double click";
    ASSERT_TRUE(changes(header, notEditing)) << "no name field in the header";
    ASSERT_TRUE(settles(header));
    ASSERT_TRUE(keys(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Trip")}));
    ASSERT_TRUE(keys(QStringLiteral("Return")));
    EXPECT_TRUE(pollFor(10000, [&] {
        const std::optional<Batch> b = currentBatch();
        return b && b->name == QStringLiteral("Trip");
    })) << "the batch was not renamed \"Trip\"";

    // The handle: a 20-px drag shows the dock targets, a release over the
    // left one docks the card there.
    const QPoint handle(card->left() + 16 + 12, card->top() + int(TrayView::headerHeight) / 2);
    ASSERT_TRUE(testsupport::dragTo(*m_session, handle, handle - QPoint(20, 0)));
    EXPECT_TRUE(pollFor(5000, [&] { return fullScreenOverride(); })) << "no dock targets over the screen";
    const QList<DockTargetsView::Target> targets = DockTargetsView::targets(Rect(0, 0, 1920, 1080));
    const auto left = std::find_if(targets.begin(), targets.end(),
                                   [](const DockTargetsView::Target &t) { return t.target == DockTarget::left; });
    ASSERT_NE(left, targets.end());
    const QRect leftTarget(int(left->zone.midX()) - 20, int(left->zone.midY()) - 20, 40, 40);
    const QImage unlit = m_tree->screen(leftTarget);
    ASSERT_TRUE(moveTo(QPoint(int(left->zone.midX()), int(left->zone.midY()))));
    ASSERT_TRUE(changes(leftTarget, unlit)) << "the left target did not light";
    ASSERT_TRUE(testsupport::mouseUp(*m_session));
    EXPECT_TRUE(pollFor(5000, [&] { return settings().value(QStringLiteral("trayEdge")).toString() == "left"; }));
    EXPECT_TRUE(pollFor(5000, [&] { return !fullScreenOverride(); }));

    // The tray menu's "Dock in the notch" (third from its end).
    ASSERT_TRUE(pollFor(5000, [&] {
        const std::optional<QRect> w = settledFrame();
        return w && w->left() < 960;
    }));
    card = sideCard(TrayEdge::left, 288);
    ASSERT_TRUE(card);
    m_tree->click(QPoint(card->right() + 1 - 10 - 14, card->top() + int(TrayView::headerHeight) / 2));
    ASSERT_TRUE(pollFor(5000, [&] { return !m_tree->overrideRedirectWindows().isEmpty(); })) << "no menu";
    ASSERT_TRUE(keys(QStringLiteral("Up")));
    ASSERT_TRUE(keys(QStringLiteral("Up")));
    ASSERT_TRUE(keys(QStringLiteral("Up")));
    ASSERT_TRUE(keys(QStringLiteral("Return")));
    EXPECT_TRUE(pollFor(5000, [&] { return settings().value(QStringLiteral("trayEdge")).toString() == "top"; }));

    // In the notch, with the pointer away, the tray folds away.
    ASSERT_TRUE(moveTo(QPoint(960, 600)));
    ASSERT_TRUE(moveTo(QPoint(960, 620)));
    ASSERT_TRUE(pollFor(10000, [&] { return !trayMapped(); })) << "the notch tray did not fold away";
    foldedNotchFlashesUnfoldsAndFolds();
}

TEST_F(TrayViewsOnX, InTheNotchTheTrayWaitsFoldedFlashesTheDotAndUnfoldsUnderThePointer)
{
    writeSettings(R"({"trayEdge": "top"})");
    fileOneCapture();
    ASSERT_TRUE(moveTo(QPoint(960, 600)));
    // Shown with the pointer away, the notch tray opens under it and folds
    // away once the pointer moves (away from the card).
    startAndShowTray();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(moveTo(QPoint(960, 620)));
    ASSERT_TRUE(pollFor(10000, [&] { return !trayMapped(); })) << "the notch tray never folded away";
    foldedNotchFlashesUnfoldsAndFolds();
}

TEST_F(TrayViewsOnX, MinimisedTheTrayIsABarDownTheRightEdgeAndItsExpandButtonShowsTheCard)
{
    writeSettings(R"({"trayMinimised": true})");
    fileOneCapture();
    ASSERT_TRUE(moveTo(QPoint(400, 900)));
    noteDesktop();
    startAndShowTray();
    ASSERT_FALSE(HasFatalFailure());

    // The bar: 48 wide, 12 from the right edge, as long as its content
    // (the expand button, the batch's chip and one thumbnail: 104); where a
    // full card would stand the desktop shows.
    const int barMiddle = 1920 - 12 - 24;
    ASSERT_TRUE(pollFor(10000, [&] { return std::abs(rowsCovered(barMiddle) - 104) <= 4; }))
        << "no bar 104 long: " << rowsCovered(barMiddle) << " rows covered";
    EXPECT_EQ(rowsCovered(1920 - 12 - 48 - 20), 0) << "something is drawn left of the bar";
    EXPECT_EQ(rowsCovered(1920 - 12 - 48 - 150), 0);
    EXPECT_TRUE(pollFor(10000, [&] { return findPaint(QRect(1920 - 12 - 48, 0, 48, 1080)).has_value(); }))
        << "the bar shows no thumbnail of the capture";

    // Its expand button, at the bar's top: the full card.
    int top = 0;
    const QImage column = m_tree->screen(QRect(barMiddle, 0, 1, 1080));
    while (top < column.height() && (column.pixel(0, top) & 0xFFFFFF) == m_desktop)
        ++top;
    m_tree->click(QPoint(barMiddle, top + 6 + 20));
    EXPECT_TRUE(pollFor(10000, [&] { return rowsCovered(1920 - 12 - 150) > 500; })) << "the full card did not come back";
}

} // namespace
