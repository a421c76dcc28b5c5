#pragma once

#include "model/keycombo.h"
#include "platform/hotkeys.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// One registry of global hot keys. Callers hand it a text id, a combination
// and an action; it registers the combination with the system under its own
// signature and runs the action when the hot key is pressed. Several centres
// share one GlobalHotKeys; each takes only presses carrying its signature and
// passes the others on. Main thread only.
class HotKeyCenter
{
public:
    // What a registration came to: live, or refused with the system's status.
    struct Registration
    {
        bool isActive = true;
        std::int32_t status = 0;

        [[nodiscard]] static Registration active() { return {true, 0}; }
        [[nodiscard]] static Registration failed(std::int32_t status) { return {false, status}; }
        friend bool operator==(const Registration &, const Registration &) = default;
    };

    using Action = std::function<void()>;

    // The four characters of `code`, the first in the most significant byte.
    [[nodiscard]] static constexpr std::uint32_t signatureOf(const char (&code)[5])
    {
        return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16
             | std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
    }

    HotKeyCenter(GlobalHotKeys &hotKeys, std::uint32_t signature);
    HotKeyCenter(const HotKeyCenter &) = delete;
    HotKeyCenter &operator=(const HotKeyCenter &) = delete;
    // Gives every hot key back and stops listening.
    ~HotKeyCenter();

    // Replaces the id's earlier registration. No combination: the id is left
    // without a hot key and the answer is active.
    Registration registerHotKey(const QString &id, const std::optional<KeyCombo> &combo, Action action);
    void unregisterHotKey(const QString &id);
    // Every hot key of this centre; the numbers already used stay used.
    void unregisterAll();
    // A press as the system delivers it: runs the entry's action when the id
    // is this centre's and live. Answers whether it ran one.
    bool handle(HotKeyId id);

    [[nodiscard]] std::uint32_t signature() const { return m_signature; }
    [[nodiscard]] std::uint32_t nextNumber() const { return m_nextNumber; }
    [[nodiscard]] bool hasHandler() const { return m_handler != 0; }
    // The live hot key of an id: its number and combination.
    [[nodiscard]] std::optional<std::pair<std::uint32_t, KeyCombo>> registration(const QString &id) const;
    [[nodiscard]] QStringList registeredIds() const;

private:
    struct Entry
    {
        QString id;
        KeyCombo combo;
        Action action;
    };

    QPointer<GlobalHotKeys> m_hotKeys;
    const std::uint32_t m_signature;
    std::map<std::uint32_t, Entry> m_entries;
    std::uint32_t m_nextNumber = 1;
    int m_handler = 0; // 0: none installed yet
};
