#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Key names from the keyboard layout in use (see model/keynames.h).
namespace LayoutNames {

// The keysym an X key code types in the layout's first group, without a
// modifier (level 0) or with Shift (level 1); 0 for none.
using KeysymOf = std::function<std::uint32_t(quint32 xKeyCode, int level)>;

// The name of the key at `virtualKey`: the character it types without
// modifiers, a letter upper-cased ("A", "É", "Ж"), a dead key by the accent it
// puts ("^"); a key that types a digit only when shifted, by the digit (the
// top row of a French keyboard reads "1", "2", not "&", "É"). Empty for keys that type no character and for the keys
// the US names keep (Space, Return, the arrows, the function keys).
[[nodiscard]] QString nameOnLayout(quint32 virtualKey, const KeysymOf &keysymOf);
// The text of a keysym as a key's name, by the rules above; empty for none.
[[nodiscard]] QString keysymName(std::uint32_t keysym);

} // namespace LayoutNames
