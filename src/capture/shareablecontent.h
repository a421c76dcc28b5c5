#pragma once

#include "capture/captureerror.h"
#include "model/result.h"
#include "platform/clock.h"
#include "platform/displays.h"
#include "platform/windowlist.h"

#include <QList>
#include <QSet>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class Platform;

// What can be captured now: the displays and the windows on screen, front to
// back (this application's own included, marked as such).
struct ShareableContent
{
    // The platform's own display values.
    std::remove_cvref_t<decltype(std::declval<const Displays &>().displays())> displays;
    QList<PlatformWindow> windows;

    friend bool operator==(const ShareableContent &, const ShareableContent &) = default;
};

using ContentResult = Result<ShareableContent, CaptureFailure>;

// Listing what is on screen is the slow step of a capture, so one fetch serves
// every caller that asks while it runs, and its content serves later callers
// for 60 s as long as it lists every window they need. A failed fetch leaves
// the older content in place. Main thread only; it must outlive the captures
// that use it.
class ShareableContentCache
{
public:
    using Fetcher = std::function<QCoro::Task<ContentResult>()>;

    static constexpr Duration maxAge = std::chrono::seconds(60);

    // Fetches from the platform's display and window lists.
    explicit ShareableContentCache(Platform &platform);
    // Fetches with `fetcher` (tests), timing content with the platform's clock.
    ShareableContentCache(Platform &platform, Fetcher fetcher);
    ShareableContentCache(const ShareableContentCache &) = delete;
    ShareableContentCache &operator=(const ShareableContentCache &) = delete;

    // Cached content younger than 60 s that lists every window of `required`,
    // else a fresh fetch.
    [[nodiscard]] QCoro::Task<ContentResult> content(QSet<std::uint32_t> required);
    // A fresh fetch, or the one already running.
    [[nodiscard]] QCoro::Task<ContentResult> fetch();

    // Fetches started (not joined), for logs and tests.
    [[nodiscard]] int fetchCount() const { return m_fetches; }
    [[nodiscard]] bool isFetching() const { return m_pending != nullptr; }

private:
    struct Pending
    {
        std::optional<ContentResult> result;
        std::vector<std::coroutine_handle<>> waiters;
    };
    // Holds a plain pointer: g++ 12 may destroy a co_await operand twice, so
    // the awaiter must not own anything (the caller's copy keeps it alive).
    struct Join
    {
        Pending *pending;
        [[nodiscard]] bool await_ready() const noexcept { return pending->result.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { pending->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    struct Cached
    {
        ShareableContent content;
        Instant at;
    };

    Platform &m_platform;
    Fetcher m_fetcher;
    std::optional<Cached> m_cached;
    std::shared_ptr<Pending> m_pending;
    int m_fetches = 0;
};
