// The tray's compact layouts with the application binary on a real X server
// (openbox, trayer, no compositor): minimised, the shown tray is a 48-wide
// bar down the right edge holding the capture's thumbnail, and its expand
// button brings the full card back; docked in the notch, the tray waits
// folded, a capture filed meanwhile flashes the notch dot, the pointer
// coming up into the notch zone unfolds the tray and leaving it folds the
// tray away.

#include "model/json.h"
#include "model/trayindex.h"
#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/windowtree.h"
#include "support/xdotool.h"

#include "../store/storefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

using testsupport::pollFor;
using testsupport::WindowTree;

namespace {

// The filed capture's colour, which its thumbnails show.
const QColor kShot(0, 128, 128);

class TrayLayoutsOnX : public testsupport::AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_tree = std::make_unique<WindowTree>(m_session->displayName());
        ASSERT_TRUE(m_tree->ok());
    }
    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_app.processId()), SIGTERM);
            if (!m_app.waitForFinished(15000)) {
                m_app.kill();
                m_app.waitForFinished(5000);
            }
        }
    }

    void writeSettings(const QByteArray &json)
    {
        ASSERT_TRUE(QDir().mkpath(m_home.file(QStringLiteral("config/tobrinel"))));
        QFile settings(m_home.file(QStringLiteral("config/tobrinel/settings.json")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(json);
    }

    // One capture of a plain colour in the current batch of the tray folder.
    void fileOneCapture()
    {
        const QString root = trayFolder();
        const CaptureRecord r = CaptureRecord::make(storefixtures::uuid(1), storefixtures::at(0), CaptureMode::area, 120,
                                                    80, 1.0, QStringLiteral("Editor"), CaptureStatus::new_);
        storefixtures::writeCapture(root, r, false);
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(kShot);
        ASSERT_TRUE(image.save(root + QStringLiteral("/captures/") + json::uuidText(r.id) + QStringLiteral("/original.png")));
        TrayIndex index;
        Batch b(storefixtures::uuid(1000), std::nullopt, storefixtures::at(0), false);
        b.captureIDs = {r.id};
        b.lastCaptureAt = storefixtures::at(0);
        index.batches.append(b);
        index.currentBatchID = b.id;
        storefixtures::writeIndex(root, index);
    }

    bool xdotool(const QStringList &args) const { return testsupport::xdotool(*m_session, args); }
    bool moveTo(QPoint p) const
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    }

    // The tray panel's window (titled "Tray") while it is mapped.
    [[nodiscard]] QByteArray trayWindow() const
    {
        QByteArray out;
        if (!m_session->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--name"), QStringLiteral("^Tray$")},
                            &out))
            return {};
        return out.split('\n').value(0).trimmed();
    }
    [[nodiscard]] bool trayMapped() const { return !trayWindow().isEmpty(); }

    // Starts the application and shows the tray with the show-tray shortcut
    // (a slow, sanitizer, start may not have grabbed it at first): done
    // once `shown` holds.
    void startAndShowTray(const std::function<bool()> &shown)
    {
        startApp(m_app);
        ASSERT_FALSE(HasFatalFailure());
        bool done = false;
        for (int attempt = 0; attempt < 10 && !done; ++attempt) {
            ASSERT_TRUE(testsupport::pressKeys(*m_session, QStringLiteral("ctrl+alt+shift+t")));
            done = pollFor(3000, shown);
        }
        ASSERT_TRUE(done) << "the show-tray shortcut showed no tray";
    }

    // The rows of the column at `x` (between `top` and `bottom`) whose
    // pixels are not the desktop's.
    [[nodiscard]] int rowsCovered(int x, int top, int bottom)
    {
        const QImage column = m_tree->screen(QRect(x, top, 1, bottom - top));
        if (column.isNull())
            return -1;
        int covered = 0;
        for (int y = 0; y < column.height(); ++y)
            covered += (column.pixel(0, y) & 0xFFFFFF) != m_desktop;
        return covered;
    }
    // Whether the screen shows the capture's colour inside `r`.
    [[nodiscard]] bool showsShot(const QRect &r)
    {
        const QImage image = m_tree->screen(r);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == kShot)
                    return true;
        return false;
    }
    // The desktop's own colour, far from every window.
    void noteDesktop()
    {
        const QImage corner = m_tree->screen(QRect(700, 700, 1, 1));
        ASSERT_FALSE(corner.isNull());
        m_desktop = corner.pixel(0, 0) & 0xFFFFFF;
    }

    // The capture overlay is up: a full-screen override-redirect window.
    [[nodiscard]] bool overlayShown()
    {
        const QList<QRect> windows = m_tree->overrideRedirectWindows();
        return std::any_of(windows.begin(), windows.end(),
                           [](const QRect &r) { return r.width() >= 1920 && r.height() >= 1080; });
    }
    [[nodiscard]] int filedCount() const
    {
        QFile f(trayFolder() + QStringLiteral("/tray.json"));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        auto index = TrayIndex::decode(f.readAll());
        return index ? int(index->allCaptureIDs().size()) : -1;
    }
    // Files a capture of `area` through the area shortcut and a drag.
    void captureArea(const QRect &area)
    {
        const int before = filedCount();
        bool shown = false;
        for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
            ASSERT_TRUE(testsupport::pressKeys(*m_session, QStringLiteral("ctrl+alt+shift+4")));
            shown = pollFor(5000, [&] { return overlayShown(); });
        }
        ASSERT_TRUE(shown) << "the shortcut opened no overlay";
        ASSERT_TRUE(testsupport::dragTo(*m_session, area.topLeft(), area.bottomRight()));
        ASSERT_TRUE(testsupport::mouseUp(*m_session));
        ASSERT_TRUE(pollFor(30000, [&] { return filedCount() > before; })) << "no capture in tray.json";
    }

    std::unique_ptr<WindowTree> m_tree;
    QRgb m_desktop = 0;
};

TEST_F(TrayLayoutsOnX, MinimisedTheTrayIsABarDownTheRightEdgeAndItsExpandButtonShowsTheCard)
{
    writeSettings(R"({"trayMinimised": true})");
    fileOneCapture();
    ASSERT_TRUE(moveTo(QPoint(400, 500)));
    noteDesktop();
    startAndShowTray([&] { return trayMapped(); });
    ASSERT_FALSE(HasFatalFailure());

    // The bar: 48 wide, 12 from the right edge, as long as its content
    // (the expand button, the batch's chip and one thumbnail: 104); where a
    // full card would stand the desktop shows.
    const int barMiddle = 1920 - 12 - 24;
    ASSERT_TRUE(pollFor(10000, [&] { return rowsCovered(barMiddle, 0, 1080) >= 100; })) << "no bar is drawn";
    EXPECT_NEAR(rowsCovered(barMiddle, 0, 1080), 104, 4);
    EXPECT_EQ(rowsCovered(1920 - 12 - 48 - 20, 0, 1080), 0) << "something is drawn left of the bar";
    EXPECT_EQ(rowsCovered(1920 - 12 - 48 - 150, 0, 1080), 0);
    EXPECT_TRUE(pollFor(10000, [&] { return showsShot(QRect(1920 - 12 - 48, 0, 48, 1080)); }))
        << "the bar shows no thumbnail of the capture";

    // Its expand button, at the bar's top: the full card.
    int top = 0;
    const QImage column = m_tree->screen(QRect(barMiddle, 0, 1, 1080));
    while (top < column.height() && (column.pixel(0, top) & 0xFFFFFF) == m_desktop)
        ++top;
    m_tree->click(QPoint(barMiddle, top + 6 + 20));
    EXPECT_TRUE(pollFor(10000, [&] { return rowsCovered(1920 - 12 - 150, 0, 1080) > 500; }))
        << "the full card did not come back";
}

TEST_F(TrayLayoutsOnX, InTheNotchTheTrayWaitsFoldedFlashesTheDotAndUnfoldsUnderThePointer)
{
    writeSettings(R"({"trayEdge": "top"})");
    fileOneCapture();
    ASSERT_TRUE(moveTo(QPoint(960, 600)));
    noteDesktop();
    // Shown with the pointer away, the notch tray opens under it and folds
    // away once the pointer moves (away from the card).
    startAndShowTray([&] { return trayMapped(); });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(moveTo(QPoint(960, 620)));
    ASSERT_TRUE(pollFor(10000, [&] { return !trayMapped(); })) << "the notch tray never folded away";

    // A capture filed while it is folded flashes the dot below the notch.
    captureArea(QRect(300, 300, 200, 150));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(pollFor(5000, [&] {
        const QList<WindowTree::Found> windows = m_tree->viewableWindows();
        return std::any_of(windows.begin(), windows.end(),
                           [](const WindowTree::Found &f) { return f.rect == QRect(957, 9, 6, 6); });
    })) << "no notch dot at (957, 9)";
    EXPECT_FALSE(trayMapped());

    // Up into the notch zone: the tray unfolds, black, with the row.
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
    EXPECT_TRUE(pollFor(5000, [&] { return showsShot(QRect(700, 0, 520, 140)); }))
        << "the open row shows no thumbnail of the captures";

    // Away again: a 0.35 s wait, then the fold, and the window goes.
    ASSERT_TRUE(moveTo(QPoint(960, 600)));
    QElapsedTimer folding;
    folding.start();
    EXPECT_TRUE(pollFor(1000, [&] { return !trayMapped(); })) << "still mapped after " << folding.elapsed() << " ms";
}

} // namespace
