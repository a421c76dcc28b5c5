/*
 * Checks that text is measured with digits in cells of equal width, so that changing digits do not
 * shift it.
 */
#include <gtest/gtest.h>

#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QFontMetricsF>

TEST(MonoDigits, EveryDigitTakesTheWidestAdvance)
{
    const QFont font = Theme::font(12, QFont::Medium);
    const qreal cell = MonoDigits::digitAdvance(font);
    const QFontMetricsF metrics(font);
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_LE(metrics.horizontalAdvance(QChar(c)), cell);
    EXPECT_DOUBLE_EQ(MonoDigits::width(QStringLiteral("111"), font), MonoDigits::width(QStringLiteral("888"), font));
    // Four digits take a cell each; the colon keeps its own advance.
    EXPECT_DOUBLE_EQ(MonoDigits::width(QStringLiteral("12:05"), font),
                     4 * cell + metrics.horizontalAdvance(QStringLiteral(":")));
    EXPECT_EQ(MonoDigits::width(QString(), font), 0);
}
