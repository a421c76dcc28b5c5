#include "platform/hotkeys.h"

int GlobalHotKeys::installHandler(Handler handler)
{
    const int handle = m_nextHandler++;
    m_handlers.emplace(handle, std::move(handler));
    return handle;
}

void GlobalHotKeys::removeHandler(int handle)
{
    m_handlers.erase(handle);
}

bool GlobalHotKeys::dispatch(HotKeyId id)
{
    // A handler may install or remove handlers while it runs; walk by key.
    int after = 0;
    while (true) {
        const auto it = m_handlers.upper_bound(after);
        if (it == m_handlers.end())
            return false;
        after = it->first;
        const Handler handler = it->second; // a copy: the entry may go away
        if (handler(id))
            return true;
    }
}
