/*
 * Answers two questions about keys for shortcut input: whether a key is a modifier or lock, and
 * which position it has, through the lookups in keytable.cpp.
 */
#include "platform/keytable.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace KeyTable {

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

std::optional<quint32> virtualKeyOf(const QKeyEvent &event)
{
    if (event.nativeScanCode() != 0 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // A scan code the table lacks falls through to Qt's reading of the key.
        if (auto code = virtualKeyFromX(event.nativeScanCode()))
            return code;
    }
    return virtualKeyFromQtKey(event.key(), event.modifiers());
}

} // namespace KeyTable
