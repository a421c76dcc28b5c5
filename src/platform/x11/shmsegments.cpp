#include "platform/x11/shmsegments.h"

#include "platform/memorypages.h"

#include <QObject>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <utility>

namespace x11 {

ShmSegment::~ShmSegment()
{
    if (seg && connection) {
        xcb_shm_detach(connection->get(), seg);
        xcb_flush(connection->get());
    }
    if (data)
        shmdt(data);
}

SegmentMaker::SegmentMaker(QByteArray displayName, QObject *context, std::function<void()> whenIdle)
    : m_displayName(std::move(displayName)), m_context(context), m_whenIdle(std::move(whenIdle))
{
}

SegmentMaker::~SegmentMaker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        m_waiting.reset();
        m_dropInHand.store(true, std::memory_order_relaxed);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SegmentMaker::request(std::size_t bytes, const QRect &fill)
{
    if (bytes == 0)
        return;
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiting && m_waiting->bytes >= bytes)
            return;
        m_waiting = Job{bytes, fill};
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_wake.notify_all();
}

void SegmentMaker::cancel()
{
    std::vector<std::shared_ptr<ShmSegment>> dropped;
    {
        const std::lock_guard lock(m_mutex);
        ++m_generation;
        m_waiting.reset();
        m_dropInHand.store(true, std::memory_order_relaxed);
        dropped.swap(m_made);
        m_failure.reset();
    }
    // Detached outside the lock.
}

std::vector<std::shared_ptr<ShmSegment>> SegmentMaker::take()
{
    std::vector<std::shared_ptr<ShmSegment>> out;
    const std::lock_guard lock(m_mutex);
    out.swap(m_made);
    return out;
}

std::optional<QString> SegmentMaker::takeFailure()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_failure, std::nullopt);
}

bool SegmentMaker::isBusy() const
{
    const std::lock_guard lock(m_mutex);
    return m_working || m_waiting.has_value();
}

bool SegmentMaker::waitUntilIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, limit, [&] { return !m_working && !m_waiting; });
}

void SegmentMaker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || m_waiting.has_value(); });
        if (m_quit)
            break;
        const Job job = *m_waiting;
        m_waiting.reset();
        m_working = true;
        const std::uint64_t generation = m_generation;
        m_dropInHand.store(false, std::memory_order_relaxed);
        lock.unlock();

        QString error;
        std::shared_ptr<ShmSegment> made = make(job, &error);

        lock.lock();
        m_working = false;
        const bool current = generation == m_generation && !m_quit;
        if (current && made)
            m_made.push_back(made);
        else if (current)
            m_failure = error;
        const bool idle = !m_waiting;
        if (idle)
            m_idle.notify_all();
        if (idle && !m_quit)
            QMetaObject::invokeMethod(m_context, m_whenIdle, Qt::QueuedConnection);
        // A dropped segment is detached outside the lock.
        lock.unlock();
        made.reset();
        lock.lock();
    }
    lock.unlock();
    m_connection.reset();
}

std::shared_ptr<XcbHandle> SegmentMaker::connection(QString *error)
{
    if (m_connection || m_connectionFailed)
        return m_connection;
    int screen = 0;
    xcb_connection_t *c = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), &screen);
    auto handle = std::make_shared<XcbHandle>(c);
    Reply<xcb_shm_query_version_reply_t> shm;
    if (!xcb_connection_has_error(c))
        shm.reset(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!shm) {
        m_connectionFailed = true;
        *error = QStringLiteral("no second connection with shared memory to the X server");
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    m_connection = std::move(handle);
    return m_connection;
}

std::shared_ptr<ShmSegment> SegmentMaker::make(const Job &job, QString *error)
{
    const std::shared_ptr<XcbHandle> handle = connection(error);
    if (!handle)
        return nullptr;
    xcb_connection_t *c = handle->get();
    const int id = shmget(IPC_PRIVATE, job.bytes, IPC_CREAT | 0600);
    if (id < 0) {
        *error = QStringLiteral("shmget: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    void *addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void *>(-1)) {
        *error = QStringLiteral("shmat: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    auto s = std::make_shared<ShmSegment>();
    s->connection = handle;
    s->data = static_cast<std::uint8_t *>(addr);
    s->size = job.bytes;
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    Reply<xcb_generic_error_t> attachError(
        xcb_request_check(c, xcb_shm_attach_checked(c, seg, std::uint32_t(id), 0)));
    // Marked for removal now: it goes once both sides have detached, even if
    // this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (attachError) {
        *error = QStringLiteral("the X server cannot attach shared memory (error %1)").arg(attachError->error_code);
        return nullptr;
    }
    s->seg = seg;

    // The server writes from the first row on while this side makes its own
    // pages from the last one back: each page is made once, by whichever
    // side reaches it first, and all are then ready on both sides. In bands
    // of some 2 MB, each a request of its own: the server goes on serving
    // other programs between them, where one request for the whole display
    // would hold it for a third of a second on a virtual machine.
    const QRect fill = job.fill;
    std::vector<xcb_shm_get_image_cookie_t> bands;
    if (!fill.isEmpty() && std::size_t(fill.width()) * std::size_t(fill.height()) * 4 <= job.bytes) {
        const std::size_t line = std::size_t(fill.width()) * 4;
        const int rows = int(std::clamp<std::size_t>((std::size_t(2) << 20) / line, 1, std::size_t(fill.height())));
        for (int y = 0; y < fill.height(); y += rows) {
            const int h = std::min(rows, fill.height() - y);
            bands.push_back(xcb_shm_get_image(c, m_root, std::int16_t(fill.x()), std::int16_t(fill.y() + y),
                                              std::uint16_t(fill.width()), std::uint16_t(h), ~0u,
                                              XCB_IMAGE_FORMAT_Z_PIXMAP, seg, std::uint32_t(line * std::size_t(y))));
        }
        xcb_flush(c);
    }
    const bool touched = MemoryPages::touch(addr, job.bytes, true, m_dropInHand);
    // Every answer awaited, also when dropped: the server is done with the
    // segment before it goes.
    bool filled = true;
    for (const xcb_shm_get_image_cookie_t &band : bands) {
        xcb_generic_error_t *rawError = nullptr;
        Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, band, &rawError));
        std::free(rawError);
        filled = filled && reply;
    }
    // Nobody reads this connection's events: what the server queued for it
    // (errors of requests that expect no answer, such as a detach) goes here.
    while (xcb_generic_event_t *event = xcb_poll_for_event(c))
        std::free(event);
    if (!filled && touched) {
        *error = QStringLiteral("the X server did not fill the shared memory");
        return nullptr;
    }
    if (!touched)
        return nullptr;
    return s;
}

} // namespace x11
