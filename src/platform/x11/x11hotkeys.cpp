/*
 * Registers key combinations with the X server and reports their presses. registerHotKey() turns a
 * combination into X keycodes and a modifier mask, grabs them and records them in m_grabs;
 * handleEvent() later looks up each press in that record. Both rely on m_masks, which is read from
 * the server's modifier map at construction and again when the mapping changes. Requests that wait
 * for an answer share their socket with the events, so a registration that reached the server ends
 * by queueing a read of the event queue. The same connection also serves to name keys by the
 * layout and to list the combinations the server keeps.
 */
#include "platform/x11/x11hotkeys.h"

#include "platform/x11/desktopshortcuts.h"

#include "model/keynames.h"
#include "platform/inputtime.h"
#include "platform/layoutnames.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cstdlib>

static Q_LOGGING_CATEGORY(lc, "tobrinel.hotkeys", QtInfoMsg)

namespace {

// Keysyms that tell which ModN bit a modifier key sets.
constexpr xcb_keysym_t numLockSym = 0xff7f;
constexpr xcb_keysym_t altLSym = 0xffe9, altRSym = 0xffea;
constexpr xcb_keysym_t superLSym = 0xffeb, superRSym = 0xffec;

// The core protocol's BadAccess: the server's answer to a grab of a key and modifier state that
// another client has grabbed already.
constexpr std::uint8_t badAccess = 10;

// The instance whose layout names the keys.
const X11HotKeys *namingKeys = nullptr;

} // namespace

// When the connection fails, m_connection stays null; registering then answers noDisplay, and the
// other methods return early or find nothing.
X11HotKeys::X11HotKeys(const QByteArray &displayName, QObject *parent) : GlobalHotKeys(parent)
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        qCWarning(lc) << "no X display for global hot keys" << displayName;
        // xcb_connect() returns an object even on failure, and it has to be released like a
        // working one.
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    const xcb_setup_t *setup = xcb_get_setup(c);
    m_minKey = setup->min_keycode;
    m_maxKey = setup->max_keycode;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Steps to the screen that the display name selects: ":0.1" gives screenNumber 1, so one step
    // from the first root.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    // Needed before readModifierMap(), which looks up the keysyms of the modifier keys in it.
    m_symbols = xcb_key_symbols_alloc(c);
    readModifierMap();
    namingKeys = this;
    KeyNames::setNamer([this](quint32 key) { return keyNameOnLayout(key); });

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11HotKeys::readEvents);
}

X11HotKeys::~X11HotKeys()
{
    // The namer holds a pointer to this instance, so it must go with it; if a later instance has
    // taken over the naming, its namer stays.
    if (namingKeys == this) {
        namingKeys = nullptr;
        KeyNames::setNamer({});
    }
    if (!m_connection)
        return;
    // The notifier watches the connection's descriptor, so it goes before the disconnect closes
    // that.
    m_notifier.reset();
    for (const auto &[id, g] : m_grabs) {
        for (std::uint8_t key : g.keys)
            ungrab(key, g.modifiers, g.variants);
    }
    xcb_flush(m_connection);
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

QString X11HotKeys::keyNameOnLayout(quint32 virtualKey) const
{
    if (!m_symbols)
        return {};
    // The first two columns of the server's map: what the key types in the
    // first group without a modifier and with Shift.
    return LayoutNames::nameOnLayout(virtualKey, [this](quint32 x, int level) -> std::uint32_t {
        // A key outside the server's range has no entry in the map; 0 is X's NoSymbol.
        return x >= m_minKey && x <= m_maxKey ? xcb_key_symbols_get_keysym(m_symbols, xcb_keycode_t(x), level) : 0;
    });
}

// Finds out which ModN bits stand for Num Lock, Alt and Super on this server, since the protocol
// fixes none of them.
void X11HotKeys::readModifierMap()
{
    KeyTable::XModifierMasks masks;
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply || !m_symbols) {
        std::free(reply);
        m_masks = masks; // the usual layout
        return;
    }
    // Without a Num Lock key on any ModN the mask stays 0, while Alt and Super keep their defaults
    // when not found.
    masks.numLock = 0;
    std::uint16_t alt = 0, super = 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // Mod1 to Mod5; Shift, Lock and Control are fixed.
    for (int mod = 3; mod < 8; ++mod) {
        for (int k = 0; k < perModifier; ++k) {
            // The reply is eight rows of perModifier keycodes. With 4 per row, Mod2 (mod 4) has
            // entries 16 to 19 and the bit 1 << 4 = 0x10. Unused places in a row hold 0.
            const xcb_keycode_t code = codes[mod * perModifier + k];
            if (code == 0)
                continue;
            for (int col = 0; col < 2; ++col) {
                const xcb_keysym_t sym = xcb_key_symbols_get_keysym(m_symbols, code, col);
                const std::uint16_t bit = std::uint16_t(1u << mod);
                // The first ModN that carries a key of the kind wins; later ones do not replace
                // it.
                if (sym == numLockSym && !masks.numLock)
                    masks.numLock = bit;
                else if ((sym == altLSym || sym == altRSym) && !alt)
                    alt = bit;
                else if ((sym == superLSym || sym == superRSym) && !super)
                    super = bit;
            }
        }
    }
    std::free(reply);
    if (alt)
        masks.alt = alt;
    if (super)
        masks.super = super;
    m_masks = masks;
}

// All or nothing for one key: the requests for all variants are sent first and their answers
// collected afterwards, which saves waiting for the server once per variant.
bool X11HotKeys::grab(std::uint8_t key, std::uint16_t modifiers, const QList<std::uint16_t> &variants,
                      std::int32_t *error)
{
    QList<xcb_void_cookie_t> cookies;
    for (std::uint16_t v : variants)
        cookies << xcb_grab_key_checked(m_connection, 1, m_root, modifiers | v, key,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool ok = true;
    for (const xcb_void_cookie_t &cookie : cookies) {
        // Each cookie is checked even after a refusal, because every error has to be fetched and
        // freed; only the first one's code is reported.
        if (xcb_generic_error_t *e = xcb_request_check(m_connection, cookie)) {
            if (ok && error)
                *error = e->error_code;
            ok = false;
            std::free(e);
        }
    }
    if (!ok) {
        // Only our own grabs go: ungrabbing one that another client holds does nothing.
        ungrab(key, modifiers, variants);
    }
    return ok;
}

// Only queues the requests; the callers flush them.
void X11HotKeys::ungrab(std::uint8_t key, std::uint16_t modifiers, const QList<std::uint16_t> &variants)
{
    for (std::uint16_t v : variants)
        xcb_ungrab_key(m_connection, key, m_root, modifiers | v);
}

std::int32_t X11HotKeys::registerHotKey(const KeyCombo &combo, HotKeyId id)
{
    if (!m_connection)
        return HotKeyStatus::noDisplay;
    QList<std::uint8_t> keys;
    for (quint32 x : KeyTable::xKeysFromVirtual(combo.keyCode)) {
        if (x >= m_minKey && x <= m_maxKey)
            keys << std::uint8_t(x);
    }
    if (keys.isEmpty())
        return HotKeyStatus::invalid;
    const std::uint16_t modifiers = KeyTable::xModifiers(combo.modifiers, m_masks);
    // The server refuses only other clients' grabs, so a second hot key of our own on the same
    // main key and modifiers has to be caught here.
    for (const auto &[otherId, g] : m_grabs) {
        if (otherId != id && g.keys.first() == keys.first() && g.modifiers == modifiers)
            return HotKeyStatus::alreadyRegistered;
    }
    // An id that is registered again loses its old grabs first, and does not get them back if the
    // new combination is refused.
    unregisterHotKey(id);

    Grab g{combo, modifiers, {}, KeyTable::lockVariants(m_masks)};
    std::int32_t error = HotKeyStatus::ok;
    if (!grab(keys.first(), modifiers, g.variants, &error)) {
        xcb_flush(m_connection);
        drainLater();
        qCInfo(lc) << "grab refused" << combo.displayString() << "X error" << error;
        // Error 10 becomes takenByAnotherClient; other X error codes reach the caller unchanged.
        return error == badAccess ? HotKeyStatus::takenByAnotherClient : error;
    }
    g.keys << keys.first();
    // Other keys at the same position (F13 where Print Screen is) come along
    // when they can; the hot key stands on its main key.
    for (qsizetype i = 1; i < keys.size(); ++i) {
        if (grab(keys[i], modifiers, g.variants, nullptr))
            g.keys << keys[i];
    }
    xcb_flush(m_connection);
    m_grabs[id] = std::move(g);
    drainLater();
    return HotKeyStatus::ok;
}

void X11HotKeys::unregisterHotKey(HotKeyId id)
{
    const auto it = m_grabs.find(id);
    if (it == m_grabs.end())
        return;
    // Uses the modifiers and variants stored with the grab, not the current m_masks, which may
    // have changed since.
    for (std::uint8_t key : it->second.keys)
        ungrab(key, it->second.modifiers, it->second.variants);
    xcb_flush(m_connection);
    m_grabs.erase(it);
}

QList<SystemShortcut> X11HotKeys::desktopShortcuts() const
{
    return serverShortcuts() + DesktopShortcuts::read();
}

QList<SystemShortcut> X11HotKeys::serverShortcuts() const
{
    // Keymaps with the "srvrkeys" option give Ctrl+Alt+F1..F12 the server's
    // own console-switching action: the server takes those presses before any
    // client, grabs included.
    constexpr xcb_keysym_t switchVt1 = 0x1008FE01, switchVt12 = 0x1008FE0C;
    QList<SystemShortcut> out;
    if (!m_connection)
        return out;
    // Both ends count: keycodes 8 to 255 make 248, which fits the request's 8-bit count.
    const int count = m_maxKey - m_minKey + 1;
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, m_minKey, std::uint8_t(count)), nullptr);
    if (!reply)
        return out;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perKey = reply->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(reply);
    const KeyCombo::Modifiers ctrlAlt = KeyCombo::Modifiers::command | KeyCombo::Modifiers::option;
    // The second condition keeps the reads inside the reply should it hold fewer keysyms than
    // asked for.
    for (int k = 0; k < count && (k + 1) * perKey <= total; ++k) {
        const auto key = KeyTable::virtualKeyFromX(quint32(m_minKey + k));
        if (!key)
            continue;
        for (int col = 0; col < perKey; ++col) {
            const xcb_keysym_t sym = syms[k * perKey + col];
            // The twelve keysyms are consecutive, so 0x1008FE03 names terminal 3. One match per
            // key is enough: the break avoids listing it again for further columns.
            if (sym >= switchVt1 && sym <= switchVt12) {
                out << SystemShortcut{KeyCombo{*key, ctrlAlt},
                                      QStringLiteral("Switch to virtual terminal %1").arg(sym - switchVt1 + 1)};
                break;
            }
        }
    }
    std::free(reply);
    return out;
}

// The read is queued, so hot keys found by it are dispatched from the event loop and not in the
// middle of a registration.
void X11HotKeys::drainLater()
{
    // Waiting for a reply reads the socket too, and events read then sit in
    // xcb's queue where the socket notifier cannot see them.
    QMetaObject::invokeMethod(this, &X11HotKeys::readEvents, Qt::QueuedConnection);
}

void X11HotKeys::readEvents()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t *e = xcb_poll_for_event(m_connection)) {
        handleEvent(e);
        std::free(e);
    }
    // Polling returns null for a broken connection as well as for an empty queue. The notifier is
    // switched off because a closed socket stays readable and would wake the loop without end.
    if (xcb_connection_has_error(m_connection)) {
        qCWarning(lc) << "lost the X connection of the global hot keys";
        m_notifier->setEnabled(false);
    }
}

void X11HotKeys::handleEvent(const xcb_generic_event_t *event)
{
    // The top bit only marks events sent by another client with SendEvent.
    switch (event->response_type & 0x7f) {
    case XCB_KEY_RELEASE: {
        const auto *r = reinterpret_cast<const xcb_key_release_event_t *>(event);
        m_lastReleaseKey = r->detail;
        m_lastReleaseTime = r->time;
        return;
    }
    case XCB_KEY_PRESS: {
        const auto *p = reinterpret_cast<const xcb_key_press_event_t *>(event);
        // A release of key 38 at time 5000 followed by its press at 5000 is dropped; a press at
        // 5001 counts.
        if (p->detail == m_lastReleaseKey && p->time == m_lastReleaseTime)
            return; // auto-repeat
        const std::uint16_t locks = m_masks.capsLock | m_masks.numLock;
        // The low byte holds the modifiers; the bits above it are pointer buttons and the keyboard
        // group. With Num Lock on 0x10, Ctrl gives 0x14, which becomes 0x04 and matches the grab's
        // stored modifiers.
        const std::uint16_t state = p->state & 0xff & ~locks;
        for (const auto &[id, g] : m_grabs) {
            if (g.modifiers == state && g.keys.contains(p->detail)) {
                const HotKeyId hit = id; // dispatch may change m_grabs
                // The keyboard its action asks for goes by this press.
                inputtime::note(p->time);
                // The return must follow at once: a changed m_grabs may have invalidated the
                // loop's iterator and `g`.
                dispatch(hit);
                return;
            }
        }
        return;
    }
    case XCB_MAPPING_NOTIFY: {
        auto *m = reinterpret_cast<xcb_mapping_notify_event_t *>(const_cast<xcb_generic_event_t *>(event));
        // The symbols are refreshed first, because both readModifierMap() and the key names look
        // keys up in them.
        if (m_symbols)
            xcb_refresh_keyboard_mapping(m_symbols, m);
        if (m->request == XCB_MAPPING_MODIFIER || m->request == XCB_MAPPING_KEYBOARD)
            readModifierMap();
        if (m->request == XCB_MAPPING_KEYBOARD)
            KeyNames::layoutChanged();
        return;
    }
    default:
        return;
    }
}
