// The README's pictures, made by the application binary on a real X server
// (Xvfb with openbox, trayer and xcompmgr) and read back from the server's
// pixels: the overlay with an area being drawn, the tray's card with
// captures in two batches, and the review with a few marks drawn on one of
// them.
//
// It runs only when TOBRINEL_SCREENSHOTS_DIR names the folder to write the
// pictures to (scripts/screenshots sets it); otherwise it skips, so that
// scripts/test leaves docs/pictures alone.
//
// Everything that shows is fixed, so that two runs give the same pictures:
// the desktop picture and the other program's window are drawn here, the
// captures in the tray are filed before the application starts with fixed
// dates, names and pictures (cut from that desktop), the time zone and the
// locale are set, and every picture is taken once the screen has stood
// still.

#include "model/capturerecord.h"
#include "model/json.h"
#include "model/trayindex.h"
#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/pixels.h"
#include "support/readfile.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include "store/storefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using testsupport::pollFor;
using testsupport::XSession;

namespace {

constexpr char kOutputVariable[] = "TOBRINEL_SCREENSHOTS_DIR";

const QSize kScreen(1280, 800);
// The other program's window: its client area on the root.
const QRect kReport(48, 72, 720, 460);

// Parts of the report, in its own coordinates.
const QRect kTopBar(0, 0, 720, 48);
const QRect kTiles(24, 64, 672, 80);
const QRect kChart(24, 160, 440, 276);
const QRect kCustomers(480, 160, 216, 276);

// Colours that show in one part only, to find it again on the screen.
constexpr std::uint32_t kChartPaper = 0xFBF7F0;
constexpr std::uint32_t kBarOrange = 0xF28C28;

QFont font(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(pixels);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The desktop picture: a dusk-coloured sky with two soft hills.
QImage desktopPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x2B, 0x3A, 0x67));
    sky.setColorAt(0.55, QColor(0x49, 0x6A, 0x9C));
    sky.setColorAt(1, QColor(0xC9, 0x8B, 0x7A));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(QPointF(size.width() * 0.72, size.height() * 0.62), size.height() * 0.35);
    sun.setColorAt(0, QColor(255, 214, 170, 150));
    sun.setColorAt(1, QColor(255, 214, 170, 0));
    p.fillRect(image.rect(), sun);
    QPainterPath far;
    far.moveTo(0, size.height() * 0.78);
    far.cubicTo(size.width() * 0.3, size.height() * 0.66, size.width() * 0.55, size.height() * 0.86, size.width(),
                size.height() * 0.72);
    far.lineTo(size.width(), size.height());
    far.lineTo(0, size.height());
    p.fillPath(far, QColor(0x3C, 0x4E, 0x6E));
    QPainterPath near;
    near.moveTo(0, size.height() * 0.9);
    near.cubicTo(size.width() * 0.4, size.height() * 0.8, size.width() * 0.7, size.height() * 0.98, size.width(),
                 size.height() * 0.86);
    near.lineTo(size.width(), size.height());
    near.lineTo(0, size.height());
    p.fillPath(near, QColor(0x25, 0x30, 0x48));
    return image;
}

// The other program's window: a small sales report.
QImage reportPicture()
{
    QImage image(kReport.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.fillRect(kTopBar, QColor(0x1F, 0x2A, 0x44));
    p.setPen(Qt::white);
    p.setFont(font(17, QFont::DemiBold));
    p.drawText(QRect(24, 0, 360, 48), Qt::AlignVCenter, QStringLiteral("Northwind · Quarterly report"));
    p.setFont(font(13));
    p.setPen(QColor(0xC8, 0xD0, 0xE0));
    p.drawText(QRect(420, 0, 280, 48), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("Overview   Sales   Customers"));

    struct Tile
    {
        QColor fill;
        QColor accent;
        const char *label;
        const char *value;
    };
    const Tile tiles[] = {{QColor(0xE8, 0xF1, 0xFB), QColor(0x2F, 0x6F, 0xC0), "Revenue", "€1.24M"},
                          {QColor(0xEA, 0xF7, 0xEE), QColor(0x2E, 0x8B, 0x57), "Orders", "8,412"},
                          {QColor(0xF3, 0xEC, 0xFB), QColor(0x7B, 0x4F, 0xB8), "Returns", "2.1%"}};
    for (int i = 0; i < 3; ++i) {
        const QRect r(kTiles.left() + i * 232, kTiles.top(), 208, kTiles.height());
        p.setPen(Qt::NoPen);
        p.setBrush(tiles[i].fill);
        p.drawRoundedRect(r, 8, 8);
        p.setPen(QColor(0x55, 0x5E, 0x70));
        p.setFont(font(13));
        p.drawText(r.adjusted(16, 12, -16, 0), Qt::AlignTop | Qt::AlignLeft, QString::fromUtf8(tiles[i].label));
        p.setPen(tiles[i].accent);
        p.setFont(font(26, QFont::Bold));
        p.drawText(r.adjusted(16, 0, -16, -12), Qt::AlignBottom | Qt::AlignLeft, QString::fromUtf8(tiles[i].value));
    }

    p.setPen(QColor(0xE4, 0xDC, 0xCF));
    p.setBrush(QColor(kChartPaper));
    p.drawRoundedRect(QRectF(kChart).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(QColor(0x1F, 0x24, 0x30));
    p.setFont(font(15, QFont::DemiBold));
    p.drawText(QRect(kChart.left() + 16, kChart.top() + 12, 240, 22), Qt::AlignVCenter, QStringLiteral("Monthly sales"));
    p.setPen(QColor(0x8A, 0x7F, 0x70));
    p.setFont(font(12));
    p.drawText(QRect(kChart.right() - 150, kChart.top() + 12, 134, 22), Qt::AlignVCenter | Qt::AlignRight,
               QStringLiteral("Target 1.2M"));
    const int heights[] = {92, 118, 104, 150, 176, 138};
    const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
    const int base = kChart.bottom() - 36;
    for (int i = 0; i < 6; ++i) {
        const QRect bar(kChart.left() + 36 + i * 66, base - heights[i], 38, heights[i]);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kBarOrange));
        p.drawRect(bar);
        p.setPen(QColor(0x6B, 0x62, 0x56));
        p.setFont(font(12));
        p.drawText(QRect(bar.left() - 10, base + 8, bar.width() + 20, 18), Qt::AlignCenter,
                   QString::fromLatin1(months[i]));
    }
    QPen target(QColor(0x8A, 0x7F, 0x70), 1.5, Qt::DashLine);
    p.setPen(target);
    p.drawLine(QPointF(kChart.left() + 24, base - 160.5), QPointF(kChart.right() - 16, base - 160.5));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF6, 0xF7, 0xF9));
    p.drawRoundedRect(kCustomers, 8, 8);
    p.setPen(QColor(0x1F, 0x24, 0x30));
    p.setFont(font(15, QFont::DemiBold));
    p.drawText(QRect(kCustomers.left() + 16, kCustomers.top() + 12, 200, 22), Qt::AlignVCenter,
               QStringLiteral("Top customers"));
    const char *names[] = {"Alfreds Futterkiste", "Berglunds snabbköp", "Blondel père et fils", "Bólido Comidas",
                           "Ernst Handel", "Folk och fä HB"};
    const QColor dots[] = {QColor(0x2F, 0x6F, 0xC0), QColor(0x2E, 0x8B, 0x57), QColor(0x7B, 0x4F, 0xB8),
                           QColor(0xD9, 0x5D, 0x39), QColor(0x1F, 0x9E, 0xA8), QColor(0xB8, 0x8A, 0x1F)};
    for (int i = 0; i < 6; ++i) {
        const int y = kCustomers.top() + 52 + i * 36;
        p.setPen(Qt::NoPen);
        p.setBrush(dots[i]);
        p.drawEllipse(QPointF(kCustomers.left() + 24, y + 9), 5, 5);
        p.setPen(QColor(0x33, 0x3A, 0x48));
        p.setFont(font(13));
        p.drawText(QRect(kCustomers.left() + 38, y, 170, 18), Qt::AlignVCenter, QString::fromUtf8(names[i]));
    }
    return image;
}

// A connection of this program's own that sets the desktop picture and
// shows the other program's window. It stays open while the session runs:
// the pictures' pixmaps go with it.
class Desk
{
public:
    explicit Desk(const QByteArray &display)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    }
    ~Desk() { xcb_disconnect(m_c); }
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    [[nodiscard]] bool ok() const { return !xcb_connection_has_error(m_c); }

    // The root's background, and the pixmap a compositing manager draws
    // under the windows (_XROOTPMAP_ID).
    void setBackground(const QImage &picture)
    {
        const xcb_pixmap_t pixmap = pixmapOf(picture);
        xcb_change_window_attributes(m_c, m_screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        for (const char *name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_screen->root, atom(name), XCB_ATOM_PIXMAP, 32, 1,
                                &pixmap);
        xcb_clear_area(m_c, 0, m_screen->root, 0, 0, 0, 0);
        sync();
    }

    // A managed window of another program whose client area shows `picture`
    // at `rect` (root coordinates) once the window manager has framed it.
    bool showWindow(const QRect &rect, const QImage &picture, const QByteArray &instance, const QByteArray &appClass,
                    const QByteArray &title)
    {
        const xcb_pixmap_t pixmap = pixmapOf(picture);
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {pixmap, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_screen->root, std::int16_t(rect.x()),
                          std::int16_t(rect.y()), std::uint16_t(rect.width()), std::uint16_t(rect.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        const QByteArray wmClass = instance + '\0' + appClass + '\0';
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(wmClass.size()), wmClass.constData());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.constData());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            std::uint32_t(title.size()), title.constData());
        // A fixed size at a position the user asked for, with static gravity
        // so that the position is the client area's.
        std::uint32_t hints[18] = {};
        hints[0] = 1 /* USPosition */ | 2 /* USSize */ | 16 /* PMinSize */ | 32 /* PMaxSize */ | 512 /* PWinGravity */;
        hints[1] = std::uint32_t(rect.x());
        hints[2] = std::uint32_t(rect.y());
        hints[3] = hints[5] = hints[7] = std::uint32_t(rect.width());
        hints[4] = hints[6] = hints[8] = std::uint32_t(rect.height());
        hints[17] = 10; // StaticGravity
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                            32, 18, hints);
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
        return pollFor(20000, [&] {
            if (!framed())
                return false;
            if (position() == rect.topLeft())
                return true;
            // Moved where it belongs if the window manager put it elsewhere.
            const std::uint32_t xy[] = {std::uint32_t(rect.x()), std::uint32_t(rect.y())};
            xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
            sync();
            return false;
        });
    }

    [[nodiscard]] QByteArray windowId() const { return QByteArray::number(m_window); }

private:
    xcb_pixmap_t pixmapOf(const QImage &picture)
    {
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, m_screen->root_depth, pixmap, m_screen->root, std::uint16_t(image.width()),
                          std::uint16_t(image.height()));
        const xcb_gcontext_t gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, gc, pixmap, 0, nullptr);
        // In strips that stay well under the server's request size.
        const int stride = int(image.bytesPerLine());
        const int rows = std::max(1, (128 * 1024) / stride);
        for (int y = 0; y < image.height(); y += rows) {
            const int n = std::min(rows, image.height() - y);
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(image.width()), std::uint16_t(n),
                          0, std::int16_t(y), 0, m_screen->root_depth, std::uint32_t(stride * n),
                          image.constScanLine(y));
        }
        xcb_free_gc(m_c, gc);
        sync();
        return pixmap;
    }

    bool framed()
    {
        sync();
        auto *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_window), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (!viewable)
            return false;
        auto *r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, m_window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
        const bool extents = r && xcb_get_property_value_length(r) == 16;
        std::free(r);
        return extents;
    }

    QPoint position()
    {
        auto *r = xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, m_window, m_screen->root, 0, 0), nullptr);
        const QPoint p = r ? QPoint(r->dst_x, r->dst_y) : QPoint(-1, -1);
        std::free(r);
        return p;
    }

    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t *m_c = nullptr;
    xcb_screen_t *m_screen = nullptr;
    xcb_window_t m_window = XCB_NONE;
};

// One capture filed before the application starts.
struct Filed
{
    int number;
    QRect part; // in the report's coordinates
    QDateTime takenAt;
    CaptureStatus status;
};

QDateTime at(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute), Qt::UTC);
}

class Screenshots : public testsupport::AppTest
{
protected:
    [[nodiscard]] XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.screen = kScreen;
        o.compositor = true;
        return o;
    }

    void SetUp() override
    {
        m_output = qEnvironmentVariable(kOutputVariable);
        if (m_output.isEmpty())
            GTEST_SKIP() << "makes the README's pictures only when " << kOutputVariable << " names their folder";
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(m_output)) << "cannot make " << m_output.toStdString();
        m_desk = std::make_unique<Desk>(m_session->displayName());
        ASSERT_TRUE(m_desk->ok());
        m_desk->setBackground(desktopPicture(kScreen));
        ASSERT_TRUE(m_desk->showWindow(kReport, reportPicture(), "reports", "Reports",
                                       "Quarterly report — Reports"))
            << "the window manager did not place the report";
    }

    void TearDown() override
    {
        AppTest::TearDown();
        m_desk.reset();
    }

    // The screen in `r` once it has stood still (the same pixels in four
    // looks in a row), or null.
    [[nodiscard]] QImage settled(const QRect &r) const
    {
        QImage last;
        int same = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            const QImage now = m_tree->screen(r);
            same = !now.isNull() && now == last ? same + 1 : 0;
            if (same >= 3)
                return now;
            last = now;
            QThread::msleep(150);
        }
        return {};
    }

    void save(const QImage &image, const QString &name) const
    {
        ASSERT_FALSE(image.isNull()) << name.toStdString() << ": the screen never stood still";
        // The most compression zlib has: the pictures live in the repository.
        const QString path = QDir(m_output).filePath(name);
        ASSERT_TRUE(image.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 0)) << path.toStdString();
    }

    // Files the report's parts as captures in two named batches, with the
    // pictures the screen shows of them now.
    void fileCaptures()
    {
        const QList<Filed> older{{11, QRect(0, 0, 460, 48), at(5, 13, 15, 2), CaptureStatus::saved},
                                 {12, QRect(16, 56, 224, 96), at(5, 13, 15, 7), CaptureStatus::saved},
                                 {13, QRect(472, 152, 232, 292), at(5, 13, 15, 11), CaptureStatus::new_}};
        const QList<Filed> current{{21, QRect(16, 56, 688, 96), at(5, 14, 9, 12), CaptureStatus::saved},
                                   {22, kCustomers.adjusted(-8, -8, 8, 8), at(5, 14, 9, 18), CaptureStatus::new_},
                                   {23, kChart.adjusted(-8, -8, 8, 8), at(5, 14, 9, 24), CaptureStatus::new_}};
        const QString root = trayFolder();
        const auto file = [&](const QList<Filed> &captures, Batch &batch) {
            for (const Filed &f : captures) {
                const QImage picture = m_tree->screen(f.part.translated(kReport.topLeft()));
                ASSERT_FALSE(picture.isNull());
                const CaptureRecord r = CaptureRecord::make(storefixtures::uuid(f.number), f.takenAt, CaptureMode::area,
                                                            picture.width(), picture.height(), 1.0,
                                                            QStringLiteral("Reports"), f.status);
                storefixtures::writeCapture(root, r, false);
                ASSERT_TRUE(picture.save(root + QStringLiteral("/captures/") + json::uuidText(r.id)
                                         + QStringLiteral("/original.png")));
                batch.captureIDs.append(r.id);
                batch.lastCaptureAt = f.takenAt;
            }
        };
        // Named by hand rather than started by the user: an old batch the
        // user started would make the overlay say how long ago it was.
        Batch first(storefixtures::uuid(1001), QStringLiteral("Report header"), at(5, 13, 15, 2), false);
        Batch second(storefixtures::uuid(1002), QStringLiteral("Quarterly report"), at(5, 14, 9, 12), false);
        file(older, first);
        file(current, second);
        TrayIndex index;
        index.batches = {first, second};
        index.currentBatchID = second.id;
        storefixtures::writeIndex(root, index);
        m_reviewed = storefixtures::uuid(23);
    }

    // The capture overlay covers the screen (AppTest's own check looks for
    // its larger screen).
    [[nodiscard]] bool overlayUp() const
    {
        const QList<QRect> windows = m_tree->overrideRedirectWindows();
        return std::any_of(windows.begin(), windows.end(), [](const QRect &r) {
            return r.width() >= kScreen.width() && r.height() >= kScreen.height();
        });
    }
    // Opens the overlay with the area shortcut; a slow start may not have
    // grabbed it at the first press.
    void openAreaOverlay()
    {
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+4")));
            shown = pollFor(10000, [&] { return overlayUp(); });
        }
        ASSERT_TRUE(shown) << "the shortcut opened no overlay";
    }

    [[nodiscard]] int markCount() const
    {
        auto record = json::decodeCaptureRecord(testsupport::readAll(
            trayFolder() + QStringLiteral("/captures/") + json::uuidText(m_reviewed) + QStringLiteral("/capture.json")));
        return record.ok() && record->annotations ? int(record->annotations->marks.size()) : 0;
    }

    // Draws with the tool of `key` from `from` to `to` and waits until the
    // capture holds one mark more.
    void drawMark(const QString &key, QPoint from, QPoint to)
    {
        const int before = markCount();
        ASSERT_TRUE(keys(key));
        ASSERT_TRUE(testsupport::dragTo(*m_session, from, to));
        ASSERT_TRUE(testsupport::mouseUp(*m_session));
        ASSERT_TRUE(pollFor(10000, [&] { return markCount() == before + 1; })) << "no mark drawn with " << key.toStdString();
    }
    void clickMark(QPoint at)
    {
        const int before = markCount();
        m_tree->click(at);
        ASSERT_TRUE(pollFor(10000, [&] { return markCount() == before + 1; })) << "no mark placed";
    }

    QString m_output;
    std::unique_ptr<Desk> m_desk;
    QUuid m_reviewed;
};

} // namespace

TEST_F(Screenshots, OverlayTrayAndReview)
{
    fileCaptures();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(testsupport::focusWindow(*m_session, m_desk->windowId()));
    QProcessEnvironment env;
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // Qt takes the time's format from LC_TIME whether or not the C library
    // has that locale: hours and minutes, as most people see them.
    env.insert(QStringLiteral("LC_ALL"), QString());
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_TIME"), QStringLiteral("en_GB.UTF-8"));
    env.insert(QStringLiteral("TOBRINEL_QUIET_SECONDS"), QStringLiteral("86400"));
    startAppAndWaitForIcon(m_app, env);
    ASSERT_FALSE(HasFatalFailure());
    const QRect screen(QPoint(0, 0), kScreen);

    // The overlay, with the chart being drawn around.
    openAreaOverlay();
    ASSERT_FALSE(HasFatalFailure());
    const QRect area = kChart.adjusted(-8, -8, 8, 8).translated(kReport.topLeft());
    ASSERT_TRUE(testsupport::dragTo(*m_session, area.topLeft(), area.bottomRight() + QPoint(1, 1)));
    save(settled(screen), QStringLiteral("overlay.png"));
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(testsupport::mouseUp(*m_session));
    ASSERT_TRUE(pollFor(10000, [&] { return !overlayUp(); })) << "the overlay stayed up";

    // The tray, with the pointer away from it.
    showTrayByShortcut();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(moveTo(QPoint(20, 20)));
    std::optional<QRect> panel;
    ASSERT_TRUE(pollFor(10000, [&] { return (panel = trayFrame()).has_value(); }));
    const QRect trayShown = panel->intersected(screen);
    ASSERT_TRUE(pollFor(20000, [&] {
        return testsupport::countNear(m_tree->screen(trayShown), kBarOrange, 8) > 100;
    })) << "the tray shows no thumbnail of the chart";
    save(settled(trayShown), QStringLiteral("tray.png"));

    // The review of the chart, opened with a double click on its thumbnail.
    const std::optional<QRect> orange = testsupport::boxOf(m_tree->screen(trayShown), kBarOrange, 8);
    ASSERT_TRUE(orange);
    ASSERT_TRUE(m_tree->doubleClick(trayShown.topLeft() + orange->center())) << "the X server took no double click";
    QList<QByteArray> reviews;
    ASSERT_TRUE(pollFor(20000, [&] {
        reviews = windowsNamed(QStringLiteral("^Review$"));
        return !reviews.isEmpty();
    })) << "the double click opened no review";
    // Its keys reach it once it holds the keyboard.
    ASSERT_TRUE(testsupport::waitForFocus(*m_session, reviews.first(), 20000))
        << "the review does not hold the keyboard";
    std::optional<QRect> picture;
    ASSERT_TRUE(pollFor(20000, [&] {
        const std::optional<QRect> card = trayFrame();
        const QRect left(0, 0, card ? card->left() : kScreen.width(), kScreen.height());
        picture = testsupport::boxOf(m_tree->screen(left), kChartPaper);
        return picture && picture->width() > 400;
    })) << "the review does not show the chart";
    // A point of the chart on the screen: its paper starts one point inside
    // its border. Each press lands clear of the marks drawn before it (a
    // press on a mark selects it instead).
    const auto in = [&](int x, int y) { return picture->topLeft() + QPoint(x - 1, y - 1); };

    drawMark(QStringLiteral("r"), in(292, 54), in(346, 246)); // around May's bar
    ASSERT_FALSE(HasFatalFailure());
    drawMark(QStringLiteral("a"), in(200, 56), in(286, 90));
    ASSERT_FALSE(HasFatalFailure());
    drawMark(QStringLiteral("b"), in(346, 8), in(430, 38)); // over the target's figure
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(keys(QStringLiteral("s")));
    clickMark(in(55, 120));
    ASSERT_FALSE(HasFatalFailure());
    clickMark(in(385, 80));
    ASSERT_FALSE(HasFatalFailure());
    {
        const int before = markCount();
        ASSERT_TRUE(keys(QStringLiteral("t")));
        m_tree->click(in(40, 44));
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                             QStringLiteral("Best month so far")}));
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
        ASSERT_TRUE(pollFor(10000, [&] { return markCount() == before + 1; })) << "no text typed";
    }
    // The Select tool, nothing selected, the pointer away from the controls.
    ASSERT_TRUE(keys(QStringLiteral("v")));
    ASSERT_TRUE(moveTo(QPoint(kScreen.width() / 2, kScreen.height() - 40)));
    save(settled(screen), QStringLiteral("review.png"));

    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    EXPECT_TRUE(pollFor(10000, [&] { return windowsNamed(QStringLiteral("^Review$")).isEmpty(); }))
        << "Escape left the review open";
}
