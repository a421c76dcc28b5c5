#include "capture/shareablecontent.h"

#include "platform/platform.h"

#include <qcoro/qcorotask.h>

namespace {

QCoro::Task<ContentResult> fetchFromPlatform(Platform &platform)
{
    // Both lists are answered at once here; the window list is a few round
    // trips to the X server.
    co_return ShareableContent{platform.displays().displays(), platform.windowList().windows()};
}

} // namespace

ShareableContentCache::ShareableContentCache(Platform &platform)
    : ShareableContentCache(platform, [&platform] { return fetchFromPlatform(platform); })
{}

ShareableContentCache::ShareableContentCache(Platform &platform, Fetcher fetcher)
    : m_platform(platform), m_fetcher(std::move(fetcher))
{}

QCoro::Task<ContentResult> ShareableContentCache::content(QSet<std::uint32_t> required)
{
    if (m_cached && m_platform.clock().now() - m_cached->at < maxAge) {
        QSet<std::uint32_t> listed;
        for (const PlatformWindow &w : m_cached->content.windows)
            listed.insert(w.number);
        if (required.size() <= listed.size() && listed.contains(required)) {
            // A named copy: g++ 12 moves from a member named in `co_return`,
            // which emptied the cache for the next caller.
            ShareableContent copy = m_cached->content;
            co_return copy;
        }
    }
    // Held in a named local: g++ 12 loses the value of a temporary task in
    // `co_return co_await`.
    ContentResult fetched = co_await fetch();
    co_return fetched;
}

QCoro::Task<ContentResult> ShareableContentCache::fetch()
{
    if (m_pending) {
        const std::shared_ptr<Pending> joined = m_pending;
        co_await Join{joined.get()};
        ContentResult shared = *joined->result;
        co_return shared;
    }
    const auto pending = std::make_shared<Pending>();
    m_pending = pending;
    ++m_fetches;
    ContentResult result = co_await m_fetcher();
    if (result)
        m_cached = Cached{result.value(), m_platform.clock().now()};
    m_pending.reset();
    pending->result = result;
    // Waiters may start new fetches; each sees this one finished.
    for (std::coroutine_handle<> h : std::exchange(pending->waiters, {}))
        h.resume();
    co_return result;
}
