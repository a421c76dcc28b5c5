/*
 * Keeps a map from numbers to ids, combinations and actions in step with the hot keys registered
 * at the shared GlobalHotKeys. The first registration with a combination installs one handler,
 * which stays until destruction. Each press comes back through it to handle, which finds the entry
 * by number.
 */
#include "hotkeys/hotkeycenter.h"

HotKeyCenter::HotKeyCenter(GlobalHotKeys &hotKeys, std::uint32_t signature)
    : m_hotKeys(&hotKeys), m_signature(signature)
{
}

HotKeyCenter::~HotKeyCenter()
{
    unregisterAll();
    // The QPointer is null once the GlobalHotKeys object is gone, so nothing is called on it then.
    if (m_hotKeys && m_handler != 0)
        m_hotKeys->removeHandler(m_handler);
}

HotKeyCenter::Registration HotKeyCenter::registerHotKey(const QString &id,
                                                        const std::optional<KeyCombo> &combo,
                                                        Action action)
{
    // Runs before anything can fail, so a refused combination leaves the id without its earlier
    // hot key.
    unregisterHotKey(id);
    if (!combo)
        return Registration::active();
    if (!m_hotKeys)
        return Registration::failed(HotKeyStatus::noDisplay);
    if (m_handler == 0)
        m_handler = m_hotKeys->installHandler([this](HotKeyId hk) { return handle(hk); });

    const std::int32_t status = m_hotKeys->registerHotKey(*combo, HotKeyId{m_signature, m_nextNumber});
    if (status != HotKeyStatus::ok)
        return Registration::failed(status);
    m_entries.emplace(m_nextNumber, Entry{id, *combo, std::move(action)});
    // Advances only on success: if 2 is refused, the next attempt uses 2 again.
    ++m_nextNumber;
    return Registration::active();
}

void HotKeyCenter::unregisterHotKey(const QString &id)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.id == id) {
            if (m_hotKeys)
                m_hotKeys->unregisterHotKey(HotKeyId{m_signature, it->first});
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

void HotKeyCenter::unregisterAll()
{
    if (m_hotKeys) {
        for (const auto &[number, entry] : m_entries)
            m_hotKeys->unregisterHotKey(HotKeyId{m_signature, number});
    }
    m_entries.clear();
}

bool HotKeyCenter::handle(HotKeyId id)
{
    if (id.signature != m_signature)
        return false;
    // A press arriving after its entry was dropped finds nothing and is passed on.
    const auto it = m_entries.find(id.number);
    if (it == m_entries.end())
        return false;
    // A copy: the action may register or unregister and so drop the entry.
    const Action action = it->second.action;
    if (action)
        action();
    return true;
}

std::optional<std::pair<std::uint32_t, KeyCombo>> HotKeyCenter::registration(const QString &id) const
{
    for (const auto &[number, entry] : m_entries) {
        if (entry.id == id)
            return std::pair{number, entry.combo};
    }
    return std::nullopt;
}

QStringList HotKeyCenter::registeredIds() const
{
    // Ids follow the map's ascending numbers, so registering an id again moves it to the end.
    QStringList ids;
    for (const auto &[number, entry] : m_entries)
        ids << entry.id;
    return ids;
}
