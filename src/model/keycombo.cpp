/*
 * Turns a stored key code and modifier bits into a validity answer, display text and JSON, and
 * reads the JSON back. The display text is built in layers: the joined string comes from the list
 * of chips, whose last entry is the key's name. That name is looked up in three steps: the
 * layout's namer, the fixed US table, then the bare number. The two static tables are built on
 * first use and only read afterwards.
 */
#include "model/keycombo.h"

#include "model/keynames.h"

#include <QHash>
#include <QSet>

namespace {

// Built on first use and shared; the order matches the function-key row.
const QSet<quint32> &functionKeys()
{
    // The same twenty codes as the F1 to F20 entries in keyNames(). The two lists have to change
    // together, or a key could be accepted as a shortcut without having a name.
    static const QSet<quint32> keys{122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                    103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    return keys;
}

const QHash<quint32, QString> &keyNames()
{
    // The lambda runs once, when the static is initialised, so the reference handed out stays good
    // for the rest of the run.
    static const QHash<quint32, QString> names = [] {
        struct Entry
        {
            quint32 code;
            const char16_t *name;
        };
        static constexpr Entry entries[] = {
            // Letters
            {0, u"A"}, {11, u"B"}, {8, u"C"}, {2, u"D"}, {14, u"E"}, {3, u"F"}, {5, u"G"},
            {4, u"H"}, {34, u"I"}, {38, u"J"}, {40, u"K"}, {37, u"L"}, {46, u"M"}, {45, u"N"},
            {31, u"O"}, {35, u"P"}, {12, u"Q"}, {15, u"R"}, {1, u"S"}, {17, u"T"}, {32, u"U"},
            {9, u"V"}, {13, u"W"}, {7, u"X"}, {16, u"Y"}, {6, u"Z"},
            // Digits
            {29, u"0"}, {18, u"1"}, {19, u"2"}, {20, u"3"}, {21, u"4"}, {23, u"5"}, {22, u"6"},
            {26, u"7"}, {28, u"8"}, {25, u"9"},
            // Punctuation
            {27, u"-"}, {24, u"="}, {33, u"["}, {30, u"]"}, {41, u";"}, {39, u"'"}, {43, u","},
            {47, u"."}, {44, u"/"}, {42, u"\\"}, {50, u"`"},
            // Named keys
            {49, u"Space"}, {36, u"\u21A9"}, {48, u"\u21E5"}, {53, u"\u238B"}, {51, u"\u232B"},
            {117, u"\u2326"}, {123, u"\u2190"}, {124, u"\u2192"}, {126, u"\u2191"},
            {125, u"\u2193"}, {115, u"\u2196"}, {119, u"\u2198"}, {116, u"\u21DE"},
            {121, u"\u21DF"},
            // Function keys
            {122, u"F1"}, {120, u"F2"}, {99, u"F3"}, {118, u"F4"}, {96, u"F5"}, {97, u"F6"},
            {98, u"F7"}, {100, u"F8"}, {101, u"F9"}, {109, u"F10"}, {103, u"F11"},
            {111, u"F12"}, {105, u"F13"}, {107, u"F14"}, {113, u"F15"}, {106, u"F16"},
            {64, u"F17"}, {79, u"F18"}, {80, u"F19"}, {90, u"F20"},
        };
        QHash<quint32, QString> h;
        h.reserve(std::size(entries));
        for (const Entry &e : entries)
            h.insert(e.code, QString::fromUtf16(e.name));
        return h;
    }();
    return names;
}

} // namespace

bool KeyCombo::isFunctionKey(quint32 code)
{
    return functionKeys().contains(code);
}

bool KeyCombo::isValid() const
{
    // Shift is left out of this test on purpose of the rule: Shift+A (code 0, bits 4) falls
    // through to the function-key check and fails, while Shift+F5 (code 96) passes it.
    if (modifiers.contains(Modifiers::control) || modifiers.contains(Modifiers::option)
        || modifiers.contains(Modifiers::command))
        return true;
    return isFunctionKey(keyCode);
}

QString KeyCombo::keyName(quint32 code)
{
    // A key that types a character reads as the layout in use types it.
    if (const KeyNames::Namer &namer = KeyNames::namer(); namer && KeyNames::namedByLayout(code)) {
        // An empty answer falls through to the US table. That table covers each code the layout
        // may name except 10, which then reads "Key 10".
        if (QString name = namer(code); !name.isEmpty())
            return name;
    }
    const auto &names = keyNames();
    const auto it = names.constFind(code);
    if (it != names.constEnd())
        return *it;
    // The keypad's Enter, code 76, has no table entry and ends here as "Key 76".
    return QStringLiteral("Key ") + QString::number(code);
}

QStringList KeyCombo::symbols() const
{
    QStringList out;
    // Four modifiers at most, plus the key, which is added even when no modifier is held.
    out.reserve(5);
    // This desktop's order: Ctrl, Alt, Shift, Super, then the key.
    if (modifiers.contains(Modifiers::command))
        out << QStringLiteral("Ctrl");
    if (modifiers.contains(Modifiers::option))
        out << QStringLiteral("Alt");
    if (modifiers.contains(Modifiers::shift))
        out << QStringLiteral("Shift");
    if (modifiers.contains(Modifiers::control))
        out << QStringLiteral("Super");
    out << keyName(keyCode);
    return out;
}

QString KeyCombo::displayString() const
{
    return symbols().join(QLatin1Char('+'));
}

QJsonObject KeyCombo::toJson() const
{
    // The cast picks one of QJsonValue's number constructors; a plain quint32 would be ambiguous
    // between them.
    return QJsonObject{{QStringLiteral("keyCode"), qint64(keyCode)},
                       {QStringLiteral("modifiers"), modifiers.rawValue}};
}

json::R<KeyCombo> KeyCombo::fromJson(const QJsonValue &v)
{
    JSON_TRY(o, json::toObject(v, u"KeyCombo"));
    JSON_TRY(code, json::uint32(o, u"keyCode"));
    JSON_TRY(raw, json::integer(o, u"modifiers"));
    // Nothing here asks isValid(): code 0 with modifiers 0 is read as a combo, though it cannot
    // serve as a global shortcut.
    return KeyCombo{code, Modifiers(raw)};
}
