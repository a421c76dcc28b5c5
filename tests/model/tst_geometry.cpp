/*
 * Pins down edge cases of Rect and rounding, above all that a null rectangle, which is none at
 * all, differs from one of zero size.
 */
#include "model/geometry.h"

#include <gtest/gtest.h>

TEST(Geometry, UnionKeepsZeroSizeRectangles)
{
    const Rect a(10, 10, 0, 0);
    const Rect b(50, 60, 0, 0);
    EXPECT_EQ(a.united(b), Rect(10, 10, 40, 50));
    EXPECT_EQ(Rect::null().united(a), a);
    EXPECT_EQ(a.united(Rect::null()), a);
}

TEST(Geometry, IntersectionOfDisjointRectanglesIsNull)
{
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersected(Rect(20, 20, 5, 5)).isNull());
    EXPECT_EQ(Rect(0, 0, 10, 10).intersected(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
    // Touching edges meet in a zero-width rectangle.
    EXPECT_EQ(Rect(0, 0, 10, 10).intersected(Rect(10, 0, 5, 10)), Rect(10, 0, 0, 10));
}

TEST(Geometry, StandardizedIntegralAndInset)
{
    EXPECT_EQ(Rect(10, 10, -4, -6).standardized(), Rect(6, 4, 4, 6));
    // Grows outwards to whole numbers: 0.5 to 2.5 becomes 0 to 3, and 1.2 to 3.2 becomes 1 to 4.
    EXPECT_EQ(Rect(0.5, 1.2, 2, 2).integral(), Rect(0, 1, 3, 3));
    // 3 off both sides would leave a width of -2.
    EXPECT_TRUE(Rect(0, 0, 4, 4).insetBy(3, 0).isNull());
    EXPECT_TRUE(Rect(0, 0, 4, 0).isEmpty());
    EXPECT_FALSE(Rect(0, 0, 4, 0).isNull());
}

TEST(Geometry, RoundingIsHalfAwayFromZero)
{
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    EXPECT_EQ(roundHalfAway(0.49), 0);
}
