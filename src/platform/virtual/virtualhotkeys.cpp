/*
 * Keeps hot keys in a map from id to combination; registering passes three checks in turn, and a
 * press looks up the id and dispatches it.
 */
#include "platform/virtual/virtualhotkeys.h"

#include "platform/keytable.h"

std::int32_t VirtualHotKeys::registerHotKey(const KeyCombo &combo, HotKeyId id)
{
    // Refused registrations count too.
    ++m_registerCalls;
    // Same rules as the X11 backend: a key must have a position to be grabbed.
    if (KeyTable::xKeysFromVirtual(combo.keyCode).isEmpty())
        return HotKeyStatus::invalid;
    if (m_heldElsewhere.contains(combo))
        return HotKeyStatus::takenByAnotherClient;
    if (isRegistered(combo))
        return HotKeyStatus::alreadyRegistered;
    // An id that already had another combination gets this one instead.
    m_registered[id] = combo;
    return HotKeyStatus::ok;
}

void VirtualHotKeys::unregisterHotKey(HotKeyId id)
{
    m_registered.erase(id);
}

bool VirtualHotKeys::isRegistered(const KeyCombo &combo) const
{
    for (const auto &[id, c] : m_registered) {
        if (c == combo)
            return true;
    }
    return false;
}

bool VirtualHotKeys::press(const KeyCombo &combo)
{
    for (const auto &[id, c] : m_registered) {
        // At most one entry can match, since registerHotKey refuses a combination already in the
        // map.
        if (c == combo)
            return dispatch(id);
    }
    return false;
}
