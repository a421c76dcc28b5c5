// Files placed in a folder of the user's: never replacing what is there,
// never leaving a cut or temporary file, whichever way the file system lets
// a name be taken.
#include "export/failingfiles.h"
#include "export/newfiles.h"
#include "support/readfile.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using testsupport::readAll;

// Sets up files directly through QFile, so the fixtures don't depend on the class under test.
// WriteOnly truncates an existing file. A short write counts as a failure, and f closes on return,
// so a later read finds the bytes on disk.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Hidden and System are there for what a careless listing would miss: a leftover whose name starts
// with a dot, and a link whose target is gone. The order by name lets the tests compare with an
// exact list, so one stray entry fails them.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// How the file system takes a name: as Linux file systems mostly do, without
// RENAME_NOREPLACE (some network ones), or without hard links either (FAT).
enum class Placing { renameNoReplace, hardLink, exclusiveCreate };

// Simulates a weaker file system by refusing one or both of the ways to give a finished file its
// name. The overrides return the error number itself, not -1 with errno set. With hardLink only
// the rename is refused; with exclusiveCreate both are, which leaves creating the name itself.
class PlacingFiles : public testsupport::FailingFiles
{
public:
    explicit PlacingFiles(Placing p) : m_placing(p) {}

protected:
    int renameNoReplace(int folderFd, const char *from, const char *to) override
    {
        // EINVAL is what Linux answers when a file system does not know a rename flag. Both of the
        // other placings take this branch, since a file system without hard links is modelled as
        // lacking the rename too.
        return m_placing == Placing::renameNoReplace ? NewFiles::renameNoReplace(folderFd, from, to) : EINVAL;
    }
    int hardLink(int folderFd, const char *from, const char *to) override
    {
        // EPERM is what link() gives where hard links are not supported. It must differ from
        // EEXIST, which would mean that the name is taken rather than that this way is
        // unavailable.
        return m_placing == Placing::exclusiveCreate ? EPERM : NewFiles::hardLink(folderFd, from, to);
    }

private:
    Placing m_placing;
};

struct PlacingCase
{
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char *name;
    Placing placing;
};

// GoogleTest builds a new fixture for each test and each placing, so a body starts with an empty
// folder and with no failure set.
class Placed : public testing::TestWithParam<PlacingCase>
{
protected:
    testsupport::TempDir dir;
    // GetParam() already works in a member initialiser, because GoogleTest sets the parameter
    // before it constructs the fixture.
    PlacingFiles files{GetParam().placing};
};

TEST_P(Placed, AFreeNameGetsTheWholeFileAndNothingElse)
{
    const auto written = files.write(dir.path(), QStringLiteral("shot.png"), "new bytes");
    // ASSERT and not EXPECT: the lines below dereference the result, which holds a path only on
    // success.
    ASSERT_TRUE(written.ok()) << newFileFailureText(written.error()).toStdString();
    EXPECT_EQ(*written, dir.file(QStringLiteral("shot.png")));
    EXPECT_EQ(readAll(*written), "new bytes");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("shot.png")});
}

TEST_P(Placed, ATakenNameFailsAndKeepsWhatItNames)
{
    ASSERT_TRUE(writeAll(dir.file(QStringLiteral("shot.png")), "old bytes"));
    const auto written = files.write(dir.path(), QStringLiteral("shot.png"), "new bytes");
    ASSERT_FALSE(written.ok());
    // The failure has to carry the wanted path, not a temporary file's, and EEXIST, not the EINVAL
    // or EPERM that ruled out an earlier way. The extra parentheses keep the commas inside the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(written.error(), (NewFileFailure{NewFileFailure::Kind::file, dir.file(QStringLiteral("shot.png")), EEXIST}));
    EXPECT_EQ(readAll(dir.file(QStringLiteral("shot.png"))), "old bytes");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("shot.png")});
}

TEST_P(Placed, ALinkUnderTheNameIsNeitherReplacedNorFollowed)
{
    // The targets live in a second folder, so that they don't show up in the listing of dir.
    testsupport::TempDir elsewhere;
    const QString target = elsewhere.file(QStringLiteral("target.png"));
    ASSERT_TRUE(writeAll(target, "theirs"));
    ASSERT_TRUE(QFile::link(target, dir.file(QStringLiteral("shot.png"))));
    const QString dangling = dir.file(QStringLiteral("dangling.png"));
    // QFile::exists() follows links and says false for this one, so a check made with it would
    // take the name for free. Only the entry itself shows that it is taken.
    ASSERT_TRUE(QFile::link(elsewhere.file(QStringLiteral("nothing.png")), dangling));

    EXPECT_FALSE(files.write(dir.path(), QStringLiteral("shot.png"), "new bytes").ok());
    EXPECT_FALSE(files.write(dir.path(), QStringLiteral("dangling.png"), "new bytes").ok());

    EXPECT_EQ(readAll(target), "theirs");
    // An open that creates and follows links would have made this file through the dangling link.
    EXPECT_FALSE(QFile::exists(elsewhere.file(QStringLiteral("nothing.png"))));
    EXPECT_EQ(entries(dir.path()), QStringList({QStringLiteral("dangling.png"), QStringLiteral("shot.png")}));
}

TEST_P(Placed, AFullDiskLeavesNoCutFileAndNoTemporaryFile)
{
    // Whichever write it is (the temporary file's, or the name's own).
    for (int at = 1; at <= 2; ++at) {
        // The fixture's files object lives through both rounds, so the count has to start again
        // for diskFullAtWrite to mean the first or second write of this call.
        files.writes = 0;
        files.diskFullAtWrite = at;
        const auto written = files.write(dir.path(), QStringLiteral("shot.png"), QByteArray(4096, 'x'));
        // At 1 every placing fails in the temporary file. At 2 the rename and the hard link
        // succeed, since they name the file already written and need no second write;
        // exclusiveCreate writes the bytes again under the name and fails there.
        if (written.ok()) {
            ASSERT_EQ(at, 2) << "only the name's own write can come second";
            EXPECT_NE(GetParam().placing, Placing::exclusiveCreate);
            QFile::remove(*written);
            continue;
        }
        EXPECT_EQ(written.error().code, ENOSPC);
        EXPECT_EQ(newFileFailureText(written.error()), QStringLiteral("Not enough space for “shot.png”."));
        // For exclusiveCreate at 2 this covers two files: the temporary one and the cut one that
        // already stood under the final name.
        EXPECT_TRUE(entries(dir.path()).isEmpty()) << entries(dir.path()).join(u',').toStdString();
    }
}

// The lambda turns the index into a word, giving names such as
// All/Placed.ATakenNameFailsAndKeepsWhatItNames/HardLink.
INSTANTIATE_TEST_SUITE_P(All, Placed,
                         testing::Values(PlacingCase{"RenameNoReplace", Placing::renameNoReplace},
                                         PlacingCase{"HardLink", Placing::hardLink},
                                         PlacingCase{"ExclusiveCreate", Placing::exclusiveCreate}),
                         [](const testing::TestParamInfo<PlacingCase> &info) { return std::string(info.param.name); });

TEST(NewFiles, NamesThatAreNotOneComponentAreRefused)
{
    testsupport::TempDir dir;
    NewFiles files;
    // The last name is one over the 255 bytes that Linux file systems commonly allow. The system
    // would say ENAMETOOLONG for it, so the EINVAL expected below has to come from a check of the
    // name itself.
    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QString(256, u'x')}) {
        const auto written = files.write(dir.path(), name, "x");
        ASSERT_FALSE(written.ok()) << name.toStdString();
        EXPECT_EQ(written.error().code, EINVAL);
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST(NewFiles, MakeFolderCreatesTheFoldersAboveAndFailsOverAFile)
{
    testsupport::TempDir dir;
    NewFiles files;
    const QString deep = dir.file(QStringLiteral("a/b/c"));
    EXPECT_TRUE(files.makeFolder(deep).ok());
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(files.makeFolder(deep).ok()) << "an existing folder is fine";
    ASSERT_TRUE(QFile::link(deep, dir.file(QStringLiteral("link"))));
    EXPECT_TRUE(files.makeFolder(dir.file(QStringLiteral("link"))).ok()) << "so is a link to one";

    ASSERT_TRUE(writeAll(dir.file(QStringLiteral("file")), "x"));
    // The file stands at the end of the first path and in the middle of the second. A plain mkdir
    // would say EEXIST for the first, yet both must report ENOTDIR, so that the text can say what
    // is wrong.
    for (const QString &path : {dir.file(QStringLiteral("file")), dir.file(QStringLiteral("file/below"))}) {
        const auto made = files.makeFolder(path);
        ASSERT_FALSE(made.ok()) << path.toStdString();
        EXPECT_EQ(made.error().kind, NewFileFailure::Kind::folder);
        EXPECT_EQ(made.error().code, ENOTDIR);
    }
    EXPECT_EQ(newFileFailureText(files.makeFolder(dir.file(QStringLiteral("file"))).error()),
              QStringLiteral("“file” is not a folder."));
}

} // namespace

TEST(NewFilesReplacing, AFileOrALinkUnderTheNameIsReplacedAsAnEntry)
{
    testsupport::TempDir dir;
    testsupport::TempDir elsewhere;
    NewFiles files;
    ASSERT_TRUE(writeAll(dir.file(QStringLiteral("a.png")), "old bytes"));
    const QString target = elsewhere.file(QStringLiteral("target.png"));
    ASSERT_TRUE(writeAll(target, "theirs"));
    ASSERT_TRUE(QFile::link(target, dir.file(QStringLiteral("b.png"))));

    // A file, a link to a file and a free name: replacing must also work where there is nothing to
    // replace.
    for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}) {
        const auto written = files.write(dir.path(), name, "new bytes", NewFiles::Existing::replaced);
        ASSERT_TRUE(written.ok()) << newFileFailureText(written.error()).toStdString();
        EXPECT_EQ(*written, dir.file(name));
        // Reading alone would not tell: bytes written through the link would read back the same.
        // The link must be gone and, as checked after the loop, its target unchanged.
        EXPECT_FALSE(QFileInfo(*written).isSymLink());
        EXPECT_EQ(readAll(*written), "new bytes");
    }
    EXPECT_EQ(readAll(target), "theirs");
    EXPECT_EQ(entries(dir.path()), QStringList({"a.png", "b.png", "c.png"}));
}

TEST(NewFilesReplacing, AFailedReplaceKeepsWhatTheNameHeld)
{
    testsupport::TempDir dir;
    // This placing refuses nothing, so the full disk is the only failure simulated here.
    PlacingFiles files(Placing::renameNoReplace);
    ASSERT_TRUE(writeAll(dir.file(QStringLiteral("a.png")), "old bytes"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));

    // The first write is the temporary file's. The old file must still be whole at that point, so
    // it can't be truncated or removed before the new bytes are complete.
    files.diskFullAtWrite = 1;
    auto written = files.write(dir.path(), QStringLiteral("a.png"), QByteArray(4096, 'x'), NewFiles::Existing::replaced);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, ENOSPC);
    EXPECT_EQ(readAll(dir.file(QStringLiteral("a.png"))), "old bytes");

    // A folder of that name is not a file to replace.
    written = files.write(dir.path(), QStringLiteral("folder.png"), "new bytes", NewFiles::Existing::replaced);
    ASSERT_FALSE(written.ok());
    // EISDIR is also what rename() gives for a file moved over a folder. The listing below shows
    // that the temporary file went away as well.
    EXPECT_EQ(written.error().code, EISDIR);
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("folder.png"))).isDir());
    EXPECT_EQ(entries(dir.path()), QStringList({"a.png", "folder.png"}));
}

// A name in a failure text keeps its start and its end (number and
// extension) around "…", cut between the characters a reader sees.
namespace {

struct CutNameCase
{
    const char *name;
    const char *full;
    // Counts characters as a reader sees them, not bytes or UTF-16 units, and includes the "…".
    int max;
    const char *shown;
};

// GoogleTest finds this through the argument's namespace; without it a failing case would be
// printed as raw bytes.
void PrintTo(const CutNameCase &c, std::ostream *os)
{
    *os << c.name;
}

class NameInText : public testing::TestWithParam<CutNameCase>
{};

} // namespace

TEST_P(NameInText, IsCutInItsMiddle)
{
    const CutNameCase &c = GetParam();
    const QString shown = nameInText(QString::fromUtf8(c.full), c.max);
    EXPECT_EQ(shown, QString::fromUtf8(c.shown));
}

// The "…" takes one of max and the start gets the odd one left over: 24 gives 12 + 1 + 11, and 7
// gives 3 + 1 + 3. An e with its combining accent counts as one, so that name has 10 characters
// and is cut to 3 + 1 + 3. An emoji is two UTF-16 units but counts once: 5 gives 2 + 1 + 2.
INSTANTIATE_TEST_SUITE_P(
    Names, NameInText,
    testing::Values(CutNameCase{"Short", "shot-01.png", 24, "shot-01.png"},
                    CutNameCase{"ExactlyTheLimit", "abcdefghijklmnopqrstuvwx", 24, "abcdefghijklmnopqrstuvwx"},
                    CutNameCase{"LongKeepsTheExtension", "TOBRINEL-2026-12-17-AT-07.36.57-08.png", 24,
                             "TOBRINEL-202…6.57-08.png"},
                    CutNameCase{"OddLimit", "0123456789", 7, "012…789"},
                    CutNameCase{"AccentsStayWhole", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301.png", 7,
                             "e\u0301e\u0301e\u0301…png"},
                    CutNameCase{"EmojiStayWhole", "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600.png", 5,
                             "\U0001F600\U0001F600…ng"}),
    [](const testing::TestParamInfo<CutNameCase> &info) { return std::string(info.param.name); });

TEST(NewFilesText, ALongNameLeavesRoomForTheReason)
{
    const QString name = QStringLiteral("TOBRINEL-2026-12-17-AT-07.36.57-08-Firefox-Web-Browser.png");
    // The folder part is dropped and the name is cut to 16 characters: 8 from the start, the "…"
    // and 7 from the end. The path need not exist, as the text is made from the failure's values
    // alone.
    EXPECT_EQ(newFileFailureText({NewFileFailure::Kind::file, QStringLiteral("/p/") + name, EEXIST}),
              "“TOBRINEL…ser.png” already exists.");
    EXPECT_EQ(newFileFailureText({NewFileFailure::Kind::folder, QStringLiteral("/p/") + name, ENOTDIR}),
              "“TOBRINEL…ser.png” is not a folder.");
    // Where the name is not the point, the reason stands alone.
    EXPECT_EQ(newFileFailureText({NewFileFailure::Kind::folder, QStringLiteral("/p/") + name, EACCES}),
              "Permission denied.");
    EXPECT_EQ(newFileFailureText({NewFileFailure::Kind::file, QStringLiteral("/p/") + name, EROFS}),
              "Read-only file system.");
}
