/*
 * Makes the review window's colours: the named ones are function-local statics built on their
 * first call, and two helpers compute a colour from clamped parts on each call. As nothing is
 * built at load time, static initialisers elsewhere can ask for a colour in any order.
 */
#include "review/chrome/reviewpalette.h"

#include <algorithm>

namespace {
// QColor ignores the top byte of an QRgb and starts opaque, so the alpha has to be set separately.
QColor withAlpha(QRgb rgb, double alpha)
{
    QColor c(rgb);
    c.setAlphaF(float(alpha));
    return c;
}
} // namespace

#define REVIEW_COLOUR(name, value)                                                                               \
    const QColor &name()                                                                                         \
    {                                                                                                            \
        static const QColor colour = value;                                                                      \
        return colour;                                                                                           \
    }

REVIEW_COLOUR(reviewPrimary, QColor(0xF5F5F7))
REVIEW_COLOUR(reviewSecondary, QColor(0xC7C7CC))
REVIEW_COLOUR(reviewTertiary, QColor(0x98989D))
REVIEW_COLOUR(reviewInk, QColor(0x1C1C1E))
REVIEW_COLOUR(reviewHint, QColor(0x55555A))
REVIEW_COLOUR(reviewFaint, withAlpha(0xF5F5F7, 0.25))
REVIEW_COLOUR(reviewFill, whiteTint(0.10))
REVIEW_COLOUR(reviewFillRaised, whiteTint(0.16))
REVIEW_COLOUR(reviewToastFill, QColor(0x3A3A3C))
REVIEW_COLOUR(reviewSelection, QColor(0x3A6BE3))

#undef REVIEW_COLOUR

QColor whiteTint(double opacity)
{
    // Values outside the range saturate: 1.2 gives solid white.
    return withAlpha(0xFFFFFF, std::clamp(opacity, 0.0, 1.0));
}

QColor reviewGrey(double a, double b)
{
    // Red and green both take `a`, so (0.5, 0.6) gives a slightly blue grey.
    return QColor::fromRgbF(float(std::clamp(a, 0.0, 1.0)), float(std::clamp(a, 0.0, 1.0)),
                            float(std::clamp(b, 0.0, 1.0)));
}
