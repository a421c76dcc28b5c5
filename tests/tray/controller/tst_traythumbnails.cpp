// The tray's thumbnail cache: one job per capture, refreshes while jobs run,
// failed jobs, and what a job is given.
#include "trayfixture.h"

#include "export/imageencoder.h"
#include "export/pngwriter.h"
#include "export/sharedthumbnails.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QWidget>

#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

using namespace trayfixture;
using testsupport::spinUntil;
using namespace std::chrono_literals;

namespace {

// Holds thumbnail jobs on their worker thread until opened. Shared with the
// jobs, which may outlive the test's fixture by a moment.
struct Gate
{
    // Guards the other plain fields below. The jobs write `started` and `inputs` on worker threads
    // while the test changes `held` on its own.
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
    // Counts jobs that reached the gate, whether or not they have passed it. It never goes down,
    // so a test compares it with the total since its fixture was built, `cache()` calls included.
    int started = 0;
    // What each job was given, in the order the jobs arrived. There is no locked accessor as there
    // is for the count: the tests read it once the jobs concerned have settled.
    QList<ThumbnailInputs> inputs;

    void hold()
    {
        std::lock_guard lock(mutex);
        held = true;
    }
    void open()
    {
        {
            // The lock is given up before `notify_all()`, so a woken job can take the mutex at
            // once instead of waking only to block on it.
            std::lock_guard lock(mutex);
            held = false;
        }
        opened.notify_all();
    }
    int startedCount()
    {
        std::lock_guard lock(mutex);
        return started;
    }
    // Called by the job before it makes anything. A job that arrives while the gate is open goes
    // straight through and is still counted.
    void pass(const ThumbnailInputs &in)
    {
        std::unique_lock lock(mutex);
        // Counted before the wait, which lets a test see that a held job has begun: with the gate
        // shut, one job gives `startedCount() == 1` while no picture has been read yet.
        ++started;
        inputs.append(in);
        // The predicate is checked before sleeping and after each wake, so an `open()` that came
        // first is not missed and a spurious wake does not let a job slip through.
        opened.wait(lock, [this] { return !held; });
    }
};

// Each call gives a mark with a new id, so two of them compare as different although they sit at
// the same place. The point (5, 5) keeps the badge in the top left corner, away from where the
// marked tests sample colours.
Mark stepMark()
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Step{Point{5, 5}}, MarkColor::red, MarkWeight::medium);
}

class Thumbs : public TrayTest
{
protected:
    // Watches the fixture's first controller. One made later has a `thumbnailMaker` of its own and
    // must be passed to `watch()` again.
    Thumbs() { watch(tray()); }

    // The controller's jobs pass the gate.
    void watch(TrayController &t)
    {
        // The lambda keeps its own copy of the shared pointer, not `this`: a job still running
        // while the fixture goes down then has a gate to pass. Holding comes before
        // `makeThumbnail()`, so a held job has not read the file and sees whatever the test writes
        // there before opening.
        t.thumbnailMaker = [gate = gate](const ThumbnailInputs &in) {
            gate->pass(in);
            return makeThumbnail(in);
        };
    }
    // A test that stops at a failed ASSERT may leave the gate shut. Opening it here, before the
    // base class is torn down, keeps its jobs from waiting on their threads for ever.
    ~Thumbs() override { gate->open(); }

    // Captures 1 to 3 in one batch, each a real 60 × 40 picture; capture 1
    // carries a step mark when `marked`.
    void publishBatch(bool marked = false)
    {
        // Index, records and files on disk are built to agree with each other, and the files are
        // there before the snapshot is published, so a read that follows at once finds its
        // picture.
        TraySnapshot snapshot;
        const Batch b = batch(1, {1, 2, 3});
        snapshot.index.batches = {b};
        snapshot.index.currentBatchID = b.id;
        for (int n : {1, 2, 3}) {
            CaptureRecord r = storefixtures::record(n, n * 60.0);
            // The record states the same 60 × 40 that `paint()` writes by default. Change one and
            // the other has to follow.
            r.pixelWidth = 60;
            r.pixelHeight = 40;
            r.scale = 1;
            if (n == 1 && marked)
                r.annotations = Annotations::make({stepMark()});
            snapshot.captures.insert(r.id, r);
            paint(uuid(n), Qt::green);
        }
        model.publish(snapshot);
    }

    // Captures 1 to `count` in one current batch, each a real picture of
    // `size` in a colour of its own.
    void publishCaptures(int count, QSize size)
    {
        TraySnapshot snapshot;
        // Starts empty and gets its ids in the loop. The index takes a copy of the batch, which is
        // why it is filled in after the loop and not before.
        Batch b = batch(1, {});
        for (int n = 1; n <= count; ++n) {
            b.captureIDs.append(uuid(n));
            CaptureRecord r = storefixtures::record(n, n * 60.0);
            r.pixelWidth = size.width();
            r.pixelHeight = size.height();
            r.scale = 1;
            snapshot.captures.insert(r.id, r);
            // Steps the hue by 37 degrees and wraps at 360: capture 1 has 37, capture 9 has 333,
            // capture 10 has 370 % 360 = 10. As 37 and 360 share no factor, no hue comes back
            // before 360 captures.
            paint(uuid(n), QColor::fromHsv((n * 37) % 360, 200, 200), size);
        }
        snapshot.index.batches = {b};
        snapshot.index.currentBatchID = b.id;
        model.publish(snapshot);
    }

    // The capture's stored picture, as one colour.
    void paint(const QUuid &id, const QColor &color, QSize size = QSize(60, 40))
    {
        // Writes to the path the store itself gives for the capture, making its folder first,
        // since opening a file does not create missing folders.
        const QString path = model.store().imageURL(id);
        QDir().mkpath(QFileInfo(path).path());
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QFile f(path);
        // Inside a helper an ASSERT leaves the helper, not the test. The failure is still
        // recorded, but the caller runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(*ImageEncoder::encode(image, ImageFormat::png, 1, 0.9));
    }

    // Waits until no job of the capture runs.
    [[nodiscard]] bool settled(const QUuid &id)
    {
        // True as well for a capture that was never asked for, so start the job with `thumbnail()`
        // first. It also says nothing of success: a failed job settles too.
        return spinUntil([&] { return !tray().loading().contains(id); });
    }

    // A finished first thumbnail of the capture.
    void cache(const QUuid &id)
    {
        (void)tray().thumbnail(id);
        // Settling alone would let a failed job pass for a cached one, hence the second check.
        // Each first use for a capture adds one to the gate's count, which later expectations
        // include.
        ASSERT_TRUE(settled(id));
        ASSERT_TRUE(tray().thumbnails().contains(id));
    }

    // Samples the middle of a 60 × 40 thumbnail. With nothing cached, `value()` gives a null image
    // whose pixel colour is invalid, so a comparison with a real colour fails instead of crashing.
    [[nodiscard]] QColor shown(const QUuid &id) { return tray().thumbnails().value(id).pixelColor(30, 20); }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

} // namespace

// The second read falls between the start of the job and its end, where the cache is still empty.
// The entry in `loading()` is what shows that a job is already under way.
TEST_F(Thumbs, TwoReadsBeforeTheJobEndsStartOneJobAndTheNextReadNeedsNone)
{
    publishBatch();
    TrayController &t = tray();
    gate->hold();
    // Made before the first read, so it would also catch a signal sent merely because a job was
    // started.
    QSignalSpy changed(&t, &TrayController::thumbnailsChanged);

    // Neither read waits for the held job.
    EXPECT_FALSE(t.thumbnail(uuid(1)));
    EXPECT_FALSE(t.thumbnail(uuid(1)));
    // The job starts on another thread, so its arrival has to be waited for. The exact count is
    // checked again at the end, where a second job would have shown up.
    ASSERT_TRUE(spinUntil([&] { return gate->startedCount() == 1; }));
    EXPECT_TRUE(t.loading().contains(uuid(1)));
    EXPECT_EQ(changed.count(), 0);

    gate->open();
    ASSERT_TRUE(settled(uuid(1)));
    // One finished job tells the views once, although two reads asked for it.
    EXPECT_EQ(changed.count(), 1);
    const std::optional<QImage> image = t.thumbnail(uuid(1));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(60, 40));
    EXPECT_EQ(image->pixelColor(30, 20), QColor(Qt::green));
    // Still 1 after the third read, which was answered from the cache.
    EXPECT_EQ(gate->startedCount(), 1);
}

// The gate's count traces the test: 1 for `cache()`, 2 for the read of the stale image, and 3 only
// when something reads again after the second refresh.
TEST_F(Thumbs, ARefreshDuringARunningJobStoresItsImageAndTheNextReadStartsAnother)
{
    publishBatch();
    TrayController &t = tray();
    cache(uuid(1));
    // The file changes before the refresh, so the job begun by the next read finds blue. The
    // thumbnail in memory is still green, which tells the two apart.
    paint(uuid(1), Qt::blue);
    t.refreshThumbnails({uuid(1)});

    // Shut only now: held any earlier, the job inside `cache()` could not have finished.
    gate->hold();
    // The stale image is drawn while the new one is made.
    const std::optional<QImage> meanwhile = t.thumbnail(uuid(1));
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(meanwhile->pixelColor(30, 20), QColor(Qt::green));
    // Starting the job uses up the stale mark. That leaves room for the refresh below to set it
    // anew, and a mark found after the job must then come from that refresh.
    EXPECT_FALSE(t.staleThumbnails().contains(uuid(1)));
    t.refreshThumbnails({uuid(1)});
    gate->open();
    ASSERT_TRUE(settled(uuid(1)));

    EXPECT_EQ(shown(uuid(1)), QColor(Qt::blue));
    // The finished image was begun before the second refresh, so it is stored and shown but not
    // taken as up to date.
    EXPECT_TRUE(t.staleThumbnails().contains(uuid(1)));
    // The end of a job does not start the next one by itself. Work for a stale image waits until a
    // view asks for it.
    EXPECT_EQ(gate->startedCount(), 2);
    (void)t.thumbnail(uuid(1));
    ASSERT_TRUE(settled(uuid(1)));
    EXPECT_EQ(gate->startedCount(), 3);
}

// A capture with nothing cached is marked too, and the signal goes out, since a view may be
// showing a placeholder it has to ask about again.
TEST_F(Thumbs, RefreshingACaptureWithoutAnImageMarksItStaleAndTells)
{
    publishBatch();
    TrayController &t = tray();
    QSignalSpy changed(&t, &TrayController::thumbnailsChanged);
    t.refreshThumbnails({uuid(2)});
    EXPECT_EQ(t.staleThumbnails(), idSet({2}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(t.thumbnails().isEmpty());
}

TEST_F(Thumbs, RefreshingTheAnnotatedOnesMarksOnlyCapturesWithMarks)
{
    publishBatch(/*marked=*/true);
    TrayController &t = tray();
    // Capture 2 has a record without marks and 77 has no record at all. Both are passed over, and
    // neither stops capture 1 from being marked.
    t.refreshAnnotatedThumbnails({uuid(1), uuid(2), uuid(77)});
    EXPECT_EQ(t.staleThumbnails(), idSet({1}));
}

struct FailCase
{
    const char *name;
    // Whether a refresh comes while the job that will fail is still held.
    bool refreshedMeanwhile;
};

class FailedJob : public Thumbs, public testing::WithParamInterface<FailCase>
{};

// Jobs in all: `cache()` makes 1 and the failing one 2. Without a refresh in between the last read
// adds none; with one it starts a third, which fails as well because the file is still gone.
TEST_P(FailedJob, KeepsTheOldImageAndTriesAgainOnlyAfterARefresh)
{
    publishBatch();
    TrayController &t = tray();
    cache(uuid(1));
    t.refreshThumbnails({uuid(1)});
    // The picture goes after it was cached, so the next job fails while an old image is there to
    // fall back on.
    QFile::remove(model.store().imageURL(uuid(1)));

    gate->hold();
    (void)t.thumbnail(uuid(1));
    if (GetParam().refreshedMeanwhile)
        t.refreshThumbnails({uuid(1)});
    // Made after the refresh above, whose own signal would otherwise be counted. What is left is
    // what the end of the failed job sends.
    QSignalSpy changed(&t, &TrayController::thumbnailsChanged);
    gate->open();
    ASSERT_TRUE(settled(uuid(1)));

    EXPECT_EQ(shown(uuid(1)), QColor(Qt::green)) << "the old image stays";
    // A plain failure changes nothing to draw and stays silent. When a refresh came meanwhile,
    // views are told once so that they ask again.
    EXPECT_EQ(changed.count(), GetParam().refreshedMeanwhile ? 1 : 0);
    const std::optional<QImage> next = t.thumbnail(uuid(1));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->pixelColor(30, 20), QColor(Qt::green));
    ASSERT_TRUE(settled(uuid(1)));
    EXPECT_EQ(gate->startedCount(), GetParam().refreshedMeanwhile ? 3 : 2);
}

INSTANTIATE_TEST_SUITE_P(All, FailedJob,
                         testing::Values(FailCase{"RefreshedMeanwhile", true}, FailCase{"NotRefreshed", false}),
                         [](const testing::TestParamInfo<FailCase> &info) { return std::string(info.param.name); });

// Looks at what the jobs receive, not at pictures: no file is painted here, so both jobs fail
// after the gate has noted their inputs.
TEST_F(Thumbs, AJobIsGivenThePictureItsMarksTheBatchsStepNumbersAndItsScale)
{
    TraySnapshot snapshot;
    // The order of the ids in the batch sets the step numbers: the mark of capture 1 counts as 1
    // and that of capture 2 as 2.
    const Batch b = batch(1, {1, 2});
    snapshot.index.batches = {b};
    const Mark first = stepMark();
    const Mark second = stepMark();
    for (int n : {1, 2}) {
        CaptureRecord r = storefixtures::record(n, n * 60.0);
        r.annotations = Annotations::make({n == 1 ? first : second});
        snapshot.captures.insert(r.id, r);
    }
    model.publish(snapshot);
    TrayController &t = tray();

    (void)t.thumbnail(uuid(2));
    (void)t.thumbnail(uuid(9)); // no record
    ASSERT_TRUE(settled(uuid(2)));
    ASSERT_TRUE(settled(uuid(9)));

    // The two jobs may reach the gate in either order, so they are told apart by path and not by
    // position.
    ASSERT_EQ(gate->inputs.size(), 2);
    const ThumbnailInputs marked = gate->inputs.at(0).imagePath == model.store().imageURL(uuid(2))
                                       ? gate->inputs.at(0)
                                       : gate->inputs.at(1);
    const ThumbnailInputs plain = gate->inputs.at(0).imagePath == model.store().imageURL(uuid(2))
                                      ? gate->inputs.at(1)
                                      : gate->inputs.at(0);
    EXPECT_EQ(marked.imagePath, model.store().imageURL(uuid(2)));
    EXPECT_EQ(marked.annotations, Annotations::make({second}));
    // The job for capture 2 gets the numbers of the whole batch, not just its own. Numbered alone,
    // its mark would be 1 instead of 2.
    EXPECT_EQ(marked.steps, (StepNumbers{{first.id, 1}, {second.id, 2}}));
    // The scale the fixture's record carries, as the test sets none. The capture without a record
    // gets 1 below.
    EXPECT_EQ(marked.scale, 2);
    EXPECT_EQ(plain.imagePath, model.store().imageURL(uuid(9)));
    EXPECT_FALSE(plain.annotations);
    EXPECT_TRUE(plain.steps.isEmpty());
    EXPECT_EQ(plain.scale, 1);
    // Neither picture exists: no image, nothing stored.
    EXPECT_TRUE(t.thumbnails().isEmpty());
}

// Marked, so that capture 1 has something to draw on the picture. Colours tell the source: red is
// the image handed over, green the file.
TEST_F(Thumbs, APictureHandedOverWithARefreshIsDrawnOnByThatCapturesNextJobOnly)
{
    publishBatch(/*marked=*/true);
    TrayController &t = tray();
    cache(uuid(1));
    cache(uuid(2));
    // The stored file stays green: a red thumbnail can only come from the
    // picture handed over.
    QImage held(60, 40, QImage::Format_RGB32);
    held.fill(Qt::red);
    // A pixel far from the step mark's badge.
    const auto shownAway = [&](const QUuid &id) { return tray().thumbnails().value(id).pixelColor(50, 35); };

    // Both captures are refreshed, but the second argument names 1 as the owner of the picture.
    t.refreshThumbnails({uuid(1), uuid(2)}, uuid(1), held);
    (void)t.thumbnail(uuid(1));
    (void)t.thumbnail(uuid(2));
    ASSERT_TRUE(settled(uuid(1)));
    ASSERT_TRUE(settled(uuid(2)));
    EXPECT_EQ(shownAway(uuid(1)), QColor(Qt::red));
    EXPECT_EQ(shownAway(uuid(2)), QColor(Qt::green)) << "only the named capture's job gets the picture";
    // Two jobs from `cache()` and two from the reads above. The last two may have arrived in
    // either order, so the check below looks at both places. Copies of a QImage that share their
    // pixels have the same `cacheKey()`, while a deep copy gets a new one.
    ASSERT_EQ(gate->inputs.size(), 4);
    // Handed on, not copied.
    EXPECT_TRUE(gate->inputs.at(2).original.cacheKey() == held.cacheKey()
                || gate->inputs.at(3).original.cacheKey() == held.cacheKey());

    // Taken once: the next refresh without one reads the file again.
    t.refreshThumbnails({uuid(1)});
    (void)t.thumbnail(uuid(1));
    ASSERT_TRUE(settled(uuid(1)));
    EXPECT_EQ(shownAway(uuid(1)), QColor(Qt::green));
    // With one job started since, the last entry is that job's, and a null original means it had
    // to go to the file.
    EXPECT_TRUE(gate->inputs.last().original.isNull());
}

struct HandOverCase
{
    const char *name;
    bool namedInTheRefresh; // the picture's capture is among those refreshed
    // Compared with `decodedOriginalTime`: 1 ms less still finds the picture, exactly that time
    // does not.
    Duration waited;        // before a view asks
    bool drawnOn;
};

class HandOver : public Thumbs, public testing::WithParamInterface<HandOverCase>
{};

TEST_P(HandOver, APictureIsKeptOnlyBrieflyAndOnlyForACaptureBeingRefreshed)
{
    publishBatch(/*marked=*/true);
    TrayController &t = tray();
    cache(uuid(1));
    QImage held(60, 40, QImage::Format_RGB32);
    held.fill(Qt::red);

    // In the false case the refresh lists capture 2 while the picture belongs to capture 1. Such a
    // picture is not kept, though its owner exists and is cached.
    t.refreshThumbnails(GetParam().namedInTheRefresh ? QList<QUuid>{uuid(1)} : QList<QUuid>{uuid(2)}, uuid(1),
                        held);
    // Makes capture 1 stale in the false case too, or no job would run and green would prove
    // nothing. In the other cases it also shows that a later refresh without a picture leaves the
    // one already held in place.
    t.refreshThumbnails({uuid(1)});
    // Only the virtual clock moves, so the limit is tested to the millisecond without waiting.
    platform->virtualClock().advance(GetParam().waited);
    (void)t.thumbnail(uuid(1));
    ASSERT_TRUE(settled(uuid(1)));
    // Away from the badge at (5, 5), where the mark would hide which picture lies beneath.
    EXPECT_EQ(tray().thumbnails().value(uuid(1)).pixelColor(50, 35),
              GetParam().drawnOn ? QColor(Qt::red) : QColor(Qt::green));
}

INSTANTIATE_TEST_SUITE_P(
    All, HandOver,
    testing::Values(HandOverCase{"AskedAtOnce", true, Duration::zero(), true},
                    HandOverCase{"AskedJustInTime", true, TrayController::decodedOriginalTime - 1ms, true},
                    HandOverCase{"AskedTooLate", true, TrayController::decodedOriginalTime, false},
                    HandOverCase{"NotAmongTheRefreshed", false, Duration::zero(), false}),
    [](const testing::TestParamInfo<HandOverCase> &info) { return std::string(info.param.name); });

// Ways a capture leaves the tray, against what the cache held for it then.
namespace {

// The order is that of the names in `leavingName()`, which uses the value as an index. A new entry
// needs a name at the same place there.
enum class Held { cached, stale, running, failed };

struct LeaveCase
{
    const char *name;
    // Each way needs a capture it applies to: quick shot 7 for expiry, capture 1 of the current
    // batch for the rest.
    QUuid leaving;
    // Makes the capture leave the tray for good.
    std::function<void(TrayTest &, TrayController &, VirtualPlatform &)> leave;
    // False when the way takes capture 2 along, which the test otherwise expects to keep its
    // thumbnail.
    bool othersStay = true;
};

class Leaving : public Thumbs, public testing::WithParamInterface<std::tuple<LeaveCase, Held>>
{
protected:
    // Batch 1 (captures 1, 2, 3) is current, batch 2 (4, 5) older; quick
    // shot 7 was taken at minute 7; every picture on disk.
    void loadTray()
    {
        TrayIndex index;
        index.batches = {batch(1, {1, 2, 3}), batch(2, {4, 5})};
        // Batches are addressed here as 1000 plus their number, so 1001 is batch 1 and 1002, used
        // by the merge case, is batch 2.
        index.currentBatchID = uuid(1001);
        index.quickShots = {QuickShot{uuid(7), taken(7)}};
        load(index);
        for (const QUuid &id : index.allCaptureIDs())
            paint(id, Qt::green);
    }
};

std::string leavingName(const testing::TestParamInfo<std::tuple<LeaveCase, Held>> &info)
{
    // Joined to the way's name, as in "mergeRunning". GoogleTest wants each name in a suite to be
    // unique and made of letters and digits, which rules out spaces and dashes.
    static const char *const held[] = {"Cached", "Stale", "Running", "Failed"};
    return std::string(std::get<0>(info.param).name) + held[int(std::get<1>(info.param))];
}

// A discard committed by its timer and the next capture.
void commitByTimer(TrayController &t, VirtualPlatform &platform)
{
    // Running out the undo time is not enough: the discard then waits for the next capture, as the
    // check below confirms, and `captureArrived()` commits it. Capture 2 is used as the arrival
    // because it stays in the tray.
    platform.virtualClock().advance(TrayController::undoToastTime);
    ASSERT_TRUE(t.discardWaitsForCapture());
    t.captureArrived(uuid(2), false);
}

} // namespace

// Four ways of leaving times four states of the cache. Each one must end with no trace of the id
// in any of the four collections checked at the end.
TEST_P(Leaving, NothingOfTheCaptureStaysInTheCache)
{
    const auto &[way, held] = GetParam();
    loadTray();
    TrayController &t = tray();
    const QUuid id = way.leaving;
    // Done before the switch, since the running case shuts the gate and nothing could be finished
    // after that.
    cache(uuid(2)); // one that stays
    switch (held) {
    case Held::cached:
        cache(id);
        break;
    case Held::stale:
        cache(id);
        // Nobody reads after this refresh, so the old image and its stale mark are both there when
        // the capture leaves.
        t.refreshThumbnails({id});
        break;
    case Held::running:
        // The job is held while its capture leaves, so its result comes back for an id the tray no
        // longer has.
        gate->hold();
        (void)t.thumbnail(id);
        break;
    case Held::failed:
        // The file is removed before the first read. The capture therefore has a failure on record
        // and no image, unlike in the stale case.
        QFile::remove(model.store().imageURL(id));
        (void)t.thumbnail(id);
        ASSERT_TRUE(settled(id));
        ASSERT_TRUE(t.failedThumbnails().contains(id));
        break;
    }

    way.leave(*this, t, *platform);
    settle();
    // Without this the checks below could pass or fail for the wrong reason: they mean something
    // only once the capture is really gone.
    ASSERT_FALSE(model.tray().captures.contains(id));
    gate->open();
    // Waits for the count of running jobs and not for the id to leave `loading()`. A late result
    // must have had its chance to be stored before the cache is looked at.
    ASSERT_TRUE(spinUntil([&] { return t.thumbnailJobsRunning() == 0; }));

    EXPECT_FALSE(t.thumbnails().contains(id));
    EXPECT_FALSE(t.loading().contains(id));
    EXPECT_FALSE(t.staleThumbnails().contains(id));
    EXPECT_FALSE(t.failedThumbnails().contains(id));
    if (way.othersStay) {
        EXPECT_TRUE(t.thumbnails().contains(uuid(2))) << "what stays keeps its thumbnail";
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, Leaving,
    testing::Combine(
        testing::Values(
            LeaveCase{"expiry", uuid(7),
                      [](TrayTest &, TrayController &t, VirtualPlatform &platform) {
                          // Sixty seconds past the quick shot's lifetime, counted from when shot 7
                          // was taken, so it is clearly expired when the pruning runs.
                          platform.virtualClock().setWallTime(taken(7).addSecs(TrayIndex::quickShotLifetime + 60));
                          ASSERT_TRUE(testsupport::waitFor(t.model().pruneExpiredQuickShots()).ok);
                      }},
            LeaveCase{"discardCommit", uuid(1),
                      [](TrayTest &, TrayController &t, VirtualPlatform &platform) {
                          t.discard(ids({1}));
                          commitByTimer(t, platform);
                      }},
            LeaveCase{"discardAll", uuid(1),
                      [](TrayTest &, TrayController &t, VirtualPlatform &platform) {
                          t.discardAll();
                          // With everything discarded the commit is asked for directly, where the
                          // case above has another capture arrive.
                          platform.virtualClock().advance(TrayController::undoToastTime);
                          t.commitDiscard();
                      },
                      false},
            LeaveCase{"merge", uuid(1),
                      [](TrayTest &, TrayController &t, VirtualPlatform &) {
                          // The discard is still open when the batches are merged and the clock is
                          // not moved. The merge itself has to make it final.
                          t.discard(ids({1}));
                          t.merge(uuid(1002), uuid(1001));
                      }}),
        testing::Values(Held::cached, Held::stale, Held::running, Held::failed)),
    leavingName);

// An unreadable picture is read once, and again only once something it is
// made from changes.
namespace {

struct RetryCase
{
    const char *name;
    std::function<void(TrayTest &, TrayController &, const QString &path)> change;
    // Whether the read after the change starts a second job.
    bool readAgain;
};

class Unreadable : public Thumbs, public testing::WithParamInterface<RetryCase>
{};

} // namespace

// A layout pass may ask for the same capture again and again. Without a memory of the failure
// every pass would start a job on the same broken file.
TEST_P(Unreadable, IsNotReadAgainUntilItsRecordOrFileChanges)
{
    publishBatch();
    TrayController &t = tray();
    const QString path = model.store().imageURL(uuid(1));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a picture");
    // Closed here and not at the end of the scope, so the bytes are on disk before the first job
    // reads them.
    f.close();

    // Five layout passes, each asking.
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_FALSE(t.thumbnail(uuid(1)));
        ASSERT_TRUE(settled(uuid(1)));
    }
    // Five reads, one job: the four later ones found the failure noted and gave nothing back.
    EXPECT_EQ(gate->startedCount(), 1);
    EXPECT_EQ(t.failedThumbnails(), idSet({1}));

    GetParam().change(*this, t, path);
    (void)t.thumbnail(uuid(1));
    ASSERT_TRUE(settled(uuid(1)));
    EXPECT_EQ(gate->startedCount(), GetParam().readAgain ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    All, Unreadable,
    testing::Values(
        RetryCase{"nothingChanged", [](TrayTest &, TrayController &, const QString &) {}, false},
        RetryCase{"anotherCaptureChanged",
                  [](TrayTest &, TrayController &t, const QString &) {
                      // Works on a copy and publishes it whole. Only the record of capture 2
                      // differs, so the failure noted for capture 1 has to survive a publish.
                      TraySnapshot s = t.model().tray();
                      s.captures[uuid(2)].savedName = QStringLiteral("Other");
                      t.model().publish(s);
                  },
                  false},
        RetryCase{"fileWritten",
                  [](TrayTest &, TrayController &, const QString &path) {
                      QImage image(60, 40, QImage::Format_RGB32);
                      image.fill(Qt::blue);
                      // Removed and written anew, so the path holds a different file. `out` is
                      // closed when the lambda ends, before the test asks again.
                      QFile::remove(path);
                      QFile out(path);
                      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                      out.write(*ImageEncoder::encode(image, ImageFormat::png, 1, 0.9));
                  },
                  true},
        RetryCase{"recordChanged",
                  [](TrayTest &, TrayController &t, const QString &) {
                      TraySnapshot s = t.model().tray();
                      // The name has no bearing on the pixels. Any difference in the capture's own
                      // record is enough for another try.
                      s.captures[uuid(1)].savedName = QStringLiteral("Renamed");
                      t.model().publish(s);
                  },
                  true},
        RetryCase{"refreshed", [](TrayTest &, TrayController &t, const QString &) { t.refreshThumbnails({uuid(1)}); },
                  true}),
    [](const testing::TestParamInfo<RetryCase> &info) { return std::string(info.param.name); });

// Sizes, views and what the cache keeps ------------------------------------------------

namespace {

// Captures 1 to `count`.
QList<QUuid> firstCaptures(int count)
{
    QList<QUuid> ids;
    for (int n = 1; n <= count; ++n)
        ids.append(uuid(n));
    return ids;
}

// A view asks in passes; each pass names everything it draws.
void drawPass(TrayController &t, const QWidget &view, const QList<QUuid> &captures, const CaptureThumb::Use &use,
              ThumbnailDemand::WhenHidden whenHidden = ThumbnailDemand::WhenHidden::letGo)
{
    // Begin and end bracket the requests of one view. What the view drew in an earlier pass and
    // does not name before the end counts as no longer drawn by it, so a pass must list everything
    // and not just what is new.
    t.beginThumbnailPass(&view, whenHidden);
    for (const QUuid &id : captures)
        (void)t.thumbnail(id, use, &view);
    t.endThumbnailPass(&view);
}

// A tile 36 × 24 covered by the picture.
const CaptureThumb::Use kTile{QSizeF(36, 24), true, 1};

} // namespace

// Three jobs in all: the tile from the file, the larger preview from the file, and the tile again
// from the preview's image.
TEST_F(Thumbs, ItIsMadeAtTheSizeTheLargestViewDrawsItAndShowsTheOldOneMeanwhile)
{
    publishCaptures(1, QSize(600, 400));
    TrayController &t = tray();
    const QUuid id = uuid(1);
    QWidget tiles, preview;
    const auto side = [&] { return t.thumbnails().value(id).width(); };

    // The picture and the tile have the same shape, 3 to 2, so covering the tile cuts nothing off
    // and 600 × 400 becomes exactly 36 × 24.
    drawPass(t, tiles, {id}, kTile);
    ASSERT_TRUE(settled(id));
    EXPECT_EQ(t.thumbnails().value(id).size(), QSize(36, 24));

    // A preview at twice the device size: the tile's picture is drawn until
    // the larger one, made from the file, comes.
    gate->hold();
    const std::optional<QImage> meanwhile = t.thumbnail(id, CaptureThumb::Use{QSizeF(250, 167), false, 2}, &preview);
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(meanwhile->size(), QSize(36, 24));
    gate->open();
    ASSERT_TRUE(settled(id));
    // 250 × 167 points at 2 give 500 × 334 pixels to fit into. The width is the tighter side, 500
    // / 600, and 400 × 500 / 600 rounds to 333.
    EXPECT_EQ(t.thumbnails().value(id).size(), QSize(500, 333));
    // The cached 36 × 24 is smaller than what is wanted and is no source for it, so the job gets
    // no image to scale and reads the file.
    EXPECT_TRUE(gate->inputs.last().larger.isNull());
    EXPECT_EQ(gate->inputs.last().maxSide, 500);

    // While the preview draws it the tile's passes keep the large one.
    drawPass(t, tiles, {id}, kTile);
    ASSERT_TRUE(settled(id));
    // Two views want different sizes, and the larger need wins. Otherwise the passes of the tiles
    // and the preview would replace each other's image in turn.
    EXPECT_EQ(side(), 500);
    EXPECT_EQ(gate->startedCount(), 2);

    // The preview gone, the tile's next pass has it scaled down from the
    // cached one, not read again.
    t.releaseThumbnails(&preview);
    drawPass(t, tiles, {id}, kTile);
    ASSERT_TRUE(settled(id));
    EXPECT_EQ(t.thumbnails().value(id).size(), QSize(36, 24));
    EXPECT_EQ(gate->inputs.last().larger.size(), QSize(500, 333));
    EXPECT_EQ(gate->startedCount(), 3);
}

struct ResizeCase
{
    const char *name;
    QSize picture;
    int firstWidth; // the cell's width the first time, then the second
    int secondWidth;
    // Includes the first job, so 1 means the second width was served by the image already there.
    int jobs; // in all
};

class Resizing : public Thumbs, public testing::WithParamInterface<ResizeCase>
{};

// Small changes are absorbed in both directions. From 233, growing to 240 (3 percent) or shrinking
// to 160 (69 percent of it) keeps the image, while 276 (18 percent more) and 134 (58 percent of
// it) have it made again.
TEST_P(Resizing, IsMadeAgainOnlyForARealChangeOfSize)
{
    const ResizeCase &c = GetParam();
    publishCaptures(1, c.picture);
    TrayController &t = tray();
    QWidget view;
    // A square cell that is fitted, not covered. For these landscape pictures the width alone sets
    // the size: 600 × 400 in a 233 cell comes out 233 wide.
    const auto cell = [](int width) { return CaptureThumb::Use{QSizeF(width, width), false, 1}; };
    drawPass(t, view, {uuid(1)}, cell(c.firstWidth));
    ASSERT_TRUE(settled(uuid(1)));
    // Asked three times at the new width, so an image that never quite satisfies the request would
    // show up as extra jobs.
    for (int pass = 0; pass < 3; ++pass) {
        drawPass(t, view, {uuid(1)}, cell(c.secondWidth));
        ASSERT_TRUE(settled(uuid(1)));
    }
    EXPECT_EQ(gate->startedCount(), c.jobs);
}

INSTANTIATE_TEST_SUITE_P(
    All, Resizing,
    testing::Values(ResizeCase{"aLittleWider", {600, 400}, 233, 240, 1},
                    ResizeCase{"wider", {600, 400}, 233, 276, 2},
                    ResizeCase{"aLittleNarrower", {600, 400}, 233, 160, 1},
                    ResizeCase{"muchNarrower", {600, 400}, 233, 134, 2},
                    // The picture gives no more than itself, however wide the view.
                    ResizeCase{"widerThanThePicture", {300, 200}, 400, 520, 1},
                    ResizeCase{"widerThanTheLimit", {1200, 800}, 528, 700, 1}),
    [](const testing::TestParamInfo<ResizeCase> &info) { return std::string(info.param.name); });

// Suppose the spare room held 10 images: after the pass that draws 1 to 3, captures 21 to 30 stay
// beside them, 13 in all, and 4 to 20 go.
TEST_F(Thumbs, WhatNoViewDrawsIsKeptOnlyUpToTheSpareRoomTheMostRecentlyDrawnFirst)
{
    constexpr int count = 30;
    publishCaptures(count, QSize(600, 400));
    TrayController &t = tray();
    QWidget view;
    const QList<QUuid> all = firstCaptures(count);
    const CaptureThumb::Use large{QSizeF(528, 352), false, 1};
    drawPass(t, view, all, large);
    ASSERT_TRUE(spinUntil([&] { return t.thumbnailJobsRunning() == 0; }));
    ASSERT_EQ(t.thumbnails().size(), count);
    // A second pass over images that are all there. It makes the order of last use plainly 1 to
    // 30, whatever order the jobs finished in.
    drawPass(t, view, all, large); // drawn in this order
    const qint64 each = t.thumbnails().value(uuid(1)).sizeInBytes();
    // A precondition of the test: after the three drawn ones, the rest must overflow the spare
    // room, or capture 4 would rightly stay.
    ASSERT_GT(qint64(count) * each, TrayController::spareThumbnailBytes + 3 * each) << "more than the room";

    drawPass(t, view, {uuid(1), uuid(2), uuid(3)}, large);
    EXPECT_LE(t.thumbnailBytes(), 3 * each + TrayController::spareThumbnailBytes);
    // Rounded down, since an image that fits only in part is not kept.
    const qsizetype spare = TrayController::spareThumbnailBytes / each;
    EXPECT_EQ(t.thumbnails().size(), 3 + spare);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(t.thumbnails().contains(uuid(n))) << n;
    // Asked last, kept; asked first among the others, let go.
    EXPECT_TRUE(t.thumbnails().contains(uuid(count)));
    EXPECT_FALSE(t.thumbnails().contains(uuid(4)));

    // A view that goes lets go of what it drew.
    t.releaseThumbnails(&view);
    // With no view left, captures 1 to 3 count against the spare room as well, so the bound loses
    // its `3 * each`.
    EXPECT_LE(t.thumbnailBytes(), TrayController::spareThumbnailBytes);
}

// With the gate shut, the jobs that got a thread wait there and the others queue behind them. The
// test relies on there being far more captures than worker threads.
TEST_F(Thumbs, AJobStillWaitingIsNotMadeOnceNoViewDrawsItsCaptureUnlessOneAsksAgain)
{
    constexpr int count = 40;
    publishCaptures(count, QSize(60, 40));
    TrayController &t = tray();
    QWidget view;
    const QList<QUuid> all = firstCaptures(count);
    gate->hold();
    drawPass(t, view, all, kTile);
    ASSERT_TRUE(spinUntil([&] { return gate->startedCount() > 0; }));
    // Scrolled on: only the last is drawn, then the 20th again.
    drawPass(t, view, {uuid(count)}, kTile);
    // Capture 20 lost its demand in the pass before and gets it back while its job may still be
    // queued. Capture 40 is named again because a pass replaces the one before it.
    drawPass(t, view, {uuid(count), uuid(20)}, kTile);
    gate->open();
    ASSERT_TRUE(spinUntil([&] { return t.thumbnailJobsRunning() == 0; }));

    // A job passed over never reaches the maker, so it is missing from the gate's count.
    EXPECT_LT(gate->startedCount(), count);
    EXPECT_TRUE(t.thumbnails().contains(uuid(count)));
    EXPECT_TRUE(t.thumbnails().contains(uuid(20)));
    int passedOver = 0;
    for (int n = 1; n <= count; ++n)
        passedOver += t.thumbnails().contains(uuid(n)) ? 0 : 1;
    EXPECT_GT(passedOver, 0);
    // Noted as failures, these captures would not be tried again until something about them
    // changed, and scrolling back would show nothing.
    EXPECT_TRUE(t.failedThumbnails().isEmpty()) << "passed over is not failed";
    EXPECT_TRUE(t.loading().isEmpty());

    // One passed over is made when a view draws it again.
    QUuid skipped;
    // Stops at the first capture without an image. The check on `passedOver` above has made sure
    // there is one.
    for (int n = 1; n <= count && skipped.isNull(); ++n) {
        if (!t.thumbnails().contains(uuid(n)))
            skipped = uuid(n);
    }
    drawPass(t, view, {skipped}, kTile);
    ASSERT_TRUE(settled(skipped));
    EXPECT_TRUE(t.thumbnails().contains(skipped));
}

// Three kinds of image meet the release: 1 is drawn by a view on screen, 2 by a view never shown,
// and 4 by nobody any more.
TEST_F(Thumbs, TheQuietReleaseKeepsOnlyWhatViewsOnScreenDraw)
{
    publishCaptures(5, QSize(60, 40));
    TrayController &t = tray();
    QWidget shown, hidden;
    shown.show();
    drawPass(t, shown, {uuid(1), uuid(4)}, kTile);
    drawPass(t, hidden, {uuid(2)}, kTile);
    ASSERT_TRUE(spinUntil([&] { return t.thumbnailJobsRunning() == 0; }));
    // This pass leaves out 4, so its image stays cached without a view that draws it.
    drawPass(t, shown, {uuid(1)}, kTile); // 4 is spare now
    gate->hold();
    // Capture 2 is cached already; 3 and 5 need jobs, which the gate holds through the release.
    drawPass(t, hidden, {uuid(2), uuid(3), uuid(5)}, kTile);
    // Jobs for 1, 4 and 2 are done, so a fourth start means that 3 or 5 is now at the gate.
    ASSERT_TRUE(spinUntil([&] { return gate->startedCount() >= 4; }));
    ASSERT_EQ(t.thumbnails().keys().size(), 3);
    QSignalSpy givenBack(&t, &TrayController::thumbnailsGivenBack);

    t.giveBackThumbnails();
    EXPECT_EQ(givenBack.count(), 1);
    const QList<QUuid> kept = t.thumbnails().keys();
    EXPECT_EQ(kept, ids({1}));
    EXPECT_EQ(t.thumbnailDemand().drawn(), idSet({1})) << "the hidden view let go";
    gate->open();
    ASSERT_TRUE(spinUntil([&] { return t.thumbnailJobsRunning() == 0; }));
    // What was being made for the hidden view went to the spare room; the
    // next quiet release lets go of it too.
    t.giveBackThumbnails();
    EXPECT_EQ(t.thumbnails().keys(), ids({1}));
    // The running total of bytes has to match what is really kept, or the limit on the spare room
    // would drift with each release.
    EXPECT_EQ(t.thumbnailBytes(), t.thumbnails().value(uuid(1)).sizeInBytes());
}

// The counterpart to the test before: both views are hidden at the release, and `WhenHidden::keep`
// is what sets the tray apart from the preview.
TEST_F(Thumbs, AtTheQuietReleaseAHiddenTrayKeepsWhatItLastDrewAndDrawsItAgainWithoutAJob)
{
    publishCaptures(4, QSize(60, 40));
    TrayController &t = tray();
    constexpr auto keep = ThumbnailDemand::WhenHidden::keep;
    QWidget trayView, preview;
    trayView.show();
    drawPass(t, trayView, {uuid(1), uuid(2)}, kTile, keep);
    drawPass(t, preview, {uuid(3)}, kTile);
    ASSERT_TRUE(spinUntil([&] { return t.thumbnailJobsRunning() == 0; }));
    // Hidden after its pass, so what it keeps is what it drew last while on screen.
    trayView.hide();
    ASSERT_EQ(QSet<QUuid>(t.thumbnails().keyBegin(), t.thumbnails().keyEnd()), idSet({1, 2, 3}));
    const QImage first = t.thumbnails().value(uuid(1));

    t.giveBackThumbnails();
    EXPECT_EQ(QSet<QUuid>(t.thumbnails().keyBegin(), t.thumbnails().keyEnd()), idSet({1, 2}))
        << "the hidden preview let go, the hidden tray kept what it drew";
    EXPECT_EQ(t.thumbnailDemand().drawn(), idSet({1, 2}));
    EXPECT_EQ(t.thumbnailBytes(),
              t.thumbnails().value(uuid(1)).sizeInBytes() + t.thumbnails().value(uuid(2)).sizeInBytes());

    // Shown again, it draws both from the cache: no job, the same pictures.
    const int made = t.thumbnailsMade();
    trayView.show();
    drawPass(t, trayView, {uuid(1), uuid(2)}, kTile, keep);
    EXPECT_EQ(t.thumbnailJobsRunning(), 0);
    EXPECT_EQ(t.thumbnailsMade(), made);
    EXPECT_EQ(t.thumbnails().value(uuid(1)), first);
}

// Thumbnails kept across launches in the desktop's cache ---------------------------

namespace {

// The file's modification time as stat gives it.
timespec modifiedAt(const QString &path)
{
    // Gives the time with its nanoseconds, so `setModifiedAt()` can put back exactly what was
    // there.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

void setModifiedAt(const QString &path, timespec when)
{
    // `utimensat()` wants the access time first and the modification time second. Both are set to
    // the same moment.
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Bytes that are no picture, in place of the file's, its size and time
// kept: what the file says it is has not changed, but only a thumbnail
// kept from before can show it now.
void spoil(const QString &path)
{
    // Time and size are read before anything is written, as the write changes the time.
    const timespec when = modifiedAt(path);
    const qint64 size = QFileInfo(path).size();
    QFile f(path);
    // ReadWrite opens without cutting the file off, and as many bytes as before are written over
    // it, so the length stays.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(QByteArray(size, 'x')), size);
    // Must come before the time is put back: bytes flushed by a later close would move it again.
    f.close();
    setModifiedAt(path, when);
}

// Hides the whole 600 × 400 picture under ink.
Annotations underInk()
{
    return Annotations::make({Mark::make(QUuid::createUuid(), Mark::Kind::Hide{Rect(0, 0, 600, 400), HideStyle::redact},
                                         MarkColor::ink, MarkWeight::medium)});
}

// A mark in a corner, far from the middle; written as long as underInk().
Annotations inkedCorner()
{
    // `100, 100` has as many digits as `600, 400`, which keeps the record the same length. The
    // middle of the picture, (300, 200), lies outside the square and stays green.
    return Annotations::make({Mark::make(QUuid::createUuid(), Mark::Kind::Hide{Rect(0, 0, 100, 100), HideStyle::redact},
                                         MarkColor::ink, MarkWeight::medium)});
}

// Wide enough for the dark grey (20, 20, 20) of the replaced picture as well as for the ink mark,
// and far from green, whose middle value is 255.
bool isInk(const QColor &c)
{
    return c.red() < 60 && c.green() < 60 && c.blue() < 70;
}

class KeptThumbs : public Thumbs
{
public:
    // Hides the base class's `cache(id)`: in tests built on this fixture the plain name means this
    // folder, and images are made with `drawn()` instead.
    [[nodiscard]] QString cache() const { return dir.path() + QStringLiteral("/cache/thumbnails"); }

protected:
    // Set before any test body runs, so the first job already knows where to look and where to
    // store.
    KeptThumbs() { tray().setSharedThumbnailCache(cache()); }

    // Captures 1 and 2, 600 × 400 and green, filed in the tray folder: their
    // records and pictures on disk, then loaded as a launch loads them.
    void loadCaptures(const std::optional<Annotations> &firstMarks = std::nullopt)
    {
        TrayIndex index;
        index.batches = {batch(1, {1, 2})};
        index.currentBatchID = uuid(1001);
        for (int n : {1, 2}) {
            CaptureRecord r = storefixtures::record(n, n * 60.0);
            r.pixelWidth = 600;
            r.pixelHeight = 400;
            r.scale = 1;
            // The marks go into the record on disk, so that loading finds them as a launch would.
            if (n == 1)
                r.annotations = firstMarks;
            storefixtures::writeCapture(root(), r, false);
            paint(uuid(n), Qt::green, QSize(600, 400));
        }
        storefixtures::writeIndex(root(), index);
        testsupport::waitFor(model.load());
        // Checked after the load has been waited for. A tray that did not load would make later
        // failures hard to read.
        ASSERT_FALSE(model.lastError());
    }

    // As the next launch finds it: nothing in memory.
    TrayController &relaunched()
    {
        // Maker and cache folder belong to one controller, so the new one needs both set again.
        // Its counters start anew too, which lets a test expect `thumbnailsTakenStored()` to be 1
        // at each launch.
        TrayController &t = trayAfresh();
        watch(t);
        t.setSharedThumbnailCache(cache());
        return t;
    }

    // What a view drawing the capture in 200 × 133 points at `dpr` shows
    // once its job is done.
    QImage drawn(TrayController &t, const QUuid &id, qreal dpr = 1)
    {
        QWidget view;
        // The picture has to fit the box, and the height is the tighter side. At 1 the factor is
        // 133 / 400, giving 199.5, so 200 × 133; at 2 the box is 400 × 266 and the result 399 ×
        // 266.
        drawPass(t, view, {id}, CaptureThumb::Use{QSizeF(200, 133), false, dpr});
        EXPECT_TRUE(settled(id));
        return t.thumbnails().value(id);
    }

    // Where the thumbnail of the capture's picture (or, marked, of its
    // record) is kept at `size`.
    [[nodiscard]] QString keptAt(const QUuid &id, int size, bool marked = false)
    {
        // A marked capture is filed under its record and a plain one under its picture. Asking
        // with the wrong flag gives a path where nothing was stored.
        const QString file = marked ? model.store().recordURL(id) : model.store().imageURL(id);
        return SharedThumbnails::pathFor(cache(), SharedThumbnails::fileUri(file), size);
    }
};

struct ScaleCase
{
    const char *name;
    qreal dpr;
    // The smallest of 256 and 512 that holds what is drawn: 200 pixels go to 256, 399 go to 512.
    int size; // the desktop's thumbnail size it is kept at
    // The picture's shape at that size: 400 × 256 / 600 rounds to 171, and 400 × 512 / 600 to 341.
    QSize keptSize;
    QSize drawnSize;
};

class KeptThumbAtScale : public KeptThumbs, public testing::WithParamInterface<ScaleCase>
{};

} // namespace

TEST_P(KeptThumbAtScale, IsKeptInTheDesktopsCacheAndTheNextLaunchDrawsItFromThere)
{
    const ScaleCase &c = GetParam();
    loadCaptures();
    const QString picture = model.store().imageURL(uuid(1));
    const QImage first = drawn(tray(), uuid(1), c.dpr);
    EXPECT_EQ(first.size(), c.drawnSize);
    EXPECT_EQ(first.pixelColor(first.rect().center()), QColor(Qt::green));

    const QString kept = keptAt(uuid(1), c.size);
    const QImage keptImage(kept, "png");
    EXPECT_EQ(keptImage.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(SharedThumbnails::fileUri(picture)));
    // Whole seconds, without the fraction. A change within the same second is therefore invisible
    // to this field, which later tests take up.
    EXPECT_EQ(keptImage.text(QStringLiteral("Thumb::MTime")), QString::number(modifiedAt(picture).tv_sec));
    EXPECT_EQ(keptImage.size(), c.keptSize);
    EXPECT_FALSE(QFile::exists(keptAt(uuid(1), c.size == 256 ? 512 : 256))) << "only at the size drawn";
    EXPECT_FALSE(QFile::exists(keptAt(uuid(2), c.size))) << "only what a view drew";

    // From here the picture cannot be decoded, so a green thumbnail at the next launch can come
    // from the stored file alone.
    spoil(picture);
    TrayController &t = relaunched();
    const QImage again = drawn(t, uuid(1), c.dpr);
    // The stored image is larger than the view needs and is brought down to the size drawn, the
    // same as at the first launch.
    EXPECT_EQ(again.size(), c.drawnSize);
    EXPECT_EQ(again.pixelColor(again.rect().center()), QColor(Qt::green));
    EXPECT_EQ(t.thumbnailsTakenStored(), 1);
    EXPECT_TRUE(t.failedThumbnails().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(All, KeptThumbAtScale,
                         testing::Values(ScaleCase{"scale1", 1, 256, QSize(256, 171), QSize(200, 133)},
                                         ScaleCase{"scale2", 2, 512, QSize(512, 341), QSize(399, 266)}),
                         [](const testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

namespace {

// A capture's look changed (or not) between one launch and the next.
struct ChangeCase
{
    const char *name;
    std::optional<Annotations> marks; // capture 1's, at the first launch
    // Runs after the first launch has stored its thumbnail and before the second begins.
    std::function<void(KeptThumbs &, AppModel &)> change;
    bool ink; // what the middle of the next launch's thumbnail shows
    bool taken; // taken from the desktop's cache
};

class KeptThumbChanged : public KeptThumbs, public testing::WithParamInterface<ChangeCase>
{};

void setMarks(AppModel &model, const std::optional<Annotations> &marks)
{
    // No marks are passed on as an empty set, so taking marks away goes the same path as setting
    // them.
    ASSERT_TRUE(testsupport::waitFor(model.setAnnotations(marks.value_or(Annotations{}), uuid(1))).ok);
}

} // namespace

TEST_P(KeptThumbChanged, IsMadeAgainAtTheNextLaunchWhateverTheCacheHolds)
{
    const ChangeCase &c = GetParam();
    loadCaptures(c.marks);
    if (c.marks)
        setMarks(model, c.marks); // as the review commits them
    const QImage first = drawn(tray(), uuid(1));
    // Checks the starting point: ink in the middle exactly when the case begins with marks.
    ASSERT_EQ(isInk(first.pixelColor(first.rect().center())), bool(c.marks));

    c.change(*this, model);
    TrayController &t = relaunched();
    const QImage next = drawn(t, uuid(1));
    EXPECT_EQ(isInk(next.pixelColor(next.rect().center())), c.ink) << next.pixelColor(next.rect().center()).name().toStdString();
    // The colour alone would not show whether an unchanged thumbnail was reused or made again. The
    // count does.
    EXPECT_EQ(t.thumbnailsTakenStored(), c.taken ? 1 : 0);
    // What was made is kept for the launch after.
    TrayController &third = relaunched();
    const QImage after = drawn(third, uuid(1));
    EXPECT_EQ(isInk(after.pixelColor(after.rect().center())), c.ink);
    // Holds for every case: whatever the second launch made or took, the third finds stored and
    // right.
    EXPECT_EQ(third.thumbnailsTakenStored(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    All, KeptThumbChanged,
    testing::Values(
        ChangeCase{"unchanged", std::nullopt, [](KeptThumbs &, AppModel &) {}, false, true},
        ChangeCase{"marksUnchanged", underInk(), [](KeptThumbs &, AppModel &) {}, true, true},
        ChangeCase{"pictureReplaced", std::nullopt,
                   [](KeptThumbs &k, AppModel &m) {
                       const QString path = m.store().imageURL(uuid(1));
                       timespec later = modifiedAt(path);
                       // The stored thumbnail notes the time in whole seconds. The rewrite could
                       // fall within the second of the first one, so the time is moved on by five.
                       later.tv_sec += 5;
                       QImage ink(600, 400, QImage::Format_RGB32);
                       ink.fill(QColor(20, 20, 20));
                       QFile::remove(path);
                       QFile f(path);
                       ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                       f.write(*ImageEncoder::encode(ink, ImageFormat::png, 1, 0.9));
                       // Closed before the time is set, as in `spoil()`.
                       f.close();
                       setModifiedAt(path, later);
                       (void)k;
                   },
                   true, false},
        ChangeCase{"marked", std::nullopt, [](KeptThumbs &, AppModel &m) { setMarks(m, underInk()); }, true, false},
        // Within the same second: the record's time says nothing changed.
        ChangeCase{"marksChangedInTheSameSecond", underInk(),
                   [](KeptThumbs &, AppModel &m) {
                       const QString record = m.store().recordURL(uuid(1));
                       const timespec before = modifiedAt(record);
                       const qint64 size = QFileInfo(record).size();
                       setMarks(m, inkedCorner());
                       // Puts the record's old time back after the marks were saved. Time and size
                       // now match the first launch, so only the content of the marks can show
                       // that the stored thumbnail is out of date.
                       setModifiedAt(record, before);
                       ASSERT_EQ(QFileInfo(record).size(), size) << "nothing but the marks tells them apart";
                   },
                   false, false},
        ChangeCase{"marksTakenAway", underInk(), [](KeptThumbs &, AppModel &m) { setMarks(m, std::nullopt); }, false, false},
        // A file manager's thumbnail of the marked capture's picture, right
        // for the picture, never stands for the marked capture.
        ChangeCase{"theMarkedPictureThumbnailedByAnother", underInk(),
                   [](KeptThumbs &k, AppModel &m) {
                       const QString picture = m.store().imageURL(uuid(1));
                       // Clears what the first launch stored, so the plain thumbnail written below
                       // is the sole candidate in the cache.
                       QDir(k.cache()).removeRecursively();
                       QImage plain(256, 171, QImage::Format_RGB32);
                       plain.fill(Qt::green);
                       // Written with the picture's own key, so it is valid for that file. The
                       // capture must still come out inked and count as not taken.
                       ASSERT_TRUE(SharedThumbnails::write(k.cache(), *SharedThumbnails::keyOf(picture), 256, plain));
                   },
                   true, false}),
    [](const testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

namespace {

// What stands where capture 1's thumbnail is kept before the launch.
struct ForeignCase
{
    const char *name;
    // Given the cache folder, the path where the thumbnail of size 256 belongs, and the picture it
    // would be of.
    std::function<void(const QString &cache, const QString &keptAt, const QString &picture)> place;
    bool replaced = true; // a folder there is not ours to remove
};

class KeptThumbForeign : public KeptThumbs, public testing::WithParamInterface<ForeignCase>
{};

void putFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A red thumbnail saying it is of `picture`, `size` large, as PNG bytes.
QByteArray redThumbnailOf(const QString &picture, QSize size, qint64 mtimeShift = 0)
{
    // The file has to exist, since the key is used without a check. Red tells this image from the
    // green picture should it ever be drawn.
    SharedThumbnails::Key key = *SharedThumbnails::keyOf(picture);
    QImage red(size, QImage::Format_RGB32);
    red.fill(Qt::red);
    PngWriter::Options o;
    // The two fields that tie a thumbnail to its file. The shift makes the time disagree while the
    // address stays right.
    o.text = {{"Thumb::URI", key.uri}, {"Thumb::MTime", QByteArray::number(key.mtime + mtimeShift)}};
    return PngWriter::encode(red, o);
}

} // namespace

TEST_P(KeptThumbForeign, IsNeverShownAndIsMadeAgainAndKept)
{
    loadCaptures();
    const QString picture = model.store().imageURL(uuid(1));
    // Placed before the launch, while nothing is stored yet, so the first lookup meets it.
    GetParam().place(cache(), keptAt(uuid(1), 256), picture);

    TrayController &t = relaunched();
    const QImage shown = drawn(t, uuid(1));
    EXPECT_EQ(shown.size(), QSize(200, 133));
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(Qt::green));
    EXPECT_EQ(t.thumbnailsTakenStored(), 0);
    // Read back through the same key check, so a foreign file left in place would not count as
    // kept.
    const std::optional<QImage> kept =
        SharedThumbnails::read(cache(), *SharedThumbnails::keyOf(picture), 256);
    ASSERT_EQ(bool(kept), GetParam().replaced) << "made again and kept in its place";
    if (kept) {
        EXPECT_EQ(kept->pixelColor(kept->rect().center()), QColor(Qt::green));
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, KeptThumbForeign,
    testing::Values(
        ForeignCase{"notAPicture",
                    [](const QString &, const QString &at, const QString &) { putFile(at, "\x89PNG\r\n\x1a\ngarbage"); }},
        ForeignCase{"cutShort",
                    [](const QString &, const QString &at, const QString &picture) {
                        const QByteArray png = redThumbnailOf(picture, QSize(256, 171));
                        // The closing chunk of a PNG takes 12 bytes, so cutting 20 also takes 8
                        // from the chunk before it. The text fields at the front may still read
                        // well, but the image is incomplete.
                        putFile(at, png.left(png.size() - 20));
                    }},
        ForeignCase{"ofAnotherFile",
                    [](const QString &, const QString &at, const QString &picture) {
                        // The thumbnail names the file beside the picture as its source but lies
                        // at the picture's path. Shape and size are right, so the address is what
                        // gives it away.
                        putFile(at, redThumbnailOf(QFileInfo(picture).path() + QStringLiteral("/capture.json"),
                                                   QSize(256, 171)));
                    }},
        ForeignCase{"ofAnEarlierVersion",
                    [](const QString &, const QString &at, const QString &picture) {
                        // Says the picture was a minute older than it is, as a thumbnail left from
                        // before a change would.
                        putFile(at, redThumbnailOf(picture, QSize(256, 171), -60));
                    }},
        // Named right, but not the picture's shape or size.
        ForeignCase{"notThePicturesShape",
                    [](const QString &, const QString &at, const QString &picture) {
                        // A 600 × 400 picture gives 256 × 171 here. A square of 64 cannot be its
                        // thumbnail although address and time both match.
                        putFile(at, redThumbnailOf(picture, QSize(64, 64)));
                    }},
        ForeignCase{"aFolder",
                    [](const QString &, const QString &at, const QString &) { QDir().mkpath(at + QStringLiteral("/x")); },
                    false}),
    [](const testing::TestParamInfo<ForeignCase> &info) { return std::string(info.param.name); });

TEST_F(KeptThumbs, ACacheThatCannotBeWrittenStillLetsTheTrayDrawEveryLaunch)
{
    loadCaptures();
    // A file stands where the cache's folder would be.
    putFile(cache(), "not a folder");
    // The second round finds nothing stored and has to make the image from the picture again.
    for (int launch = 0; launch < 2; ++launch) {
        TrayController &t = launch == 0 ? tray() : relaunched();
        const QImage shown = drawn(t, uuid(1));
        EXPECT_EQ(shown.size(), QSize(200, 133));
        EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(Qt::green));
        EXPECT_TRUE(t.failedThumbnails().isEmpty());
    }
    QFile f(cache());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file in the way is left as it was: the cache does not clear a place for itself.
    EXPECT_EQ(f.readAll(), "not a folder");
}

TEST_F(KeptThumbs, APictureSaidToHaveChangedIsMadeAfreshEvenWithinTheSameSecond)
{
    loadCaptures();
    const QString picture = model.store().imageURL(uuid(1));
    // Room for the blue picture's bytes: what follows the end chunk is not read.
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Padding makes the file longer than the green picture needs. The blue one can then be
        // filled up to the same length, whichever of the two encodes smaller.
        f.write(QByteArray(4096, '\0'));
    }
    (void)drawn(tray(), uuid(1));
    // Taken after the thumbnail was stored, so the time put back below is the one the stored
    // thumbnail carries.
    const timespec before = modifiedAt(picture);
    const qint64 size = QFileInfo(picture).size();
    // Blue in place of green, as long.
    QImage blue(600, 400, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray bytes = *ImageEncoder::encode(blue, ImageFormat::png, 1, 0.9);
    // If blue ever encoded longer than green plus the padding, the lengths could not be made equal
    // and the test would lose its point.
    ASSERT_LE(bytes.size(), size);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    QFile::remove(picture);
    putFile(picture, bytes);
    setModifiedAt(picture, before);
    ASSERT_EQ(QFileInfo(picture).size(), size) << "nothing but the pixels tells them apart";

    // The stored green thumbnail still matches the file by address, time and size. Being told is
    // the one sign of the change, so a refresh has to bypass the stored copy as well as the one in
    // memory.
    tray().refreshThumbnails({uuid(1)});
    const QImage shown = drawn(tray(), uuid(1));
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(Qt::blue));
    EXPECT_EQ(tray().thumbnailsTakenStored(), 0);
}

TEST_F(KeptThumbs, ADiscardedCapturesThumbnailsLeaveTheCacheOnlyOnceTheDiscardIsCommitted)
{
    // Marked, so the thumbnails of capture 1 are filed under its record. Drawing it at scale 1 and
    // 2 leaves one file of each size, and both must go.
    loadCaptures(inkedCorner());
    TrayController &t = tray();
    (void)drawn(t, uuid(1), 1);
    (void)drawn(t, uuid(1), 2);
    (void)drawn(t, uuid(2), 1);
    const QStringList first = {keptAt(uuid(1), 256, true), keptAt(uuid(1), 512, true)};
    for (const QString &path : first)
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    ASSERT_TRUE(QFile::exists(keptAt(uuid(2), 256)));

    // Undone, nothing goes.
    t.discard(ids({1}));
    // The files are not looked at here. The check after the next discard would find them missing
    // had this one removed them.
    t.undo();
    settle();
    // Committed, its thumbnails go and the other capture's stay.
    t.discard(ids({1}));
    platform->virtualClock().advance(TrayController::undoToastTime);
    // The undo time has run out, yet the discard is still waiting for a capture, so this is the
    // last moment at which the files must be there.
    ASSERT_TRUE(t.discardWaitsForCapture());
    for (const QString &path : first)
        EXPECT_TRUE(QFile::exists(path)) << "kept while the discard can be undone";
    t.captureArrived(uuid(2), false);
    settle();
    ASSERT_FALSE(model.tray().captures.contains(uuid(1)));
    // Waited for instead of checked once, as the files may go a little after the capture has left
    // the tray.
    EXPECT_TRUE(spinUntil([&] { return !QFile::exists(first[0]) && !QFile::exists(first[1]); }));
    EXPECT_TRUE(QFile::exists(keptAt(uuid(2), 256)));
}
