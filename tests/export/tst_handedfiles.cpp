/*
 * Runs pruning against real folders in a temporary directory and checks which entries survive.
 * Folders get modification times counted back from one fixed moment, the same moment is handed to
 * prune or pruneWritten as the present, and the names left in the root are then compared along
 * with the returned count. Building a folder comes before setting its time, since filling it would
 * change that time again.
 */
#include "export/handedfiles.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Ages are counted from this moment and the pruning is told it is now, so results don't depend on
// when the tests run.
const QDateTime kNow(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);

struct Folder
{
    const char *name;
    int hoursOld;
    int bytes;
};

struct PruneCase
{
    const char *name;
    QList<Folder> folders;
    HandedFiles::Limits limits;
    const char *keep; // none when empty
    // Must be in name order, because entries() sorts by name and the lists are compared whole.
    QStringList left;
};

// GoogleTest finds this by overload and prints the case's name in place of its raw bytes.
void PrintTo(const PruneCase &c, std::ostream *os)
{
    *os << c.name;
}

// Sets `path`'s modification time to `when`, not following a link.
void touch(const QString &path, const QDateTime &when)
{
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // A failing ASSERT here leaves touch alone; the calling test goes on with the time unset and
    // is still marked as failed.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void makeFolder(const QString &root, const Folder &f)
{
    const QString path = root + u'/' + QString::fromLatin1(f.name);
    ASSERT_TRUE(QDir().mkpath(path + "/inner"));
    QFile file(path + "/inner/shot.png");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(f.bytes, 'p'));
    file.close();
    // Comes last because creating "inner" renews the folder's own time. Only the top folder is
    // aged; "inner" and the picture keep the time of the run.
    touch(path, kNow.addSecs(-3600 * f.hoursOld));
}

QStringList entries(const QString &root)
{
    // QDir::System also lists links whose target is gone, so a dangling link left in the root
    // would show up.
    return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

class HandedFilesPrune : public testing::TestWithParam<PruneCase>
{};

HandedFiles::Limits limits(std::int64_t maxBytes)
{
    HandedFiles::Limits l;
    l.maxBytes = maxBytes;
    return l;
}

} // namespace

TEST_P(HandedFilesPrune, KeepsADayBoundedAndTheNewest)
{
    const PruneCase &c = GetParam();
    testsupport::TempDir dir;
    const QString root = dir.file("drag");
    for (const Folder &f : c.folders)
        makeFolder(root, f);
    const QString keep = QString::fromLatin1(c.keep);
    // A null path stands for nothing to keep; joining an empty name would give the root with a
    // trailing slash instead.
    const int removed = HandedFiles::prune(root, kNow, keep.isEmpty() ? QString() : root + u'/' + keep, c.limits);
    EXPECT_EQ(entries(root), c.left);
    EXPECT_EQ(removed, c.folders.size() - c.left.size());
}

// The byte limit skips a folder that doesn't fit and still tries older ones: with 100 allowed, a
// (60) and b (60) make 120, so b goes, while c (30) fits beside a at 90. In the last case a, b and
// c make 90 and d would make 110.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandedFilesPrune,
    testing::Values(
        PruneCase{"ADayKeepsThemAll", {{"a", 0, 10}, {"b", 1, 10}, {"c", 23, 10}}, {}, "", {"a", "b", "c"}},
        PruneCase{"OlderThanADayGo", {{"a", 0, 10}, {"b", 25, 10}, {"c", 48, 10}}, {}, "", {"a"}},
        PruneCase{"TheNewestStaysWhateverItsAge", {{"a", 30, 10}, {"b", 40, 10}}, {}, "", {"a"}},
        PruneCase{"TooLargeTheOldestGo", {{"a", 0, 60}, {"b", 1, 60}, {"c", 2, 30}}, limits(100), "", {"a", "c"}},
        PruneCase{"TheNewestStaysHoweverLarge", {{"a", 0, 600}, {"b", 1, 10}}, limits(100), "", {"a"}},
        PruneCase{"TheOneToKeepStays", {{"a", 0, 10}, {"b", 30, 10}, {"c", 40, 10}}, {}, "c", {"a", "c"}},
        PruneCase{"TheOneToKeepAndTheNewestBesideItStayOld", {{"a", 30, 10}, {"b", 40, 10}, {"c", 50, 10}}, {}, "a",
                  {"a", "b"}},
        PruneCase{"TheOneToKeepCountsInTheBytes", {{"a", 0, 60}, {"b", 1, 10}, {"c", 2, 20}, {"d", 3, 20}},
                  limits(100), "a", {"a", "b", "c"}}),
    [](const testing::TestParamInfo<PruneCase> &info) { return std::string(info.param.name); });

// Old links go as links; a root that is a link goes itself; what they point
// at stays.
TEST(HandedFiles, NeverFollowsALink)
{
    testsupport::TempDir dir;
    const QString outside = dir.file("mine");
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile keep(outside + "/keep.png");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();

    const QString root = dir.file("clipboard");
    makeFolder(root, {"new", 0, 10});
    ASSERT_TRUE(QFile::link(outside, root + "/old"));
    touch(root + "/old", kNow.addDays(-3));
    EXPECT_EQ(HandedFiles::prune(root, kNow), 1);
    EXPECT_EQ(entries(root), QStringList{"new"});
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.png"));

    const QString linked = dir.file("linked");
    ASSERT_TRUE(QFile::link(outside, linked));
    EXPECT_EQ(HandedFiles::prune(linked, kNow), 1);
    // Asks about the link itself; an exists() check would follow it and report on the target.
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.png"));
}

// Once a handing's files are written, its folder (the top one, for a drag's
// batch folder inside it) stays and counts first, whatever its time: others
// beyond the bytes go at once. A folder outside the root keeps nothing.
TEST(HandedFiles, TheWrittenFolderCountsAtOnce)
{
    struct Case
    {
        const char *name;
        const char *written; // below the root; "../x" lies outside it
        QStringList left;
    };
    const Case cases[] = {
        {"a drag's folder", "new", {"new", "newer"}},
        {"a drag's batch folder", "new/inner", {"new", "newer"}},
        {"outside the root", "../elsewhere", {"newer", "older"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const QString root = dir.file("drag");
        makeFolder(root, {"older", 2, 30});
        makeFolder(root, {"newer", 1, 30});
        makeFolder(root, {"new", 3, 60});
        // With 100 bytes, new counted first gives 60, newer makes 90 and older would make 120, so
        // older goes. When the written folder lies outside, age decides: newer and older make 60,
        // and new, the oldest, would make 120.
        EXPECT_EQ(HandedFiles::pruneWritten(root, root + u'/' + QString::fromLatin1(c.written), kNow, limits(100)),
                  3 - c.left.size());
        EXPECT_EQ(entries(root), c.left);
    }
}
