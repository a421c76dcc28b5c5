#include "platform/layoutnames.h"

#include "model/keynames.h"
#include "platform/keytable.h"

#include <QHash>

#include <xkbcommon/xkbcommon.h>

namespace LayoutNames {

QString keysymName(std::uint32_t keysym)
{
    // Dead keys type nothing themselves; they are named by their accent.
    static const QHash<std::uint32_t, char16_t> dead{
        {0xfe50, u'`'},      {0xfe51, u'\u00B4'}, {0xfe52, u'^'},      {0xfe53, u'~'},
        {0xfe54, u'\u00AF'}, {0xfe55, u'\u02D8'}, {0xfe56, u'\u02D9'}, {0xfe57, u'\u00A8'},
        {0xfe58, u'\u00B0'}, {0xfe59, u'\u02DD'}, {0xfe5a, u'\u02C7'}, {0xfe5b, u'\u00B8'},
        {0xfe5c, u'\u02DB'},
    };
    if (const auto it = dead.constFind(keysym); it != dead.constEnd())
        return QString(QChar(*it));
    const char32_t code = xkb_keysym_to_utf32(keysym);
    if (code <= 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0))
        return {};
    const QString text = QString::fromUcs4(&code, 1);
    // A letter upper-cased, as keys are printed; "ß" stays one letter.
    const QString upper = text.toUpper();
    return upper.size() == text.size() ? upper : text;
}

QString nameOnLayout(quint32 virtualKey, const KeysymOf &keysymOf)
{
    if (!KeyNames::namedByLayout(virtualKey) || !keysymOf)
        return {};
    const QList<quint32> keys = KeyTable::xKeysFromVirtual(virtualKey);
    if (keys.isEmpty())
        return {};
    const QString plain = keysymName(keysymOf(keys.first(), 0));
    // A key that types, shifted, a digit and otherwise something else (the
    // top row of a French keyboard: "&" and "1", "é" and "2") is named by its
    // digit, printed on it as well.
    if (plain.size() != 1 || !plain.front().isDigit()) {
        const QString shifted = keysymName(keysymOf(keys.first(), 1));
        if (shifted.size() == 1 && shifted.front() >= u'0' && shifted.front() <= u'9')
            return shifted;
    }
    return plain;
}

} // namespace LayoutNames
