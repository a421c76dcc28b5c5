// Save: real export jobs writing real files into real folders; what is
// written, what is kept, what the toast says and what the records become.
#include "saveasfixture.h"

#include "export/failingfiles.h"
#include "model/mark.h"
#include "support/readfile.h"

#include <QImageReader>

#include <cerrno>
#include <chrono>

using namespace saveasfixture;
using testsupport::FailingFiles;
using namespace std::chrono_literals;

namespace {

// The window that is active before save-as opens. After a save the tests expect it to have been
// activated again.
constexpr std::uint32_t kWritingOtherWindow = 0x4200001;

QStringList folderEntries(const QString &folder)
{
    // Hidden and system entries are listed too, so a temporary file left behind or a dangling link
    // makes an exact comparison fail. The order is by name, which lets a test compare against a
    // plain list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

using testsupport::readAll;

// A file that is missing or cannot be decoded gives a null image, whose size is 0 × 0, so the size
// checks fail on it without a check of their own.
QImage decode(const QString &path)
{
    QImageReader reader(path);
    return reader.read();
}

class SaveAsWriting : public SaveAsTest
{
protected:
    // Runs before a test body can open the save-as window: the other window is already active and
    // among the existing ones when the controller opens.
    SaveAsWriting()
    {
        workspace().setActiveWindow(ActiveWindow{kWritingOtherWindow, 4242});
        workspace().setExistingWindows({kWritingOtherWindow});
    }

    // Opens for the captures with the base name "shot".
    void openShot(const QList<QUuid> &ids)
    {
        controller.open(ids);
        // The plan's names grow from this base: the first capture becomes "shot-01", the second
        // "shot-02", with the extension of the format set.
        controller.setName(QStringLiteral("shot"));
    }
    // Blocks until the save has finished, so files, records and the toast can be checked on the
    // next line.
    void save() { testsupport::waitFor(controller.save()); }

    // Needs at least one toast to have been given; after a save that does nothing, check that
    // host.feedbacks is empty instead.
    [[nodiscard]] const SaveAsFeedback &toast() const { return host.feedbacks.last(); }
    // After any save, whatever its outcome.
    void expectClosedAndHandedBack()
    {
        EXPECT_FALSE(controller.window()->isVisible());
        // Both this list and the toasts below are totals since the fixture was made, not since the
        // last save, so this check suits a test that has saved once.
        EXPECT_EQ(workspace().activations(), QList<std::uint32_t>{kWritingOtherWindow});
        EXPECT_EQ(host.feedbacks.size(), 1);
    }
    [[nodiscard]] QString path(const QString &name) const { return saveFolder() + u'/' + name; }
};

} // namespace

TEST_F(SaveAsWriting, ThreeCapturesAreWrittenInOrderAndRecordedSaved)
{
    const QList<QUuid> ids = files(3);
    // Only the second capture gets a red box, so red pixels in "shot-02.png" show both that marks
    // are drawn into the file and that the captures kept their order.
    const Mark box = Mark::make(QUuid::createUuid(), MarkKind::Rect{Rect(5, 5, 30, 20)}, MarkColor::red,
                                MarkWeight::medium);
    // The mark must be stored before the save starts, or the second file could be exported without
    // it.
    ASSERT_TRUE(testsupport::waitFor(model.setAnnotations(Annotations::make({box}), ids[1])).ok);
    openShot(ids);
    save();

    EXPECT_EQ(folderEntries(saveFolder()), QStringList({"shot-01.png", "shot-02.png", "shot-03.png"}));
    int red = 0;
    for (const QString &name : folderEntries(saveFolder())) {
        const QImage image = decode(path(name));
        EXPECT_EQ(image.size(), QSize(40, 30)) << name.toStdString();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only red found in the second file is counted. The first is checked below to be
                // green all over.
                if (name == "shot-02.png" && c.red() > 200 && c.green() < 90 && c.blue() < 90)
                    ++red;
            }
    }
    // The edge of a 30 × 20 box alone runs about 100 pixels, so 20 leaves room for blended edges
    // and still fails when no box was drawn.
    EXPECT_GT(red, 20);
    EXPECT_TRUE(testsupport::isUniform(decode(path("shot-01.png")), Qt::green));

    expectClosedAndHandedBack();
    EXPECT_EQ(toast().text, "3 saved to Tobrinel");
    EXPECT_EQ(toast().icon, SaveAsFeedback::Icon::check);
    EXPECT_EQ(toast().actionTitle, "Show");
    EXPECT_EQ(toast().duration, 3s);
    toast().action();
    const QStringList written{path("shot-01.png"), path("shot-02.png"), path("shot-03.png")};
    // One call with all three paths in the order of the plan, not one call for each file.
    EXPECT_EQ(host.revealed, QList<QStringList>{written});
    for (int i = 0; i < 3; ++i) {
        const CaptureRecord r = model.tray().captures.value(ids[i]);
        EXPECT_EQ(r.status, CaptureStatus::saved);
        // The record keeps the name without its extension: i = 0 gives "shot-01".
        EXPECT_EQ(r.savedName, QStringLiteral("shot-0%1").arg(i + 1));
    }
}

TEST_F(SaveAsWriting, ANameTakenAfterPlanningIsKeptAndReported)
{
    openShot(files(3));
    // The file appears only after the plan was made, so "shot-02.png" is planned as a new name and
    // not as a replacement. The save must therefore leave it alone.
    touch(path("shot-02.png"), "KEEP");
    save();
    EXPECT_EQ(readAll(path("shot-02.png")), "KEEP");
    EXPECT_EQ(folderEntries(saveFolder()), QStringList({"shot-01.png", "shot-02.png", "shot-03.png"}));
    // A file that fails does not stop those after it: the third is still written.
    EXPECT_EQ(decode(path("shot-03.png")).size(), QSize(40, 30));

    expectClosedAndHandedBack();
    // With two files written and one refused, the toast speaks of the failure alone.
    EXPECT_EQ(toast().text, "1 not saved: “shot-02.png” already exists.");
    EXPECT_EQ(toast().icon, SaveAsFeedback::Icon::warning);
    EXPECT_EQ(toast().actionTitle, "Choose…");
    EXPECT_EQ(toast().duration, 10s);
    toast().action();
    EXPECT_EQ(host.settingsOpened, 1);
}

TEST_F(SaveAsWriting, ReplaceOverwritesTheNamesAndALinkAsALink)
{
    testsupport::TempDir elsewhere;
    const QString outside = elsewhere.file("outside.png");
    touch(outside, "THEIRS");
    // The name in the save folder is a link to a file outside it. Writing through the link would
    // destroy "outside.png", so the new file has to take the place of the link itself.
    ASSERT_TRUE(QFile::link(outside, path("shot-01.png")));
    touch(path("shot-02.png"), "OLD");
    openShot(files(3));
    // The link counts as a taken name just as the plain file does; only "shot-03.png" is free.
    ASSERT_EQ(controller.plan().existingCount, 2);
    ASSERT_EQ(controller.choice(), SaveAsConflictChoice::replace);
    save();

    EXPECT_EQ(folderEntries(saveFolder()), QStringList({"shot-01.png", "shot-02.png", "shot-03.png"}));
    EXPECT_FALSE(QFileInfo(path("shot-01.png")).isSymLink());
    for (const QString &name : folderEntries(saveFolder()))
        EXPECT_EQ(decode(path(name)).size(), QSize(40, 30)) << name.toStdString();
    EXPECT_EQ(readAll(outside), "THEIRS");
    EXPECT_EQ(toast().text, "3 saved to Tobrinel");
}

// The files are written but the tray folder refuses their saved state: the
// toast says so rather than "saved", and the captures stay unsaved.
TEST_F(SaveAsWriting, ASaveTheTrayCannotNoteSaysSo)
{
    const QList<QUuid> ids = files(3);
    openShot(ids);
    // Set after the captures were added, so it meets only writes that follow. Only paths ending in
    // "/capture.json" fail; the exported pictures are still written.
    storeFiles->failWrites([](const QString &p) { return p.endsWith(QStringLiteral("/capture.json")); });
    save();

    EXPECT_EQ(folderEntries(saveFolder()), QStringList({"shot-01.png", "shot-02.png", "shot-03.png"}));
    // Only the start is compared, as more text may follow the file's name.
    EXPECT_TRUE(toast().text.startsWith("3 saved, but not marked as saved: No space left on device (capture.json)"))
        << toast().text.toStdString();
    EXPECT_EQ(toast().icon, SaveAsFeedback::Icon::warning);
    EXPECT_TRUE(toast().actionTitle.isEmpty());
    for (const QUuid &id : ids)
        EXPECT_EQ(model.tray().captures.value(id).status, CaptureStatus::new_);
    expectClosedAndHandedBack();
}

TEST_F(SaveAsWriting, AFolderThatCannotBeMadeWritesNothing)
{
    const QString plain = dir.file("plain.txt");
    // Without a second argument touch writes "KEEP", which the check after the save relies on.
    touch(plain);
    openShot(files(3));
    // No folder can be made below a plain file, so creating it fails whatever rights the user has.
    controller.useFolder(plain + "/sub");
    save();
    EXPECT_FALSE(QFileInfo::exists(plain + "/sub"));
    EXPECT_EQ(readAll(plain), "KEEP");
    EXPECT_EQ(toast().text, "3 not saved: folder missing");
    EXPECT_EQ(toast().icon, SaveAsFeedback::Icon::warning);
    expectClosedAndHandedBack();
}

TEST_F(SaveAsWriting, AFolderPathThatIsAFileGivesTheSystemsReason)
{
    const QString plain = dir.file("plain.txt");
    touch(plain);
    openShot(files(3));
    // Here the path exists but is a file, and the toast gives another reason than for a folder
    // that could not be made.
    controller.useFolder(plain);
    save();
    EXPECT_EQ(readAll(plain), "KEEP");
    EXPECT_EQ(toast().text, "3 not saved: “plain.txt” is not a folder.");
}

TEST_F(SaveAsWriting, AnUnwritableFolderGivesTheSystemsReason)
{
    auto disk = std::make_shared<FailingFiles>();
    disk->folderError = EACCES;
    controller.newFiles = disk;
    openShot(files(2));
    save();
    EXPECT_TRUE(folderEntries(saveFolder()).isEmpty());
    EXPECT_EQ(toast().text, "2 not saved: Permission denied.");
    expectClosedAndHandedBack();
}

TEST_F(SaveAsWriting, AMissingFolderIsMadeWithTheFoldersAbove)
{
    openShot(files(1));
    // None of the three levels exists yet. The toast names only the last one.
    const QString deep = dir.file("new/deeper/Shots");
    controller.useFolder(deep);
    save();
    EXPECT_EQ(folderEntries(deep), QStringList{"shot-01.png"});
    EXPECT_EQ(toast().text, "1 saved to Shots");
}

TEST_F(SaveAsWriting, AFullDiskLeavesNoCutFileAndKeepsAReplacedOne)
{
    touch(path("shot-01.png"), "OLD");
    auto disk = std::make_shared<FailingFiles>();
    // The first write reports a full disk. The plan has a single file, so that write belongs to
    // the replacement of "shot-01.png".
    disk->diskFullAtWrite = 1;
    controller.newFiles = disk;
    openShot(files(1));
    ASSERT_TRUE(controller.plan().files[0].replaces);
    save();
    EXPECT_EQ(folderEntries(saveFolder()), QStringList{"shot-01.png"});
    // The old bytes are still there, so a replacement must not write into the existing file before
    // the new content is complete.
    EXPECT_EQ(readAll(path("shot-01.png")), "OLD");
    EXPECT_EQ(toast().text, "1 not saved: Not enough space for “shot-01.png”.");

    host.feedbacks.clear();
    // The count goes back to zero so that the first write of the second save fails too; otherwise
    // it would already be past the failing number.
    disk->writes = 0;
    // With the old file gone both names are free, and whatever is in the folder afterwards came
    // from this save.
    QFile::remove(path("shot-01.png"));
    openShot(files(2).mid(0, 2));
    save();
    // One of the two filled the disk: nothing cut, no temporary file left.
    EXPECT_EQ(folderEntries(saveFolder()).size(), 1);
    // The text stops before the digit because either of the two files may be the one that met the
    // full disk.
    EXPECT_TRUE(toast().text.startsWith("1 not saved: Not enough space for “shot-0"));
}

TEST_F(SaveAsWriting, AMissingOriginalFailsItsFileOnlyAndARemovedCaptureIsSkipped)
{
    QList<QUuid> ids = files(3);
    openShot(ids);
    // The stored picture goes while the window is open, so the plan still lists three files. The
    // second fails and its number stays unused: the folder gets 01 and 03.
    ASSERT_TRUE(QFile::remove(model.store().imageURL(ids[1])));
    save();
    EXPECT_EQ(folderEntries(saveFolder()), QStringList({"shot-01.png", "shot-03.png"}));
    EXPECT_EQ(toast().text, "1 not saved: The file “" + QFileInfo(model.store().imageURL(ids[1])).fileName()
                                + "” couldn’t be opened because there is no such file.");

    QDir(saveFolder()).removeRecursively();
    host.feedbacks.clear();
    ids = files(3);
    openShot(ids);
    // A capture deleted while the window is open is no failure: the toast counts the two that
    // remain. It is the last one, so the names are "shot-01" and "shot-02" whether or not the plan
    // is made again.
    ASSERT_TRUE(testsupport::waitFor(model.deleteCaptures({ids[2]})).ok);
    save();
    EXPECT_EQ(folderEntries(saveFolder()), QStringList({"shot-01.png", "shot-02.png"}));
    EXPECT_EQ(toast().text, "2 saved to Tobrinel");
}

TEST_F(SaveAsWriting, FormatsAndSizes)
{
    model.settings().setFormat(ImageFormat::jpeg);
    openShot({file()});
    save();
    EXPECT_EQ(folderEntries(saveFolder()), QStringList{"shot-01.jpg"});
    EXPECT_EQ(QImageReader(path("shot-01.jpg")).format(), "jpeg");

    // The whole folder goes, not only its files, so each following save has to make it again.
    QDir(saveFolder()).removeRecursively();
    model.settings().setFormat(ImageFormat::png);
    model.settings().setAdd2xSuffix(true);
    const QUuid two = file(2);
    openShot({two});
    // The capture is 80 × 60 pixels at 2 pixels a point. Saved at 1x it becomes 40 × 30, and the
    // name gets no "@2x" although the setting is on.
    controller.setOneX(true);
    save();
    EXPECT_EQ(folderEntries(saveFolder()), QStringList{"shot-01.png"});
    EXPECT_EQ(decode(path("shot-01.png")).size(), QSize(40, 30));

    QDir(saveFolder()).removeRecursively();
    openShot({two});
    // At full size the same capture keeps its 80 × 60 pixels and gets the suffix, which also goes
    // into the recorded name.
    controller.setOneX(false);
    save();
    EXPECT_EQ(folderEntries(saveFolder()), QStringList{"shot-01@2x.png"});
    EXPECT_EQ(decode(path("shot-01@2x.png")).size(), QSize(80, 60));
    EXPECT_EQ(model.tray().captures.value(two).savedName, QStringLiteral("shot-01@2x"));
}

TEST_F(SaveAsWriting, ATypedNameNeverLeavesTheFolder)
{
    openShot(files(2));
    // Both kinds of separator and leading ".." parts, as a path out of the folder would need them.
    controller.setName(QStringLiteral("../../escape/..\\shot"));
    for (const SaveAsPlan::File &f : controller.plan().files) {
        EXPECT_FALSE(f.name.contains(u'/')) << f.name.toStdString();
        EXPECT_NE(f.name, "..");
    }
    save();
    // Both files must be inside the save folder; the checks after this one look for an "escape"
    // entry in two places above it.
    EXPECT_EQ(folderEntries(saveFolder()).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(dir.file("escape")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("Pictures/escape")));
}

TEST_F(SaveAsWriting, AnEmptyPlanDoesNothingAndTheWindowStays)
{
    openShot(files(1));
    // Spaces and dashes alone leave nothing to name a file with, so the plan has no files.
    controller.setName(QStringLiteral("  --  "));
    ASSERT_TRUE(controller.plan().isEmpty());
    save();
    EXPECT_TRUE(controller.window()->isVisible());
    // No toast at all, so toast() must not be called here.
    EXPECT_TRUE(host.feedbacks.isEmpty());
    EXPECT_TRUE(workspace().activations().isEmpty());
    EXPECT_TRUE(folderEntries(saveFolder()).isEmpty());
}
