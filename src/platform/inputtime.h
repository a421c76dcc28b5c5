#pragma once

#include <cstdint>

// The time of the user's last input to this program: a key or mouse button
// pressed or let go in a window of ours, or a global shortcut pressed. On
// X11 it is the server's time of that event, the clock the server and the
// window managers judge a request for the keyboard by: a request stamped
// with it loses to whatever the user did since (a click on another
// program's window while this one was busy). 0 while none has come.
namespace inputtime {

// Follows the input delivered to the application's windows from now on
// (once; later calls do nothing). Call it once the application exists.
void follow();
// An input the toolkit does not deliver (a global shortcut's key).
void note(std::uint64_t time);
[[nodiscard]] std::uint32_t last();

} // namespace inputtime
