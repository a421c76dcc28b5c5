/*
 * Exercises a tray store against a real folder on disk: captures are filed, annotated, moved,
 * merged and deleted, and the outcome is compared in up to three places, the returned snapshot,
 * the JSON files, and what a reopened store loads. Each operation is awaited through waitFor
 * before its effects are checked. The shared m_files object counts writes and takes predicates
 * that make chosen writes, moves or removals fail; a predicate stays in force until it is replaced
 * or cleared with nullptr. Tests that act out a restart call reopen and then load, and anything
 * that tampers with the folder goes between those two calls. The parameterised suites run one
 * scenario over a table of operations or folder states.
 */
#include "model/mark.h"
#include "storefixtures.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace storefixtures;

namespace {

Annotations oneMark()
{
    // A single mark is enough to count as annotated, whereas an Annotations holding only a
    // background is treated as empty. The id 900 keeps clear of the capture ids used in the tests.
    return Annotations::make({Mark::make(uuid(900), MarkKind::Arrow{{0, 0}, {10, 10}}, MarkColor::red,
                                         MarkWeight::medium)});
}

// Reads the record from disk, so it shows what was written and not what the store holds in memory.
// A missing or malformed file gives an empty object, on which contains() is false for any key; the
// checks that "annotations" is absent are therefore paired with a check of "status", which would
// fail on such an object.
QJsonObject recordJson(const QString &folder)
{
    return QJsonDocument::fromJson(readFile(folder + "/capture.json")).object();
}

// Lets a test tell whether a file was replaced: one written anew and renamed into place normally
// has another inode even when its bytes are the same.
ino_t inode(const QString &path)
{
    // The struct keyword is needed because a function named stat hides the type. Zeroing it first
    // makes the result 0, not garbage, if the call fails.
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

// Walks the text line by line, remembering the last key seen at each indentation; a key has to be
// greater than the one before it in the same object. Working on the text is deliberate, since
// parsing into a QJsonObject would lose the order in the file.
bool keysSorted(const QByteArray &bytes)
{
    // Keys of each object appear sorted in the pretty form: check every
    // sibling run at one indentation.
    QMap<int, QString> last;
    for (const QByteArray &line : bytes.split('\n')) {
        // The indentation is the count of trimmed characters, which holds only while lines carry
        // no trailing whitespace.
        const int indent = line.size() - line.trimmed().size();
        const QByteArray t = line.trimmed();
        if (t.startsWith('}') || t.startsWith(']')) {
            // A closing bracket ends the run of keys one level deeper. With "}" at indentation 2,
            // the entry for 4 is dropped, so the next object in an array may start again from a
            // smaller key.
            last.remove(indent + 2);
            continue;
        }
        // Plain array elements and opening brackets carry no key. The separator has a space on
        // both sides and must match the writer's format, because a line without it is skipped
        // unchecked.
        if (!t.startsWith('"') || !t.contains("\" : "))
            continue;
        // For the text "id" : 1 the separator is found at index 3, so mid(1, 2) yields id without
        // its quotes.
        const QString key = QString::fromUtf8(t.mid(1, t.indexOf("\" : ") - 1));
        // Equality fails as well, so a key repeated within one object is reported.
        if (last.contains(indent) && last.value(indent) >= key)
            return false;
        last[indent] = key;
    }
    return true;
}

} // namespace

class TrayOpsTest : public StoreTest
{
protected:
    // The base set-up has to run first, as load() works on the store it prepares. The
    // parameterised suites below inherit this, so their bodies also start with a loaded tray.
    void SetUp() override
    {
        StoreTest::SetUp();
        load();
    }
};

TEST_F(TrayOpsTest, AddFilesTheImageAndRecordAndBatchesByTheIdleGap)
{
    add(1, 10);
    add(2, 20);
    // Capture 3 is taken at 1821, which is 1801 seconds after capture 2 and so just past an idle
    // gap of 1800. Captures 1 and 2 are 10 seconds apart and share a batch.
    const TraySnapshot s = add(3, 20 + 1801);
    EXPECT_EQ(readFile(folder(1) + "/original.png"), png(1));
    EXPECT_EQ(recordJson(folder(1)).value("status").toString(), "new");
    ASSERT_EQ(s.index.batches.size(), 2);
    EXPECT_EQ(s.index.batches.at(0).captureIDs, (QList<QUuid>{uuid(1), uuid(2)}));
    EXPECT_EQ(s.index.batches.at(1).captureIDs, (QList<QUuid>{uuid(3)}));
    EXPECT_EQ(s.currentBatchCount(), 1);
    // The index on disk has to equal the returned one, so the add was saved before its result came
    // back.
    EXPECT_EQ(readIndex(root()), s.index);

    // A quick shot leaves the batches alone; a forced new batch opens one.
    const TraySnapshot q = add(4, 1900, CaptureDestination::quickShot());
    EXPECT_EQ(q.index.batches, s.index.batches);
    EXPECT_EQ(q.index.quickShots.last(), (QuickShot{uuid(4), at(1900)}));
    // Only 80 seconds separate this from capture 3 at 1821, so the idle gap alone would not open a
    // batch; the true argument does.
    const TraySnapshot f = add(5, 1901, CaptureDestination::batch(true));
    EXPECT_EQ(f.index.batches.size(), 3);
}

TEST_F(TrayOpsTest, AddRefusesAnIdentifierAlreadyFiled)
{
    add(1, 10);
    // Different bytes and a different time under the same id: the refusal rests on the id alone,
    // and the image already filed must survive untouched.
    auto again = testsupport::waitFor(store().add(QByteArray("other"), record(1, 11), CaptureDestination::batch(false), 1800, false));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().reason, StoreError::duplicate);
    EXPECT_EQ(readFile(folder(1) + "/original.png"), png(1));
}

TEST_F(TrayOpsTest, TwoAddsAwaitedTogetherAreBothFiled)
{
    // The closure is kept in a named variable because a coroutine lambda reads its captures from
    // the closure object, not from its own frame. It must therefore outlive the awaited task.
    auto both = [this]() -> QCoro::Task<int> {
        // Both adds are called before either is awaited, so neither may overwrite the other's
        // entry in the index. The id lists checked below would show a lost update.
        auto a = store().add(png(1), record(1, 1), CaptureDestination::batch(false), 1800, false);
        auto b = store().add(png(2), record(2, 2), CaptureDestination::batch(false), 1800, false);
        auto ra = co_await std::move(a);
        auto rb = co_await std::move(b);
        co_return int(ra.ok()) + int(rb.ok());
    };
    EXPECT_EQ(testsupport::waitFor(both()), 2);
    const TraySnapshot s = testsupport::waitFor(store().snapshot());
    EXPECT_EQ(s.index.allCaptureIDs(), (QList<QUuid>{uuid(1), uuid(2)}));
    EXPECT_EQ(readIndex(root()).allCaptureIDs(), (QList<QUuid>{uuid(1), uuid(2)}));
}

TEST_F(TrayOpsTest, SetAnnotationsMovesTheStatus)
{
    add(1, 1);
    auto s = testsupport::waitFor(store().setAnnotations(oneMark(), uuid(1)));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->captures.value(uuid(1)).status, CaptureStatus::annotated);
    EXPECT_EQ(recordJson(folder(1)).value("status").toString(), "annotated");
    EXPECT_TRUE(recordJson(folder(1)).contains("annotations"));

    // With no saved name on the record, emptying the annotations takes the status back to "new"
    // and drops the key from the file.
    s = testsupport::waitFor(store().setAnnotations(Annotations{}, uuid(1)));
    EXPECT_EQ(recordJson(folder(1)).value("status").toString(), "new");
    EXPECT_FALSE(recordJson(folder(1)).contains("annotations"));
    EXPECT_FALSE(s->captures.value(uuid(1)).annotations);

    // Saved, then emptied: changed, not new. A background alone counts as empty.
    ASSERT_TRUE(testsupport::waitFor(store().updateRecords({{uuid(1), QStringLiteral("Shot")}})).ok());
    Annotations background;
    background.canvasBackground = CanvasBackground::white;
    s = testsupport::waitFor(store().setAnnotations(background, uuid(1)));
    EXPECT_EQ(recordJson(folder(1)).value("status").toString(), "changed");
    EXPECT_FALSE(recordJson(folder(1)).contains("annotations"));

    // Unknown identifier: nothing written.
    const int writes = m_files->writes;
    s = testsupport::waitFor(store().setAnnotations(oneMark(), uuid(77)));
    ASSERT_TRUE(s.ok());
    // An unknown id is reported as success, so the write counter is what proves that nothing was
    // touched.
    EXPECT_EQ(m_files->writes, writes);
}

TEST_F(TrayOpsTest, UpdateRecordsAndSetStatusSkipUnknownIdentifiers)
{
    add(1, 1);
    add(2, 2);
    // Giving a record a saved name also moves its status to "saved". Id 9 was never filed, and the
    // call must not create a folder for it.
    auto s = testsupport::waitFor(store().updateRecords({{uuid(1), QStringLiteral("Base")}, {uuid(9), QStringLiteral("X")}}));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(recordJson(folder(1)).value("savedName").toString(), "Base");
    EXPECT_EQ(recordJson(folder(1)).value("status").toString(), "saved");
    EXPECT_FALSE(QFileInfo::exists(captures() + "/" + json::uuidText(uuid(9))));

    // The unknown id comes first on purpose: it is passed over and does not end the loop before
    // capture 2.
    s = testsupport::waitFor(store().setStatus(CaptureStatus::changed, {uuid(9), uuid(2)}));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->captures.value(uuid(2)).status, CaptureStatus::changed);
}

TEST_F(TrayOpsTest, RecordRewritesStopAtTheFirstFailureAndKeepThatRecord)
{
    add(1, 1);
    add(2, 2);
    add(3, 3);
    // Only paths under capture 2's folder are refused, which puts the failure in the middle of the
    // three rewrites. The predicate stays armed for the two later operations, so these fail on the
    // same record.
    m_files->failWrites([this](const QString &p) { return p.startsWith(folder(2)); });
    auto s = testsupport::waitFor(store().setStatus(CaptureStatus::saved, {uuid(1), uuid(2), uuid(3)}));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().reason, StoreError::fileSystem);
    const TraySnapshot now = testsupport::waitFor(store().snapshot());
    EXPECT_EQ(now.captures.value(uuid(1)).status, CaptureStatus::saved); // done stays done
    EXPECT_EQ(now.captures.value(uuid(2)).status, CaptureStatus::new_); // unchanged in memory
    EXPECT_EQ(now.captures.value(uuid(3)).status, CaptureStatus::new_); // never reached
    EXPECT_EQ(recordJson(folder(2)).value("status").toString(), "new");

    auto a = testsupport::waitFor(store().setAnnotations(oneMark(), uuid(2)));
    ASSERT_FALSE(a.ok());
    EXPECT_FALSE(testsupport::waitFor(store().snapshot()).captures.value(uuid(2)).annotations);

    auto u = testsupport::waitFor(
        store().updateRecords({{uuid(2), QStringLiteral("A")}, {uuid(3), QStringLiteral("B")}}));
    ASSERT_FALSE(u.ok());
    EXPECT_FALSE(testsupport::waitFor(store().snapshot()).captures.value(uuid(2)).savedName);
}

// Every operation whose write fails leaves memory as the folder has it: the
// store's tray after the failure is the one the next launch loads, and a
// later good write does not bring the refused change back.
namespace refusedwrites {

// One row of the table: the name labels the test, the predicate picks the writes to refuse, and op
// performs the operation and waits for it. Each op returns the same result type so that a single
// test body can serve them all.
struct RefusedWrite
{
    const char *name;
    std::function<bool(const QString &path)> refuses;
    std::function<StoreResult<TraySnapshot>(TrayStore &)> op;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusedWrite. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefusedWrite &c, std::ostream *os) { *os << c.name; }

bool isIndexFile(const QString &p) { return p.endsWith("/tray.json"); }
// Refuses every write. The delete case needs this, because a delete whose note in deleting.json is
// written succeeds even when tray.json is refused; the annotations case needs more than the index
// refused, since annotations go into capture.json.
bool isInTheFolder(const QString &) { return true; }

// Merging returns an outcome that carries a snapshot beside its undo record. This reduces it to
// the snapshot, or passes the error on unchanged, so that it fits RefusedWrite::op.
template<typename Outcome>
StoreResult<TraySnapshot> snapshotOf(StoreResult<Outcome> r)
{
    if (!r)
        return Failure{r.error()};
    return r->snapshot;
}

} // namespace refusedwrites

using refusedwrites::RefusedWrite;
using refusedwrites::isIndexFile;
using refusedwrites::isInTheFolder;
using refusedwrites::snapshotOf;

class RefusedWrites : public TrayOpsTest, public testing::WithParamInterface<RefusedWrite>
{
};

TEST_P(RefusedWrites, LeaveTheStoreAsTheNextLaunchLoadsIt)
{
    // Batch 1: captures 1 and 2; batch 2 (current, named): capture 3; a quick shot 4.
    add(1, 1);
    // Times 1 and 2 fall within the idle gap and share a batch. The batch started at 3 then
    // becomes current and receives capture 3, which gives split, merge and quick shot moves
    // something to act on.
    add(2, 2);
    ASSERT_TRUE(testsupport::waitFor(store().startBatch(QStringLiteral("Trip"), at(3))).ok());
    add(3, 4);
    add(4, 5, CaptureDestination::quickShot());
    // The memory state and the raw index bytes are both taken before any write is refused;
    // everything after the failure is measured against these two.
    const TraySnapshot before = testsupport::waitFor(store().snapshot());
    const QByteArray indexBefore = readFile(root() + "/tray.json");

    // Armed only now, because the set-up above needs its own writes to succeed.
    m_files->failWrites(GetParam().refuses);
    const StoreResult<TraySnapshot> r = GetParam().op(store());
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().brief().startsWith(QStringLiteral("No space left on device"))) << r.error().brief().toStdString();
    const TraySnapshot held = testsupport::waitFor(store().snapshot());
    EXPECT_EQ(held, before) << "the refused change is taken back";
    EXPECT_EQ(readFile(root() + "/tray.json"), indexBefore);

    // A later good write stores nothing of it.
    m_files->failWrites(nullptr);
    // No batch has this id, so the rename itself alters nothing and the index that gets saved is
    // the one held in memory. A refused change still lingering there would show up in tray.json.
    ASSERT_TRUE(testsupport::waitFor(store().renameBatch(uuid(12345), QStringLiteral("nothing"))).ok());
    EXPECT_EQ(readIndex(root()), before.index);
    reopen();
    EXPECT_EQ(load(60).snapshot, before) << "the next launch loads what was shown";
}

// The last argument turns each row's name into the test's suffix, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    TrayOpsTest, RefusedWrites,
    testing::Values(
        RefusedWrite{"startBatch", isIndexFile,
                     [](TrayStore &s) { return testsupport::waitFor(s.startBatch(QStringLiteral("Later"), at(10))); }},
        RefusedWrite{"endBatch", isIndexFile, [](TrayStore &s) { return testsupport::waitFor(s.endBatch(at(10))); }},
        RefusedWrite{"renameCurrent", isIndexFile,
                     [](TrayStore &s) {
                         // The batch id is looked up at run time through a snapshot, which still
                         // works while index writes are refused.
                         const QUuid current = *testsupport::waitFor(s.snapshot()).index.currentBatchID;
                         return testsupport::waitFor(s.renameBatch(current, QStringLiteral("Home")));
                     }},
        RefusedWrite{"split", isIndexFile,
                     [](TrayStore &s) {
                         const QUuid first = testsupport::waitFor(s.snapshot()).index.batches.at(0).id;
                         // Capture 2 is the second of the two in the first batch, so the split
                         // would leave one capture on each side.
                         return testsupport::waitFor(s.splitBatch(first, uuid(2)));
                     }},
        RefusedWrite{"merge", isIndexFile,
                     [](TrayStore &s) {
                         const TrayIndex i = testsupport::waitFor(s.snapshot()).index;
                         return snapshotOf(testsupport::waitFor(s.mergeBatch(i.batches.at(0).id, i.batches.at(1).id)));
                     }},
        RefusedWrite{"moveQuickShots", isIndexFile,
                     [](TrayStore &s) {
                         return testsupport::waitFor(s.moveQuickShotsToCurrentBatch({uuid(4)}, at(10)));
                     }},
        RefusedWrite{"add", isIndexFile,
                     [](TrayStore &s) {
                         // Capture 5 is new and taken at 6, so refusing only tray.json makes the
                         // add fail at the index, not as a duplicate.
                         return testsupport::waitFor(
                             s.add(png(5), record(5, 6), CaptureDestination::batch(false), 1800, false));
                     }},
        RefusedWrite{"addItsRecord", [](const QString &p) { return p.endsWith("/capture.json"); },
                     [](TrayStore &s) {
                         // Here the refusal hits capture.json, so the add fails at the record even
                         // though the index could have been written.
                         return testsupport::waitFor(
                             s.add(png(5), record(5, 6), CaptureDestination::quickShot(), 1800, false));
                     }},
        RefusedWrite{"delete", isInTheFolder,
                     [](TrayStore &s) { return testsupport::waitFor(s.deleteCaptures({uuid(1), uuid(4)})); }},
        RefusedWrite{"annotations", isInTheFolder,
                     [](TrayStore &s) { return testsupport::waitFor(s.setAnnotations(oneMark(), uuid(3))); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TrayOpsTest, AFilingThatFailsLeavesNoFolderToAdoptBack)
{
    add(1, 1);
    m_files->failWrites(isIndexFile);
    ASSERT_FALSE(testsupport::waitFor(store().add(png(2), record(2, 2), CaptureDestination::batch(false), 1800, false)).ok());
    // The folder must be gone as soon as the add fails. If it stayed, the next load could take it
    // for a capture missing from the index and bring it back, which the reopen below checks.
    EXPECT_FALSE(QFileInfo::exists(folder(2)));
    m_files->failWrites(nullptr);
    reopen();
    EXPECT_EQ(load(10).snapshot.index.allCaptureIDs(), QList<QUuid>{uuid(1)});
}

TEST_F(TrayOpsTest, DeleteOfNothingWritesNothing)
{
    add(1, 1);
    const QString index = root() + "/tray.json";
    // The inode, the bytes and the write counter are compared together, so a rewrite with
    // identical content is noticed too.
    const ino_t before = inode(index);
    const QByteArray bytes = readFile(index);
    const int writes = m_files->writes;
    auto s = testsupport::waitFor(store().deleteCaptures({}));
    ASSERT_TRUE(s.ok());
    // There are no quick shots in this tray, so pruning has nothing to expire and must leave the
    // index alone.
    auto p = testsupport::waitFor(store().pruneExpiredQuickShots(at(10)));
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(inode(index), before);
    EXPECT_EQ(readFile(index), bytes);
    EXPECT_EQ(m_files->writes, writes);
}

TEST_F(TrayOpsTest, DeleteRemovesFromTheIndexThenTheFolder)
{
    add(1, 1);
    add(2, 2, CaptureDestination::quickShot());
    // Id 3 was never filed; it is ignored and does not make the delete fail.
    auto s = testsupport::waitFor(store().deleteCaptures({uuid(1), uuid(2), uuid(3)}));
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s->index.allCaptureIDs().isEmpty());
    EXPECT_TRUE(s->captures.isEmpty());
    // Hidden and system entries are included so that a folder merely renamed to a hidden name
    // would count as left behind.
    EXPECT_TRUE(QDir(captures()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(readIndex(root()).allCaptureIDs().isEmpty());
}

TEST_F(TrayOpsTest, ADeletedCaptureWhoseFolderStaysDoesNotComeBack)
{
    add(1, 1);
    add(2, 2);
    // Removals are refused but moves are not, so the capture's folder can still leave its own
    // path; that is why folder(1) no longer exists below although nothing could be removed.
    m_files->failRemovals([](const QString &p) { return p.contains("/captures/"); });
    auto s = testsupport::waitFor(store().deleteCaptures({uuid(1)}));
    ASSERT_TRUE(s.ok()); // the capture is gone from the tray all the same
    EXPECT_FALSE(QFileInfo::exists(folder(1)));

    m_files->failRemovals(nullptr);
    reopen();
    const TrayLoad loaded = load(10);
    EXPECT_FALSE(loaded.snapshot.captures.contains(uuid(1)));
    EXPECT_EQ(loaded.snapshot.index.allCaptureIDs(), (QList<QUuid>{uuid(2)}));
    // The sweep cleared what the delete left.
    EXPECT_EQ(QDir(captures()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{json::uuidText(uuid(2))});
}

// A folder that can be neither moved out of the way nor removed stays on disk,
// but the capture it holds was discarded: it never comes back into the tray,
// at the next load or at any later one.
TEST_F(TrayOpsTest, ADeletedCaptureWhoseFolderCannotGoIsNeverAdoptedBack)
{
    struct Case
    {
        const char *name;
        int stuck; // the capture whose folder cannot go
    };
    for (const Case &c : {Case{"the quick shot", 2}, Case{"the capture in a batch", 1}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty root: the store is reopened, the folder wiped, the
        // predicates of the previous case lifted, and only then is the tray loaded.
        reopen();
        QDir(root()).removeRecursively();
        m_files->failMoves(nullptr);
        m_files->failRemovals(nullptr);
        load();
        add(1, 1);
        add(2, 2, CaptureDestination::quickShot());
        add(3, 3);
        const QString stuck = folder(c.stuck);
        // The comparison is exact, so only this one folder is stuck and the other deleted capture
        // can go normally. Moves and removals are both blocked, since either alone would let the
        // folder leave its path.
        m_files->failMoves([stuck](const QString &p) { return p == stuck; });
        m_files->failRemovals([stuck](const QString &p) { return p == stuck; });
        auto s = testsupport::waitFor(store().deleteCaptures({uuid(1), uuid(2)}));
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s->index.allCaptureIDs(), QList<QUuid>{uuid(3)});
        ASSERT_TRUE(QFileInfo(stuck + "/original.png").isFile());

        // Still stuck at the next load, and at the one after.
        for (int round = 0; round < 2; ++round) {
            // Two rounds are needed: a load that dropped the note while the folder was still there
            // would pass the first and bring the capture back in the second.
            reopen();
            const TrayLoad loaded = load(10 + round);
            EXPECT_EQ(loaded.snapshot.index.allCaptureIDs(), QList<QUuid>{uuid(3)});
            EXPECT_EQ(loaded.snapshot.index.batches.size(), 1);
            EXPECT_TRUE(loaded.snapshot.index.quickShots.isEmpty());
            EXPECT_EQ(loaded.snapshot.captures.keys(), QList<QUuid>{uuid(3)});
            EXPECT_EQ(readIndex(root()), loaded.snapshot.index);
            // The leftover folder must not be mistaken for a broken capture and set aside either.
            EXPECT_FALSE(QFileInfo::exists(root() + "/damaged"));
        }
        // A later delete keeps it noted too.
        add(4, 20);
        // Deleting capture 4 involves the note again while it still names the stuck capture. Were
        // that entry lost, the load at 30 would find a folder it knows nothing of and list the
        // capture again.
        ASSERT_TRUE(testsupport::waitFor(store().deleteCaptures({uuid(4)})).ok());

        // Once it can go, the next load removes it and forgets it.
        m_files->failMoves(nullptr);
        m_files->failRemovals(nullptr);
        reopen();
        const TrayLoad loaded = load(30);
        EXPECT_EQ(loaded.snapshot.index.allCaptureIDs(), QList<QUuid>{uuid(3)});
        EXPECT_FALSE(QFileInfo::exists(stuck));
        EXPECT_FALSE(QFileInfo::exists(root() + "/deleting.json"));
        EXPECT_EQ(QDir(captures()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{json::uuidText(uuid(3))});
    }
}

TEST_F(TrayOpsTest, ADeleteThatCompletesLeavesNoNoteBehind)
{
    add(1, 1);
    add(2, 2, CaptureDestination::quickShot());
    ASSERT_TRUE(testsupport::waitFor(store().deleteCaptures({uuid(1), uuid(2)})).ok());
    EXPECT_FALSE(QFileInfo::exists(root() + "/deleting.json"));
    // Both captures are already gone, so even a date two days on leaves nothing to prune and no
    // note to write.
    ASSERT_TRUE(testsupport::waitFor(store().pruneExpiredQuickShots(at(86400 * 2))).ok());
    EXPECT_FALSE(QFileInfo::exists(root() + "/deleting.json"));
}

// Deleted captures are noted in "deleting.json" before the index lets them
// go. Without the note nothing changes; with it the delete holds, whatever
// "tray.json" then says, since every load takes the noted captures out first.
TEST_F(TrayOpsTest, ADeleteHoldsOnceNotedAndChangesNothingWithoutTheNote)
{
    add(1, 1);
    add(2, 2);
    // The note is the point of no return. When it cannot be written the delete reports failure,
    // with the image and the index entry still in place.
    m_files->failWrites([](const QString &p) { return p.endsWith("/deleting.json"); });
    auto s = testsupport::waitFor(store().deleteCaptures({uuid(1)}));
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(QFileInfo(folder(1) + "/original.png").isFile());
    EXPECT_EQ(testsupport::waitFor(store().snapshot()).index.allCaptureIDs(), (QList<QUuid>{uuid(1), uuid(2)}));

    // This replaces the earlier predicate, so deleting.json can be written again and only
    // tray.json is refused.
    m_files->failWrites(isIndexFile);
    s = testsupport::waitFor(store().deleteCaptures({uuid(1)}));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->index.allCaptureIDs(), QList<QUuid>{uuid(2)});
    EXPECT_FALSE(QFileInfo::exists(folder(1)));
    EXPECT_TRUE(readIndex(root()).allCaptureIDs().contains(uuid(1))) << "the index on disk still lists it";

    m_files->failWrites(nullptr);
    reopen();
    const TrayLoad loaded = load(10);
    EXPECT_EQ(loaded.snapshot.index.allCaptureIDs(), QList<QUuid>{uuid(2)});
    // The load must also save the corrected index before it drops the note; otherwise the stale
    // tray.json would list capture 1 again at the following launch.
    EXPECT_EQ(readIndex(root()), loaded.snapshot.index);
    EXPECT_FALSE(QFileInfo::exists(root() + "/deleting.json"));
}

// The files of captures leaving for good ------------------------------------------

namespace {

// What the store told of files gone: each call's files, and whether the
// first one's capture folder still stood then.
struct FilesGoneLog
{
    std::mutex mutex;
    QList<QStringList> calls;
    QList<bool> folderStood;

    // The returned function holds a pointer to this log, so the log has to stay alive for as long
    // as the store may call it. Both lists grow under one lock, which keeps their entries paired;
    // the tests read them after the awaited operation has returned.
    TrayFolder::FilesGone hook()
    {
        return [this](const QStringList &files) {
            const std::lock_guard lock(mutex);
            calls.append(files);
            // The empty check guards first(). The folder is derived from the path text, so it can
            // be tested even when the file itself has gone.
            folderStood.append(!files.isEmpty() && QFileInfo(files.first()).absoluteDir().exists());
        };
    }
};

} // namespace

// A delete tells them once it has noted them, before their folders go (so a
// process ended there has told already), and again once they are gone;
// without the note nothing is told, as nothing changes.
TEST_F(TrayOpsTest, ADeleteTellsTheFilesOfItsCapturesOnceNotedAndAgainOnceRemoved)
{
    add(1, 1);
    add(2, 2);
    add(3, 3);
    FilesGoneLog log;
    store().setWhenFilesGo(log.hook());
    // The image comes before the record, and the comparisons below depend on that order.
    const QStringList files1 = {TrayFolder::imageURL(root(), uuid(1)), TrayFolder::recordURL(root(), uuid(1))};
    ASSERT_TRUE(testsupport::waitFor(store().deleteCaptures({uuid(1)})).ok());
    ASSERT_EQ(log.calls.size(), 2);
    EXPECT_EQ(log.calls[0], files1);
    EXPECT_EQ(log.calls[1], files1);
    EXPECT_EQ(log.folderStood, (QList<bool>{true, false}));

    // Only calls is cleared. The two earlier entries in folderStood remain, so the lists no longer
    // match by position and the checks from here on read calls alone.
    log.calls.clear();
    m_files->failWrites([](const QString &p) { return p.endsWith("/deleting.json"); });
    ASSERT_FALSE(testsupport::waitFor(store().deleteCaptures({uuid(2)})).ok());
    EXPECT_TRUE(log.calls.isEmpty()) << "told of a capture that stays";

    // A folder that cannot go: told all the same.
    m_files->failWrites(nullptr);
    // With moves and removals both refused the folder stays where it is, yet both notifications
    // are still expected.
    m_files->failMoves([](const QString &p) { return p.contains("/captures/"); });
    m_files->failRemovals([](const QString &p) { return p.contains("/captures/"); });
    ASSERT_TRUE(testsupport::waitFor(store().deleteCaptures({uuid(3)})).ok());
    ASSERT_EQ(log.calls.size(), 2);
    EXPECT_TRUE(log.calls[0].contains(TrayFolder::imageURL(root(), uuid(3))));
}

// A load tells the files of the captures it takes out: noted as deleted by a
// run that ended before it removed them, listed but with their folders gone,
// or with a record that no longer reads (kept aside). Nothing of the captures
// that stay or come back.
struct LoadLeavingCase
{
    const char *name;
    std::function<void(const QString &root)> before; // capture 1 filed, 2 stays
};

class LoadLeaving : public TrayOpsTest, public testing::WithParamInterface<LoadLeavingCase>
{};

TEST_P(LoadLeaving, TellsTheFilesOfTheCapturesItTakesOut)
{
    add(1, 1);
    add(2, 2);
    // The folder is altered between reopen and load, as if the previous run had ended in that
    // state.
    reopen();
    GetParam().before(root());
    FilesGoneLog log;
    // The hook has to be set before load, because the load itself makes the call being checked.
    store().setWhenFilesGo(log.hook());
    const TrayLoad loaded = load(10);
    EXPECT_EQ(loaded.snapshot.index.allCaptureIDs(), QList<QUuid>{uuid(2)});
    ASSERT_EQ(log.calls.size(), 1);
    // The same two paths are expected in each case, even where the folder had vanished beforehand:
    // they name what is gone, not what was found.
    EXPECT_EQ(log.calls[0],
              (QStringList{TrayFolder::imageURL(root(), uuid(1)), TrayFolder::recordURL(root(), uuid(1))}));
}

INSTANTIATE_TEST_SUITE_P(
    Store, LoadLeaving,
    testing::Values(
        LoadLeavingCase{"NotedAsDeleted",
                        [](const QString &root) {
                            // As a process killed right after the note leaves it: the index still lists it.
                            writeFile(root + "/deleting.json",
                                      "{\"captureIDs\": [\"" + json::uuidText(uuid(1)).toLatin1() + "\"], \"version\": 1}");
                        }},
        LoadLeavingCase{"FolderGone",
                        [](const QString &root) {
                            // ASSERT_TRUE works here because the lambda returns void. A failure
                            // leaves only the lambda, and the test body carries on.
                            ASSERT_TRUE(QDir(root + "/captures/" + json::uuidText(uuid(1))).removeRecursively());
                        }},
        LoadLeavingCase{"RecordUnreadable",
                        [](const QString &root) {
                            // A lone brace is not valid JSON, so the record fails to parse while
                            // the image beside it is intact.
                            writeFile(root + "/captures/" + json::uuidText(uuid(1)) + "/capture.json", "{");
                        }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TrayOpsTest, BatchOperationsUseTheCaptureDates)
{
    // Filed out of time order into one batch; a merge sorts by the records' dates.
    add(1, 30);
    // Capture 2 is filed after capture 1 but taken 20 seconds earlier, which makes filing order
    // and date order differ.
    add(2, 10);
    const TraySnapshot three = add(3, 5000); // past the idle gap: a batch of its own
    ASSERT_EQ(three.index.batches.size(), 2);
    const QUuid first = three.index.batches.at(0).id;
    const QUuid second = three.index.batches.at(1).id;

    auto merged = testsupport::waitFor(store().mergeBatch(second, first));
    ASSERT_TRUE(merged.ok());
    ASSERT_TRUE(merged->record);
    // Sorted by date the captures run 10, 30, 5000, hence 2, 1, 3.
    EXPECT_EQ(merged->snapshot.index.batches.at(0).captureIDs, (QList<QUuid>{uuid(2), uuid(1), uuid(3)}));
    EXPECT_EQ(readIndex(root()), merged->snapshot.index);

    auto undone = testsupport::waitFor(store().undoMerge(*merged->record));
    ASSERT_TRUE(undone.ok());
    EXPECT_EQ(undone->index.batches.size(), 2);

    // Split at capture 1: the new batch starts at that record's time.
    auto split = testsupport::waitFor(store().splitBatch(first, uuid(1)));
    ASSERT_TRUE(split.ok());
    EXPECT_EQ(split->index.batches.last().startedAt, at(30));

    // The split had put capture 1 in a batch of its own. Moved back, it lands after capture 2,
    // since 30 is later than 10.
    auto moved = testsupport::waitFor(store().moveCaptures({uuid(1)}, first));
    ASSERT_TRUE(moved.ok());
    ASSERT_TRUE(moved->record);
    EXPECT_EQ(moved->snapshot.index.batch(first)->captureIDs, (QList<QUuid>{uuid(2), uuid(1)}));
    auto back = testsupport::waitFor(store().undoMove(*moved->record));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(readIndex(root()), back->index);

    // No record, but the index is still saved and the snapshot returned.
    const int writes = m_files->writes;
    // Merging a batch with itself is accepted but gives nothing to undo. Unlike an empty delete it
    // still costs exactly one write.
    auto none = testsupport::waitFor(store().mergeBatch(first, first));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->record);
    EXPECT_EQ(m_files->writes, writes + 1);
}

TEST_F(TrayOpsTest, EveryWrittenFileIsSortedWithWholeSecondDates)
{
    // The fractional times are chosen to show that fractions are cut off, not rounded: 10.7 has to
    // end up as 10, not 11.
    add(1, 10.7);
    add(2, 20.2, CaptureDestination::quickShot());
    ASSERT_TRUE(testsupport::waitFor(store().startBatch(QStringLiteral("B"), at(30.5))).ok());
    ASSERT_TRUE(testsupport::waitFor(store().setAnnotations(oneMark(), uuid(1))).ok());
    ASSERT_TRUE(testsupport::waitFor(store().moveQuickShotsToCurrentBatch({uuid(2)}, at(40.9))).ok());

    // The first pattern picks up any quoted string that begins like a date and time; the second
    // accepts only whole seconds in UTC. Matching loosely first means a date with a fraction is
    // caught and fails instead of being overlooked.
    const QRegularExpression date(QStringLiteral(R"re("(\d{4}-\d\d-\d\dT[^"]*)")re"));
    const QRegularExpression whole(QStringLiteral(R"re(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)re"));
    int files = 0;
    QDirIterator it(root(), {"*.json"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = readFile(path);
        QJsonParseError error{};
        QJsonDocument::fromJson(bytes, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
        EXPECT_TRUE(keysSorted(bytes)) << path.toStdString();
        for (auto m = date.globalMatch(QString::fromUtf8(bytes)); m.hasNext();) {
            const QString d = m.next().captured(1);
            EXPECT_TRUE(whole.match(d).hasMatch()) << d.toStdString();
        }
        ++files;
    }
    // Expected are tray.json and one capture.json for each of the two captures. The count also
    // keeps the test from passing when the iterator finds nothing.
    EXPECT_EQ(files, 3);
    EXPECT_EQ(recordJson(folder(1)).value("takenAt").toString(), "2024-03-01T10:00:10Z");

    // Read back, the dates are on the whole second.
    reopen();
    EXPECT_EQ(load(50).snapshot.captures.value(uuid(1)).takenAt, at(10));
}

TEST_F(TrayOpsTest, CaptureFolderAndImageAreKnownWithoutWaiting)
{
    // Neither call goes through waitFor, and capture 1 is never filed in this test, so both paths
    // come from the root and the id alone and say nothing about whether the files exist.
    EXPECT_EQ(store().captureFolder(uuid(1)), folder(1));
    EXPECT_EQ(store().imageURL(uuid(1)), folder(1) + "/original.png");
}
