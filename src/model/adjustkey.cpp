/*
 * Writes the adjust key as a JSON object with one case member and reads it back, where only the
 * ordinary key carries a code and a label.
 */
#include "model/adjustkey.h"

const QSet<quint16> &AdjustKey::reservedKeyCodes()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QSet<quint16> codes = {
        53, 36, 76, 48, 49, // Escape, Return, keypad Enter, Tab, Space
        123, 124, 125, 126, // arrows
        45, 46, 15, // N, M, R
        29, 18, 19, 20, 21, 23, 22, 26, 28, 25, // digits 0 to 9
    };
    return codes;
}

QJsonObject AdjustKey::toJson() const
{
    switch (kind) {
    case Kind::key:
        return json::caseObject(QStringLiteral("key"),
                                QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("label"), label}});
    case Kind::option: return json::caseObject(QStringLiteral("option"));
    case Kind::function: return json::caseObject(QStringLiteral("function"));
    }
    return {};
}

json::R<AdjustKey> AdjustKey::fromJson(const QJsonValue &v)
{
    JSON_TRY(o, json::toObject(v, u"adjustKey"));
    JSON_TRY(c, json::oneCase(o, {u"key", u"option", u"function"}));
    // Taken before the case is looked at: a payload that fails here fails option and function too.
    JSON_TRY(payload, json::casePayload(c));
    if (c.name == u"option")
        return option();
    if (c.name == u"function")
        return function();
    JSON_TRY(code, json::integer(payload, u"code"));
    // Must come before the cast below, which would turn 65536 into key code 0.
    if (code < 0 || code > 65535)
        return Failure{json::badValue(u"code", u"not a 16-bit key code")};
    JSON_TRY(label, json::string(payload, u"label"));
    return key(static_cast<quint16>(code), label);
}
