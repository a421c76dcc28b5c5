#pragma once

// Single clicks that stay single clicks on a quick machine.
//
// The program under test makes a double click of two presses that the X
// server stamped within its double-click interval, wherever the test meant
// them to go: a click on one capture, then a click on the next one that has
// moved up to the same spot, is a double click when the machine is quick
// enough. Every press the tests send as a single click first waits out the
// interval since the last press they sent; a deliberate double click sends
// its second press at once.

namespace testsupport {

// Waits, when need be, until a press sent now cannot join the last one into
// a double click.
void awaitSingleClick();

// Notes that a press has been handled by the X server just now (the call
// that sent it has made its round trip).
void notePress();

} // namespace testsupport
