#pragma once

#include "model/json.h"

#include <QSet>
#include <QString>

// The key that, held or pressed in the capture overlay, keeps a selection
// for adjusting: an ordinary key, or the Alt (option) or fn key. The fn
// key is only ever read from stored settings, see `acting`.
struct AdjustKey
{
    enum class Kind { key, option, function };

    Kind kind = Kind::option;
    quint16 code = 0; // `key` only: the key's virtual key code
    QString label; // `key` only: the text shown for the key

    [[nodiscard]] static AdjustKey key(quint16 code, QString label) { return {Kind::key, code, std::move(label)}; }
    [[nodiscard]] static AdjustKey option() { return {}; }
    [[nodiscard]] static AdjustKey function() { return {Kind::function, 0, {}}; }

    // The key as it acts and shows on this desktop: X clients never see the
    // fn key, so a stored `function` (kept in the settings as stored) acts
    // as Alt (`option`). Every other kind is itself.
    [[nodiscard]] AdjustKey acting() const { return kind == Kind::function ? option() : *this; }

    // The keys the overlay itself uses, which the adjust key may not take:
    // Escape, Return, keypad Enter, Tab, Space, the arrows, N, M, R and the
    // digit keys 0 to 9.
    [[nodiscard]] static const QSet<quint16> &reservedKeyCodes();

    // {"option": {}}, {"function": {}}, {"key": {"code": 40, "label": "K"}}.
    // Reading looks only at those three members and needs exactly one.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static json::R<AdjustKey> fromJson(const QJsonValue &v);

    friend bool operator==(const AdjustKey &a, const AdjustKey &b)
    {
        return a.kind == b.kind && (a.kind != Kind::key || (a.code == b.code && a.label == b.label));
    }
};
