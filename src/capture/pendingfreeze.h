#pragma once

#include "capture/frozenscreen.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// One display's freeze of a run, shared by the run (which settles it) and a
// confirmation (which waits for it). The identity of the object tells one
// run's freeze from the next run's.
class PendingFreeze
{
public:
    [[nodiscard]] bool isDone() const { return m_done; }
    // The still once done; none when the freeze failed.
    [[nodiscard]] const std::optional<FrozenScreen> &still() const { return m_still; }

    // Runs `f` when done (at once when already done).
    void whenDone(std::function<void()> f)
    {
        if (m_done)
            f();
        else
            m_waiters.push_back(std::move(f));
    }

    void finish(std::optional<FrozenScreen> still)
    {
        if (m_done)
            return;
        m_done = true;
        m_still = std::move(still);
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        for (auto &f : waiters)
            f();
    }

private:
    bool m_done = false;
    std::optional<FrozenScreen> m_still;
    std::vector<std::function<void()>> m_waiters;
};
