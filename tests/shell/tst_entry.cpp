/*
 * Feeds session type strings to shell::sessionWarning and checks which ones give a warning and
 * what its text says.
 */
#include "shell/entry.h"

#include <gtest/gtest.h>

TEST(SessionWarning, OnlyAWaylandSessionIsWarnedOf)
{
    struct Row
    {
        const char *type;
        bool warned;
    };
    // The capitalised row pins that letter case is ignored, the empty one that an unnamed session
    // gets no warning.
    for (const Row r : {Row{"wayland", true}, Row{"Wayland", true}, Row{"x11", false}, Row{"tty", false},
                        Row{"", false}}) {
        SCOPED_TRACE(r.type);
        const auto warning = shell::sessionWarning(QString::fromUtf8(r.type));
        EXPECT_EQ(warning.has_value(), r.warned);
        if (warning) {
            EXPECT_TRUE(warning->contains(QStringLiteral("needs X11")));
            EXPECT_TRUE(warning->contains(QStringLiteral("cannot see other programs' windows nor take global "
                                                         "shortcuts")));
        }
    }
}
