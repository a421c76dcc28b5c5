// The review's inspector in the application binary on a real X server
// (Xvfb with openbox and trayer, with and without a compositing manager): a
// capture of a painted window opened in review (Ctrl held at the release),
// then, as another program sees the screen, the backdrop beside the tool
// bar is dimmed like the rest while the inspector is hidden; with the
// pointer resting on a tool button the inspector shows, and a click on its
// header leaves the review open. A right-click at the tray icon beside the
// held tray leaves the keyboard with the review.

#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/pixels.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <optional>

using testsupport::pollFor;
using testsupport::TestClient;
using testsupport::XSession;

namespace {

constexpr std::uint32_t kPaint = 0x3366CC;
// The painted window's client area: under the review's tool column (at the
// left while the tray is held on the right) and most of the screen.
const QRect kPaintClient{40, 120, 1400, 840};

class ReviewInspectorOnX : public testsupport::AppTest, public testing::WithParamInterface<bool>
{
protected:
    XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.compositor = GetParam();
        return o;
    }

    void SetUp() override
    {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_client = std::make_unique<TestClient>(m_session->displayName());
        ASSERT_TRUE(m_client->ok());
        const xcb_window_t paint = m_client->showWindow(kPaintClient, kPaint, "paint", "Paint");
        ASSERT_EQ(m_client->position(paint), kPaintClient.topLeft()) << "the window manager did not place the window";
    }
    void TearDown() override
    {
        AppTest::TearDown();
        m_client.reset();
    }

    [[nodiscard]] QRgb pixel(QPoint p) const
    {
        const QImage image = m_tree->screen(QRect(p, QSize(1, 1)));
        return image.isNull() ? 0 : image.pixel(0, 0);
    }
    [[nodiscard]] bool reviewOpen() const { return !windowsNamed(QStringLiteral("^Review$")).isEmpty(); }

    // Captures `area` of the painted window and opens it in review.
    void captureIntoReview(const QRect &area)
    {
        ASSERT_NO_FATAL_FAILURE(openOverlay());
        ASSERT_TRUE(testsupport::dragTo(*m_session, area.topLeft(), area.bottomRight()));
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
        ASSERT_TRUE(testsupport::mouseUp(*m_session));
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
        ASSERT_TRUE(pollFor(30000, [&] { return reviewOpen(); })) << "no review window";
    }

    std::unique_ptr<TestClient> m_client;
};

TEST_P(ReviewInspectorOnX, BackdropBesideTheToolBarIsDimmedAndAClickOnTheHeaderKeepsTheReview)
{
    startAppAndWaitForIcon(m_app);
    ASSERT_FALSE(HasFatalFailure());
    captureIntoReview(QRect(700, 400, 200, 150));
    ASSERT_FALSE(HasFatalFailure());

    // The backdrop has come: the painted window dimmed, away from everything.
    const QRgb backdrop = testsupport::dimmedUnderReview(kPaint);
    const QPoint far(1200, 900);
    ASSERT_TRUE(pollFor(15000, [&] { return testsupport::nearColour(pixel(far), backdrop); }))
        << "the backdrop shows " << std::hex << pixel(far) << ", not " << backdrop;

    // The tool bar: the column 16 to 64 points from the left edge, centred
    // in the screen's height; where it is, its surface differs from the backdrop.
    std::optional<int> barTop;
    std::optional<int> barBottom;
    {
        const QImage strip = m_tree->screen(QRect(40, kPaintClient.top(), 1, kPaintClient.height()));
        ASSERT_FALSE(strip.isNull());
        for (int y = 0; y < strip.height(); ++y) {
            if (!testsupport::nearColour(strip.pixel(0, y), backdrop, 6)) {
                if (!barTop)
                    barTop = kPaintClient.top() + y;
                barBottom = kPaintClient.top() + y;
            }
        }
    }
    ASSERT_TRUE(barTop && barBottom) << "no tool bar at x 40";
    ASSERT_GT(*barBottom - *barTop, 200);

    // The inspector is hidden: beside the bar (past its shadow), where the
    // inspector's column is, the backdrop is dimmed like the rest (nothing
    // undimmed, nothing black).
    const int columnLeft = 110;
    const QImage column = m_tree->screen(QRect(columnLeft, *barTop, 170, *barBottom - *barTop));
    ASSERT_FALSE(column.isNull());
    int wrong = 0;
    QPoint firstWrong;
    for (int y = 0; y < column.height(); y += 7)
        for (int x = 0; x < column.width(); x += 7)
            if (!testsupport::nearColour(column.pixel(x, y), backdrop) && wrong++ == 0)
                firstWrong = QPoint(columnLeft + x, *barTop + y);
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong.x() << ", " << firstWrong.y() << ": " << std::hex
                        << pixel(firstWrong) << " where the backdrop is " << backdrop;

    // The pointer rests on the second tool button: the inspector shows
    // beside it, its top at the button's.
    const int buttonY = *barTop + 6 + 36 + 17;
    ASSERT_TRUE(moveTo({40, buttonY}));
    const int probeX = 270;
    // Its top once it has come to rest (it fades in and slides to the
    // button), the same at two looks in a row.
    std::optional<int> panelTop;
    std::optional<int> seen;
    ASSERT_TRUE(pollFor(10000, [&] {
        const QImage line = m_tree->screen(QRect(probeX, *barTop, 1, *barBottom - *barTop));
        std::optional<int> top;
        for (int y = 0; y < line.height() && !top; ++y)
            if (!testsupport::nearColour(line.pixel(0, y), backdrop, 6))
                top = *barTop + y;
        const bool still = top && top == seen;
        seen = top;
        if (still)
            panelTop = top;
        return still;
    })) << "no inspector at rest beside the tool bar";
    // Into the panel (which keeps it shown) and a click on its header, right
    // of the title where no control is.
    const QPoint header(probeX, *panelTop + 18);
    ASSERT_TRUE(moveTo({160, header.y()}));
    ASSERT_TRUE(moveTo(header));
    m_tree->click(header);
    ASSERT_TRUE(caughtUp(m_app));
    EXPECT_TRUE(reviewOpen()) << "the click on the inspector's header closed the review";

    // A click on the backdrop, away from everything, still closes it.
    m_tree->click(far);
    EXPECT_TRUE(pollFor(10000, [&] { return !reviewOpen(); })) << "the backdrop's click left the review open";
}

// The review holds the tray at the screen's bottom-right corner, next to the
// tray icon in the tray host's panel. A right-click at the icon's corners
// beside the card reaches the icon and never gives the tray the keyboard:
// the review keeps it (Escape closes the icon's menu when one opened, and
// then the review), and the tray stays where it was.
TEST_P(ReviewInspectorOnX, ARightClickAtTheTrayIconsCornerLeavesTheKeyboardWithTheReview)
{
    startAppAndWaitForIcon(m_app);
    ASSERT_FALSE(HasFatalFailure());
    captureIntoReview(QRect(700, 400, 200, 150));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pollFor(15000, [&] { return trayFrame().has_value(); })) << "the review holds no tray";
    QList<QByteArray> reviews;
    ASSERT_TRUE(pollFor(15000, [&] {
        reviews = windowsNamed(QStringLiteral("^Review$"));
        return reviews.size() == 1;
    })) << "no review window";
    const std::uint32_t review = reviews.first().toUInt();
    const std::uint32_t tray = trayWindow().toUInt();
    ASSERT_NE(review, 0u);
    ASSERT_NE(tray, 0u);
    ASSERT_TRUE(pollFor(15000, [&] { return m_tree->inputFocus() == review; })) << "the review never took the keyboard";
    const std::optional<QRect> trayBefore = trayFrame();

    // The icon's place on the root: the application's window embedded in the host.
    QRect icon;
    const auto pid = std::uint32_t(m_app.processId());
    ASSERT_TRUE(pollFor(10000, [&] {
        const QList<xcb_window_t> embedded = m_tree->embeddedWindowsOf(pid);
        for (const testsupport::WindowTree::Found &f : m_tree->viewableWindows())
            if (!embedded.isEmpty() && f.window == embedded.first() && f.parent != m_tree->root())
                icon = f.rect;
        return !icon.isEmpty();
    })) << "no icon in the tray host";
    // The held card at the right edge, 288 wide: where the icon's corners
    // lie beside it, within the 8 points that take the pointer around a
    // card away from the screen's edges, they are the icon's.
    const std::optional<QRect> card = sideCard(TrayEdge::right, trayBefore->width() - 50 - 12);
    ASSERT_TRUE(card);
    QList<QPoint> corners;
    if (icon.right() > card->right() + 1)
        corners << QPoint(std::max(icon.left(), card->right() + 2), icon.top() + 1);
    if (icon.bottom() > card->bottom() + 1)
        corners << QPoint(icon.left() + 1, std::max(icon.top(), card->bottom() + 2));
    for (const QPoint &corner : corners)
        ASSERT_TRUE(card->adjusted(-8, -8, 8, 8).contains(corner) && !card->contains(corner))
            << "the session does not put the icon beside the card: icon " << icon.x() << ',' << icon.y() << ' '
            << icon.width() << 'x' << icon.height() << ", card " << card->x() << ',' << card->y() << ' '
            << card->width() << 'x' << card->height();
    ASSERT_FALSE(corners.isEmpty()) << "the icon lies under the card";
    for (const QPoint &corner : corners) {
        SCOPED_TRACE(testing::Message() << "corner " << corner.x() << ',' << corner.y());
        const qsizetype popupsBefore = m_tree->overrideRedirectWindows().size();
        ASSERT_TRUE(moveTo(corner));
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("3")}));
        ASSERT_TRUE(caughtUp(m_app));
        EXPECT_NE(m_tree->inputFocus(), tray) << "the right-click gave the tray the keyboard";
        // The tray host passes the click to the icon, whose menu may open:
        // Escape closes it.
        if (m_tree->overrideRedirectWindows().size() > popupsBefore) {
            ASSERT_TRUE(keys(QStringLiteral("Escape")));
            EXPECT_TRUE(pollFor(10000, [&] { return m_tree->overrideRedirectWindows().size() == popupsBefore; }))
                << "Escape left the menu open";
        }
        ASSERT_TRUE(caughtUp(m_app));
        ASSERT_TRUE(reviewOpen()) << "the right-click closed the review";
        EXPECT_EQ(trayFrame(), trayBefore) << "the tray moved or went";
        EXPECT_TRUE(pollFor(10000, [&] { return m_tree->inputFocus() == review; }))
            << "the keyboard did not come back to the review";
        if (HasFailure())
            return;
    }

    // Escape is the review's own, not the tray's: the review closes, and the
    // tray was neither emptied nor hidden while the review still held it.
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    EXPECT_TRUE(pollFor(10000, [&] { return !reviewOpen(); })) << "Escape did not reach the review";
}

INSTANTIATE_TEST_SUITE_P(Compositing, ReviewInspectorOnX, testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Compositor")
                                                                  : std::string("NoCompositor"); });

} // namespace
