/*
 * Builds the displays, windows and one-coloured pictures of a virtual desktop, and checks pictures
 * for a colour. A platform starts empty and gets its displays from addDisplays, which turns each
 * spec into a display value and a filled picture of matching pixel size.
 */
#include "support/virtualdesktop.h"

#include <QUuid>

#include <cmath>

namespace testsupport {

PlatformDisplay makeDisplay(std::uint32_t id, Rect frame, double scale, bool isMain)
{
    static const QUuid ns(QStringLiteral("{8d3c6f0e-2a51-4c36-9a4e-6f1b0b9d2c11}"));
    PlatformDisplay d;
    d.id = id;
    // A version 5 UUID is a hash of namespace and name, so an identifier gives the same UUID in
    // every run; another namespace would change them all.
    d.uuid = QUuid::createUuidV5(ns, QString::number(id)).toString(QUuid::WithoutBraces).toUpper();
    d.name = QStringLiteral("VIRTUAL-%1").arg(id);
    d.frame = frame;
    d.scale = scale;
    d.isMain = isMain;
    return d;
}

PlatformWindow makeWindow(std::uint32_t number, const char *app, Rect frame, bool own)
{
    PlatformWindow w;
    w.number = number;
    w.appName = QString::fromLatin1(app);
    w.frame = frame;
    w.isOwn = own;
    return w;
}

void addDisplays(VirtualPlatform &platform, std::initializer_list<DisplaySpec> displays)
{
    // Numbering goes on from the displays already there: with two present, the next gets 3 and is
    // not main.
    std::uint32_t id = std::uint32_t(platform.displays().displays().size());
    for (const DisplaySpec &spec : displays) {
        ++id;
        const PlatformDisplay d = makeDisplay(id, spec.frame, spec.scale, id == 1);
        // The frame is in unscaled units and the picture in pixels: a width of 1366 at scale 1.25
        // is 1707.5, rounded to 1708.
        const QSize size(int(std::lround(spec.frame.width() * spec.scale)),
                         int(std::lround(spec.frame.height() * spec.scale)));
        QImage contents = solidImage(size, spec.fill);
        contents.setDevicePixelRatio(spec.scale); // as the display keeps it: no copy
        platform.virtualDisplays().addDisplay(d, contents);
    }
}

std::unique_ptr<VirtualPlatform> makeVirtualPlatform(std::initializer_list<DisplaySpec> displays)
{
    auto platform = std::make_unique<VirtualPlatform>();
    addDisplays(*platform, displays);
    return platform;
}

QImage solidImage(QSize size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

bool isUniform(const QImage &image, const QRect &rect, const QColor &color)
{
    // A rectangle reaching outside the picture counts as not uniform, which also keeps the reads
    // below within the scan lines.
    if (image.isNull() || !image.rect().contains(rect))
        return false;
    const QRgb want = color.rgb() & 0xFFFFFF;
    // The loop reads each pixel as a 32-bit QRgb, so a picture in another format is converted
    // first.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_RGB32);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if ((line[x] & 0xFFFFFF) != want)
                return false;
        }
    }
    return true;
}

} // namespace testsupport
