#include "platform/x11/x11screengrabber.h"

#include "platform/memorypages.h"
#include "platform/x11/shmsegments.h"
#include "platform/x11/x11displays.h"
#include "platform/x11/xcbconnection.h"
#include "platform/x11/ximagepixels.h"

#include <QLoggingCategory>
#include <QPainter>

#include <qcoro/qcorotask.h>

#include <xcb/shm.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <optional>
#include <utility>

namespace x11 {

Q_DECLARE_LOGGING_CATEGORY(lcX11)

namespace {

// Keep at most this many idle segments: one per display plus a spare covers
// freezing every display again while the last run's images are still held.
constexpr std::size_t kMaxIdleSegments = 4;

std::size_t segmentBytes(const QRect &r)
{
    return r.isEmpty() ? 0 : std::size_t(r.width()) * std::size_t(r.height()) * 4;
}

// Holds the server for the requests of one grab, so that no other client
// draws between them: the picture is of one moment. Let go however the grab
// ends (an error, a short reply, a connection gone).
class ServerHeld
{
public:
    explicit ServerHeld(xcb_connection_t *c) : m_c(c) { xcb_grab_server(m_c); }
    ~ServerHeld()
    {
        xcb_ungrab_server(m_c);
        xcb_flush(m_c);
    }
    ServerHeld(const ServerHeld &) = delete;
    ServerHeld &operator=(const ServerHeld &) = delete;

private:
    xcb_connection_t *m_c;
};

void releaseSegment(void *info)
{
    auto *held = static_cast<std::shared_ptr<ShmSegment> *>(info);
    (*held)->busy.store(false, std::memory_order_release);
    delete held;
}

} // namespace

X11ScreenGrabber::X11ScreenGrabber(XcbConnection &connection, X11Displays &displays)
    : m_connection(connection)
    , m_displays(displays)
    , m_useShm(connection.hasShm())
    , m_maker(std::make_unique<SegmentMaker>(connection.displayName(), &m_events, [this] { makerIdle(); }))
{
}

X11ScreenGrabber::~X11ScreenGrabber() = default;

void X11ScreenGrabber::setUseShm(bool use)
{
    m_useShm = use && m_connection.hasShm();
    if (!m_useShm)
        stopSegments();
}

void X11ScreenGrabber::stopSegments()
{
    m_useShm = false;
    m_maker->cancel();
    m_segments.clear();
    // A request dropped before the maker took it up tells nothing: whoever
    // waits for the segments is told here.
    if (!m_whenReady.empty() && !m_maker->isBusy())
        QMetaObject::invokeMethod(&m_events, [this] { makerIdle(); }, Qt::QueuedConnection);
}

void X11ScreenGrabber::releaseMemory()
{
    // A segment that an image still holds goes with the image.
    m_maker->cancel();
    m_segments.clear();
    m_cold = true;
    if (!m_whenReady.empty() && !m_maker->isBusy())
        QMetaObject::invokeMethod(&m_events, [this] { makerIdle(); }, Qt::QueuedConnection);
}

void X11ScreenGrabber::warmAgain(std::function<void()> ready)
{
    m_cold = false;
    if (ready)
        m_whenReady.push_back(std::move(ready));
    if (m_useShm && isRgb32(xcb_get_setup(m_connection.c()), m_connection.screen()->root_depth)) {
        adoptSegments();
        if (!freeSegment(segmentBytes(largestDisplayPixels())))
            askForSegment(QRect());
    }
    if (!m_whenReady.empty() && !m_maker->isBusy())
        QMetaObject::invokeMethod(&m_events, [this] { makerIdle(); }, Qt::QueuedConnection);
}

bool X11ScreenGrabber::waitForSegments(std::chrono::milliseconds limit)
{
    const bool idle = m_maker->waitUntilIdle(limit);
    adoptSegments();
    return idle;
}

void X11ScreenGrabber::makerIdle()
{
    adoptSegments();
    if (m_maker->isBusy())
        return; // told again when it is done
    const auto ready = std::exchange(m_whenReady, {});
    for (const auto &f : ready)
        f();
}

void X11ScreenGrabber::adoptSegments()
{
    if (const auto failure = m_maker->takeFailure()) {
        // As when the server refuses a grab into shared memory: the plain
        // road from now on.
        qCWarning(lcX11).noquote() << "grabs go without shared memory:" << *failure;
        m_useShm = false;
        m_segments.clear();
        return;
    }
    for (std::shared_ptr<ShmSegment> &made : m_maker->take()) {
        if (!m_useShm || m_cold)
            continue; // let go: released or given up meanwhile
        // Drop idle segments beyond the limit (the smallest first: they are
        // the least likely to fit the next full-display freeze).
        std::vector<std::shared_ptr<ShmSegment>> idle;
        for (const auto &s : m_segments)
            if (!s->busy.load(std::memory_order_acquire))
                idle.push_back(s);
        if (idle.size() >= kMaxIdleSegments) {
            const auto smallest = std::min_element(idle.begin(), idle.end(),
                                                   [](const auto &a, const auto &b) { return a->size < b->size; });
            std::erase(m_segments, *smallest);
        }
        m_segments.push_back(std::move(made));
    }
}

void X11ScreenGrabber::askForSegment(const QRect &needed)
{
    // One at a time: a segment on its way serves the grab after this one.
    if (m_maker->isBusy())
        return;
    QRect fill = largestDisplayPixels();
    if (segmentBytes(needed) > segmentBytes(fill))
        fill = needed;
    m_maker->request(segmentBytes(fill), fill);
}

QCoro::Task<GrabResult> X11ScreenGrabber::freezeDisplay(std::uint32_t displayId)
{
    const QList<PlatformDisplay> displays = m_displays.displays();
    const auto display = std::find_if(displays.begin(), displays.end(),
                                      [&](const PlatformDisplay &d) { return d.id == displayId; });
    if (display == displays.end())
        co_return Failure(GrabFailure{GrabError::DisplayNotFound, {}});
    co_return grabPixels(m_displays.space().places().value(display - displays.begin()).pixels);
}

QRect X11ScreenGrabber::largestDisplayPixels() const
{
    const QRect rootRect(QPoint(0, 0), m_connection.rootSize());
    QRect largest;
    for (const DevicePlace &d : m_displays.space().places()) {
        const QRect pixels = d.pixels.intersected(rootRect);
        if (segmentBytes(pixels) > segmentBytes(largest))
            largest = pixels;
    }
    return largest;
}

QCoro::Task<GrabResult> X11ScreenGrabber::grabArea(Rect global, double scale)
{
    const Rect area = global.standardized();
    if (area.isNull() || !area.isFinite() || !(scale > 0))
        co_return Failure(GrabFailure{GrabError::EmptyArea, {}});
    // The area on its display, from the display's top-left corner, which
    // lies at the same place in logical and device pixels.
    const std::optional<DevicePlace> place = m_displays.space().placeOf(area);
    const QPoint corner = place ? place->pixels.topLeft() : QPoint();
    const double own = place && place->scale > 0 ? place->scale : 1;
    const Rect local = area.offsetBy(-corner.x(), -corner.y());
    // The device pixels under the area, rounded outwards.
    const double x0 = std::floor(local.minX() * own), y0 = std::floor(local.minY() * own);
    const double x1 = std::ceil(local.maxX() * own), y1 = std::ceil(local.maxY() * own);
    if (x1 - x0 < 1 || y1 - y0 < 1 || x1 - x0 > 1e5 || y1 - y0 > 1e5)
        co_return Failure(GrabFailure{GrabError::EmptyArea, {}});
    GrabResult r = grabPixels(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)).translated(corner));
    if (!r.ok() || scale == own)
        co_return r;
    // Another scale: resample to the size that rounding the area at it gives.
    const QSize want(int(std::ceil(local.maxX() * scale) - std::floor(local.minX() * scale)),
                     int(std::ceil(local.maxY() * scale) - std::floor(local.minY() * scale)));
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
    const QRect rootRect(QPoint(0, 0), m_connection.rootSize());
    const QRect inside = rootPixels.intersected(rootRect);
    GrabResult part = inside.isEmpty() ? GrabResult(QImage())
        : m_useShm                     ? grabShm(inside)
                                       : grabPlain(inside);
    if (!part.ok() && m_useShm) {
        // A server that refuses shared memory now (a remote one, or no room)
        // still answers a plain request.
        stopSegments();
        part = grabPlain(inside);
    }
    if (!part.ok())
        return part;
    const double scale = m_displays.space().scaleOf(QRectF(rootPixels));
    if (inside == rootPixels) {
        part->setDevicePixelRatio(scale);
        return part;
    }
    // Off the screen is black.
    QImage out(rootPixels.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    if (!inside.isEmpty()) {
        QPainter p(&out);
        p.drawImage(inside.topLeft() - rootPixels.topLeft(), *part);
    }
    out.setDevicePixelRatio(scale);
    return out;
}

std::shared_ptr<ShmSegment> X11ScreenGrabber::freeSegment(std::size_t bytes) const
{
    std::shared_ptr<ShmSegment> best;
    for (const auto &s : m_segments) {
        if (!s->busy.load(std::memory_order_acquire) && s->size >= bytes && (!best || s->size < best->size))
            best = s;
    }
    return best;
}

GrabResult X11ScreenGrabber::grabShm(const QRect &r)
{
    if (!isRgb32(xcb_get_setup(m_connection.c()), m_connection.screen()->root_depth))
        return grabPlain(r);
    adoptSegments();
    if (!m_useShm)
        return grabPlain(r); // given up while adopting
    const std::shared_ptr<ShmSegment> seg = freeSegment(segmentBytes(r));
    if (!seg) {
        if (!m_cold)
            askForSegment(r);
        return grabPlain(r);
    }
    // Through the connection that attached the segment: the server's mapping
    // of it, made and filled once, is that attachment's.
    xcb_connection_t *c = seg->connection->get();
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
    // Several requests: nothing may be drawn between them.
    std::optional<ServerHeld> held;
    if (count > 1)
        held.emplace(c);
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
    held.reset(); // every reply is in
    if (!failure.isEmpty()) {
        releaseMapped(pixels);
        return Failure(GrabFailure{GrabError::Failed, failure});
    }
    makeOpaque(static_cast<std::uint32_t *>(pixels->data), std::size_t(r.width()) * r.height());
    return QImage(static_cast<uchar *>(pixels->data), r.width(), r.height(), qsizetype(stride),
                  QImage::Format_RGB32, &releaseMapped, pixels);
}

} // namespace x11
