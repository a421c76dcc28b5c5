// The names already taken in a folder.
#include "support/tempdir.h"
#include "windows/existingnames.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(ExistingNames, EveryEntryHiddenFoldersAndLinksButNothingBelow)
{
    // The three files share one flat folder and cover a plain name, a leading dot and a space.
    testsupport::TempDir dir;
    for (const char *name : {"a.png", ".hidden", "with space.jpg"}) {
        QFile f(dir.file(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub/deeper")));
    // The target does not exist, so a listing that follows links would lose this name.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nowhere")), dir.file(QStringLiteral("broken link"))));

    // sub is listed but deeper, one level further down, is not: the listing does not recurse.
    EXPECT_EQ(existingNames(dir.path()),
              (QSet<QString>{QStringLiteral("a.png"), QStringLiteral(".hidden"), QStringLiteral("with space.jpg"),
                             QStringLiteral("sub"), QStringLiteral("broken link")}));
}

TEST(ExistingNames, AFolderThatCannotBeListedHasNone)
{
    testsupport::TempDir dir;
    QFile f(dir.file(QStringLiteral("file")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A missing folder, a regular file and a null path all give an empty set.
    EXPECT_TRUE(existingNames(dir.file(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(existingNames(dir.file(QStringLiteral("file"))).isEmpty());
    EXPECT_TRUE(existingNames(QString()).isEmpty());
}
