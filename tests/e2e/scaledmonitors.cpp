// Two 2560 × 1440 monitors side by side (one Xvfb screen split with xrandr
// --setmonitor, openbox, trayer) with the application binary at a display
// scale of 2 for both (QT_SCALE_FACTOR) and at 2 and 1, and 1 and 2, each
// (QT_SCREEN_SCALE_FACTORS). Qt then keeps each screen's top-left corner
// where it lies in the server's pixels and divides only its size, so the
// second monitor's screen starts at x 2560 whatever the first one's scale.
// With the pointer on the second monitor an area dragged there and the whole
// monitor picked in screen mode are filed as the server's own pixels, pixel
// for pixel at that monitor's scale; the tray's card dragged by its handle
// onto the second monitor shows the dock targets there, docks there, and is
// there again after a relaunch.

#include "model/capturerecord.h"
#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "tray/views/trayview.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <optional>

using testsupport::pollFor;
using testsupport::TestClient;
using testsupport::XSession;

namespace {

const QRect kLeft(0, 0, 2560, 1440);
const QRect kRight(2560, 0, 2560, 1440);

struct ScaleCase
{
    const char *name;
    const char *variable; // Qt's, for the whole application
    const char *value;
    double left; // the scale each monitor gets from it
    double right;
};

void PrintTo(const ScaleCase &c, std::ostream *os) { *os << c.name; }

class ScaledMonitorsOnX : public testsupport::AppTest, public testing::WithParamInterface<ScaleCase>
{
protected:
    [[nodiscard]] XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.screen = QSize(5120, 1440);
        o.monitors = {{QStringLiteral("LEFT"), kLeft}, {QStringLiteral("RIGHT"), kRight}};
        return o;
    }

    void SetUp() override
    {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_client = std::make_unique<TestClient>(m_session->displayName());
        ASSERT_TRUE(m_client->ok());
    }
    void TearDown() override
    {
        AppTest::TearDown();
        m_client.reset();
    }

    // The application at the case's scales, its icon docked.
    void launch()
    {
        QProcessEnvironment extra;
        extra.insert(QString::fromLatin1(GetParam().variable), QString::fromLatin1(GetParam().value));
        startAppAndWaitForIcon(m_app, extra);
    }

    [[nodiscard]] QJsonObject settings() const
    {
        QFile f(m_home.file(QStringLiteral("config/tobrinel/settings.json")));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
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
        return record.ok() ? std::optional(*record) : std::nullopt;
    }
    [[nodiscard]] QString folderOf(const QUuid &id) const
    {
        return trayFolder() + QStringLiteral("/captures/") + id.toString(QUuid::WithoutBraces).toUpper();
    }
    // The picture filed after `before`, once it is filed and the overlay gone.
    [[nodiscard]] QImage waitForCapture(const QList<QUuid> &before, std::optional<CaptureRecord> *record)
    {
        if (!pollFor(30000, [&] { return filedAfter(before).has_value(); })) {
            ADD_FAILURE() << "no capture in tray.json" << keepScreen(QStringLiteral("nocapture"));
            return {};
        }
        EXPECT_TRUE(pollFor(10000, [&] { return !fullScreenOverride(); })) << "the overlay stayed up";
        *record = recordOf(*filedAfter(before));
        return QImage(folderOf(*filedAfter(before)) + QStringLiteral("/original.png"));
    }

    // Pixels of `picture` that are not those of `screen`, or that are not opaque.
    [[nodiscard]] static int differing(const QImage &picture, const QImage &screen)
    {
        int wrong = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                wrong += qAlpha(p) != 255 || (p & 0xFFFFFF) != (screen.pixel(x, y) & 0xFFFFFF);
            }
        return wrong;
    }

    // Four windows of another program in a square on the second monitor,
    // placed by the server (no window manager moves them): what is captured.
    void paintTheSecondMonitor()
    {
        m_client->showWindowUnmanaged(QRect(3000, 300, 500, 350), 0xCC3344);
        m_client->showWindowUnmanaged(QRect(3500, 300, 400, 350), 0x33AA55);
        m_client->showWindowUnmanaged(QRect(3000, 650, 500, 300), 0x3366CC);
        m_client->showWindowUnmanaged(QRect(3500, 650, 400, 300), 0xDDAA22);
    }

    std::unique_ptr<TestClient> m_client;
};

TEST_P(ScaledMonitorsOnX, AnAreaAndTheWholeSecondMonitorAreFiledAsItsPixels)
{
    paintTheSecondMonitor();
    launch();
    ASSERT_FALSE(HasFatalFailure());

    // An area across the four windows, dragged in the server's pixels.
    const QRect area(3200, 500, 600, 400);
    const QImage screen = m_tree->screen(area);
    ASSERT_FALSE(screen.isNull());
    QList<QUuid> before = filedCaptures();
    ASSERT_TRUE(moveTo(area.topLeft()));
    ASSERT_NO_FATAL_FAILURE(openOverlay());
    ASSERT_TRUE(testsupport::dragTo(*m_session, area.topLeft(), area.topLeft() + QPoint(area.width(), area.height())));
    // The overlay draws the area: just inside its corner the screen shows
    // again as it was, without the dimming.
    const QRect corner(4, 4, 12, 12);
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->screen(corner.translated(area.topLeft())) == screen.copy(corner); }))
        << "the overlay shows no area being drawn" << keepScreen(QStringLiteral("noarea"));
    ASSERT_TRUE(testsupport::mouseUp(*m_session));
    std::optional<CaptureRecord> record;
    const QImage original = waitForCapture(before, &record);
    ASSERT_FALSE(original.isNull());
    ASSERT_EQ(original.size(), area.size());
    EXPECT_EQ(differing(original, screen), 0) << "pixels that are not the screen's";
    ASSERT_TRUE(record);
    EXPECT_EQ(record->scale, GetParam().right);
    EXPECT_EQ(record->pixelWidth, area.width());

    // Screen mode: a click on the second monitor files all of it.
    before = filedCaptures();
    ASSERT_TRUE(moveTo(kRight.center()));
    const QImage monitor = m_tree->screen(kRight);
    ASSERT_NO_FATAL_FAILURE(openOverlay(QStringLiteral("ctrl+alt+shift+3")));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    const QImage whole = waitForCapture(before, &record);
    ASSERT_FALSE(whole.isNull());
    ASSERT_EQ(whole.size(), kRight.size());
    EXPECT_EQ(differing(whole, monitor), 0) << "pixels that are not the monitor's";
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mode, CaptureMode::screen);
    EXPECT_EQ(record->scale, GetParam().right);
}

TEST_P(ScaledMonitorsOnX, TheTrayDockedOnTheSecondMonitorStaysThereAfterARelaunch)
{
    QImage capture(120, 80, QImage::Format_RGB32);
    capture.fill(QColor::fromRgb(0x3366CC));
    fileOneCapture(capture, 1.0);
    ASSERT_TRUE(moveTo(QPoint(600, 900)));
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(showTrayByShortcut());

    // The full card at the first monitor's right edge, 288 points wide and
    // 12 points inside its free area; its handle at the left of its header.
    const double s = GetParam().left;
    const QList<std::uint32_t> work = m_tree->cardinals(m_tree->root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    ASSERT_GE(work.size(), 4);
    const QRect free = kLeft.intersected(QRect(int(work[0]), int(work[1]), int(work[2]), int(work[3])));
    const QPoint handle(free.right() + 1 - int(std::lround((12 + 288 - 16 - 12) * s)),
                        free.top() + int(std::lround((12 + TrayView::headerHeight / 2) * s)));
    ASSERT_TRUE(pollFor(10000, [&] {
        const std::optional<QRect> panel = trayFrame();
        return panel && kLeft.contains(*panel) && panel->contains(handle);
    })) << "the tray is not at the first monitor's right edge: " << keepScreen(QStringLiteral("traynotleft"));
    // Let the card come to rest before it is dragged.
    ASSERT_TRUE(testsupport::standingStill<QRect>(10000, [&] { return trayFrame(); }));

    // Dragged by the handle to the middle of the second monitor's left
    // edge: the dock targets cover that monitor, and the card docks there.
    const QPoint leftZone(kRight.left() + 100, kRight.center().y());
    ASSERT_TRUE(testsupport::dragTo(*m_session, handle, leftZone));
    EXPECT_TRUE(pollFor(5000, [&] {
        const QList<QRect> covers = m_tree->programsOverrideRedirectWindows();
        return std::find(covers.begin(), covers.end(), kRight) != covers.end();
    })) << "no dock targets over the second monitor" << keepScreen(QStringLiteral("notargets"));
    ASSERT_TRUE(testsupport::mouseUp(*m_session));
    ASSERT_TRUE(pollFor(5000, [&] { return settings().value(QStringLiteral("trayEdge")).toString() == "left"; }))
        << "the tray did not dock at a left edge";
    const QString display = settings().value(QStringLiteral("trayDisplay")).toString();
    EXPECT_FALSE(display.isEmpty());
    const auto onTheSecond = [&] {
        const std::optional<QRect> panel = trayFrame();
        return panel && kRight.contains(*panel) && panel->left() < kRight.center().x();
    };
    EXPECT_TRUE(pollFor(10000, onTheSecond)) << "the tray is not at the second monitor's left edge"
                                             << keepScreen(QStringLiteral("traynotright"));

    // Launched again, the tray shows there.
    stopApp(m_app);
    ASSERT_TRUE(moveTo(QPoint(600, 900)));
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(showTrayByShortcut());
    EXPECT_TRUE(pollFor(10000, onTheSecond)) << "after a relaunch the tray is not on the second monitor"
                                             << keepScreen(QStringLiteral("trayrelaunched"));
    EXPECT_EQ(settings().value(QStringLiteral("trayDisplay")).toString(), display);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledMonitorsOnX,
                         testing::Values(ScaleCase{"Both2", "QT_SCALE_FACTOR", "2", 2, 2},
                                         ScaleCase{"Left2Right1", "QT_SCREEN_SCALE_FACTORS", "2;1", 2, 1},
                                         ScaleCase{"Left1Right2", "QT_SCREEN_SCALE_FACTORS", "1;2", 1, 2}),
                         [](const testing::TestParamInfo<ScaleCase> &i) { return std::string(i.param.name); });

} // namespace
