// The model's asynchronous tray edits against the model's own lifetime, the
// order in which their results come back, and a tray folder that refuses writes.
#include "app/appmodel.h"

#include "platform/virtual/virtualplatform.h"
#include "support/capturelog.h"
#include "support/coro.h"
#include "support/spinuntil.h"
#include "support/tempdir.h"

#include "../store/storefixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace {

using storefixtures::at;
using storefixtures::uuid;
using testsupport::spinUntil;

// Two batches (1001: captures 1, 2; 1002: capture 3, current) on disk.
void writeTray(const QString &root)
{
    // One tray serves the edits below: batch 1002 is open and holds a single capture, so it can be
    // ended, merged into 1001, or emptied by moving capture 3 out of it.
    TrayIndex index;
    Batch first(uuid(1001), std::nullopt, at(60), false);
    first.captureIDs = {uuid(1), uuid(2)};
    Batch second(uuid(1002), std::nullopt, at(180), false);
    second.captureIDs = {uuid(3)};
    index.batches = {first, second};
    index.currentBatchID = uuid(1002);
    for (int n : {1, 2, 3}) {
        CaptureRecord r = storefixtures::record(n, n * 60.0);
        storefixtures::writeCapture(root, r);
    }
    storefixtures::writeIndex(root, index);
}

// The task is taken by value, so the coroutine's own frame keeps it alive across the wait. The
// flag is held by reference and must outlive the coroutine. A QCoro task starts running when it is
// called, not when it is awaited.
QCoro::Task<void> markDone(QCoro::Task<void> task, bool &done)
{
    co_await std::move(task);
    done = true;
}

// Awaits a task and throws its result away, so that edits with different result types all fit the
// one signature Edit::begin has.
template<typename T>
QCoro::Task<void> dropValue(QCoro::Task<T> task)
{
    (void)co_await std::move(task);
}

// A loaded model over the tray from writeTray, built as a local object in each test. The model is
// declared last and so destroyed first, while the platform, the files and the folder it was given
// still exist.
struct ModelTest
{
    testsupport::TempDir dir;
    VirtualPlatform platform;
    // Shared with the model, so a test can make writes fail after the model has been built.
    std::shared_ptr<storefixtures::FlakyFiles> files = std::make_shared<storefixtures::FlakyFiles>();
    // Held by pointer so that a test can destroy the model in the middle of an edit while the rest
    // of the struct stays.
    std::unique_ptr<AppModel> model;

    // The order matters: the tray must be on disk before the model is told to load it, and the
    // load is waited for, so a test starts from a settled model.
    ModelTest()
    {
        platform.virtualClock().setWallTime(at(3600));
        writeTray(root());
        model = std::make_unique<AppModel>(platform, SettingsStore::inMemory(), root(), nullptr, files);
        testsupport::waitFor(model->load());
    }
    [[nodiscard]] QString root() const { return dir.path() + QStringLiteral("/tobrinel"); }
};

// An edit begun on the model, the model going while the store still works on it.
struct Edit
{
    const char *name;
    std::function<QCoro::Task<void>(AppModel &)> begin;
    // Judges the index read back from disk, since by then there is no model left to ask.
    std::function<bool(const TrayIndex &saved)> saved; // what the folder says afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages.
void PrintTo(const Edit &e, std::ostream *os) { *os << e.name; }

// Each check holds only for the stored result of its own edit. Moving capture 3 empties batch
// 1002, which then goes, so both a move and a merge leave one batch of two. Loading changes no
// batch and must leave both.
const Edit kEdits[] = {
    {"delete",
     [](AppModel &m) { return dropValue(m.deleteCaptures({uuid(1)})); },
     [](const TrayIndex &i) { return !i.allCaptureIDs().contains(uuid(1)); }},
    {"startBatch",
     [](AppModel &m) { return dropValue(m.startBatch(QStringLiteral("Trip"))); },
     [](const TrayIndex &i) { return i.batches.size() == 3; }},
    {"endBatch",
     [](AppModel &m) { return dropValue(m.endBatch()); },
     [](const TrayIndex &i) { return !i.currentBatchID; }},
    {"merge",
     [](AppModel &m) { return dropValue(m.mergeBatch(uuid(1002), uuid(1001))); },
     [](const TrayIndex &i) { return i.batches.size() == 1; }},
    {"move",
     [](AppModel &m) { return dropValue(m.moveCaptures({uuid(3)}, uuid(1001))); },
     [](const TrayIndex &i) { return i.batches.size() == 1; }},
    {"load",
     [](AppModel &m) { return m.load(); },
     [](const TrayIndex &i) { return i.batches.size() == 2; }},
};

class EditOutlivingTheModel : public testing::TestWithParam<Edit>
{
};

// The edit is started first and the model destroyed straight after, so the coroutine has to resume
// without its model.
TEST_P(EditOutlivingTheModel, FinishesWithoutTouchingTheModelAndKeepsTheStoredChange)
{
    ModelTest t;
    bool done = false;
    auto task = markDone(GetParam().begin(*t.model), done);
    // The store finishes its work before it goes; the edit's completion is
    // then still queued for a model that no longer exists.
    t.model.reset();
    // The flag is set only after the edit has returned, so an edit that is dropped along with the
    // model fails here.
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(GetParam().saved(storefixtures::readIndex(t.root())));
}

INSTANTIATE_TEST_SUITE_P(AppModel, EditOutlivingTheModel, testing::ValuesIn(kEdits),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Two store calls made in order, their results published in the order given.
struct Arrival
{
    const char *name;
    bool laterFirst; // the later call's snapshot reaches publish first
    bool byHand;     // the earlier one is a snapshot made by hand, not by the store
};

void PrintTo(const Arrival &a, std::ostream *os) { *os << a.name; }

// In the third row the store's snapshot is published first and the handmade one last, which
// separates "made by hand" from "merely late".
const Arrival kArrivals[] = {
    {"inOrder", false, false},
    {"laterFirst", true, false},
    {"byHandAfterTheStore", true, true},
};

class PublishOrder : public testing::TestWithParam<Arrival>
{
};

// The calls go to the store directly, so the test itself decides when and in which order the
// results are published.
TEST_P(PublishOrder, TheTrayShownIsTheNewestTheStoreGave)
{
    ModelTest t;
    TraySnapshot earlier;
    if (GetParam().byHand)
        earlier.index.quickShots = {QuickShot{uuid(9), at(0)}};
    else
        earlier = *testsupport::waitFor(t.model->store().startBatch(QStringLiteral("Trip"), at(3600)));
    const TraySnapshot later = *testsupport::waitFor(t.model->store().endBatch(at(3600)));
    // With equal snapshots the checks below could not tell which of the two is shown.
    ASSERT_NE(earlier, later);

    QSignalSpy changed(t.model.get(), &AppModel::trayChanged);
    if (GetParam().laterFirst) {
        t.model->publish(later);
        t.model->publish(earlier);
    } else {
        t.model->publish(earlier);
        t.model->publish(later);
    }
    // A snapshot made by hand is not one of the store's: always shown.
    const TraySnapshot &expected = GetParam().byHand ? earlier : later;
    EXPECT_EQ(t.model->tray(), expected);
    // In order, both snapshots are shown: two signals. With the later one first, the earlier one
    // is dropped without a signal: one. A handmade one arriving last is still shown: two.
    EXPECT_EQ(changed.count(), GetParam().laterFirst && !GetParam().byHand ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(AppModel, PublishOrder, testing::ValuesIn(kArrivals),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// For failWrites: refuses the index alone, so that a capture's own files can still be written. The
// slash makes the whole file name count.
bool isIndex(const QString &path) { return path.endsWith(QStringLiteral("/tray.json")); }

// Brings merge and move down to the plain TrayEdit the other edits return. If a record came back
// although the write failed, this reports success, and the test's check for a failed edit then
// catches it.
template<typename R>
QCoro::Task<TrayEdit> withoutUndo(QCoro::Task<TrayEditWith<R>> task)
{
    const TrayEditWith<R> result = co_await std::move(task);
    // An undo offered for a change that was not saved would be a lie.
    co_return result.record ? TrayEdit::success() : result.edit;
}

// Returns a pointer into the index passed in, valid only as long as that index lives and its
// batches are not altered; null if no batch has the id.
const Batch *findBatch(const TrayIndex &index, const QUuid &id)
{
    for (const Batch &b : index.batches) {
        if (b.id == id)
            return &b;
    }
    return nullptr;
}

// An edit made while the tray folder cannot be written, and what it would change.
struct UnsavedEdit
{
    const char *name;
    std::function<QCoro::Task<TrayEdit>(AppModel &)> edit;
    // True if the index holds the edit's change; the test wants it false on disk even after a
    // later write has succeeded.
    std::function<bool(const TrayIndex &)> changed;
};

void PrintTo(const UnsavedEdit &e, std::ostream *os) { *os << e.name; }

// Merge and move also count three captures in the remaining batch, so a batch lost together with
// its capture would not pass for a merge.
const UnsavedEdit kUnsavedEdits[] = {
    {"startBatch", [](AppModel &m) { return m.startBatch(QStringLiteral("Trip")); },
     [](const TrayIndex &i) { return i.batches.size() == 3; }},
    {"rename", [](AppModel &m) { return m.renameBatch(uuid(1002), QStringLiteral("Trip")); },
     [](const TrayIndex &i) {
         const Batch *b = findBatch(i, uuid(1002));
         return b && b->name == QStringLiteral("Trip");
     }},
    {"endBatch", [](AppModel &m) { return m.endBatch(); },
     [](const TrayIndex &i) { return !i.currentBatchID; }},
    {"merge", [](AppModel &m) { return withoutUndo(m.mergeBatch(uuid(1002), uuid(1001))); },
     [](const TrayIndex &i) { return i.batches.size() == 1 && i.batches.at(0).captureIDs.size() == 3; }},
    {"move", [](AppModel &m) { return withoutUndo(m.moveCaptures({uuid(3)}, uuid(1001))); },
     [](const TrayIndex &i) { return i.batches.size() == 1 && i.batches.at(0).captureIDs.size() == 3; }},
    {"delete", [](AppModel &m) { return m.deleteCaptures({uuid(1)}); },
     [](const TrayIndex &i) { return !i.allCaptureIDs().contains(uuid(1)); }},
};

class IndexNotWritable : public testing::TestWithParam<UnsavedEdit>
{
};

// Two phases: the refused edit must leave the shown tray, the index bytes and the capture files
// alone, and a later good write must not bring the edit back.
TEST_P(IndexNotWritable, TheTrayShownIsTheFoldersAndTheErrorSaysWhy)
{
    ModelTest t;
    const TraySnapshot before = t.model->tray();
    const QByteArray indexBefore = storefixtures::readFile(t.root() + QStringLiteral("/tray.json"));
    // A full disk: nothing in the tray folder can be written.
    t.files->failWrites([](const QString &) { return true; });
    QSignalSpy changed(t.model.get(), &AppModel::trayChanged);
    const TrayEdit edit = testsupport::waitFor(GetParam().edit(*t.model));
    EXPECT_FALSE(edit.ok);
    // Only the start is compared, because the text in the brackets is left open here.
    EXPECT_TRUE(edit.error.startsWith(QStringLiteral("No space left on device ("))) << edit.error.toStdString();
    EXPECT_EQ(t.model->tray(), before) << "the change the folder did not take is not shown";
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(storefixtures::readFile(t.root() + QStringLiteral("/tray.json")), indexBefore);
    // This bears mostly on the delete case: its files may go only once the index without them is
    // stored.
    for (int n : {1, 2, 3})
        EXPECT_TRUE(QFileInfo::exists(t.root() + QStringLiteral("/captures/") + json::uuidText(uuid(n))
                                      + QStringLiteral("/original.png")))
            << "no capture leaves its folder while the index still lists it: " << n;

    // The next good write stores nothing of the refused change.
    t.files->failWrites(nullptr);
    // Renames batch 1001 because the refused rename was of 1002, so the two names cannot be
    // confused. A change still held in the store's memory would reach the disk with this write.
    ASSERT_TRUE(testsupport::waitFor(t.model->renameBatch(uuid(1001), QStringLiteral("After"))).ok);
    const TrayIndex saved = storefixtures::readIndex(t.root());
    EXPECT_FALSE(GetParam().changed(saved));
    ASSERT_TRUE(findBatch(saved, uuid(1001)));
    EXPECT_EQ(findBatch(saved, uuid(1001))->name, QStringLiteral("After"));
    EXPECT_EQ(saved, t.model->tray().index);
}

INSTANTIATE_TEST_SUITE_P(AppModel, IndexNotWritable, testing::ValuesIn(kUnsavedEdits),
                         [](const auto &info) { return std::string(info.param.name); });

// Only the index is refused, so the capture's files can be written before the failure comes, and
// the add has to take them away again.
TEST(AppModel, ACaptureWhoseIndexCannotBeWrittenIsNotFiledAtAll)
{
    ModelTest t;
    t.files->failWrites(isIndex);
    CaptureRecord r = storefixtures::record(4, 3000);
    auto filed = testsupport::waitFor(t.model->store().add(storefixtures::png(4), r,
                                                           CaptureDestination::batch(false), 1800, false));
    ASSERT_FALSE(filed.ok());
    EXPECT_TRUE(filed.error().description().contains(QStringLiteral("tray.json")));
    EXPECT_FALSE(QFileInfo::exists(t.root() + QStringLiteral("/captures/") + json::uuidText(uuid(4))))
        << "no folder is left for the next launch to adopt";

    // The rename makes the store write its index again, which would bring capture 4 in if the
    // store still remembered it.
    t.files->failWrites(nullptr);
    ASSERT_TRUE(testsupport::waitFor(t.model->renameBatch(uuid(1001), QStringLiteral("After"))).ok);
    EXPECT_FALSE(storefixtures::readIndex(t.root()).allCaptureIDs().contains(uuid(4)));
    EXPECT_FALSE(t.model->tray().captures.contains(uuid(4)));
}

// Built by hand rather than with ModelTest, whose constructor loads the tray before a test could
// make writes fail.
TEST(AppModel, ALoadThatCannotRewriteTheIndexSaysSoAndStillShowsTheCaptures)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + QStringLiteral("/tobrinel");
    writeTray(root);
    VirtualPlatform platform;
    platform.virtualClock().setWallTime(at(3600));
    auto files = std::make_shared<storefixtures::FlakyFiles>();
    files->failWrites(isIndex);
    AppModel model(platform, SettingsStore::inMemory(), root, nullptr, files);
    {
        // Limited to this block so that only what the load logs is collected.
        const testsupport::CaptureLog log("tobrinel.app");
        testsupport::waitFor(model.load());
        // The log tells what happened: read, not written back.
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("the tray was read but could not be written back:")))
            << log.lines()[0].toStdString();
    }
    ASSERT_TRUE(model.lastError());
    EXPECT_TRUE(model.lastError()->startsWith(QStringLiteral("The tray could not be loaded: ")));
    EXPECT_TRUE(model.lastError()->contains(QStringLiteral("No space left on device")));
    // The list is compared in order: captures 1 and 2 from the first batch, then 3 from the
    // second.
    EXPECT_EQ(model.tray().index.allCaptureIDs(), QList<QUuid>({uuid(1), uuid(2), uuid(3)}))
        << "the captures were read; only their index could not be written again";

    // The captures read by the failed load must be part of the next write: the two batches from
    // disk and the new one make three.
    files->failWrites(nullptr);
    ASSERT_TRUE(testsupport::waitFor(model.startBatch(QStringLiteral("Trip"))).ok);
    const TrayIndex saved = storefixtures::readIndex(root);
    EXPECT_EQ(saved.batches.size(), 3);
    EXPECT_TRUE(saved.allCaptureIDs().contains(uuid(3)));
}

} // namespace
