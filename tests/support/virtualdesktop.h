#pragma once

#include "platform/virtual/virtualplatform.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <initializer_list>
#include <memory>

namespace testsupport {

// One display of a virtual desktop, filled with one colour.
struct DisplaySpec
{
    Rect frame;
    double scale = 1;
    QColor fill = Qt::black;
};

// A display value with a UUID derived from its identifier.
[[nodiscard]] PlatformDisplay makeDisplay(std::uint32_t id, Rect frame, double scale = 1,
                                  bool isMain = false);

// A window of a program named `app`; `own`: one of this process.
[[nodiscard]] PlatformWindow makeWindow(std::uint32_t number, const char *app, Rect frame, bool own = false);

// Adds the displays with identifiers 1, 2, ... in order; the first is main.
void addDisplays(VirtualPlatform &platform, std::initializer_list<DisplaySpec> displays);

// A virtual platform holding these displays.
[[nodiscard]] std::unique_ptr<VirtualPlatform>
makeVirtualPlatform(std::initializer_list<DisplaySpec> displays);

[[nodiscard]] QImage solidImage(QSize size, const QColor &color);

// Whether every pixel of `rect` (image pixels) has this colour (alpha ignored).
[[nodiscard]] bool isUniform(const QImage &image, const QRect &rect, const QColor &color);
[[nodiscard]] inline bool isUniform(const QImage &image, const QColor &color)
{
    return isUniform(image, image.rect(), color);
}

} // namespace testsupport
