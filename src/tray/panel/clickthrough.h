#pragma once

#include <QString>
#include <QWidget>

// A window of ours drawn over everything else that never takes a click, the
// keyboard or the activation: docking aids, the notch's dot and lip, the
// tray's preview. Its clicks reach the windows below it.
inline constexpr Qt::WindowFlags kClickThroughWindowFlags = Qt::Tool | Qt::FramelessWindowHint
    | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
    | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;

// The attributes such a window needs besides its flags, and its title.
inline void setUpClickThroughWindow(QWidget *window, const QString &title)
{
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setWindowTitle(title);
}
