/*
 * Checks what loading makes of a tray folder in various states, from missing to damaged, and that
 * the repaired result is also what ends up on disk. Most tests write an index and capture folders
 * directly, load through the fixture, then compare the returned snapshot with the files left
 * behind. Captures that cannot be used are kept under "damaged", valid unlisted ones are adopted
 * into new batches, and strays and links are removed. Reopening between loads matters, because a
 * loaded store keeps its folder locked.
 */
#include "storefixtures.h"

#include <QFileInfo>

#include <unistd.h>

using namespace storefixtures;

namespace {

// Hidden and system entries are included, so a leftover such as ".DS_Store" would show up in a
// comparison.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

using TrayLoadTest = StoreTest;

TEST_F(TrayLoadTest, FirstLoadCreatesTheFolderAndAnEmptyIndex)
{
    const TrayLoad loaded = load();
    EXPECT_EQ(loaded.snapshot, TraySnapshot{});
    EXPECT_FALSE(loaded.indexFailure);
    EXPECT_TRUE(QFileInfo(captures()).isDir());
    // Compares the exact bytes, so a change in key order, indentation or the final newline fails
    // here.
    EXPECT_EQ(readFile(root() + "/tray.json"),
              QByteArray("{\n  \"batches\" : [],\n  \"quickShots\" : [],\n  \"version\" : 1\n}\n"));
    EXPECT_EQ(loaded.snapshot.currentBatchCount(), 0);
}

TEST_F(TrayLoadTest, ReadsTheIndexAndEveryRecord)
{
    TrayIndex index;
    index.batches = {Batch(uuid(100), QStringLiteral("Trip"), at(0), true)};
    index.batches[0].captureIDs = {uuid(1), uuid(2)};
    index.currentBatchID = uuid(100);
    // The listed time, at(50), differs from the record's own at(3), and the index must come back
    // unchanged. Loaded at 60, the shot is ten seconds old and has not expired.
    index.quickShots = {QuickShot{uuid(3), at(50)}};
    writeIndex(root(), index);
    for (int n : {1, 2, 3})
        writeCapture(root(), record(n, n));

    const TrayLoad loaded = load(60);
    EXPECT_EQ(loaded.snapshot.index, index);
    EXPECT_EQ(loaded.snapshot.captures.size(), 3);
    EXPECT_EQ(loaded.snapshot.captures.value(uuid(2)), record(2, 2));
    EXPECT_EQ(loaded.snapshot.currentBatchCount(), 2);
}

// Capture 1 lacks its image, capture 2 has a record that does not decode, and only capture 3 is
// usable.
TEST_F(TrayLoadTest, UnusableListedCapturesLeaveTheIndexButTheirFoldersAreKept)
{
    TrayIndex index;
    index.batches = {Batch(uuid(100), std::nullopt, at(0), false)};
    index.batches[0].captureIDs = {uuid(1), uuid(2), uuid(3)};
    writeIndex(root(), index);
    writeCapture(root(), record(1, 1), /*withImage=*/false);
    writeCapture(root(), record(2, 2));
    // A capitalised mode does not decode.
    QByteArray bad = *json::encodeCaptureRecord(record(2, 2));
    bad.replace("\"area\"", "\"Area\"");
    // Replaces the good record just written, leaving the image beside it.
    writeFile(folder(2) + "/capture.json", bad);
    writeCapture(root(), record(3, 3));
    writeFile(captures() + "/.DS_Store", "stray");

    const TrayLoad loaded = load(10);
    EXPECT_EQ(loaded.snapshot.index.allCaptureIDs(), (QList<QUuid>{uuid(3)}));
    // The saved index must drop them as well, or the next load would meet the same unusable
    // entries again.
    EXPECT_EQ(readIndex(root()).allCaptureIDs(), (QList<QUuid>{uuid(3)}));
    EXPECT_FALSE(loaded.indexFailure);
    // Not gone: kept under "damaged", the image of the badly spelt record included.
    EXPECT_TRUE(QFileInfo(root() + "/damaged/" + json::uuidText(uuid(1)) + "/capture.json").isFile());
    EXPECT_TRUE(QFileInfo(root() + "/damaged/" + json::uuidText(uuid(2)) + "/original.png").isFile());
    // Only the good capture's folder remains: the stray file is gone and the two bad folders have
    // moved.
    EXPECT_EQ(entries(captures()), QStringList{json::uuidText(uuid(3))});
}

TEST_F(TrayLoadTest, RemovesALinkInCapturesWithoutTouchingItsTarget)
{
    const QString outside = m_dir.path() + "/outside";
    writeFile(outside + "/keep.txt", "mine");
    writeCapture(root(), record(9, 9), true, QStringLiteral("elsewhere"));
    QDir().mkpath(captures());
    // The link is made directly in "captures" under a name that is no identifier, so it stands for
    // plain junk.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(captures() + "/junk").constData()), 0);
    // A link named like a capture, to a valid capture folder outside: not adopted either.
    writeCapture(root(), record(8, 8), true, QStringLiteral("../../real"));
    ASSERT_EQ(::symlink(QFile::encodeName(m_dir.path() + "/real").constData(),
                        QFile::encodeName(folder(8)).constData()),
              0);

    const TrayLoad loaded = load();
    // For a link, exists() asks about its target. The target is still there, so false means the
    // link itself has gone.
    EXPECT_FALSE(QFileInfo(captures() + "/junk").exists());
    EXPECT_FALSE(QFileInfo(folder(8)).isSymLink());
    EXPECT_EQ(readFile(outside + "/keep.txt"), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo(m_dir.path() + "/real/original.png").isFile());
    EXPECT_FALSE(loaded.snapshot.captures.contains(uuid(8)));
    // A valid capture in a folder not named by its identifier is kept aside, not adopted.
    EXPECT_TRUE(QFileInfo(root() + "/damaged/elsewhere/original.png").isFile());
    EXPECT_FALSE(loaded.snapshot.captures.contains(uuid(9)));
}

// A "capture.json" copied from another capture's folder (or edited by hand)
// names that capture: a rewrite through it would land in the other folder.
TEST_F(TrayLoadTest, ARecordNamingAnotherCaptureIsKeptAsideAndNeverRewritten)
{
    // Runs once with the other capture present and listed, and once with neither its folder nor
    // its entry.
    for (const bool otherListed : {true, false}) {
        SCOPED_TRACE(otherListed ? "the other capture is listed" : "the other capture is not listed");
        // Drops the previous round's store and its lock before the folder is wiped; the next
        // store() call makes a new one.
        reopen();
        QDir(root()).removeRecursively();
        TrayIndex index;
        index.batches = {Batch(uuid(100), std::nullopt, at(0), false)};
        index.batches[0].captureIDs = otherListed ? QList<QUuid>{uuid(1), uuid(2)} : QList<QUuid>{uuid(1)};
        writeIndex(root(), index);
        writeCapture(root(), record(2, 2), true, json::uuidText(uuid(1))); // folder A, record B
        if (otherListed)
            writeCapture(root(), record(2, 2));
        // Empty when the other folder does not exist, so the comparison at the end also catches a
        // record created there.
        const QByteArray other = readFile(folder(2) + "/capture.json");

        const TrayLoad loaded = load(10);
        EXPECT_FALSE(loaded.snapshot.index.allCaptureIDs().contains(uuid(1)));
        EXPECT_FALSE(loaded.snapshot.captures.contains(uuid(1)));
        // Capture 2 is present only through its own folder; the copy in folder 1 must not bring it
        // in.
        EXPECT_EQ(loaded.snapshot.captures.contains(uuid(2)), otherListed);
        EXPECT_FALSE(QFileInfo::exists(folder(1)));
        EXPECT_TRUE(QFileInfo(root() + "/damaged/" + json::uuidText(uuid(1)) + "/capture.json").isFile());

        // The counter belongs to the shared file layer and carries over from the first round, so
        // the baseline is taken after each load.
        const int writes = m_files->writes;
        // Changes to an identifier the tray does not hold succeed but write nothing. A write here
        // could follow the copied record's identifier into folder 2.
        for (const CaptureStatus status : {CaptureStatus::saved, CaptureStatus::changed}) {
            ASSERT_TRUE(testsupport::waitFor(store().setStatus(status, {uuid(1)})).ok());
        }
        ASSERT_TRUE(testsupport::waitFor(store().updateRecords({{uuid(1), QStringLiteral("Saved")}})).ok());
        EXPECT_EQ(m_files->writes, writes);
        EXPECT_EQ(readFile(folder(2) + "/capture.json"), other);
    }
}

TEST_F(TrayLoadTest, InvalidIndexIsKeptAsideAndEveryCaptureIsAdopted)
{
    writeFile(root() + "/tray.json", "{ not json");
    // Two close together, one long after: two new batches, in time order.
    writeCapture(root(), record(1, 100));
    // Taken before capture 1 though numbered after it, so ordering by identifier instead of time
    // would show.
    writeCapture(root(), record(2, 40));
    writeCapture(root(), record(3, 100 + 4000));
    writeFile(captures() + "/" + json::uuidText(uuid(4)).toLower() + "/capture.json", "{}"); // no capture
    // An add cut short before its record: removed. A record spoilt beside its image: kept aside.
    writeFile(folder(6) + "/original.png", png(6));
    writeCapture(root(), record(7, 7));
    // The image written by writeCapture stays, which is what separates this folder from the
    // image-only one above.
    writeFile(folder(7) + "/capture.json", "{\"id\": 7}");

    const TrayLoad loaded = load(5000, 1800);
    ASSERT_TRUE(loaded.indexFailure);
    EXPECT_TRUE(loaded.indexFailure->contains("tray.json")) << loaded.indexFailure->toStdString();
    const TrayIndex &index = loaded.snapshot.index;
    // By time the captures come at 40, 100 and 4100. The step of 60 is within the idle gap of 1800
    // and keeps the first two together; the step of 4000 exceeds it and starts a second batch.
    ASSERT_EQ(index.batches.size(), 2);
    EXPECT_EQ(index.batches.at(0).captureIDs, (QList<QUuid>{uuid(2), uuid(1)}));
    EXPECT_EQ(index.batches.at(0).startedAt, at(40));
    EXPECT_EQ(index.batches.at(0).lastCaptureAt, at(100));
    EXPECT_EQ(index.batches.at(1).captureIDs, (QList<QUuid>{uuid(3)}));
    // Adopted batches are history: none becomes current, and none counts as started by the user.
    EXPECT_FALSE(index.currentBatchID);
    for (const Batch &b : index.batches) {
        EXPECT_FALSE(b.startedByUser);
        EXPECT_FALSE(b.endedAt);
    }
    EXPECT_EQ(loaded.snapshot.captures.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(folder(6)));
    EXPECT_FALSE(QFileInfo::exists(captures() + "/" + json::uuidText(uuid(4)).toLower()));
    EXPECT_TRUE(QFileInfo(root() + "/damaged/" + json::uuidText(uuid(7)) + "/original.png").isFile());

    QStringList aside = QDir(root()).entryList({"tray.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    // The unreadable index is kept byte for byte under its new name.
    EXPECT_EQ(readFile(root() + "/" + aside.at(0)), QByteArray("{ not json"));

    // The adopted tray is the tray from now on.
    add(5, 5000);
    reopen();
    const TrayLoad again = load(5001);
    EXPECT_FALSE(again.indexFailure);
    // Three adopted captures and the one added since, now read from a valid index.
    EXPECT_EQ(again.snapshot.captures.size(), 4);

    // A second bad index at the same second does not replace the first one kept aside.
    reopen();
    // Well-formed JSON, but an array where an object is expected, so it is refused like the broken
    // text before.
    writeFile(root() + "/tray.json", "[]");
    load(5000);
    EXPECT_EQ(QDir(root()).entryList({"tray.json.unreadable-*"}).size(), 2);
}

// Capture 2 was taken one second after capture 1, yet it goes into a batch of its own; the current
// batch keeps its contents and stays current.
TEST_F(TrayLoadTest, UnlistedCapturesAreAdoptedAfterTheCurrentBatch)
{
    TrayIndex index;
    Batch current(uuid(100), std::nullopt, at(0), true);
    current.captureIDs = {uuid(1)};
    index.batches = {current};
    index.currentBatchID = current.id;
    writeIndex(root(), index);
    writeCapture(root(), record(1, 1));
    writeCapture(root(), record(2, 2)); // filed, but the index save was cut short

    const TrayLoad loaded = load(10);
    ASSERT_EQ(loaded.snapshot.index.batches.size(), 2);
    EXPECT_EQ(loaded.snapshot.index.batches.at(1).captureIDs, (QList<QUuid>{uuid(2)}));
    EXPECT_EQ(loaded.snapshot.index.currentBatchID, current.id);
    EXPECT_EQ(readIndex(root()), loaded.snapshot.index);
}

TEST_F(TrayLoadTest, ExpiredQuickShotsGoAtLoadWithTheirFolders)
{
    TrayIndex index;
    index.quickShots = {QuickShot{uuid(1), at(0)}, QuickShot{uuid(2), at(1)}};
    writeIndex(root(), index);
    writeCapture(root(), record(1, 0));
    writeCapture(root(), record(2, 1));

    // Quick shots last a day. At 86400 the first is exactly 86400 seconds old and goes; the
    // second, at 86399, stays.
    const TrayLoad loaded = load(86400);
    EXPECT_EQ(loaded.snapshot.index.quickShots, (QList<QuickShot>{QuickShot{uuid(2), at(1)}}));
    EXPECT_FALSE(loaded.snapshot.captures.contains(uuid(1)));
    EXPECT_FALSE(QFileInfo::exists(folder(1)));
    EXPECT_TRUE(QFileInfo(folder(2)).isDir());
    EXPECT_EQ(readIndex(root()), loaded.snapshot.index);
    // Expired captures are deleted outright; "damaged" is only for those that could not be used.
    EXPECT_FALSE(QFileInfo::exists(root() + "/damaged"));
}

TEST_F(TrayLoadTest, ACaptureListedTwiceKeepsItsFirstPlaceAndItsFolder)
{
    // Listed in a named batch and again as a quick shot that has expired:
    // expiry must not take it from its batch, nor its folder from the disk.
    TrayIndex index;
    Batch keep(uuid(100), QStringLiteral("Keep"), at(0), true);
    keep.captureIDs = {uuid(1)};
    Batch other(uuid(101), std::nullopt, at(0), false);
    other.captureIDs = {uuid(2), uuid(1)};
    index.batches = {keep, other};
    // At the load time of 7200 this entry is 93600 seconds old, well past the one-day limit.
    index.quickShots = {QuickShot{uuid(1), at(-86400)}};
    writeIndex(root(), index);
    writeCapture(root(), record(1, 0));
    writeCapture(root(), record(2, 0));

    // The second pass loads the index the first one saved, so the repair must be stable and not
    // only right once.
    for (int launch = 0; launch < 2; ++launch) {
        const TrayLoad loaded = load(7200);
        // The first listing wins: the capture stays in "Keep" and leaves the later batch, which
        // survives because it still holds capture 2.
        ASSERT_EQ(loaded.snapshot.index.batches.size(), 2);
        EXPECT_EQ(loaded.snapshot.index.batches.at(0).name, QStringLiteral("Keep"));
        EXPECT_EQ(loaded.snapshot.index.batches.at(0).captureIDs, (QList<QUuid>{uuid(1)}));
        EXPECT_EQ(loaded.snapshot.index.batches.at(1).captureIDs, (QList<QUuid>{uuid(2)}));
        EXPECT_TRUE(loaded.snapshot.index.quickShots.isEmpty());
        EXPECT_TRUE(loaded.snapshot.captures.contains(uuid(1)));
        EXPECT_TRUE(QFileInfo(folder(1) + "/original.png").isFile());
        EXPECT_EQ(readIndex(root()), loaded.snapshot.index); // the repaired index is saved
        reopen();
    }
}

// The lock is held by the store object, not by the process: two stores in one process exclude each
// other too.
TEST_F(TrayLoadTest, OneInstanceAtATime)
{
    load();
    TrayStore second(root(), nullptr, 0);
    auto r = testsupport::waitFor(second.load(at(0)));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().reason, StoreError::locked);
    EXPECT_FALSE(r.error().description().isEmpty());
    // Nothing can be written through a store that did not load.
    auto added = testsupport::waitFor(second.add(png(), record(1, 1), CaptureDestination::batch(false), 1800, false));
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().reason, StoreError::notLoaded);

    // Destroying the first store frees the folder, and the second can load after its earlier
    // refusal without being rebuilt.
    reopen(); // the first lets go
    auto third = testsupport::waitFor(second.load(at(0)));
    EXPECT_TRUE(third.ok());
}
