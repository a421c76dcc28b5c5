#pragma once

#include <QtGlobal>

class QImage;

// A Gaussian blur approximated by three box blurs per direction, run on the
// premultiplied pixels in place. `sigma` is in pixels of the image.
enum class BlurEdges {
    Transparent,  // beyond the image is nothing: shadows fade out at the border
    Extend,       // beyond the image the border pixels repeat: backdrops keep their tone
};
void blurImage(QImage &image, qreal sigma, BlurEdges edges);
