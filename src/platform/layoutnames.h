#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Key names from the keyboard layout in use (see model/keynames.h).
namespace LayoutNames {

// The name of the key at `virtualKey`, where `keysymOf` answers the keysym an
// X key code types without modifiers (0 for none): the character it types, a
// letter upper-cased ("A", "É", "Ж"), a dead key by the accent it puts ("^").
// Empty for keys that type no character and for the keys the US names keep
// (Space, Return, the arrows, the function keys).
[[nodiscard]] QString nameOnLayout(quint32 virtualKey, const std::function<std::uint32_t(quint32 xKeyCode)> &keysymOf);
// The text of a keysym as a key's name, by the rules above; empty for none.
[[nodiscard]] QString keysymName(std::uint32_t keysym);

} // namespace LayoutNames
