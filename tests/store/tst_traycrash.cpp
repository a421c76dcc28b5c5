/*
 * Kills a process that is using the tray store and checks what the next load finds on disk. Each
 * scenario pairs a child test, which does the writing, with a parent that starts this same
 * executable filtered to that child and passes the folder in an environment variable. The child
 * reports progress on standard output, and the parent relies only on what was reported. One pair
 * kills the writer from outside at varying moments while it files captures; the other has the
 * child kill itself at one exact point of a discard.
 */
#include "storefixtures.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <random>
#include <unistd.h>

using namespace storefixtures;

namespace {

const char *const kChildRoot = "TOBRINEL_TRAY_CRASH_ROOT";

} // namespace

// Runs only as the child of the test below: files captures until it is killed,
// printing each identifier once its `add` has returned.
TEST(TrayCrashChild, FilesCapturesUntilKilled)
{
    // In an ordinary run of the whole executable the variable is unset, and the child skips
    // instead of filing captures without end.
    const QString root = qEnvironmentVariable(kChildRoot);
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as a child of TrayCrash";
    TrayStore store(root, nullptr, 5000);
    ASSERT_TRUE(testsupport::waitFor(store.load(at(0))).ok());
    // At 256 KiB an image takes longer to write, which gives the kill more chance to land inside a
    // write.
    const QByteArray image(256 * 1024, 'x');
    for (int i = 0; i < 100000; ++i) {
        CaptureRecord r = record(0, 1 + i);
        // Rounds share one folder and each child counts from 0 again, so numbered identifiers
        // would repeat; random ones do not.
        r.id = QUuid::createUuid();
        // Captures 0, 5 and 10 go in as quick shots; 7, 14 and 21 ask for a batch with true, the
        // others with false.
        auto added = testsupport::waitFor(
            store.add(image, r, i % 5 == 0 ? CaptureDestination::quickShot() : CaptureDestination::batch(i % 7 == 0),
                      60, false));
        ASSERT_TRUE(added.ok());
        std::printf("%s\n", qPrintable(json::uuidText(r.id)));
        // Output to a pipe is buffered, and SIGKILL would discard what is still in the buffer, so
        // each line is pushed out at once.
        std::fflush(stdout);
    }
}

// Six rounds run over the same folder, and `filed` keeps growing, so a capture reported in the
// first round must still be there after the sixth kill.
TEST(TrayCrash, AKilledWriterLeavesNoHalfFileAndLosesNoFiledCapture)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + QStringLiteral("/tobrinel");
    // The fixed seed repeats the drawn counts and delays; where the kill lands still depends on
    // timing.
    std::mt19937 rng(20240301);
    QSet<QString> filed;

    for (int round = 0; round < 6; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRoot), root);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=TrayCrashChild.FilesCapturesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));

        // Let it file a few captures, then kill it somewhere in the middle of one.
        const int wanted = std::uniform_int_distribution<int>(3, 25)(rng);
        int seen = 0;
        QByteArray pending;
        // The loop also ends if the child stops by itself, so an early failure there does not
        // leave the parent waiting for lines that never come.
        while (seen < wanted && child.state() == QProcess::Running) {
            child.waitForReadyRead(20000);
            pending += child.readAllStandardOutput();
            seen = pending.count('\n');
        }
        // Up to 20 ms more lets the child get an arbitrary way into its next capture.
        QThread::usleep(std::uniform_int_distribution<int>(0, 20000)(rng));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        // Picks up lines printed between the last read and the kill; their adds had returned too,
        // so they count as filed.
        pending += child.readAllStandardOutput();
        for (const QByteArray &line : pending.split('\n')) {
            // An identifier's text is 36 characters long. A line cut short by the kill, and the
            // empty piece after the last newline, are dropped here.
            if (line.size() == 36)
                filed.insert(QString::fromLatin1(line));
        }
        // Without a reported capture, the checks below would pass while proving nothing.
        ASSERT_GE(filed.size(), round + 1) << child.readAllStandardError().toStdString();

        // Every file under a final name is whole.
        QDirIterator it(root, {QStringLiteral("tray.json"), QStringLiteral("capture.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        // This scan has to come before the load, which sets unreadable files aside and would hide
        // a half-written one.
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray bytes = readFile(path);
            if (path.endsWith(QStringLiteral("tray.json")))
                EXPECT_TRUE(TrayIndex::decode(bytes).ok()) << path.toStdString();
            else
                EXPECT_TRUE(json::decodeCaptureRecord(bytes).ok()) << path.toStdString();
        }

        // A new load has every capture whose add returned.
        TrayStore store(root, nullptr, 5000);
        // The store lives only until the end of the round, so its lock is gone before the next
        // child loads the folder.
        auto loaded = testsupport::waitFor(store.load(at(0)));
        ASSERT_TRUE(loaded.ok()) << loaded.error().description().toStdString();
        EXPECT_FALSE(loaded->indexFailure);
        QSet<QString> present;
        for (const QUuid &id : loaded->snapshot.captures.keys())
            present.insert(json::uuidText(id));
        // Checked in one direction only: a capture may be complete on disk although the kill came
        // before its line was printed.
        for (const QString &id : std::as_const(filed))
            EXPECT_TRUE(present.contains(id)) << "lost " << id.toStdString() << " in round " << round;
        // The other way round, the index must not list a capture that has no loaded record.
        for (const QUuid &id : loaded->snapshot.index.allCaptureIDs())
            EXPECT_TRUE(loaded->snapshot.captures.contains(id));
    }
}

namespace {

const char *const kDiscardRoot = "TOBRINEL_TRAY_DISCARD_ROOT";
constexpr int kDiscarded = 200;

// The real file operations, but the process dies (SIGKILL, nothing runs
// after it) the moment "tray.json" has been written once armed.
class DieAfterIndexWrite : public StoreFiles
{
public:
    // Atomic because the test's thread sets it while the store's own thread reads it.
    std::atomic<bool> armed{false};

    Result<void, StoreFailure> writeAtomically(const QString &path, const QByteArray &bytes) override
    {
        // The real write finishes first, so the new index is complete on disk when the process
        // dies; a failed write does not trigger the kill.
        auto written = StoreFiles::writeAtomically(path, bytes);
        if (armed && written && path.endsWith(QStringLiteral("/tray.json")))
            ::kill(::getpid(), SIGKILL);
        return written;
    }
};

} // namespace

// Runs only as the child of the test below: files the captures, then discards
// them all and dies as soon as the index no longer lists them.
TEST(TrayDiscardCrashChild, DiscardsEverythingAndDiesAfterTheIndexWrite)
{
    const QString root = qEnvironmentVariable(kDiscardRoot);
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as a child of TrayDiscardCrash";
    // The test keeps its own pointer to the file layer so that it can arm it after the store has
    // been set up.
    auto files = std::make_shared<DieAfterIndexWrite>();
    TrayStore store(root, files, 5000);
    ASSERT_TRUE(testsupport::waitFor(store.load(at(0))).ok());
    QList<QUuid> ids;
    for (int i = 0; i < kDiscarded; ++i) {
        CaptureRecord r = record(0, 1 + i);
        r.id = QUuid::createUuid();
        // Quick shots among them: adopted back, one would never expire.
        const CaptureDestination d = i % 4 == 0 ? CaptureDestination::quickShot() : CaptureDestination::batch(false);
        ASSERT_TRUE(testsupport::waitFor(store.add(png(i), r, d, 60, false)).ok());
        ids.append(r.id);
    }
    std::printf("filed\n");
    std::fflush(stdout);
    // Armed only now because loading a new folder writes "tray.json" too, and the child would die
    // before filing anything.
    files->armed = true;
    (void)testsupport::waitFor(store.deleteCaptures(ids));
    // Reached only if the kill did not happen; the parent fails when it sees this line.
    std::printf("survived\n");
    std::fflush(stdout);
}

TEST(TrayDiscardCrash, CapturesDiscardedBeforeAKillDoNotComeBack)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + QStringLiteral("/tobrinel");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDiscardRoot), root);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TrayDiscardCrashChild.DiscardsEverythingAndDiesAfterTheIndexWrite")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(240000));
    const QByteArray out = child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("filed\n")) << out.toStdString() << child.readAllStandardError().toStdString();
    ASSERT_FALSE(out.contains("survived"));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // The index written, every folder still there.
    EXPECT_TRUE(readIndex(root).allCaptureIDs().isEmpty());
    // Counted before the load below, which clears the folders away. Finding all 200 shows that the
    // kill fell between the index write and the removals.
    const QStringList left =
        QDir(root + QStringLiteral("/captures")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    ASSERT_EQ(left.size(), kDiscarded);

    TrayStore store(root, nullptr, 5000);
    // The captures are dated 1 to 200 seconds, so at 210 no quick shot is near a day old: an empty
    // tray cannot be the result of expiry.
    auto loaded = testsupport::waitFor(store.load(at(kDiscarded + 10)));
    ASSERT_TRUE(loaded.ok()) << loaded.error().description().toStdString();
    EXPECT_TRUE(loaded->snapshot.index.allCaptureIDs().isEmpty());
    EXPECT_TRUE(loaded->snapshot.index.batches.isEmpty());
    EXPECT_TRUE(loaded->snapshot.captures.isEmpty());
    // Unlisted folders are normally adopted at load; these must be removed instead, and not moved
    // to "damaged" either.
    EXPECT_TRUE(QDir(root + QStringLiteral("/captures"))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/damaged")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/deleting.json")));
}
