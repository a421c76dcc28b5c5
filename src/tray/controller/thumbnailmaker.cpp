#include "tray/controller/thumbnailmaker.h"

#include "export/exportjob.h"
#include "export/imageencoder.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QImage atOnePixelPerPoint(QImage image)
{
    image.setDevicePixelRatio(1);
    return image;
}

} // namespace

std::optional<QImage> makeThumbnail(const QString &imagePath, const std::optional<Annotations> &annotations,
                                    const StepNumbers &steps, double scale)
{
    if (annotations) {
        auto original = ImageReading::read(imagePath);
        if (original) {
            const LayerPictures layers = LayerImages::load(annotations, QFileInfo(imagePath).absolutePath());
            auto drawn = AnnotationRenderer::render(*original, *annotations, steps, layers, scale);
            if (!drawn)
                return std::nullopt;
            const QImage &image = *drawn;
            const double factor = std::min(
                1.0, double(kThumbnailMaxSide) / std::max({image.width(), image.height(), 1}));
            return atOnePixelPerPoint(ImageEncoder::downscale(image, 1, factor));
        }
        // An original that cannot be decoded whole may still give a small copy.
    }
    auto small = ImageReading::readScaled(imagePath, kThumbnailMaxSide);
    if (!small)
        return std::nullopt;
    return atOnePixelPerPoint(std::move(small).value());
}
