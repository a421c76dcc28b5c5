#include "platform/x11/x11screengrabber.h"

#include "platform/memorypages.h"
#include "platform/x11/x11displays.h"
#include "platform/x11/xcbconnection.h"
#include "platform/x11/ximagepixels.h"

#include <QPainter>

#include <qcoro/qcorotask.h>

#include <xcb/shm.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace x11 {

// One System V shared-memory segment attached to the server. An image made
// from it holds a reference; `busy` tells the grabber not to write into it
// while that image lives.
struct ShmSegment
{
    std::shared_ptr<XcbHandle> connection;
    xcb_shm_seg_t seg = 0;
    std::uint8_t *data = nullptr;
    std::size_t size = 0;
    std::atomic<bool> busy{false};
    MemoryPages::BackgroundPrefault prefault;

    ~ShmSegment()
    {
        prefault.stop();
        if (seg) {
            xcb_shm_detach(connection->get(), seg);
            xcb_flush(connection->get());
        }
        if (data)
            shmdt(data);
    }
};

namespace {

// Keep at most this many idle segments: one per display plus a spare covers
// freezing every display again while the last run's images are still held.
constexpr std::size_t kMaxIdleSegments = 4;

std::shared_ptr<ShmSegment> makeSegment(XcbConnection &conn, std::size_t bytes, QString *error)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        *error = QStringLiteral("shmget: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    void *addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void *>(-1)) {
        *error = QStringLiteral("shmat: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    // The server fills it from the first row on; its first write into each
    // page, and our first read of it, would each cost a fault. Mapped here
    // from the last row back meanwhile, each page is made once, and all are
    // ours to read.
    auto s = std::make_shared<ShmSegment>();
    s->prefault = MemoryPages::BackgroundPrefault::start(addr, bytes, true);
    s->connection = conn.handle();
    s->data = static_cast<std::uint8_t *>(addr);
    s->size = bytes;
    const xcb_shm_seg_t seg = xcb_generate_id(conn.c());
    Reply<xcb_generic_error_t> err(
        xcb_request_check(conn.c(), xcb_shm_attach_checked(conn.c(), seg, std::uint32_t(id), 0)));
    // Marked for removal now: it goes once both sides have detached, even if
    // this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
        *error = QStringLiteral("the X server cannot attach shared memory (error %1)")
                     .arg(err->error_code);
        return nullptr;
    }
    s->seg = seg;
    return s;
}

void releaseSegment(void *info)
{
    auto *held = static_cast<std::shared_ptr<ShmSegment> *>(info);
    (*held)->busy.store(false, std::memory_order_release);
    delete held;
}

} // namespace

X11ScreenGrabber::X11ScreenGrabber(XcbConnection &connection, X11Displays &displays, double scale)
    : m_connection(connection)
    , m_displays(displays)
    , m_scale(scale > 0 ? scale : 1)
    , m_useShm(connection.hasShm())
{
}

X11ScreenGrabber::~X11ScreenGrabber() = default;

void X11ScreenGrabber::setUseShm(bool use)
{
    m_useShm = use && m_connection.hasShm();
    if (!m_useShm)
        m_segments.clear();
}

void X11ScreenGrabber::releaseMemory()
{
    // A segment that an image still holds goes with the image.
    m_segments.clear();
    m_cold = true;
}

void X11ScreenGrabber::warmAgain()
{
    if (m_useShm)
        prepareSegment();
}

QCoro::Task<GrabResult> X11ScreenGrabber::freezeDisplay(std::uint32_t displayId)
{
    const auto display = m_displays.display(displayId);
    if (!display)
        co_return Failure(GrabFailure{GrabError::DisplayNotFound, {}});
    co_return grabPixels(displayPixels(display->frame));
}

QRect X11ScreenGrabber::displayPixels(const Rect &f) const
{
    return QRect(int(std::lround(f.minX() * m_scale)), int(std::lround(f.minY() * m_scale)),
                 int(std::lround(f.width() * m_scale)), int(std::lround(f.height() * m_scale)));
}

void X11ScreenGrabber::prepareSegment()
{
    m_prepared = true;
    m_cold = false;
    const xcb_screen_t *s = m_connection.screen();
    const QRect rootRect(0, 0, s->width_in_pixels, s->height_in_pixels);
    QRect largest;
    for (const PlatformDisplay &d : m_displays.displays()) {
        const QRect pixels = displayPixels(d.frame).intersected(rootRect);
        if (qint64(pixels.width()) * pixels.height() > qint64(largest.width()) * largest.height())
            largest = pixels;
    }
    // Filled and let go at once; a failure shows again at the real grab.
    if (!largest.isEmpty()) {
        const GrabResult filled = grabShm(largest);
        Q_UNUSED(filled);
    }
}

QCoro::Task<GrabResult> X11ScreenGrabber::grabArea(Rect global, double scale)
{
    const Rect area = global.standardized();
    if (area.isNull() || !area.isFinite() || !(scale > 0))
        co_return Failure(GrabFailure{GrabError::EmptyArea, {}});
    // The device pixels under the area, rounded outwards.
    const double x0 = std::floor(area.minX() * m_scale), y0 = std::floor(area.minY() * m_scale);
    const double x1 = std::ceil(area.maxX() * m_scale), y1 = std::ceil(area.maxY() * m_scale);
    if (x1 - x0 < 1 || y1 - y0 < 1 || x1 - x0 > 1e5 || y1 - y0 > 1e5)
        co_return Failure(GrabFailure{GrabError::EmptyArea, {}});
    GrabResult r = grabPixels(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)));
    if (!r.ok() || scale == m_scale)
        co_return r;
    // Another scale: resample to the size that rounding the area at it gives.
    const QSize want(int(std::ceil(area.maxX() * scale) - std::floor(area.minX() * scale)),
                     int(std::ceil(area.maxY() * scale) - std::floor(area.minY() * scale)));
    if (want.width() < 1 || want.height() < 1)
        co_return Failure(GrabFailure{GrabError::EmptyArea, {}});
    QImage scaled = r->scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(scale);
    co_return scaled;
}

GrabResult X11ScreenGrabber::grabPixels(const QRect &rootPixels)
{
    if (rootPixels.width() < 1 || rootPixels.height() < 1)
        return Failure(GrabFailure{GrabError::EmptyArea, {}});
    const xcb_screen_t *s = m_connection.screen();
    const QRect rootRect(0, 0, s->width_in_pixels, s->height_in_pixels);
    const QRect inside = rootPixels.intersected(rootRect);
    GrabResult part = inside.isEmpty() ? GrabResult(QImage())
        : m_useShm                     ? grabShm(inside)
                                       : grabPlain(inside);
    if (!part.ok() && m_useShm) {
        // A server that refuses shared memory now (a remote one, or no room)
        // still answers a plain request.
        m_useShm = false;
        m_segments.clear();
        part = grabPlain(inside);
    }
    if (!part.ok())
        return part;
    if (inside == rootPixels) {
        part->setDevicePixelRatio(m_scale);
        return part;
    }
    // Off the screen is black.
    QImage out(rootPixels.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    if (!inside.isEmpty()) {
        QPainter p(&out);
        p.drawImage(inside.topLeft() - rootPixels.topLeft(), *part);
    }
    out.setDevicePixelRatio(m_scale);
    return out;
}

std::shared_ptr<ShmSegment> X11ScreenGrabber::freeSegment(std::size_t bytes, bool mayMake)
{
    std::shared_ptr<ShmSegment> best;
    for (const auto &s : m_segments) {
        if (!s->busy.load(std::memory_order_acquire) && s->size >= bytes
            && (!best || s->size < best->size))
            best = s;
    }
    if (best || !mayMake)
        return best;
    // Drop idle segments beyond the limit (the smallest first: they are the
    // least likely to fit the next full-display freeze).
    std::vector<std::shared_ptr<ShmSegment>> idle;
    for (const auto &s : m_segments) {
        if (!s->busy.load(std::memory_order_acquire))
            idle.push_back(s);
    }
    if (idle.size() >= kMaxIdleSegments) {
        std::sort(idle.begin(), idle.end(), [](auto &a, auto &b) { return a->size < b->size; });
        const auto drop = idle.front();
        std::erase(m_segments, drop);
    }
    QString error;
    auto made = makeSegment(m_connection, bytes, &error);
    if (made)
        m_segments.push_back(made);
    return made;
}

GrabResult X11ScreenGrabber::grabShm(const QRect &r)
{
    xcb_connection_t *c = m_connection.c();
    if (!isRgb32(xcb_get_setup(c), m_connection.screen()->root_depth))
        return grabPlain(r);
    if (!m_prepared)
        prepareSegment();
    const std::size_t bytes = std::size_t(r.width()) * std::size_t(r.height()) * 4;
    const std::shared_ptr<ShmSegment> seg = freeSegment(bytes, !m_cold);
    if (!seg && m_cold)
        return grabPlain(r);
    if (!seg)
        return Failure(GrabFailure{GrabError::Failed, QStringLiteral("no shared memory")});
    xcb_generic_error_t *rawError = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, m_connection.root(), std::int16_t(r.x()), std::int16_t(r.y()),
                          std::uint16_t(r.width()), std::uint16_t(r.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, seg->seg, 0),
        &rawError));
    Reply<xcb_generic_error_t> error(rawError);
    if (!reply) {
        return Failure(GrabFailure{
            GrabError::Failed,
            QStringLiteral("shared-memory GetImage failed (error %1)").arg(error ? error->error_code : 0)});
    }
    seg->busy.store(true, std::memory_order_release);
    makeOpaque(reinterpret_cast<std::uint32_t *>(seg->data), std::size_t(r.width()) * r.height());
    return QImage(seg->data, r.width(), r.height(), r.width() * 4, QImage::Format_RGB32,
                  &releaseSegment, new std::shared_ptr<ShmSegment>(seg));
}

namespace {

// Pixels in a mapping of their own, freed with the image that wraps them.
struct MappedPixels
{
    void *data = nullptr;
    std::size_t bytes = 0;
};

void releaseMapped(void *info)
{
    auto *m = static_cast<MappedPixels *>(info);
    MemoryPages::unmapLarge(m->data, m->bytes);
    delete m;
}

} // namespace

GrabResult X11ScreenGrabber::grabPlain(const QRect &r)
{
    xcb_connection_t *c = m_connection.c();
    const std::uint8_t depth = m_connection.screen()->root_depth;
    if (!isRgb32(xcb_get_setup(c), depth)) {
        return Failure(GrabFailure{GrabError::Failed,
                                   QStringLiteral("unsupported screen depth %1").arg(depth)});
    }
    // 32-bit pixels pad no row: a strip's reply is its rows back to back.
    const std::size_t stride = std::size_t(r.width()) * 4;
    const std::size_t bytes = stride * std::size_t(r.height());
    auto *pixels = new MappedPixels{MemoryPages::mapLarge(bytes), bytes};
    if (!pixels->data) {
        delete pixels;
        return Failure(GrabFailure{GrabError::Failed, QStringLiteral("no memory for %1 × %2 pixels")
                                                          .arg(r.width())
                                                          .arg(r.height())});
    }
    // In strips small enough for the C library to answer each reply's buffer
    // from its heap, the same few buffers again and again: a fresh buffer
    // per reply would cost a fault per page. A few are asked for ahead, so
    // that the server writes the next while this side copies one.
    constexpr std::size_t kStripBytes = 120 * 1024;
    constexpr std::size_t kAhead = 8;
    const int rows = int(std::clamp<std::size_t>(kStripBytes / stride, 1, std::size_t(r.height())));
    const int count = (r.height() + rows - 1) / rows;
    std::vector<xcb_get_image_cookie_t> strips(std::size_t(count), xcb_get_image_cookie_t{});
    const auto ask = [&](int i) {
        const int y = i * rows;
        strips[std::size_t(i)] = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_connection.root(),
                                               std::int16_t(r.x()), std::int16_t(r.y() + y),
                                               std::uint16_t(r.width()),
                                               std::uint16_t(std::min(rows, r.height() - y)), ~0u);
    };
    int asked = 0;
    for (; asked < count && std::size_t(asked) < kAhead; ++asked)
        ask(asked);
    QString failure;
    for (int i = 0; i < count; ++i) {
        if (failure.isEmpty() && asked < count)
            ask(asked++);
        if (!failure.isEmpty()) {
            if (i < asked)
                xcb_discard_reply(c, strips[std::size_t(i)].sequence);
            continue;
        }
        const int y = i * rows;
        const std::size_t want = stride * std::size_t(std::min(rows, r.height() - y));
        xcb_generic_error_t *rawError = nullptr;
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c, strips[std::size_t(i)], &rawError));
        Reply<xcb_generic_error_t> error(rawError);
        if (!reply) {
            failure = QStringLiteral("GetImage failed (error %1)").arg(error ? error->error_code : 0);
        } else if (std::size_t(xcb_get_image_data_length(reply.get())) < want) {
            failure = QStringLiteral("short GetImage reply");
        } else {
            std::memcpy(static_cast<std::uint8_t *>(pixels->data) + stride * std::size_t(y),
                        xcb_get_image_data(reply.get()), want);
        }
    }
    if (!failure.isEmpty()) {
        releaseMapped(pixels);
        return Failure(GrabFailure{GrabError::Failed, failure});
    }
    makeOpaque(static_cast<std::uint32_t *>(pixels->data), std::size_t(r.width()) * r.height());
    return QImage(static_cast<uchar *>(pixels->data), r.width(), r.height(), qsizetype(stride),
                  QImage::Format_RGB32, &releaseMapped, pixels);
}

} // namespace x11
