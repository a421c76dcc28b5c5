// Writes made while the process ends: Qt ends the application with exit()
// when its connection to the X server breaks, and what runs from an exit
// hook then runs after the objects made since the hook was registered are
// gone, Qt's calendars among them, so that a date no longer formats. A
// write whose text would not read back is refused with its reason; the
// index on disk stays one the next load takes as it is.
#include "storefixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

using namespace storefixtures;

namespace {

const char *const kAtExitRoot = "TOBRINEL_TRAY_AT_EXIT_ROOT";

// The child's folder, loaded after its exit hook was registered.
TrayFolder *g_atExitFolder = nullptr;

const QDateTime kAtExitNow = at(3600);

extern "C" void writeAtExit()
{
    if (!g_atExitFolder)
        return;
    // Whether a date still formats by now: the fault needs it not to.
    std::printf("date text [%s]\n", qPrintable(json::dateText(kAtExitNow)));
    const auto renamed = g_atExitFolder->renameBatch(uuid(1000), QStringLiteral("Late"));
    std::printf("rename: %s\n", renamed ? "written" : qPrintable(renamed.error().description()));
    const auto deleted = g_atExitFolder->deleteCaptures({uuid(2)});
    std::printf("delete: %s\n", deleted ? "done" : qPrintable(deleted.error().description()));
    std::fflush(stdout);
}

} // namespace

// Runs only as the child of the test below: loads the folder, then ends the
// process with exit() as Qt does, the writes left to the exit hook.
TEST(TrayAtExitChild, WritesFromTheExitHook)
{
    const QString root = qEnvironmentVariable(kAtExitRoot);
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as a child of TrayAtExit";
    std::atexit(writeAtExit);
    // Kept to the end: the hook uses it.
    g_atExitFolder = new TrayFolder(root);
    ASSERT_TRUE(g_atExitFolder->load(kAtExitNow, 1800, false).ok());
    std::exit(0);
}

// The user's batch "Q3" (current) with two captures and a quick shot: a
// rename and a discard written from the exit hook. The rename, whose index
// would carry dates that do not read back, is refused and told; the
// discard still goes, by its note; the next load reads the index as it was,
// sets nothing aside, and has every date, the name, the current batch and
// the quick shot.
TEST(TrayAtExit, AnIndexThatWouldNotReadBackIsNotWritten)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + QStringLiteral("/tobrinel");
    Batch batch(uuid(1000), QStringLiteral("Q3"), at(0), true);
    for (int n = 1; n <= 2; ++n) {
        const CaptureRecord r = record(n, 60.0 * n);
        writeCapture(root, r);
        batch.captureIDs.append(r.id);
        batch.lastCaptureAt = r.takenAt;
    }
    const CaptureRecord quick = record(3, 600);
    writeCapture(root, quick);
    TrayIndex index;
    index.batches.append(batch);
    index.currentBatchID = batch.id;
    index.quickShots.append(QuickShot{quick.id, quick.takenAt});
    writeIndex(root, index);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kAtExitRoot), root);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TrayAtExitChild.WritesFromTheExitHook")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    const std::string told = (out + err).toStdString();
    ASSERT_TRUE(out.contains("delete: ")) << "the exit hook did not run:\n" << told;
    if (!out.contains("date text [Z]"))
        GTEST_SKIP() << "dates still format at the process's end here: the fault cannot come about\n" << told;
    EXPECT_TRUE(out.contains("rename: Could not encode")) << told;
    EXPECT_TRUE(out.contains("would not read back")) << told;

    const QStringList aside =
        QDir(root).entryList({QStringLiteral("tray.json.*")}, QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_TRUE(aside.isEmpty()) << aside.join(u' ').toStdString();
    TrayFolder next(root);
    const auto loaded = next.load(kAtExitNow, 1800, false);
    ASSERT_TRUE(loaded.ok()) << loaded.error().description().toStdString();
    EXPECT_EQ(loaded->indexFailure, std::nullopt);
    TrayIndex expected = index;
    expected.batches[0].captureIDs.removeAll(uuid(2));
    EXPECT_EQ(next.index(), expected);
    EXPECT_FALSE(QFileInfo::exists(TrayFolder::captureFolder(root, uuid(2))));
}
