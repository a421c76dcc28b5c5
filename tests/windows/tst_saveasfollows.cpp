// The save-as window while the settings change under it: the save folder,
// the format and "@2x" are changed in the settings with the window open, then
// Save is pressed; what lands on disk is what the window showed, and no file
// it listed as kept changes.
#include "saveasfixture.h"

#include "support/readfile.h"
#include "tray/controller/traytypes.h"
#include "tray/views/traycardparts.h"
#include "ui/sizedfont.h"
#include "ui/theme.h"
#include "ui/themesegmented.h"
#include "windows/saveasfilelist.h"
#include "windows/saveasview.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>

using namespace saveasfixture;
using testsupport::readAll;

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList plannedNames(const SaveAsPlan &plan)
{
    QStringList out;
    for (const SaveAsPlan::File &f : plan.files)
        out.append(f.name + (f.replaces ? QStringLiteral(" (replaces)") : QString()));
    return out;
}

class SaveAsFollows : public SaveAsTest
{
protected:
    SaveAsView *view() const { return controller.window()->view(); }

    // Opens for the captures with the base name "shot", the window shown and
    // holding the keyboard.
    void openShot(const QList<QUuid> &ids)
    {
        controller.open(ids);
        controller.setName(QStringLiteral("shot"));
        SaveAsWindow *window = controller.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The conflict row came with the name: the window grows to it,
        // animated where motion is allowed.
        ASSERT_TRUE(eventually([&] { return window->height() == window->targetHeight(); }));
    }

    // Return pressed in the window, as the user presses it; waits for the
    // toast and, when all is to be saved, for the records to be marked.
    void pressSave(bool allSaved = true)
    {
        const qsizetype toasts = host.feedbacks.size();
        QTest::keyClick(controller.window()->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return host.feedbacks.size() > toasts; })) << "no toast after Save";
        if (!allSaved)
            return;
        ASSERT_TRUE(eventually([&] {
            for (const CaptureRecord &r : model.tray().captures)
                if (r.status != CaptureStatus::saved)
                    return false;
            return true;
        })) << "the records were not marked saved";
    }

    [[nodiscard]] QString folder(const QString &name) const { return dir.file(QStringLiteral("Pictures/") + name); }
};

// The user changes the save folder in the settings while the window shows
// the old one. Each case: what the new folder holds, its remembered choice,
// then what the window must show and what Save must leave on disk.
struct FolderCase
{
    const char *name;
    bool newFolderHoldsTheName;
    std::optional<SaveAsConflictChoice> remembered;
    QStringList planned;     // as shown after the change
    const char *choiceShown; // the conflict row's choice, "" when no row
    QStringList onDisk;      // the new folder's entries after Save
    bool newFolderKeepsItsFile;
};

void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << c.name;
}

class FolderChange : public SaveAsFollows, public testing::WithParamInterface<FolderCase>
{};

} // namespace

TEST_P(FolderChange, SaveWritesWhatTheWindowShowsForTheFolderNowSet)
{
    const FolderCase &c = GetParam();
    // Folder A, the first save folder, holds the name; its choice is Replace.
    touch(saveFolder() + QStringLiteral("/shot-01.png"), "A-KEEP");
    const QString b = folder(QStringLiteral("B"));
    QDir().mkpath(b);
    if (c.newFolderHoldsTheName)
        touch(b + QStringLiteral("/shot-01.png"), "B-KEEP");
    if (c.remembered)
        model.settings().setSaveAsChoice(SaveAsController::folderKey(b), *c.remembered);

    openShot({file()});
    ASSERT_EQ(plannedNames(controller.plan()), QStringList{"shot-01.png (replaces)"});
    ASSERT_TRUE(view()->conflictRow()->isVisible());

    // The settings page writes the setting; the window is still open.
    model.settings().setSaveFolderPath(b);
    EXPECT_EQ(view()->folderButton()->folderName(), "B");
    EXPECT_EQ(plannedNames(controller.plan()), c.planned);
    EXPECT_EQ(view()->conflictRow()->isVisible(), *c.choiceShown != '\0');
    if (*c.choiceShown) {
        EXPECT_EQ(view()->choiceControl()->selectedIndex(), QString::fromLatin1(c.choiceShown) == "Replace" ? 0 : 1);
    }
    EXPECT_EQ(controller.window()->targetHeight(), SaveAsController::windowHeight(1, *c.choiceShown != '\0'));

    pressSave();
    EXPECT_EQ(readAll(saveFolder() + QStringLiteral("/shot-01.png")), "A-KEEP");
    EXPECT_EQ(entries(saveFolder()), QStringList{"shot-01.png"});
    EXPECT_EQ(entries(b), c.onDisk);
    if (c.newFolderKeepsItsFile) {
        EXPECT_EQ(readAll(b + QStringLiteral("/shot-01.png")), "B-KEEP");
    }
    for (const QString &name : entries(b)) {
        if (readAll(b + u'/' + name) != "B-KEEP") {
            EXPECT_EQ(QImageReader(b + u'/' + name).format(), "png") << name.toStdString();
        }
    }
    EXPECT_EQ(host.feedbacks.last().text, "1 saved to B");
}

INSTANTIATE_TEST_SUITE_P(
    SaveAs, FolderChange,
    testing::Values(
        FolderCase{"ContinueNumberingRememberedThereKeepsItsFile", true, SaveAsConflictChoice::continueNumbering,
                   {"shot-02.png"}, "Continue numbering", {"shot-01.png", "shot-02.png"}, true},
        FolderCase{"NothingRememberedThereShowsAndReplacesItsFile", true, std::nullopt, {"shot-01.png (replaces)"},
                   "Replace", {"shot-01.png"}, false},
        FolderCase{"AnEmptyFolderGetsANewFile", false, SaveAsConflictChoice::continueNumbering, {"shot-01.png"}, "",
                   {"shot-01.png"}, false}),
    [](const testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.name); });

TEST_F(SaveAsFollows, AFolderChosenForThisSaveStaysWhenTheSettingsChange)
{
    const QString other = folder(QStringLiteral("Other"));
    QDir().mkpath(other);
    touch(other + QStringLiteral("/shot-01.png"), "OTHER");
    const QString b = folder(QStringLiteral("B"));
    openShot({file()});
    controller.useFolder(other);
    ASSERT_EQ(plannedNames(controller.plan()), QStringList{"shot-01.png (replaces)"});
    model.settings().setSaveFolderPath(b);
    EXPECT_EQ(view()->folderButton()->folderName(), "Other");
    EXPECT_EQ(plannedNames(controller.plan()), QStringList{"shot-01.png (replaces)"});
    pressSave();
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(entries(other), QStringList{"shot-01.png"});
    EXPECT_EQ(QImageReader(other + QStringLiteral("/shot-01.png")).format(), "png");
}

// Whatever changes the folder without the plan hearing of it, a save replaces
// only names listed as replaced for the folder written.
TEST_F(SaveAsFollows, ASaveIntoAFolderOtherThanTheListedOneReplacesNothing)
{
    touch(saveFolder() + QStringLiteral("/shot-01.png"), "A-KEEP");
    openShot({file()});
    ASSERT_TRUE(controller.plan().files.at(0).replaces);
    EXPECT_EQ(controller.plannedFolder(), SaveAsController::folderKey(saveFolder()));

    const SaveAsWrite here = controller.writeOrder(saveFolder());
    ASSERT_EQ(here.items.size(), 1);
    EXPECT_TRUE(here.items.at(0).file.replaces);
    const QString elsewhere = folder(QStringLiteral("B"));
    const SaveAsWrite there = controller.writeOrder(elsewhere);
    ASSERT_EQ(there.items.size(), 1);
    EXPECT_FALSE(there.items.at(0).file.replaces);

    QDir().mkpath(elsewhere);
    touch(elsewhere + QStringLiteral("/shot-01.png"), "B-KEEP");
    NewFiles files;
    QThreadPool pool;
    const SaveAsOutcome outcome = SaveAsController::writeFiles(there, files, pool);
    EXPECT_TRUE(outcome.written.isEmpty());
    EXPECT_EQ(outcome.lastError, "“shot-01.png” already exists.");
    EXPECT_EQ(readAll(elsewhere + QStringLiteral("/shot-01.png")), "B-KEEP");
}

// The format and "@2x" switched in the settings while the window is open:
// the names change at once, and the bytes written are the format the name
// says, at the size it says.
struct FormatCase
{
    const char *name;
    ImageFormat formatAtOpening;
    bool suffixAtOpening;
    ImageFormat formatAfter;
    bool suffixAfter;
    const char *shownAfter;
    const char *formatLabel;
    QByteArray readerFormat;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class FormatChange : public SaveAsFollows, public testing::WithParamInterface<FormatCase>
{};

TEST_P(FormatChange, TheFileIsWrittenAsItsNameSays)
{
    const FormatCase &c = GetParam();
    model.settings().setFormat(c.formatAtOpening);
    model.settings().setAdd2xSuffix(c.suffixAtOpening);
    openShot({file(2)}); // 40 × 30 points at 2 pixels a point
    model.settings().setFormat(c.formatAfter);
    model.settings().setAdd2xSuffix(c.suffixAfter);
    EXPECT_EQ(plannedNames(controller.plan()), QStringList{c.shownAfter});
    EXPECT_EQ(view()->formatLabel()->text(), c.formatLabel);

    pressSave();
    EXPECT_EQ(entries(saveFolder()), QStringList{c.shownAfter});
    const QString path = saveFolder() + u'/' + c.shownAfter;
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), c.readerFormat);
    EXPECT_EQ(reader.read().size(), QSize(80, 60)); // full size, "@2x" or not
    const QByteArray bytes = readAll(path);
    if (c.readerFormat == "jpeg")
        EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    else
        EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1A\n"));
    const QString stem = QString::fromLatin1(c.shownAfter).section(u'.', 0, 0);
    EXPECT_EQ(model.tray().captures.cbegin()->savedName, stem);
    EXPECT_EQ(host.feedbacks.last().text, "1 saved to Tobrinel");
}

INSTANTIATE_TEST_SUITE_P(
    SaveAs, FormatChange,
    testing::Values(FormatCase{"PngToJpeg", ImageFormat::png, false, ImageFormat::jpeg, false, "shot-01.jpg", "JPEG",
                               "jpeg"},
                    FormatCase{"JpegToPng", ImageFormat::jpeg, false, ImageFormat::png, false, "shot-01.png", "PNG",
                               "png"},
                    FormatCase{"SuffixOn", ImageFormat::png, false, ImageFormat::png, true, "shot-01@2x.png", "PNG",
                               "png"},
                    FormatCase{"SuffixOffAndJpeg", ImageFormat::png, true, ImageFormat::jpeg, false, "shot-01.jpg",
                               "JPEG", "jpeg"}),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

namespace {

// The window's pixels as its backing store holds them: what the screen shows.
QImage shownPixels(QWidget *window)
{
    return window->windowHandle()->screen()->grabWindow(window->winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// Everything posted so far, repaints included, has been handled.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QRect listRect(SaveAsView *view)
{
    SaveAsFileList *list = view->fileList();
    return QRect(list->mapTo(list->window(), QPoint(0, 0)), list->size());
}

} // namespace

// After a replan the list shows the new names and tags only, on the list's
// box of black at 22 % over the window: exactly what a window opened afresh
// on the same plan shows.
TEST_F(SaveAsFollows, TheListAfterAReplanShowsNoOldText)
{
    touch(saveFolder() + QStringLiteral("/shot-01.png"), "KEEP");
    const QList<QUuid> ids = files(3);
    openShot(ids);
    settle();
    ASSERT_EQ(plannedNames(controller.plan()),
              (QStringList{"shot-01.png (replaces)", "shot-02.png", "shot-03.png"}));
    const QImage before = shownPixels(controller.window());

    // "Continue numbering", clicked as the user clicks it.
    ThemeSegmented *choice = view()->choiceControl();
    QTest::mouseClick(choice, Qt::LeftButton, {}, choice->segmentRects().at(1).center().toPoint());
    ASSERT_EQ(plannedNames(controller.plan()), (QStringList{"shot-02.png", "shot-03.png", "shot-04.png"}));
    settle();
    const QRect list = listRect(view());
    const QImage after = shownPixels(controller.window()).copy(list);
    EXPECT_NE(after, before.copy(list)); // the names did change on screen

    // The same plan drawn afresh by a second window (the choice is
    // remembered for the folder, so it opens on it).
    SaveAsController fresh(host);
    fresh.open(ids);
    fresh.setName(QStringLiteral("shot"));
    ASSERT_EQ(plannedNames(fresh.plan()), plannedNames(controller.plan()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.window()));
    ASSERT_TRUE(eventually([&] { return fresh.window()->height() == fresh.window()->targetHeight(); }));
    settle();
    ASSERT_EQ(listRect(fresh.window()->view()), list);
    const QImage expected = shownPixels(fresh.window()).copy(list);
    fresh.window()->hide();
    EXPECT_EQ(after, expected);

    // Right of the names, where the tag stood: the box over the window.
    const QColor window = Theme::window();
    const QColor box = after.pixelColor(list.width() - 30, SaveAsFileRows::verticalPadding + SaveAsFileRows::rowHeight / 2);
    const auto under = [](int c) { return int(std::lround(c * (1 - 56 / 255.0))); };
    EXPECT_NEAR(box.red(), under(window.red()), 2);
    EXPECT_NEAR(box.green(), under(window.green()), 2);
    EXPECT_NEAR(box.blue(), under(window.blue()), 2);
}

// A name taken after planning fails that file; the toast names it cut in
// its middle, so that the reason fits the tray's toast (three lines) whole.
TEST_F(SaveAsFollows, AFailureToastForALongNameShowsItsReason)
{
    openShot({file()});
    controller.setName(QStringLiteral("TOBRINEL-2026-12-17-AT-07.36.57-08-Firefox-Web-Browser"));
    const QString planned = controller.plan().files.at(0).name;
    ASSERT_EQ(planned, "TOBRINEL-2026-12-17-AT-07.36.57-08-Firefox-Web-Browser-01.png");
    touch(saveFolder() + u'/' + planned, "THEIRS");
    pressSave(false);
    EXPECT_EQ(readAll(saveFolder() + u'/' + planned), "THEIRS");
    const QString text = host.feedbacks.last().text;
    EXPECT_EQ(text, "1 not saved: “TOBRINEL…-01.png” already exists.");

    const TrayFeedback toast = TrayFeedback::make(text, TrayFeedback::Icon::warning,
                                                  host.feedbacks.last().actionTitle, host.feedbacks.last().action);
    const FeedbackToast::Geometry g = FeedbackToast::geometry(toast);
    const SizedFont font(12.5, QFont::Medium);
    EXPECT_LE(font.wrap(text, g.text.width(), FeedbackToast::lineSpacing).lines, FeedbackToast::maxLines);
}
