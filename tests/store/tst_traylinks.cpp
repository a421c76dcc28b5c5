#include "storefixtures.h"

#include <QDirIterator>
#include <QFileInfo>

#include <unistd.h>

using namespace storefixtures;

namespace {

bool link(const QString &target, const QString &at)
{
    QDir().mkpath(QFileInfo(at).absolutePath());
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

// Every file under `dir` with its bytes, links listed as links.
QMap<QString, QByteArray> contents(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = path.mid(dir.size() + 1);
        if (info.isSymLink())
            files.insert(name, "-> " + QFile::encodeName(info.symLinkTarget()));
        else if (info.isFile())
            files.insert(name, readFile(path));
        else
            files.insert(name + u'/', {});
    }
    return files;
}

} // namespace

class TrayLinksTest : public StoreTest
{
protected:
    // A folder of the user's elsewhere: a text file and a picture below it.
    QString outside() const { return m_dir.path() + "/elsewhere"; }
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(writeFile(outside() + "/notes.txt", "mine"));
        ASSERT_TRUE(writeFile(outside() + "/sub/photo.png", png(77)));
        m_before = contents(outside());
        ASSERT_EQ(m_before.size(), 3);
    }
    QMap<QString, QByteArray> m_before;
};

TEST_F(TrayLinksTest, ALinkInPlaceOfCapturesFailsTheLoadAndTouchesNothing)
{
    // Listed and unlisted captures alike would be swept through the link.
    TrayIndex index;
    index.quickShots = {QuickShot{uuid(1), at(0)}};
    writeIndex(root(), index);
    ASSERT_TRUE(link(outside(), captures()));

    auto r = testsupport::waitFor(store().load(at(10)));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().description().contains(QStringLiteral("/tobrinel/captures")))
        << r.error().description().toStdString();
    EXPECT_EQ(contents(outside()), m_before);
    EXPECT_TRUE(QFileInfo(captures()).isSymLink());
    EXPECT_EQ(readIndex(root()), index);
    EXPECT_FALSE(QFileInfo::exists(root() + "/damaged"));
    // Nothing can be written through a store whose load failed.
    auto added = testsupport::waitFor(store().add(png(), record(2, 2), CaptureDestination::batch(false), 1800, false));
    EXPECT_FALSE(added.ok());
    EXPECT_EQ(contents(outside()), m_before);
}

TEST_F(TrayLinksTest, AFileInPlaceOfCapturesFailsTheLoad)
{
    ASSERT_TRUE(writeFile(captures(), "not a folder"));
    auto r = testsupport::waitFor(store().load(at(10)));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().description().contains(QStringLiteral("captures")));
    EXPECT_EQ(readFile(captures()), QByteArray("not a folder"));
}

// A link where one capture's folder should be, listed in the index or not:
// the link goes, the folder it points to stays as it was.
TEST_F(TrayLinksTest, ALinkInPlaceOfACaptureFolderIsRemovedAsALink)
{
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        reopen();
        QDir(root()).removeRecursively();
        TrayIndex index;
        index.batches = {Batch(uuid(100), std::nullopt, at(0), false)};
        index.batches[0].captureIDs = listed ? QList<QUuid>{uuid(1), uuid(2)} : QList<QUuid>{uuid(2)};
        writeIndex(root(), index);
        writeCapture(root(), record(2, 2));
        // Even a valid capture behind the link is neither read as ours nor removed.
        writeCapture(root(), record(1, 1), true, QStringLiteral("../../elsewhere"));
        m_before = contents(outside());
        ASSERT_TRUE(link(outside(), folder(1)));

        const TrayLoad loaded = load(10);
        EXPECT_EQ(loaded.snapshot.index.allCaptureIDs(), QList<QUuid>{uuid(2)});
        EXPECT_FALSE(QFileInfo(folder(1)).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(folder(1)));
        EXPECT_EQ(contents(outside()), m_before);
    }
}

TEST_F(TrayLinksTest, ALinkInPlaceOfDamagedKeepsTheCaptureWhereItIs)
{
    TrayIndex index;
    index.batches = {Batch(uuid(100), std::nullopt, at(0), false)};
    index.batches[0].captureIDs = {uuid(1), uuid(2)};
    writeIndex(root(), index);
    writeCapture(root(), record(1, 1), /*withImage=*/false); // unusable: goes to "damaged"
    writeCapture(root(), record(2, 2));
    ASSERT_TRUE(link(outside(), root() + "/damaged"));

    const TrayLoad loaded = load(10);
    EXPECT_EQ(loaded.snapshot.index.allCaptureIDs(), QList<QUuid>{uuid(2)});
    EXPECT_TRUE(QFileInfo(folder(1) + "/capture.json").isFile());
    EXPECT_EQ(contents(outside()), m_before);
    EXPECT_TRUE(QFileInfo(root() + "/damaged").isSymLink());
}

// "captures" swapped for a link while the sweep runs: what the sweep removes
// next is not reached through the link.
TEST_F(TrayLinksTest, ALinkSwappedInDuringTheSweepIsNotFollowed)
{
    load();
    add(1, 1);
    reopen();
    // Two stray files in "captures", named as the outside folder's files are.
    writeFile(captures() + "/notes.txt", "stray");
    writeFile(captures() + "/zz-stray", "stray");
    ASSERT_TRUE(writeFile(outside() + "/zz-stray", "mine too"));
    m_before = contents(outside());
    const QString real = m_dir.path() + "/captures-real";
    std::atomic<bool> swapped = false;
    m_files->failRemovals([&](const QString &path) {
        if (!swapped && path.startsWith(captures() + u'/')) {
            swapped = true;
            EXPECT_TRUE(QDir().rename(captures(), real));
            EXPECT_TRUE(link(outside(), captures()));
        }
        return false;
    });

    auto r = testsupport::waitFor(store().load(at(10)));
    EXPECT_TRUE(swapped);
    EXPECT_EQ(contents(outside()), m_before);
    (void)r; // whether the load then goes on is not the point; nothing outside is touched
}

// The tray folder itself moved to another disk and linked back is followed:
// only the folders inside it must be real.
TEST_F(TrayLinksTest, ALinkedTrayFolderLoadsAndWorks)
{
    const QString real = m_dir.path() + "/other-disk/tobrinel";
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(link(real, root()));
    load();
    add(1, 1);
    add(2, 2);
    ASSERT_TRUE(testsupport::waitFor(store().deleteCaptures({uuid(1)})).ok());
    writeFile(captures() + "/stray", "x");
    reopen();
    writeFile(root() + "/tray.json", "{ not json"); // kept aside, captures adopted
    const TrayLoad loaded = load(10);
    EXPECT_TRUE(loaded.indexFailure);
    EXPECT_EQ(loaded.snapshot.index.allCaptureIDs(), QList<QUuid>{uuid(2)});
    EXPECT_EQ(QDir(real + "/captures").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{json::uuidText(uuid(2))});
    EXPECT_EQ(QDir(real).entryList({"tray.json.unreadable-*"}).size(), 1);
    EXPECT_TRUE(QFileInfo(root()).isSymLink());
}
