/*
 * Tests AppModel against a virtual platform, in-memory settings and a temporary folder, plus the
 * version text. Most tests load the model, file captures through its store and publish the
 * returned snapshot, then ask the model about groups, step numbers or the newest capture. Others
 * damage the folder before loading, or skip loading, to see how errors come out. Asynchronous
 * calls are run to their end with waitFor, so each step is complete before the next begins.
 */
#include "app/appmodel.h"

#include "export/imageencoder.h"
#include "platform/virtual/virtualplatform.h"
#include "support/capturelog.h"
#include "support/coro.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QSysInfo>
#include <qcoro/qcorotask.h>

namespace {

// A fixed wall time, so the ages of the records do not depend on when the tests run.
const QDateTime kNow = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC);

// The encoder's result is used unchecked, which relies on a plain 4 × 4 image being encodable.
QByteArray smallPng()
{
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    return *ImageEncoder::encode(img, ImageFormat::png, 1, 0.9);
}

// Each call makes a new id, so two records with the same time still differ.
CaptureRecord recordAt(const QDateTime &t)
{
    return CaptureRecord::make(QUuid::createUuid(), t, CaptureMode::area, 4, 4, 1, std::nullopt,
                               CaptureStatus::new_);
}

struct Fixture
{
    // The order matters: the model uses the folder and the platform, so it is built after them and
    // destroyed before them.
    testsupport::TempDir dir;
    VirtualPlatform platform;
    AppModel model{platform, SettingsStore::inMemory(), dir.path() + QStringLiteral("/tobrinel")};

    Fixture() { platform.virtualClock().setWallTime(kNow); }

    // Files the capture in the store, then publishes the resulting snapshot to the model. A failed
    // ASSERT here returns from this helper only, and the calling test goes on.
    void fileCapture(const CaptureRecord &record, CaptureDestination destination)
    {
        auto result = testsupport::waitFor(
            model.store().add(smallPng(), record, destination, 1800, false));
        ASSERT_TRUE(result.ok());
        model.publish(*result);
    }
};

} // namespace

TEST(AppModel, AnUnreadableIndexIsReportedAndTheCapturesStillShow)
{
    testsupport::TempDir dir;
    const QString folder = dir.path() + QStringLiteral("/tobrinel");
    const CaptureRecord record = recordAt(kNow.addSecs(-60));
    {
        // The first model lives in its own block, so it is gone before its index is overwritten
        // and a second model has to start from the disk.
        VirtualPlatform platform;
        platform.virtualClock().setWallTime(kNow);
        AppModel first(platform, SettingsStore::inMemory(), folder);
        testsupport::waitFor(first.load());
        ASSERT_FALSE(first.lastError());
        ASSERT_TRUE(testsupport::waitFor(first.store().add(smallPng(), record,
                                                     CaptureDestination::batch(false), 1800, false))
                        .ok());
    }
    QFile index(folder + QStringLiteral("/tray.json"));
    // Truncating removes the valid index completely, and the text written next does not parse as
    // JSON.
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write("{ not json");
    index.close();

    VirtualPlatform platform;
    platform.virtualClock().setWallTime(kNow);
    AppModel model(platform, SettingsStore::inMemory(), folder);
    testsupport::waitFor(model.load());
    ASSERT_TRUE(model.lastError());
    EXPECT_TRUE(model.lastError()->startsWith(QStringLiteral("The tray could not be loaded: ")));
    // The index no longer names the capture, so the load must have found it elsewhere in the
    // folder.
    EXPECT_TRUE(model.tray().captures.contains(record.id));
}

TEST(AppModel, ALinkedCapturesFolderFailsTheLoadAndNamesIt)
{
    testsupport::TempDir dir;
    const QString folder = dir.path() + QStringLiteral("/tobrinel");
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The captures folder is a symbolic link to a real directory, so the load cannot fail merely
    // because the target is missing.
    ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("/captures")));

    VirtualPlatform platform;
    platform.virtualClock().setWallTime(kNow);
    AppModel model(platform, SettingsStore::inMemory(), folder);
    {
        // The log is captured around the load alone, so the count of one line covers just that
        // call.
        const testsupport::CaptureLog log("tobrinel.app");
        testsupport::waitFor(model.load());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("the tray could not be loaded:"))) << log.lines()[0].toStdString();
    }
    ASSERT_TRUE(model.lastError());
    EXPECT_TRUE(model.lastError()->startsWith(QStringLiteral("The tray could not be loaded: ")));
    // The message must name the link inside the model's folder; the path of its target would not
    // match.
    EXPECT_TRUE(model.lastError()->contains(QStringLiteral("/tobrinel/captures"))) << model.lastError()->toStdString();
}

TEST(AppModel, QuickShotsAndUnknownCapturesGroupAsQuickShots)
{
    Fixture f;
    testsupport::waitFor(f.model.load());
    const CaptureRecord quick = recordAt(kNow.addSecs(-30));
    const CaptureRecord inBatch = recordAt(kNow.addSecs(-20));
    f.fileCapture(quick, CaptureDestination::quickShot());
    f.fileCapture(inBatch, CaptureDestination::batch(false));

    const AppModel::Group ofQuick = f.model.group(quick.id);
    EXPECT_EQ(ofQuick.ids, QList<QUuid>{quick.id});
    EXPECT_EQ(ofQuick.title, QStringLiteral("Quick shots"));
    // An id the tray does not hold falls back to the quick shots' title and is no error.
    EXPECT_EQ(f.model.group(QUuid::createUuid()).title, QStringLiteral("Quick shots"));
    EXPECT_EQ(f.model.group(inBatch.id).ids, QList<QUuid>{inBatch.id});
    // The batch capture was filed too, so a list of one shows that the two are kept apart.
    EXPECT_EQ(f.model.batchMembers(quick.id), QList<QUuid>{quick.id});
}

TEST(AppModel, StepNumbersTakeTheEditedMarksForThisCapture)
{
    Fixture f;
    testsupport::waitFor(f.model.load());
    const CaptureRecord a = recordAt(kNow.addSecs(-30));
    const CaptureRecord b = recordAt(kNow.addSecs(-20));
    f.fileCapture(a, CaptureDestination::batch(false));
    f.fileCapture(b, CaptureDestination::batch(false));
    const Mark stepA = Mark::make(QUuid::createUuid(), Mark::Kind::Step{{10, 10}}, MarkColor::red,
                                  MarkWeight::medium);
    // This step is saved on capture a, while the two edited ones below are only passed as an
    // argument and not stored.
    ASSERT_TRUE(testsupport::waitFor(f.model.setAnnotations(Annotations::make({stepA}), a.id)).ok);

    const Mark edited1 = Mark::make(QUuid::createUuid(), Mark::Kind::Step{{5, 5}}, MarkColor::red,
                                    MarkWeight::medium);
    const Mark edited2 = Mark::make(QUuid::createUuid(), Mark::Kind::Step{{6, 6}}, MarkColor::red,
                                    MarkWeight::medium);
    const auto numbers = f.model.stepNumbers(b.id, Annotations::make({edited1, edited2}));
    // Numbering runs on across the batch: the older capture a holds step 1, so the marks being
    // edited on b become 2 and 3.
    EXPECT_EQ(numbers.value(stepA.id), 1);
    EXPECT_EQ(numbers.value(edited1.id), 2);
    EXPECT_EQ(numbers.value(edited2.id), 3);
}

TEST(AppModel, ObserversHearOnlyOfRealChanges)
{
    Fixture f;
    QSignalSpy tray(&f.model, &AppModel::trayChanged);
    QSignalSpy capturing(&f.model, &AppModel::isCapturingChanged);
    QSignalSpy error(&f.model, &AppModel::lastErrorChanged);
    // The model already holds an empty snapshot, so publishing another one is no change.
    f.model.publish(TraySnapshot{});
    EXPECT_EQ(tray.count(), 0);
    f.model.setCapturing(false);
    f.model.setCapturing(true);
    f.model.setCapturing(true);
    // Of the three calls only the first true differs from the value before it; the starting value
    // is already false.
    EXPECT_EQ(capturing.count(), 1);
    f.model.setLastError(std::nullopt);
    f.model.setLastError(QStringLiteral("x"));
    f.model.setLastError(QStringLiteral("x"));
    // Clearing an error that is not set and repeating the same text are both silent, which leaves
    // one signal.
    EXPECT_EQ(error.count(), 1);
}

TEST(AppModel, TheNewestCaptureOfAnEmptyCurrentBatchIsNone)
{
    Fixture f;
    testsupport::waitFor(f.model.load());
    EXPECT_FALSE(f.model.newestCaptureInCurrentBatch());
    ASSERT_TRUE(testsupport::waitFor(f.model.startBatch(QStringLiteral("Trip"))).ok);
    // A batch that was just started has no captures, so the answer stays empty until one is filed.
    EXPECT_FALSE(f.model.newestCaptureInCurrentBatch());
    const CaptureRecord a = recordAt(kNow.addSecs(-5));
    f.fileCapture(a, CaptureDestination::batch(false));
    ASSERT_TRUE(f.model.newestCaptureInCurrentBatch());
    EXPECT_EQ(f.model.newestCaptureInCurrentBatch()->id, a.id);
}

TEST(AppModel, AFailedEditReachesTheCallerWithTheStoresText)
{
    Fixture f;
    // Not loaded: the store refuses to write over what may be on disk.
    const TrayEdit edit = testsupport::waitFor(f.model.startBatch(QStringLiteral("Trip")));
    EXPECT_FALSE(edit.ok);
    EXPECT_FALSE(edit.error.isEmpty());
}

TEST(VersionInfo, NamesTheApplicationItsVersionAndTheSystem)
{
    const QString text = versionInfoText();
    // Built from the same property list keys and system calls as the text under test, so a new
    // version number or another machine does not break the comparison.
    const QString expected = QStringLiteral("Tobrinel Zuroz ") + *infoPlistString("CFBundleShortVersionString")
        + QStringLiteral(" (") + *infoPlistString("CFBundleVersion") + QStringLiteral("), ")
        + QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelVersion() + u')';
    EXPECT_EQ(text, expected);
    // A missing key gives an empty optional, which is why the keys above must exist before they
    // are dereferenced.
    EXPECT_FALSE(infoPlistString(QStringLiteral("NoSuchKey")));
}
