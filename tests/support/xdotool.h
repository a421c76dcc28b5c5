#pragma once

// Input and window focus through xdotool (XTest) on a session's display, as
// a user's keyboard and mouse would give them, and the clipboard as another
// program reads it (xclip). Each call waits for its program.

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace testsupport {

class XSession;

// xdotool with `args`; true when it succeeded.
bool xdotool(const XSession &session, const QStringList &args);

// Presses and releases the keys, in xdotool's names ("ctrl+alt+shift+4").
bool pressKeys(const XSession &session, const QString &keys);

// Moves the pointer to `from`, presses the left button and moves to `to`
// by way of the middle, pausing between steps as a hand does; the release is
// left to the caller.
bool dragTo(const XSession &session, QPoint from, QPoint to);

// Releases the left button.
bool mouseUp(const XSession &session);

// The window that holds the focus, as xdotool writes its number.
QByteArray focusedWindow(const XSession &session);

// Asks the window manager to activate and focus `window` until it holds the
// focus (a window manager settling a new window under load may not yet take
// the first ask); false after `timeoutMs`.
bool focusWindow(const XSession &session, const QByteArray &window, int timeoutMs = 10000);

// Waits until `window` holds the focus; false after `timeoutMs`.
bool waitForFocus(const XSession &session, const QByteArray &window, int timeoutMs);

// The visible windows whose title matches `pattern` (a regular
// expression), as xdotool numbers them.
[[nodiscard]] QList<QByteArray> visibleWindowsNamed(const XSession &session, const QString &pattern);

// The clipboard's contents as `target` (a MIME type or "TARGETS"; empty for
// xclip's own choice of text) into `out`; false when xclip failed.
bool readClipboard(const XSession &session, const QString &target, QByteArray *out);

} // namespace testsupport
