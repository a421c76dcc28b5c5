// The save-as window: planning, folders and conflicts, sizes, focus and
// closing, over a fake tray and real folders.
#include "saveasfixture.h"

#include "ui/themesegmented.h"
#include "windows/namefield.h"
#include "windows/saveasfilelist.h"
#include "windows/saveasview.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

using namespace saveasfixture;

namespace {

// Two different ids, so a test can tell which of the windows was given the activation back.
constexpr std::uint32_t kOtherWindow = 0x4200001;
constexpr std::uint32_t kThirdWindow = 0x4300002;

QStringList fileNames(const SaveAsPlan &plan)
{
    QStringList out;
    for (const SaveAsPlan::File &f : plan.files)
        out.append(f.name);
    return out;
}

// The summary label's text is read as HTML, so the checks compare the words and not the markup
// around them.
QString plainText(const QLabel *label)
{
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// Clicks the middle of the segment as drawn, so the control's own hit test runs. The index must
// exist, since at() does not tolerate one out of range.
void pick(ThemeSegmented *control, int index)
{
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRects().at(index).center().toPoint());
}

class SaveAs : public SaveAsTest
{
protected:
    // Makes a window of another process the active one. Both ids are listed as existing, so a
    // window that is not reactivated was passed over by choice and not because it is gone.
    void activateOther(std::uint32_t number)
    {
        workspace().setActiveWindow(ActiveWindow{number, 4242});
        workspace().setExistingWindows({kOtherWindow, kThirdWindow});
    }
    // Valid once controller.open has made the window; calling it earlier would go through a null
    // pointer.
    SaveAsView *view() const { return controller.window()->view(); }
};

} // namespace

// Follows one opening from the batch title to the file name: "Sprint Review" becomes the name
// sprint-review, and the plan adds the number and extension. The name starts selected, so typing
// replaces it.
TEST_F(SaveAs, OneCaptureOfANamedBatchOpensReadyToType)
{
    const QUuid id = file();
    batch({id});
    controller.open({id});
    SaveAsWindow *window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Save as");
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->size(), QSize(520, 268));

    SelectingTextField *field = view()->nameField()->lineEdit();
    EXPECT_EQ(field->text(), "sprint-review");
    // Focus arrives through the event loop after the window is shown, so it is waited for. The
    // selection is checked afterwards because it goes with the focus.
    ASSERT_TRUE(eventually([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->selectedText(), "sprint-review");
    EXPECT_TRUE(view()->nameField()->isFocused());
    EXPECT_EQ(plainText(view()->summary()), "Saves 1 capture from Sprint Review.");
    EXPECT_EQ(SaveAsView::summaryText(1, QStringLiteral("Sprint Review")), "Saves 1 capture from Sprint Review.");
    EXPECT_EQ(fileNames(controller.plan()), QStringList{"sprint-review-01.png"});
    EXPECT_EQ(view()->fileList()->rows()->rowCount(), 1);
    // One row of 34 plus 6 above and 6 below.
    EXPECT_EQ(view()->fileList()->height(), 46);
    EXPECT_FALSE(view()->conflictRow()->isVisible());
    EXPECT_EQ(view()->saveButton()->text(), "Save 1");
    EXPECT_EQ(SaveAsSaveButton::hint, "↩");
    EXPECT_TRUE(view()->saveButton()->isEnabled());
    EXPECT_EQ(view()->folderButton()->folderName(), "Tobrinel");
    EXPECT_EQ(view()->folderButton()->toolTip(), saveFolder());
    EXPECT_EQ(view()->folderButton()->accessibleName(), "Folder, Tobrinel");

    // The typed text takes the place of the selected name, giving q3 and not sprint-reviewq3, and
    // the plan follows each change at once.
    QTest::keyClicks(field, "q3");
    EXPECT_EQ(controller.name(), "q3");
    EXPECT_EQ(fileNames(controller.plan()), QStringList{"q3-01.png"});
    EXPECT_EQ(field->text(), "q3");

    // Editing ends: the ring goes, and comes back with the focus.
    view()->cancelButton()->setFocus();
    EXPECT_FALSE(view()->nameField()->isFocused());
    field->setFocus();
    EXPECT_TRUE(view()->nameField()->isFocused());
}

TEST_F(SaveAs, AnExistingNameOffersReplaceOrContinueAndTheChoiceIsRememberedPerFolder)
{
    const QUuid id = file();
    batch({id});
    // The file has to be there before open, which reads the folder's names to find conflicts.
    touch(saveFolder() + "/sprint-review-01.png");
    controller.open({id});
    EXPECT_EQ(view()->conflictLabel()->text(), "1 name already exists:");
    EXPECT_TRUE(view()->conflictRow()->isVisibleTo(controller.window()));
    ASSERT_EQ(controller.plan().files.size(), 1);
    EXPECT_TRUE(controller.plan().files[0].replaces);
    EXPECT_EQ(view()->saveButton()->text(), "Replace 1");
    // 268 for one capture plus 40 for the conflict row. The target is checked because the actual
    // height may still be on its way there.
    EXPECT_EQ(controller.window()->targetHeight(), 308);
    EXPECT_EQ(view()->choiceControl()->selectedIndex(), 0);

    // Continuing numbers after the existing 01, so the file becomes 02, nothing is replaced and
    // the button goes back to Save.
    pick(view()->choiceControl(), 1);
    EXPECT_EQ(controller.choice(), SaveAsConflictChoice::continueNumbering);
    EXPECT_EQ(fileNames(controller.plan()), QStringList{"sprint-review-02.png"});
    EXPECT_FALSE(controller.plan().files[0].replaces);
    EXPECT_EQ(view()->saveButton()->text(), "Save 1");
    EXPECT_EQ(view()->choiceControl()->selectedIndex(), 1);
    // Comparing the whole object also shows that no other folder got an entry.
    EXPECT_EQ(storedSettings().value("saveAsChoices").toObject(),
              (QJsonObject{{SaveAsController::folderKey(saveFolder()), "continueNumbering"}}));

    controller.close();
    // The reopened window starts on the choice stored for this folder, not on Replace.
    controller.open({id});
    EXPECT_EQ(controller.choice(), SaveAsConflictChoice::continueNumbering);
    EXPECT_EQ(view()->choiceControl()->selectedIndex(), 1);

    // Another folder with no entry starts on Replace; pressing the selected
    // Replace still records it.
    const QString other = dir.file("Other");
    QDir().mkpath(other);
    touch(other + "/sprint-review-01.png");
    controller.useFolder(other);
    EXPECT_EQ(controller.choice(), SaveAsConflictChoice::replace);
    // Merely visiting a folder must not write a choice; an entry appears once the user presses a
    // segment.
    EXPECT_FALSE(storedSettings().value("saveAsChoices").toObject().contains(SaveAsController::folderKey(other)));
    pick(view()->choiceControl(), 0);
    EXPECT_EQ(storedSettings().value("saveAsChoices").toObject().value(SaveAsController::folderKey(other)),
              "replace");
}

// The key decides which folders share a remembered choice, so different spellings of one path have
// to give one key.
TEST(SaveAsFolderKey, IsTheAbsoluteCleanPathWithLinksKept)
{
    const QString cwd = QDir::currentPath();
    // Covers a trailing slash, dot segments, a doubled slash, a path relative to the working
    // directory, and the root, whose only slash must stay.
    for (const auto &[given, key] : std::initializer_list<std::pair<QString, QString>>{
             {"/a/b/", "/a/b"}, {"/a/./b/../c", "/a/c"}, {"/a//b", "/a/b"}, {"rel/x", cwd + "/rel/x"}, {"/", "/"}})
        EXPECT_EQ(SaveAsController::folderKey(given), key) << given.toStdString();
    testsupport::TempDir dir;
    QDir().mkpath(dir.file("real"));
    ASSERT_TRUE(QFile::link(dir.file("real"), dir.file("link")));
    // The trailing slash goes but the link is not followed, so a link and its target keep separate
    // choices.
    EXPECT_EQ(SaveAsController::folderKey(dir.file("link/")), dir.file("link"));
}

// An unnamed batch goes by its start time, as the tray shows it: hours and
// minutes, even where the locale's short time holds seconds.
TEST_F(SaveAs, AnUnnamedBatchsTimeHasNoSeconds)
{
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    // The default locale belongs to the whole process; the guard puts it back however the test
    // ends, so later tests are not affected.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    const QUuid id = file();
    const QDateTime today = platform->clock().wallTime().toTimeZone(QTimeZone::systemTimeZone());
    // The start is set on the fake clock's own date, in the system time zone, and before open
    // reads it. The 9 seconds are there to be dropped: 13:16:09 has to show as 13:16.
    batch({id}, std::nullopt).startedAt = QDateTime(today.date(), QTime(13, 16, 9), QTimeZone::systemTimeZone());
    controller.open({id});
    EXPECT_EQ(controller.batchTitle(), "13:16");
    EXPECT_EQ(plainText(view()->summary()), "Saves 1 capture from 13:16.");
}

TEST_F(SaveAs, CapturesOfTwoBatchesHaveNoTitleAndAQuickShotJoinsTheOnlyBatch)
{
    const QList<QUuid> ids = files(3);
    batch({ids[0]}, QStringLiteral("One"));
    batch({ids[1]}, QStringLiteral("Two"));
    touch(saveFolder() + "/tobrinel-01.png");
    touch(saveFolder() + "/tobrinel-02.png");
    // With two batches involved neither title fits, so the name falls back to the default, and
    // both planned files, 01 and 02, meet an existing one.
    controller.open({ids[0], ids[1]});
    EXPECT_EQ(controller.batchTitle(), std::nullopt);
    EXPECT_EQ(controller.name(), "tobrinel");
    EXPECT_EQ(plainText(view()->summary()), "Saves 2 captures, numbered in tray order.");
    EXPECT_EQ(view()->conflictLabel()->text(), "2 names already exist:");

    // ids[2] is in no batch: a quick shot.
    controller.open({ids[2], ids[1]});
    EXPECT_EQ(controller.batchTitle(), "Two");
    EXPECT_EQ(controller.name(), "two");
    EXPECT_EQ(plainText(view()->summary()), "Saves 2 captures from Two, numbered in tray order.");

    // A quick shot alone has no batch to take a title from and gets the default name.
    controller.open({ids[2]});
    EXPECT_EQ(controller.batchTitle(), std::nullopt);
    EXPECT_EQ(controller.name(), "tobrinel");
}

TEST(SaveAsWindowHeight, FollowsTheCapturesAndTheConflictRow)
{
    // Indexed by the number of captures. The list is 34 per row plus 12, held between one and six
    // rows, and the rest of the window takes 222: three captures give 222 + 114 = 336. The
    // conflict row adds 40 in each case.
    const int expected[] = {268, 268, 302, 336, 370, 404, 438, 438, 438};
    for (int n = 0; n <= 8; ++n) {
        EXPECT_EQ(SaveAsController::windowHeight(n, false), expected[n]) << n;
        EXPECT_EQ(SaveAsController::windowHeight(n, true), expected[n] + 40) << n;
    }
    EXPECT_EQ(SaveAsFileList::listHeight(0), 46);
    EXPECT_EQ(SaveAsFileList::listHeight(1), 46);
    EXPECT_EQ(SaveAsFileList::listHeight(6), 216);
    EXPECT_EQ(SaveAsFileList::listHeight(7), 216);
}

TEST_F(SaveAs, TheWindowFitsItsCapturesAndKeepsItsTopEdgeWhenConflictsGo)
{
    const QList<QUuid> ids = files(7);
    // The same window is reopened with a growing set, and its size has to fit right after open,
    // with no wait.
    for (int n = 1; n <= 7; ++n) {
        controller.open(ids.mid(0, n));
        EXPECT_EQ(controller.window()->size(), QSize(520, SaveAsController::windowHeight(n, false))) << n;
    }
    SaveAsFileList *list = view()->fileList();
    EXPECT_EQ(list->height(), 216);
    // Seven rows need 7 × 34 + 12 = 250 in a list capped at 216, so there is something to scroll.
    // The range is set during layout, hence the wait.
    ASSERT_TRUE(eventually([&] { return list->verticalScrollBar()->maximum() > 0; }));

    touch(saveFolder() + "/tobrinel-01.png");
    controller.open(ids.mid(0, 2));
    SaveAsWindow *window = controller.window();
    // Two captures make 302, and the conflict over tobrinel-01.png adds 40.
    EXPECT_EQ(window->height(), 342);
    ASSERT_TRUE(eventually([&] { return window->isVisible(); }));
    // Taken once the window is visible, so that its first placement is not mistaken for a move.
    const QPoint topLeft = window->geometry().topLeft();
    const QString empty = dir.file("Empty");
    QDir().mkpath(empty);
    // The empty folder has no conflict, so the row goes. The target drops at once while the real
    // height follows later; the window gives up space at its bottom edge.
    controller.useFolder(empty);
    EXPECT_EQ(window->targetHeight(), 302);
    ASSERT_TRUE(eventually([&] { return window->height() == 302; }));
    EXPECT_EQ(window->geometry().topLeft(), topLeft);

    // With no files planned the list keeps one row's height.
    controller.setName("  --  ");
    EXPECT_EQ(view()->fileList()->height(), 46);
}

TEST_F(SaveAs, TheWindowIsCentredOnTheDisplayUnderThePointer)
{
    platform->virtualDisplays().setDisplays({testsupport::makeDisplay(1, Rect{0, 0, 1440, 900}, 1, true),
                                             testsupport::makeDisplay(2, Rect{1440, 0, 1000, 800})});
    // The pointer is on the second display, whose centre is (1940, 400). Half of the 520 by 268
    // window is taken off, giving (1680, 266).
    platform->input().movePointer({2000, 100});
    controller.open({file()});
    EXPECT_EQ(controller.window()->geometry().topLeft(), QPoint(1440 + 500 - 260, 400 - 134));
    // This point lies on neither display, so the window falls back to the 1440 by 900 one, centred
    // on (720, 450).
    platform->input().movePointer({-500, -500});
    controller.open({file()});
    EXPECT_EQ(controller.window()->geometry().topLeft(), QPoint(720 - 260, 450 - 134));
}

TEST_F(SaveAs, SizesFormatsAndAnEmptyName)
{
    // The argument sets the capture's scale: the first can get "@2x" in its name, the second
    // cannot.
    const QUuid two = file(2);
    const QUuid one = file(1);
    batch({two, one});
    model.settings().setAdd2xSuffix(true);
    // Set before open, which takes its starting size from the settings; the control therefore
    // begins on its second segment.
    model.settings().setExportSize(ExportSize::oneX);
    controller.open({two, one});
    EXPECT_TRUE(controller.oneX());
    EXPECT_EQ(view()->sizeControl()->selectedIndex(), 1);
    EXPECT_EQ(fileNames(controller.plan()), QStringList({"sprint-review-01.png", "sprint-review-02.png"}));

    pick(view()->sizeControl(), 0);
    EXPECT_FALSE(controller.oneX());
    // The suffix goes by each capture's own scale, and the numbering runs on regardless.
    EXPECT_EQ(fileNames(controller.plan()), QStringList({"sprint-review-01@2x.png", "sprint-review-02.png"}));
    EXPECT_EQ(view()->formatLabel()->text(), "PNG");

    // A capture without a record keeps its row, without "@2x".
    const QUuid gone = QUuid::createUuid();
    controller.open({two, gone});
    // Picked explicitly, so the missing suffix on the second name comes from the absent record and
    // not from the 1x size.
    pick(view()->sizeControl(), 0);
    EXPECT_EQ(fileNames(controller.plan()), QStringList({"sprint-review-01@2x.png", "sprint-review-02.png"}));

    model.settings().setFormat(ImageFormat::jpeg);
    controller.open({one});
    EXPECT_EQ(view()->formatLabel()->text(), "JPEG");
    EXPECT_EQ(fileNames(controller.plan()), QStringList{"sprint-review-01.jpg"});

    SelectingTextField *field = view()->nameField()->lineEdit();
    ASSERT_TRUE(eventually([&] { return field->hasFocus(); }));
    // Spaces and dashes alone leave no usable name, so the plan is empty and Save loses both its
    // count and its enabled state.
    QTest::keyClicks(field, "  --  ");
    EXPECT_TRUE(controller.plan().isEmpty());
    EXPECT_EQ(view()->saveButton()->text(), "Save");
    EXPECT_FALSE(view()->saveButton()->isEnabled());
    EXPECT_EQ(view()->saveButton()->drawnOpacity(), 0.5);
    // Return saves nothing and the window stays.
    QTest::keyClick(controller.window(), Qt::Key_Return);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(existingNames(saveFolder()).isEmpty());
}

struct CloseCase
{
    const char *name;
    // One way of closing, run on a controller whose window is open.
    std::function<void(SaveAsController &)> close;
};

class SaveAsClosing : public SaveAs, public testing::WithParamInterface<CloseCase>
{
};

// Each way of leaving without saving must end alike: window hidden, no file, settings unchanged,
// and the window that was active before the first opening activated exactly once.
TEST_P(SaveAsClosing, HidesWritesNothingAndGivesActivationBack)
{
    const QUuid id = file();
    activateOther(kOtherWindow);
    controller.open({id});
    // A second opening keeps the window remembered first.
    activateOther(kThirdWindow);
    controller.open({id});
    ASSERT_TRUE(eventually([&] { return controller.window()->view()->nameField()->lineEdit()->hasFocus(); }));
    const QJsonObject settingsBefore = storedSettings();
    GetParam().close(controller);
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(workspace().activations(), QList<std::uint32_t>{kOtherWindow});
    EXPECT_EQ(controller.previousApp(), std::nullopt);
    EXPECT_TRUE(existingNames(saveFolder()).isEmpty());
    EXPECT_EQ(storedSettings(), settingsBefore);
}

// The case names become part of the test names, which may not hold spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    All, SaveAsClosing,
    testing::Values(
        CloseCase{"EscInTheNameField",
                  [](SaveAsController &c) { QTest::keyClick(c.window()->view()->nameField()->lineEdit(), Qt::Key_Escape); }},
        CloseCase{"Cancel", [](SaveAsController &c) { c.window()->view()->cancelButton()->click(); }},
        CloseCase{"EscInTheWindow", [](SaveAsController &c) { QTest::keyClick(c.window(), Qt::Key_Escape); }}),
    [](const testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

TEST_F(SaveAs, NothingIsRememberedWhenOneOfOursWasActive)
{
    // The active window carries this process's own id. It is listed as existing, so the reason it
    // is not remembered can only be its owner.
    workspace().setActiveWindow(ActiveWindow{kOtherWindow, QCoreApplication::applicationPid()});
    workspace().setExistingWindows({kOtherWindow});
    controller.open({file()});
    EXPECT_EQ(controller.previousApp(), std::nullopt);
    controller.close();
    EXPECT_TRUE(workspace().activations().isEmpty());
}

// Closed once the window it noted has closed and the server gave its id to
// another program's window: that window is left alone.
TEST_F(SaveAs, AWindowWhoseIdWentToAnotherProgramIsNotActivated)
{
    const QUuid id = file();
    // The first round is the control: with the window still there it does get the activation, so
    // the empty result of the second is due to the reused id.
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "the id went to another program" : "the window is still there");
        workspace().setExistingWindows({});
        workspace().openWindow(ActiveWindow{kOtherWindow, 4242});
        workspace().setActiveWindow(ActiveWindow{kOtherWindow, 4242});
        // The fake keeps adding to one list across both rounds, so each round looks only at what
        // came after this count.
        const qsizetype before = workspace().activations().size();
        controller.open({id});
        if (reused) {
            workspace().closeWindow(kOtherWindow);
            // Same window id, different process id. Comparing ids alone would activate a
            // stranger's window, so the process has to match too.
            workspace().openWindow(ActiveWindow{kOtherWindow, 5151});
        }
        QTest::keyClick(controller.window(), Qt::Key_Escape);
        EXPECT_FALSE(controller.window()->isVisible());
        EXPECT_EQ(workspace().activations().mid(before),
                  reused ? QList<std::uint32_t>{} : QList<std::uint32_t>{kOtherWindow});
    }
}

TEST_F(SaveAs, TheWindowManagersCloseGivesNothingBackAndTheNextOpeningKeepsTheWindow)
{
    const QUuid id = file();
    activateOther(kOtherWindow);
    controller.open({id});
    // Closes the widget itself, as a window manager would, and not through the controller. That
    // path hides the window but activates nothing and keeps the remembered one.
    controller.window()->close();
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_TRUE(workspace().activations().isEmpty());
    // The second opening finds another window active, yet the one remembered from the first still
    // stands and gets the activation when the controller closes.
    activateOther(kThirdWindow);
    controller.open({id});
    controller.close();
    EXPECT_EQ(workspace().activations(), QList<std::uint32_t>{kOtherWindow});
}

TEST_F(SaveAs, TheFolderMenuOffersTheDefaultTheOtherAndOther)
{
    const QUuid id = file();
    batch({id});
    controller.open({id});
    // Asks for the items afresh on each call, since the entries depend on the folder in use at
    // that moment.
    auto titles = [&] {
        QStringList out;
        for (const PopupMenu::Item &item : controller.folderMenuItems())
            out.append(item.kind == PopupMenu::Item::Kind::separator ? QStringLiteral("—") : item.title);
        return out;
    };
    EXPECT_EQ(titles(), QStringList({"Tobrinel", "—", "Other…"}));

    // The trailing slash must not leave the button or the menu with an empty folder name.
    const QString other = dir.file("Elsewhere/");
    QDir().mkpath(other);
    controller.useFolder(other);
    EXPECT_EQ(titles(), QStringList({"Tobrinel", "Elsewhere", "—", "Other…"}));
    EXPECT_EQ(view()->folderButton()->folderName(), "Elsewhere");
    EXPECT_FALSE(view()->conflictRow()->isVisibleTo(controller.window()));

    // Picking the folder in use reads its names and its choice again.
    touch(other + "/sprint-review-01.png");
    // Index 1 is the other folder, between the default and the separator. The file was added after
    // the folder was first chosen, so it becomes known through this second pick.
    controller.folderMenuItems()[1].handler();
    EXPECT_EQ(controller.existing(), QSet<QString>{"sprint-review-01.png"});
    EXPECT_TRUE(view()->conflictRow()->isVisibleTo(controller.window()));
    // Changes the stored choice behind the window's back; picking the folder again has to take it
    // over.
    model.settings().setSaveAsChoice(SaveAsController::folderKey(other), SaveAsConflictChoice::continueNumbering);
    controller.folderMenuItems()[1].handler();
    EXPECT_EQ(controller.choice(), SaveAsConflictChoice::continueNumbering);

    // Back to the default folder.
    controller.folderMenuItems()[0].handler();
    // Choosing the default clears the other folder instead of storing the default path in it, and
    // the target then falls back to the save folder.
    EXPECT_EQ(controller.otherFolder(), std::nullopt);
    EXPECT_EQ(controller.targetFolder(), saveFolder());
}

TEST_F(SaveAs, AnUnlistableFolderNumbersFromOneAndASubFolderIsAnExistingName)
{
    const QUuid id = file();
    batch({id});
    controller.open({id});
    const QString plain = dir.file("plain.txt");
    touch(plain);
    // A plain file cannot be listed as a folder. That counts as having no existing names, so
    // numbering starts at 01 and there is no conflict.
    controller.useFolder(plain);
    EXPECT_TRUE(controller.existing().isEmpty());
    EXPECT_EQ(fileNames(controller.plan()), QStringList{"sprint-review-01.png"});
    EXPECT_FALSE(view()->conflictRow()->isVisibleTo(controller.window()));

    QDir().mkpath(saveFolder() + "/sprint-review-01.png");
    // No folder means the default one, which is read again here. The directory made above has the
    // very name planned for the file, so it counts as a conflict although it is not a file.
    controller.useFolder(std::nullopt);
    EXPECT_EQ(controller.plan().existingCount, 1);
    EXPECT_TRUE(view()->conflictRow()->isVisibleTo(controller.window()));
}

TEST_F(SaveAs, TheRowsShowTheTraysThumbnails)
{
    const QList<QUuid> ids = files(2);
    // Only the first capture has a thumbnail; the second is asked for and has none, so its row
    // must not show red.
    host.thumbnails.insert(ids[0], testsupport::solidImage({40, 26}, Qt::red));
    controller.open(ids);
    SaveAsFileRows *rows = view()->fileList()->rows();
    ASSERT_TRUE(eventually([&] { return host.thumbnailsAsked.contains(ids[1]); }));
    QImage drawn(rows->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    rows->render(&drawn);
    // The first row's thumbnail, 12 points in and centred in its 34-point row.
    EXPECT_EQ(drawn.pixelColor(32, 6 + 17).rgb(), QColor(Qt::red).rgb());
    EXPECT_NE(drawn.pixelColor(32, 6 + 34 + 17).rgb(), QColor(Qt::red).rgb());
}

// From the keyboard alone: Tab goes round the name, the folder button, the
// controls and Cancel and Save, each drawn otherwise while it holds the
// keyboard; Space or Down on the folder button opens its menu right under
// the button, its first entry picked, wherever the pointer is.
class SaveAsByKeyboard : public SaveAs, public testing::WithParamInterface<int>
{
protected:
    void type(int key, Qt::KeyboardModifiers mods = {})
    {
        // Sent to the native window and not to a widget, so Qt routes the key to whatever holds
        // the focus, as it does with a real keyboard.
        QTest::keyClick(controller.window()->windowHandle(), Qt::Key(key), mods);
    }
};

TEST_P(SaveAsByKeyboard, TabReachesEveryControlAndTheFolderMenuOpensUnderItsButton)
{
    const QUuid id = file();
    batch({id});
    controller.open({id});
    SaveAsWindow *window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(eventually([&] { return view()->nameField()->lineEdit()->hasFocus(); }));

    // Collects the focus stops until Tab comes back to the first one. The limit of 40 ends the
    // loop should the round never close.
    std::vector<QWidget *> round{QApplication::focusWidget()};
    for (int i = 0; i < 40; ++i) {
        type(Qt::Key_Tab);
        if (QApplication::focusWidget() == round.front())
            break;
        round.push_back(QApplication::focusWidget());
    }
    const auto reached = [&](QWidget *w) { return std::find(round.begin(), round.end(), w) != round.end(); };
    const std::vector<std::pair<const char *, QWidget *>> controls{
        {"the folder button", view()->folderButton()},
        {"the size control", view()->sizeControl()},
        {"the file list", view()->fileList()},
        {"Cancel", view()->cancelButton()},
        {"Save", view()->saveButton()},
    };
    for (const auto &[name, w] : controls) {
        EXPECT_TRUE(reached(w)) << name << " is never reached by Tab";
        // Drawn otherwise while it holds the keyboard.
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // The control is grabbed with the focus and again after the name field has taken it. Equal
        // images would mean the user cannot see where the keyboard is.
        const QImage focused = w->grab().toImage();
        view()->nameField()->lineEdit()->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_NE(w->grab().toImage(), focused) << name << " draws no focus";
    }
    // Shift+Tab goes back the same way.
    view()->cancelButton()->setFocus(Qt::TabFocusReason);
    type(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view()->saveButton());
    // Qt reports Shift+Tab as its own key, Backtab, with the modifier still set.
    type(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), view()->cancelButton());

    // The pointer far from the window: the menu still opens under the button.
    // (Put back at the end: later cases of the suite share the process.)
    const QPoint pointerBefore = QCursor::pos();
    const auto putBack = qScopeGuard([pointerBefore] { QCursor::setPos(pointerBefore); });
    QCursor::setPos(window->geometry().bottomRight() + QPoint(900, 300));
    view()->folderButton()->setFocus(Qt::TabFocusReason);
    type(GetParam());
    // A guarded pointer, because the menu may be deleted once it closes; it then reads as null
    // instead of dangling.
    QPointer<QMenu> menu;
    ASSERT_TRUE(eventually([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    })) << "no menu opened";
    // The button's bottom left corner on the screen, the point the menu should hang from.
    const QPoint under = view()->folderButton()->mapToGlobal(QPoint(0, view()->folderButton()->height()));
    // Just below the button (its frame has room for its shadow), across the
    // button's span, however the screen's edge shifts it sideways. A screen
    // too small to hold it there (the virtual one at scale 2) moves it.
    const QRect shown = menu->geometry();
    const QRect button(view()->folderButton()->mapToGlobal(QPoint(0, 0)), view()->folderButton()->size());
    const QRect screen = window->screen()->availableGeometry();
    // The position is checked only if a menu of this size, placed under the button, would lie
    // wholly on the screen.
    if (screen.contains(QRect(QPoint(button.left(), under.y()), shown.size()))) {
        EXPECT_GE(shown.top(), under.y() - 2) << "menu at y " << shown.top() << ", the button's bottom at " << under.y();
        EXPECT_LE(shown.top(), under.y() + 24) << "menu at y " << shown.top() << ", the button's bottom at " << under.y();
        EXPECT_TRUE(shown.left() < button.right() && button.left() < shown.right())
            << "menu from x " << shown.left() << " to " << shown.right() << ", the button from " << button.left()
            << " to " << button.right();
    }
    EXPECT_FALSE(shown.contains(QCursor::pos())) << "the menu opened at the pointer";
    // An entry has to be picked already on opening, so that Return works without an arrow key
    // first.
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), "Tobrinel");
    // Escape closes the menu, not the window, and the keyboard is back on the button.
    QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
    // Either the menu is deleted or it is merely hidden; both count as closed.
    ASSERT_TRUE(eventually([&] { return !menu || !menu->isVisible(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view()->folderButton());
}

INSTANTIATE_TEST_SUITE_P(Keys, SaveAsByKeyboard,
                         testing::Values(int(Qt::Key_Space), int(Qt::Key_Down)),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == Qt::Key_Space ? "Space" : "Down");
                         });

// Return is the Save button's key wherever the keyboard is, the folder
// button included, as it is after "Other…" has picked a folder; only an open
// menu takes it for its entry.
TEST_F(SaveAsByKeyboard, ReturnSavesAfterOtherPickedAFolderAndPicksInAnOpenMenu)
{
    // This test runs once and must not call GetParam, which has no value outside the parameterised
    // tests.
    const QString elsewhere = dir.file(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QUuid id = file();
    batch({id});
    controller.open({id});
    SaveAsWindow *window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(eventually([&] { return view()->nameField()->lineEdit()->hasFocus(); }));
    // The folder button is the next stop after the name field, so one Tab is enough.
    type(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view()->folderButton());

    // The menu by Space, "Other…" by the arrows and Return: the menu's pick,
    // nothing saved.
    type(Qt::Key_Space);
    QPointer<QMenu> menu;
    ASSERT_TRUE(eventually([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    })) << "no menu opened";
    // Moves down until "Other…" is the picked entry, wherever the menu starts. Four presses at
    // most keep a missing entry from looping forever; the checks below then fail.
    for (int i = 0; i < 4 && (!menu->activeAction() || menu->activeAction()->text() != "Other…"); ++i)
        QTest::keyClick(menu->windowHandle(), Qt::Key_Down);
    ASSERT_TRUE(menu->activeAction());
    ASSERT_EQ(menu->activeAction()->text(), "Other…");
    QTest::keyClick(menu->windowHandle(), Qt::Key_Return);
    QPointer<QFileDialog> chooser;
    ASSERT_TRUE(eventually([&] {
        // The chooser is looked up as a child of the window, so it has to be a Qt dialog parented
        // there.
        chooser = window->findChild<QFileDialog *>();
        return chooser && chooser->isVisible();
    })) << "\"Other…\" opened no folder chooser";
    EXPECT_TRUE(QDir(saveFolder()).entryList(QDir::Files).isEmpty()) << "Return in the menu saved";
    EXPECT_TRUE(window->isVisible());

    // The folder typed into the chooser and taken with Return.
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser));
    QWidget *typed = QApplication::focusWidget();
    // Typing goes to the focused widget, so the path is lost unless that widget is inside the
    // chooser.
    ASSERT_TRUE(typed && chooser->isAncestorOf(typed));
    // toLatin1 turns a character outside Latin-1 into zero, so the temporary path has to stay
    // within that range.
    for (const QChar c : elsewhere)
        QTest::keyClick(chooser->windowHandle(), c.toLatin1());
    QTest::keyClick(chooser->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !chooser || !chooser->isVisible(); }));
    // A window manager gives the keyboard back to the window the chooser
    // stood over; the offscreen platform has none to do it.
    if (!window->isActiveWindow())
        window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(view()->folderButton()->folderName(), "Elsewhere");
    EXPECT_EQ(QApplication::focusWidget(), view()->folderButton()) << "the keyboard is not where it was";

    // Return on the folder button saves there, as the Save button's ↩ says.
    type(Qt::Key_Return);
    // The file may appear some time after the key press, so the test waits for it and then counts
    // exactly one, the single capture opened.
    ASSERT_TRUE(eventually([&] { return !QDir(elsewhere).entryList(QDir::Files).isEmpty(); }))
        << "Return did not save";
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(eventually([&] { return !window->isVisible(); }));
    // The focus was on the folder button, so this shows that Return went to Save alone and did not
    // press the button as well.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "Return opened the folder menu again";
}
