/*
 * Checks that the animation switch starts on and returns what was last set.
 */
#include <gtest/gtest.h>

#include "app/animations.h"

TEST(Animations, StartsOnAndFollowsTheSetter)
{
    EXPECT_TRUE(animationsEnabled());
    setAnimationsEnabled(false);
    EXPECT_FALSE(animationsEnabled());
    setAnimationsEnabled(true);
    EXPECT_TRUE(animationsEnabled());
}
