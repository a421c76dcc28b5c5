#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

class Platform;
class QWidget;

// Takes one colour from the screen: every display is frozen and shown in a
// window of its own over everything (holding the keyboard), with a small
// loupe at the pointer. A click answers that pixel (X11 pixels are taken as
// sRGB); Esc or a right click answers none. No pixel is read without the click.
namespace ScreenSampler {
void pick(Platform &platform, QWidget *owner, std::function<void(std::optional<quint32>)> done);
}
