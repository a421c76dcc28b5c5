#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Keys named as the keyboard layout in use types them. KeyCombo::keyName asks
// the namer the desktop's backend sets for the keys that type a character
// (letters, digits, punctuation, the ISO key left of Z), so that the key a
// French keyboard marks A reads "A" although its code is the US "Q" key's;
// the other keys, and every key the namer leaves unnamed, keep the US names.
namespace KeyNames {

// The name of the key at a virtual key code on the layout in use, or "" where
// the layout gives none.
using Namer = std::function<QString(quint32 keyCode)>;
// One namer for the process; an empty one names every key by the US table.
void setNamer(Namer namer);
[[nodiscard]] const Namer &namer();

// Whether a key types a character, and so is named by the layout.
[[nodiscard]] bool namedByLayout(quint32 keyCode);

// Tells whoever shows key names that the layout changed. Main thread only.
class Notifier : public QObject
{
    Q_OBJECT
signals:
    void changed();
};
[[nodiscard]] Notifier &notifier();
void layoutChanged();

} // namespace KeyNames
