// Export names, and saving captures into a folder: names that clash with
// nothing, records marked saved, the toasts, and failures part way.
#include "exportfixture.h"

#include "export/failingfiles.h"
#include "support/readfile.h"

#include <QDir>
#include <QSignalSpy>

#include <cerrno>

using namespace exportfixture;
using testsupport::FailingFiles;
using namespace std::chrono_literals;

namespace {

using testsupport::readAll;

// The parent folder is made first, so a test can write into the save folder before anything else
// has created it. A file that will not open or a short write gives false.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every entry of a folder, hidden ones too, sorted.
QStringList entries(const QString &folder)
{
    // Hidden and system entries are listed as well, so a temporary file left behind by a save
    // would show up in the comparisons below.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// Names -------------------------------------------------------------------------

TEST_F(ExportTest, ASavedNameIsTheExportNameAsCleanedAndThePatternIsTheBaseName)
{
    model.settings().setAdd2xSuffix(true);
    const QUuid id = file(2);
    // The name is given a colon on purpose. Cleaning turns it into a full stop, as the first check
    // shows.
    testsupport::waitFor(model.updateRecords({{id, QStringLiteral("Q3: results")}}));
    TrayController &t = tray();
    const CaptureRecord r = *t.record(id);

    EXPECT_EQ(t.exportName(id, r, false), QStringLiteral("Q3. results")) << "no @2x on a saved name";
    // The base name comes from the pattern and ignores the record's own name. The last argument
    // asks for one pixel per point, and then the @2x suffix is dropped even with the setting on.
    EXPECT_EQ(t.exportBaseName(id, r, false), kName + QStringLiteral("@2x"));
    EXPECT_EQ(t.exportBaseName(id, r, true), kName);
    EXPECT_EQ(t.fileName(id), kName + QStringLiteral("@2x.png"));
    model.settings().setFormat(ImageFormat::jpeg);
    EXPECT_EQ(t.fileName(id), kName + QStringLiteral("@2x.jpg"));
    // An id without a record gives an empty answer from both calls, not a made-up name.
    EXPECT_EQ(t.fileName(uuid(99)), std::nullopt);
    EXPECT_FALSE(t.exportJob(uuid(99)));
}

TEST_F(ExportTest, TheSequenceIsThePlaceInTheBatchAndOneForAQuickShot)
{
    // The two tokens are joined by a space and the number is padded to two digits, as in "shot
    // 01".
    model.settings().setNamePattern({NameToken::text(QStringLiteral("shot")), NameToken::sequence()});
    const QUuid first = file();
    const QUuid second = file();
    const QUuid quick = file(1, CaptureDestination::quickShot());
    TrayController &t = tray();
    EXPECT_EQ(t.exportName(first, *t.record(first), false), QStringLiteral("shot 01"));
    EXPECT_EQ(t.exportName(second, *t.record(second), false), QStringLiteral("shot 02"));
    // The quick shot is the third capture filed but still gets 01, because it has no place in a
    // batch.
    EXPECT_EQ(t.exportName(quick, *t.record(quick), false), QStringLiteral("shot 01"));
}

TEST_F(ExportTest, AnExportJobTakesTheSettingsUnlessGiven)
{
    model.settings().setFormat(ImageFormat::jpeg);
    model.settings().setExportSize(ExportSize::oneX);
    const QUuid id = file(2);
    TrayController &t = tray();
    const std::optional<ExportJob> plain = t.exportJob(id);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->originalPath, model.store().imageURL(id));
    EXPECT_EQ(plain->format, ImageFormat::jpeg);
    EXPECT_TRUE(plain->oneX);
    // The job keeps the scale the capture was taken at, even when it is to be written at one pixel
    // per point. The two values are independent.
    EXPECT_EQ(plain->captureScale, 2);
    EXPECT_EQ(plain->baseName, kName);
    // Arguments given to the call win over the settings: the size setting still says one pixel per
    // point, but the job is for the full size.
    const std::optional<ExportJob> given = t.exportJob(id, false, QStringLiteral("mine"));
    EXPECT_FALSE(given->oneX);
    EXPECT_EQ(given->baseName, QStringLiteral("mine"));
}

// Saving ------------------------------------------------------------------------

TEST_F(ExportTest, ANameTakenInTheFolderGetsTwoAndTheCaptureIsRecordedSaved)
{
    const QUuid id = file();
    const QString old = saveFolder() + u'/' + kName + QStringLiteral(".png");
    // The name is taken before the save, by a file with known bytes, so the test can tell a
    // numbered copy from an overwritten one.
    ASSERT_TRUE(writeAll(old, "old bytes"));
    TrayController &t = tray();

    EXPECT_TRUE(testsupport::waitFor(t.save({id})));

    const QString saved = saveFolder() + u'/' + kName + QStringLiteral(" (2).png");
    // The numbered name sorts first because a space comes before a full stop.
    EXPECT_EQ(entries(saveFolder()), QStringList({kName + QStringLiteral(" (2).png"), kName + QStringLiteral(".png")}));
    EXPECT_EQ(readAll(old), "old bytes");
    EXPECT_EQ(QImage(saved).size(), QSize(40, 30));
    // The record is read back from disk and then checked in memory too. The saved name carries the
    // clash number but no extension.
    const QJsonObject record = storedRecord(id);
    EXPECT_EQ(record.value(QStringLiteral("status")).toString(), QStringLiteral("saved"));
    EXPECT_EQ(record.value(QStringLiteral("savedName")).toString(), kName + QStringLiteral(" (2)"));
    EXPECT_EQ(t.record(id)->status, CaptureStatus::saved);

    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->text, QStringLiteral("1 saved to Shots"));
    EXPECT_EQ(t.feedback()->icon, TrayFeedback::Icon::check);
    EXPECT_EQ(t.feedback()->actionTitle, QStringLiteral("Show"));
    t.feedback()->action();
    // The toast's action has to point at the file really written, the numbered one, and not at the
    // older file with the plain name.
    EXPECT_EQ(platform->virtualWorkspace().revealed(), QList<QStringList>{{saved}});
    // The toast stays up for three seconds: it is still there after 2.9 and gone after 3.0.
    advance(2900ms);
    EXPECT_TRUE(t.feedback());
    advance(100ms);
    EXPECT_FALSE(t.feedback());
}

struct NameCase
{
    const char *name;
    bool add2x;
    ExportSize size;
    double scale;
    ImageFormat format;
    const char *suffix; // after the pattern name, before the clash number
    const char *extension;
};

class SavedNames : public ExportTest, public testing::WithParamInterface<NameCase>
{};

TEST_P(SavedNames, TwoEqualNamesSavedTogetherGetTheSecondNumberedAfterTheSuffix)
{
    const NameCase &c = GetParam();
    model.settings().setAdd2xSuffix(c.add2x);
    model.settings().setExportSize(c.size);
    model.settings().setFormat(c.format);
    const QUuid a = file(c.scale);
    const QUuid b = file(c.scale);

    // Both captures go into one call, so the second name has to avoid the first one, which was not
    // in the folder when the save began.
    EXPECT_TRUE(testsupport::waitFor(tray().save({a, b})));

    const QString stem = kName + QLatin1String(c.suffix);
    const QString ext = QLatin1String(c.extension);
    QStringList expected{stem + u'.' + ext, stem + QStringLiteral(" (2).") + ext};
    // The folder listing comes sorted by name, so the expected names have to be sorted as well
    // before they are compared.
    expected.sort();
    EXPECT_EQ(entries(saveFolder()), expected);
    EXPECT_EQ(tray().feedback()->text, QStringLiteral("2 saved to Shots"));
    // The number follows the suffix, so the second capture becomes "@2x (2)" and not " (2)@2x".
    EXPECT_EQ(tray().record(b)->savedName, stem + QStringLiteral(" (2)"));
}

// The suffix appears only when three things meet: the setting is on, the export is full size, and
// the capture was taken at scale 2. The third and fourth cases each take one of these away.
INSTANTIATE_TEST_SUITE_P(
    All, SavedNames,
    testing::Values(NameCase{"Plain", false, ExportSize::full, 2, ImageFormat::png, "", "png"},
                    NameCase{"TwoXFullSize", true, ExportSize::full, 2, ImageFormat::png, "@2x", "png"},
                    NameCase{"TwoXOnePixelPerPoint", true, ExportSize::oneX, 2, ImageFormat::png, "", "png"},
                    NameCase{"TwoXAtScaleOne", true, ExportSize::full, 1, ImageFormat::png, "", "png"},
                    NameCase{"Jpeg", false, ExportSize::full, 1, ImageFormat::jpeg, "", "jpg"}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST_F(ExportTest, AFileWhereTheFolderShouldBeFailsEveryCaptureWithItsReason)
{
    // A plain file sits at the path of the save folder, so the folder can be neither used nor
    // created.
    ASSERT_TRUE(writeAll(saveFolder(), "not a folder"));
    const QUuid a = file();
    const QUuid b = file();
    TrayController &t = tray();
    int settingsOpened = 0;
    t.openSettings = [&] { ++settingsOpened; };

    EXPECT_FALSE(testsupport::waitFor(t.save({a, b})));

    ASSERT_TRUE(t.feedback());
    // The text is checked twice: once against the shared wording for this failure, and once
    // spelled out, so that a change in that wording is noticed too.
    EXPECT_EQ(t.feedback()->text,
              QStringLiteral("2 not saved: ")
                  + newFileFailureText({NewFileFailure::Kind::folder, saveFolder(), ENOTDIR}));
    EXPECT_EQ(t.feedback()->text, QStringLiteral("2 not saved: “Shots” is not a folder."));
    EXPECT_EQ(t.feedback()->icon, TrayFeedback::Icon::warning);
    EXPECT_EQ(t.feedback()->actionTitle, QStringLiteral("Choose…"));
    t.feedback()->action();
    EXPECT_EQ(settingsOpened, 1);
    // The file in the way must be left as it was, not removed to make room for a folder.
    EXPECT_EQ(readAll(saveFolder()), "not a folder");
    // A warning lasts ten seconds, against three for a success.
    advance(9900ms);
    EXPECT_TRUE(t.feedback());
    advance(100ms);
    EXPECT_FALSE(t.feedback());
}

TEST_F(ExportTest, AFolderThatCannotBeMadeWithNothingThereIsMissing)
{
    auto files = std::make_shared<FailingFiles>();
    // Creating the folder is refused with a permission error. As nothing exists at the path, the
    // toast speaks of a missing folder and does not pass that error on.
    files->folderError = EACCES;
    TrayController &t = tray();
    // The tray gets its file operations through this member. The test keeps its own pointer to the
    // same object, so it can set up failures and read counts.
    t.newFiles = files;
    const QUuid a = file();
    const QUuid b = file();

    EXPECT_FALSE(testsupport::waitFor(t.save({a, b})));

    EXPECT_EQ(t.feedback()->text, QStringLiteral("2 not saved: folder missing"));
    EXPECT_FALSE(QFileInfo::exists(saveFolder()));
}

TEST_F(ExportTest, ADiskThatFillsDuringTheSecondFileKeepsTheFirstAndLeavesNothingElse)
{
    auto files = std::make_shared<FailingFiles>();
    // The first file is written in full and the disk is full at the second write, which puts the
    // failure in the middle of the list.
    files->diskFullAtWrite = 2;
    TrayController &t = tray();
    t.newFiles = files;
    model.settings().setNamePattern({NameToken::text(QStringLiteral("shot")), NameToken::sequence()});
    const QUuid a = file();
    const QUuid b = file();
    const QUuid c = file();

    EXPECT_FALSE(testsupport::waitFor(t.save({a, b, c})));

    EXPECT_EQ(entries(saveFolder()), QStringList{QStringLiteral("shot 01.png")}) << "no cut file, no temporary file";
    EXPECT_EQ(files->writes, 2) << "the third was not attempted";
    EXPECT_EQ(t.record(a)->status, CaptureStatus::saved);
    EXPECT_EQ(t.record(a)->savedName, QStringLiteral("shot 01"));
    EXPECT_EQ(t.record(b)->status, CaptureStatus::new_);
    EXPECT_EQ(t.record(c)->status, CaptureStatus::new_);
    // The count covers the capture that failed and the one never tried, while the reason names
    // only the file that failed.
    EXPECT_EQ(t.feedback()->text, QStringLiteral("2 not saved: Not enough space for “shot 02.png”."));
}

// The files are written but the tray folder refuses their saved state: the
// toast says so, and the captures stay unsaved now as after a relaunch (the
// count of discard all included).
TEST_F(ExportTest, ASaveTheTrayCannotNoteSaysSoAndTheCapturesStayUnsaved)
{
    const QUuid a = file();
    const QUuid b = file();
    TrayController &t = tray();
    // These are the files behind the tray folder, not those behind the save folder. Only writes of
    // capture.json are refused, so the images still reach the save folder. The captures are filed
    // before this, so their records already exist.
    files->failWrites([](const QString &p) { return p.endsWith(QStringLiteral("/capture.json")); });

    // The result is false although both images were written, because a save counts as done only
    // when the tray has noted it too.
    EXPECT_FALSE(testsupport::waitFor(t.save({a, b})));

    EXPECT_EQ(entries(saveFolder()).size(), 2) << "the files themselves are saved";
    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->icon, TrayFeedback::Icon::warning);
    EXPECT_TRUE(t.feedback()->text.startsWith(QStringLiteral("2 saved, but not marked as saved: No space left on device (capture.json)")))
        << t.feedback()->text.toStdString();
    // No button is offered here, unlike in the other save toasts.
    EXPECT_FALSE(t.feedback()->actionTitle);
    EXPECT_EQ(t.record(a)->status, CaptureStatus::new_);
    EXPECT_EQ(t.unsavedCount(), 2);
    EXPECT_EQ(storedRecord(a).value(QStringLiteral("status")).toString(), QStringLiteral("new"));
}

TEST_F(ExportTest, CapturesWithoutARecordAreSkippedAndCountOnlyInAFailure)
{
    const QUuid a = file();
    TrayController &t = tray();
    // The unknown id is passed over without making the save fail, and it is not counted in the
    // toast.
    EXPECT_TRUE(testsupport::waitFor(t.save({uuid(77), a})));
    EXPECT_EQ(t.feedback()->text, QStringLiteral("1 saved to Shots"));
    // With nothing but an unknown id the save still succeeds, and it reports zero.
    EXPECT_TRUE(testsupport::waitFor(t.save({uuid(77)})));
    EXPECT_EQ(t.feedback()->text, QStringLiteral("0 saved to Shots"));
}

TEST_F(ExportTest, TheSaveFolderNamesAreEveryEntryHiddenAndFoldersToo)
{
    ASSERT_TRUE(writeAll(saveFolder() + QStringLiteral("/.hidden"), "x"));
    ASSERT_TRUE(writeAll(saveFolder() + QStringLiteral("/a.png"), "x"));
    // Only the top level is listed: "sub" counts as a taken name, while "deeper" inside it does
    // not.
    ASSERT_TRUE(QDir().mkpath(saveFolder() + QStringLiteral("/sub/deeper")));
    EXPECT_EQ(tray().namesInSaveFolder(),
              (QSet<QString>{QStringLiteral(".hidden"), QStringLiteral("a.png"), QStringLiteral("sub")}));
    // The save folder setting now points at a plain file, which has no entries, so the set is
    // empty.
    model.settings().setSaveFolderPath(saveFolder() + QStringLiteral("/a.png"));
    EXPECT_TRUE(tray().namesInSaveFolder().isEmpty());
}
