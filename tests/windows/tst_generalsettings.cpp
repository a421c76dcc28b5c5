/*
 * Drives the settings page with synthetic clicks and keys and compares what the controls show,
 * what the settings object holds and what the stored file contains. A test puts its settings in
 * place, calls build() to make the page with a scripted folder chooser, then acts on the view and
 * reads the results back. Login tests go one step further and look at the autostart entry written
 * below a temporary directory. Writes are made to fail by a file size limit held for one scope,
 * after which the same click is tried again. Smaller tests call the entry quoting, path shortening
 * and dialog start folder functions directly.
 */
#include "windows/generalsettingsview.h"

#include "app/animations.h"
#include "platform/desktopentry.h"
#include "platform/loginitem.h"
#include "settingsfixture.h"
#include "support/filesizelimit.h"
#include "ui/buttons.h"
#include "ui/settingskit.h"
#include "ui/themesegmented.h"
#include "windows/folderchooser.h"
#include "windows/namepatterneditor.h"
#include "windows/savefolderrow.h"
#include "windows/tokenchip.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QWindow>
#include <QTest>

namespace {

QStringList segmentTitles(const ThemeSegmented *control)
{
    return control->titles();
}

// Presses the middle of the segment's own rectangle, so the control works out the hit itself as it
// does for a user. The index is not checked here and must be below the number of segments.
void clickSegment(ThemeSegmented *control, int index)
{
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRects()[index].center().toPoint());
}

QStringList pickerItems(const QComboBox *picker)
{
    QStringList items;
    for (int i = 0; i < picker->count(); ++i)
        items << picker->itemText(i);
    return items;
}

// Base of the page tests. Settings changed before build() test what the page shows at first;
// settings changed after it test that the page follows along.
class General : public testing::Test
{
protected:
    // Declared before the view, so it is destroyed after it; the view is constructed from this
    // object's settings and workspace.
    testsupport::SettingsFixture fx;
    // An empty list stands for a user who cancels, since the chooser then answers std::nullopt.
    QList<std::optional<QString>> chooserAnswers; // answered in order
    int chooserCalls = 0;
    QStringList chooserFolders; // where each asked to start
    // Null until build() runs. As the last member it is destroyed first, while the lists that its
    // chooser callback writes to still exist.
    std::unique_ptr<GeneralSettingsView> view;

    // Fixed defaults for home and executable keep the expected texts independent of the account
    // that runs the tests. Nothing needs to exist at either path for the page to be built.
    void build(const QString &home = QStringLiteral("/home/u"), const QString &executable = QStringLiteral("/usr/bin/tobrinel-zuroz"))
    {
        // The chooser opens no dialog and calls done before it returns. The whole choice is
        // therefore finished when the click or handler that asked for it comes back, and a test
        // can check the outcome on its next line.
        view = std::make_unique<GeneralSettingsView>(
            *fx.settings, fx.workspace(), executable, home,
            [this](QWidget *, const QString &folder, std::function<void(std::optional<QString>)> done) {
                chooserFolders << folder;
                ++chooserCalls;
                // takeFirst() uses the answer up: with one path queued, the first request gets
                // that path and the second counts as cancelled.
                done(chooserAnswers.isEmpty() ? std::nullopt : chooserAnswers.takeFirst());
            });
        // isVisible() is false for any widget inside a window that is not shown, so the checks on
        // the notes need the page on screen.
        view->show();
        QApplication::processEvents();  // the page's first layout pass
    }
    // The animations flag belongs to the process, not to the page. A test that clicks the switch
    // off would otherwise leave it off for the tests that run after it.
    ~General() override { setAnimationsEnabled(true); }
};

} // namespace

TEST_F(General, ShowsItsRowsAndChoicesInOrder)
{
    // Nothing is set beforehand, so both the choices and the selected entries are those of
    // untouched settings.
    build();
    EXPECT_EQ(view->rowTitles(), (QStringList{"Save to", "File name", "Style", "Format", "Size",
                                              "Batch into the file manager", "Open at login", "Animations"}));
    // The order matters beyond looks, because other tests pick by position: index 2 is Capitalised
    // here, and index 1 of the join control is the hyphen.
    EXPECT_EQ(pickerItems(view->casePicker()), (QStringList{"As typed", "lowercase", "Capitalised", "UPPERCASE"}));
    EXPECT_EQ(view->casePicker()->accessibleName(), "Case");
    EXPECT_EQ(segmentTitles(view->joinControl()), (QStringList{"Space", "-", "_", "None"}));
    EXPECT_EQ(view->joinControl()->accessibleName(), "Join words with");
    EXPECT_EQ(segmentTitles(view->formatControl()), (QStringList{"PNG", "JPEG"}));
    EXPECT_EQ(segmentTitles(view->sizeControl()), (QStringList{"Full size", "1×"}));
    EXPECT_EQ(view->sizeNote()->text(), "1× halves 2× captures to their point size; 1× captures are unchanged either way.");
    EXPECT_EQ(view->suffixSwitch()->title(), "Add @2x to full-size HiDPI files");
    EXPECT_EQ(segmentTitles(view->batchControl()), (QStringList{"Loose files", "One folder"}));
    EXPECT_EQ(view->animationsSwitch()->title(), "Animate the tray and captures");
    EXPECT_EQ(view->loginSwitch()->accessibleName(), "Open at login");
    EXPECT_EQ(view->content()->width(), 640);
    EXPECT_EQ(view->sizeHint().width(), 640);
    // Defaults are shown: as typed, spaces, PNG, full size, loose files.
    EXPECT_EQ(view->casePicker()->currentIndex(), 0);
    EXPECT_EQ(view->joinControl()->selectedIndex(), 0);
    EXPECT_EQ(view->formatControl()->selectedIndex(), 0);
    EXPECT_EQ(view->sizeControl()->selectedIndex(), 0);
    EXPECT_EQ(view->batchControl()->selectedIndex(), 0);
    EXPECT_TRUE(view->animationsSwitch()->isOn());
}

TEST_F(General, TheExampleFollowsTheSettings)
{
    // The settings are changed directly from here on, not through the controls, so the note has to
    // follow the settings object and cannot rely on a click handler.
    build();
    fx.settings->setNamePattern({NameToken::batchName()});
    fx.settings->setNameStyle({NameStyle::Case::lowercase, NameStyle::Join::hyphen});
    EXPECT_EQ(view->exampleNote()->text(), "Example: onboarding.png");
    // The suffix shows straight away because the size is still the default, full size.
    fx.settings->setAdd2xSuffix(true);
    EXPECT_EQ(view->exampleNote()->text(), "Example: onboarding@2x.png");
    // The suffix setting stays on, yet the name loses @2x: it belongs to full-size files, and this
    // one is now exported at 1×.
    fx.settings->setExportSize(ExportSize::oneX);
    EXPECT_EQ(view->exampleNote()->text(), "Example: onboarding.png");
    // The extension is jpg although the stored name of the format is jpeg.
    fx.settings->setFormat(ImageFormat::jpeg);
    EXPECT_EQ(view->exampleNote()->text(), "Example: onboarding.jpg");
    fx.settings->setFormat(ImageFormat::png);
    // The sequence number is padded to two digits, and the hyphen chosen at the start of the test
    // joins it to the batch name: 01 and onboarding give 01-onboarding.
    fx.settings->setNamePattern({NameToken::sequence(), NameToken::batchName()});
    EXPECT_EQ(view->exampleNote()->text(), "Example: 01-onboarding.png");
    // A pattern of the source application only names the sample's.
    fx.settings->setNamePattern({NameToken::sourceApp()});
    EXPECT_EQ(view->exampleNote()->text(), "Example: firefox.png");
}

TEST_F(General, EveryControlWritesAtOnce)
{
    build();
    // Each segmented control is moved to index 1, away from its default at 0, so a click that
    // wrote nothing cannot pass by matching the default.
    clickSegment(view->formatControl(), 1);
    clickSegment(view->sizeControl(), 1);
    view->suffixSwitch()->toggle()->click();
    clickSegment(view->batchControl(), 1);
    view->casePicker()->setFocus();
    // Each Down moves the picker on by one entry: from As typed at 0 to lowercase at 1, then to
    // Capitalised at 2.
    QTest::keyClick(view->casePicker(), Qt::Key_Down);
    QTest::keyClick(view->casePicker(), Qt::Key_Down);
    clickSegment(view->joinControl(), 1);

    // The stored text and the settings read back are both checked: the first pins the spelling in
    // the file, the second shows that this spelling is understood again.
    const auto reread = fx.reread();
    EXPECT_EQ(fx.stored().value("format").toString(), "jpeg");
    EXPECT_EQ(fx.stored().value("exportSize").toString(), "oneX");
    // Comparing with a QJsonValue checks the type too; the string "true" would not be equal.
    EXPECT_EQ(fx.stored().value("add2xSuffix"), QJsonValue(true));
    EXPECT_EQ(fx.stored().value("batchIntoFinder").toString(), "folder");
    // The whole object is compared because case and join are stored together. Choosing the join
    // afterwards must keep the case picked just before it.
    EXPECT_EQ(fx.stored().value("nameStyle").toObject(),
              (QJsonObject{{"letterCase", "capitalised"}, {"join", "hyphen"}}));
    EXPECT_EQ(reread->format(), ImageFormat::jpeg);
    EXPECT_EQ(reread->nameStyle(), (NameStyle{NameStyle::Case::capitalised, NameStyle::Join::hyphen}));
    EXPECT_EQ(view->casePicker()->currentIndex(), 2);
    EXPECT_EQ(view->joinControl()->selectedIndex(), 1);

    // The switch starts on, so one click turns it off, and both the file and the process-wide flag
    // have to follow.
    view->animationsSwitch()->toggle()->click();
    EXPECT_EQ(fx.stored().value("animations"), QJsonValue(false));
    EXPECT_FALSE(animationsEnabled());
}

TEST_F(General, ControlsShowTheStoredValueAgainWhenTheFileTakesNoChange)
{
    build();
    // Taken before the limit is in force, for comparison with the file after three refused writes.
    const QJsonObject before = fx.stored();
    {
        // Held by scope: the limit ends at the closing brace, so the checks and the later click
        // run without it.
        testsupport::FileSizeLimit full(0);
        clickSegment(view->formatControl(), 1);
        QTest::mouseClick(view->suffixSwitch()->toggle(), Qt::LeftButton);
        QTest::mouseClick(view->animationsSwitch()->toggle(), Qt::LeftButton);
    }
    EXPECT_EQ(fx.stored(), before) << "nothing reached the file";
    const auto reread = fx.reread();
    // What the page shows is what the next launch reads.
    EXPECT_EQ(fx.settings->format(), reread->format());
    // All three controls are back at the stored values: PNG at index 0, suffix off, animations on.
    // A control that merely flipped on its click would show the opposite here.
    EXPECT_EQ(view->formatControl()->selectedIndex(), 0);
    EXPECT_FALSE(view->suffixSwitch()->toggle()->isChecked());
    EXPECT_TRUE(view->animationsSwitch()->toggle()->isChecked());
    EXPECT_TRUE(animationsEnabled()) << "the flag follows the setting kept";
    // Asserted rather than expected, because the next line dereferences the optional.
    ASSERT_TRUE(fx.settings->writeFailure());
    EXPECT_FALSE(fx.settings->writeFailure()->isEmpty());

    // Room again: the same click is written.
    clickSegment(view->formatControl(), 1);
    EXPECT_EQ(view->formatControl()->selectedIndex(), 1);
    EXPECT_EQ(fx.reread()->format(), ImageFormat::jpeg);
    // A write that succeeds clears the failure left by the earlier ones.
    EXPECT_FALSE(fx.settings->writeFailure());
}

// The login item writes a real autostart entry under a temporary
// XDG_CONFIG_HOME.
class LoginItemPage : public General
{
protected:
    testsupport::TempDir config;
    // Read while the members are initialised, so before the constructor body replaces the
    // variable. A null array means the variable was not set at all, which is different from set
    // but empty.
    QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");

    LoginItemPage()
    {
        // Must come before entryPath() is asked, because the entry's place follows from this
        // variable. In the other order the workspace would be given a path outside the temporary
        // directory.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        fx.workspace().setLoginItemEntryPath(LoginItem::entryPath());
    }
    ~LoginItemPage() override
    {
        // Setting an empty value would not restore an unset variable, so the two cases are told
        // apart by isNull().
        if (savedConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }
    // Spelled out instead of asking LoginItem::entryPath(), so a change of folder or file name
    // there shows up as a failing test.
    [[nodiscard]] QString entry() const { return config.file(QStringLiteral("autostart/tobrinel-zuroz.desktop")); }
};

TEST_F(LoginItemPage, SwitchingWritesAndRemovesTheAutostartEntry)
{
    // The space in the folder name makes the quoting count: without quotes the Exec line would
    // split into two arguments at that point.
    const QString executable = config.file(QStringLiteral("x y/tobrinel-zuroz"));
    build(QStringLiteral("/home/u"), executable);
    EXPECT_FALSE(view->loginSwitch()->isChecked());
    view->loginSwitch()->click();
    EXPECT_TRUE(view->loginSwitch()->isChecked());
    EXPECT_TRUE(view->openAtLogin());
    // The file itself is checked besides the switch, since a switch can show on without anything
    // having been written.
    ASSERT_TRUE(QFile::exists(entry()));
    QFile file(entry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The line breaks on both sides pin the match to a complete line, so no further argument may
    // follow the closing quote.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + executable + QStringLiteral("\"\n"))) << text.toStdString();
    // Reading the entry back gives a list of one element, with the quotes gone and the space kept.
    EXPECT_EQ(DesktopEntry::command(entry()), QStringList{executable});
    EXPECT_FALSE(view->loginError());

    view->loginSwitch()->click();
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(view->loginSwitch()->isChecked());
    // One call for each click, in order. Switching off passes no executable, hence the empty
    // second value.
    EXPECT_EQ(fx.workspace().loginItemCalls(),
              (QList<VirtualWorkspace::LoginItemCall>{{true, executable}, {false, {}}}));
}

TEST_F(LoginItemPage, ARefusalIsShownAndTheSwitchShowsTheRealState)
{
    build();
    // The refusal text comes back in the note behind a fixed introduction, so the user sees the
    // reason given.
    fx.workspace().setLoginItemRefusal(QStringLiteral("No autostart folder here"));
    view->loginSwitch()->click();
    EXPECT_EQ(view->loginNote()->text(), "The autostart entry could not be written: No autostart folder here");
    EXPECT_TRUE(view->loginNote()->isVisible());
    EXPECT_TRUE(view->loginNote()->isWarning());
    // The click asked for on, but the switch shows the state that really holds after the refusal.
    EXPECT_FALSE(view->loginSwitch()->isChecked());

    // With the refusal lifted the same click succeeds, and that success has to clear both the
    // error and its note.
    fx.workspace().setLoginItemRefusal(std::nullopt);
    view->loginSwitch()->click();
    EXPECT_TRUE(view->loginSwitch()->isChecked());
    EXPECT_FALSE(view->loginError());
    EXPECT_FALSE(view->loginNote()->isVisible());

    // Registered, but the desktop still reports it off (waiting for approval).
    view->loginSwitch()->click();
    // Set between the two clicks on purpose: the click above switched the item off, so the next
    // one asks for on. That request succeeds, yet the status reads back as off.
    fx.workspace().setLoginItemStatus(false);
    view->loginSwitch()->click();
    EXPECT_FALSE(view->loginSwitch()->isChecked());
    // Being registered but reported off is not a failure, so no warning appears although the
    // switch stays off.
    EXPECT_FALSE(view->loginNote()->isVisible());
}

TEST_F(LoginItemPage, AFullDiskLeavesTheSwitchOffWithTheReasonAndNoEntry)
{
    build();
    {
        // The limit covers just the click; the note and the folder are inspected after it has
        // ended.
        testsupport::FileSizeLimit full(0);
        QTest::mouseClick(view->loginSwitch(), Qt::LeftButton);
    }
    EXPECT_FALSE(view->loginSwitch()->isChecked());
    EXPECT_FALSE(view->openAtLogin());
    EXPECT_TRUE(view->loginNote()->isVisible());
    // The file refused is to blame, not the desktop; the system's reason follows.
    const QString said = view->loginNote()->text();
    EXPECT_TRUE(said.startsWith("The autostart entry could not be written: ")) << said.toStdString();
    // Only the length is compared, because the wording of the reason comes from the system. Being
    // longer than the introduction proves that some reason follows it.
    EXPECT_GT(said.size(), QStringLiteral("The autostart entry could not be written: ").size()) << said.toStdString();
    EXPECT_TRUE(view->loginNote()->isWarning());
    EXPECT_FALSE(QFileInfo::exists(entry())) << "no empty entry that would count as on";
    // Hidden files are listed too, as a temporary file may start with a dot. If the autostart
    // folder was not made at all, entryList() returns an empty list and the check still holds.
    EXPECT_TRUE(QDir(QFileInfo(entry()).path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary file left behind";

    // The failed attempt must not get in the way of the next: the same click now writes the entry
    // and takes the note away.
    QTest::mouseClick(view->loginSwitch(), Qt::LeftButton);
    EXPECT_TRUE(view->loginSwitch()->isChecked());
    EXPECT_FALSE(view->loginNote()->isVisible());
    EXPECT_TRUE(LoginItem::isEnabled(entry()));
}

TEST(LoginItemEntry, QuotesTheProgramAsOneArgument)
{
    EXPECT_EQ(LoginItem::quotedExecArgument(QStringLiteral("/opt/x y/app")), "\"/opt/x y/app\"");
    // Two layers of escaping add up. Quoting puts a backslash before the double quote, the dollar
    // sign and the backtick; the string rules of desktop files then double that backslash. Each of
    // the three characters thus ends up behind two backslashes.
    EXPECT_EQ(LoginItem::quotedExecArgument(QStringLiteral("/a\"b$c`d")), "\"/a\\\\\"b\\\\$c\\\\`d\"");
    // A backslash goes through both layers itself: one becomes two by quoting, and two become four
    // in the file.
    EXPECT_EQ(LoginItem::quotedExecArgument(QStringLiteral("/a\\b")), "\"/a\\\\\\\\b\"");
    // A single percent sign starts a field code in an Exec line, so a literal one is written
    // twice.
    EXPECT_EQ(LoginItem::quotedExecArgument(QStringLiteral("/50%/app")), "\"/50%%/app\"");
    // A line break in the program's path must not start a new line in the entry. Otherwise the
    // rest of the path would be read as a key of its own, here one that turns the entry off.
    EXPECT_FALSE(LoginItem::entryText(QStringLiteral("/a\nHidden=true")).contains(QStringLiteral("\nHidden")));
}

TEST(LoginItemEntry, AHiddenEntryIsOff)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("autostart/e.desktop"));
    // No file means off, without an error.
    EXPECT_FALSE(LoginItem::isEnabled(path));
    ASSERT_TRUE(LoginItem::enable(path, QStringLiteral("/usr/bin/app")).ok());
    EXPECT_TRUE(LoginItem::isEnabled(path));
    QFile file(path);
    // Appending keeps the valid entry in place and adds one key, so that key alone accounts for
    // the change from on to off.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    // Closing flushes QFile's buffer; before that, isEnabled() could still read the file without
    // the new line.
    file.close();
    EXPECT_FALSE(LoginItem::isEnabled(path));
    // Removing works on an entry that counts as off, and asking again when the file is gone is a
    // success as well, so a caller need not check first.
    EXPECT_TRUE(LoginItem::disable(path).ok());
    EXPECT_TRUE(LoginItem::disable(path).ok());  // already gone
    EXPECT_FALSE(QFile::exists(path));
}

// A full path and the text expected for it when home is /home/u.
struct AbbreviationCase
{
    const char *path;
    const char *shown;
};

class Abbreviation : public testing::TestWithParam<AbbreviationCase> {};

TEST_P(Abbreviation, ShortensOnlyPathsInsideHome)
{
    EXPECT_EQ(SaveFolderRow::abbreviatedPath(QString::fromUtf8(GetParam().path), QStringLiteral("/home/u")),
              QString::fromUtf8(GetParam().shown));
}

// Shortening needs home followed by a slash at the very start of the path. So /home/u/ becomes ~/,
// while /home/u has no slash after it, /home/uu/x goes on with another letter, and /srv/home/u/x
// has home in the middle; these three stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, Abbreviation,
                         testing::Values(AbbreviationCase{"/home/u/Pictures/Tobrinel", "~/Pictures/Tobrinel"},
                                         AbbreviationCase{"/home/u/", "~/"},
                                         AbbreviationCase{"/home/u", "/home/u"},
                                         AbbreviationCase{"/home/uu/x", "/home/uu/x"},
                                         AbbreviationCase{"/srv/home/u/x", "/srv/home/u/x"}));

TEST_F(General, TheFolderMenuNamesTheFolderAndChoosesAnother)
{
    fx.settings->setSaveFolderPath(QStringLiteral("/home/u/Pictures/Tobrinel"));
    // The bookmark belongs to the folder set above: a cancelled choice must keep it, and a new
    // folder must drop it.
    fx.settings->setSaveFolderBookmark(QByteArray("old"));
    build();
    SaveFolderRow *row = view->saveFolderRow();
    EXPECT_EQ(row->folderName(), "Tobrinel");
    EXPECT_EQ(row->pathLabel()->text(), "~/Pictures/Tobrinel");
    EXPECT_EQ(row->revealButton()->text(), "Show in the file manager");
    QList<PopupMenu::Item> items = row->menuItems();
    // Asserted because the entries are reached by index below.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].title, "Tobrinel");
    EXPECT_EQ(items[1].kind, PopupMenu::Item::Kind::separator);
    EXPECT_EQ(items[2].title, "Other…");
    // Picking the folder already in use must not write the settings, so the store's count of
    // writes has to stay the same.
    const int writes = fx.settings->store().writeCount();
    items[0].handler();
    EXPECT_EQ(fx.settings->store().writeCount(), writes);
    EXPECT_EQ(chooserCalls, 0);

    // No answer is queued, so the chooser reports a cancel; path and bookmark must both survive
    // it.
    items[2].handler();  // cancelled
    EXPECT_EQ(chooserCalls, 1);
    // The chooser starts at the save folder, not where the process happens to run.
    EXPECT_EQ(chooserFolders, QStringList{"/home/u/Pictures/Tobrinel"});
    EXPECT_EQ(fx.settings->saveFolderPath(), "/home/u/Pictures/Tobrinel");
    EXPECT_EQ(fx.settings->saveFolderBookmark(), QByteArray("old"));

    const QString shots = fx.dir.file(QStringLiteral("t/Shots"));
    chooserAnswers << shots;
    // The menu is asked for again each time, since its first entry carries the name of the current
    // folder.
    row->menuItems()[2].handler();
    EXPECT_EQ(fx.stored().value("saveFolderPath").toString(), shots);
    // The key is gone from the file altogether. A bookmark left behind would still point to the
    // old folder.
    EXPECT_FALSE(fx.stored().contains("saveFolderBookmark"));
    EXPECT_EQ(row->menuItems()[0].title, "Shots");
    // This folder does not lie below the home given to build(), so the label shows the path in
    // full.
    EXPECT_EQ(row->pathLabel()->text(), shots);
    // The answer has been used up and this request is cancelled, but the chooser still records
    // where it was told to start: at the new folder.
    row->menuItems()[2].handler();
    EXPECT_EQ(chooserFolders.last(), shots);
}

TEST_F(General, RevealMakesTheFolderOrTellsWhyItCannot)
{
    // Several levels are missing, so revealing has to make the parents as well as the folder.
    const QString missing = fx.dir.file(QStringLiteral("a/b/Tobrinel"));
    QFile plain(fx.dir.file(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // No folder can be made below a regular file, whoever runs the test. A folder without write
    // permission would not stop root.
    const QString underFile = fx.dir.file(QStringLiteral("plain.txt/Tobrinel"));

    fx.settings->setSaveFolderPath(underFile);
    build();
    SaveFolderRow *row = view->saveFolderRow();
    QTest::mouseClick(row->revealButton(), Qt::LeftButton);
    ASSERT_TRUE(row->folderError());
    EXPECT_TRUE(row->folderError()->startsWith(QStringLiteral("Could not open this folder: ")));
    EXPECT_TRUE(row->folderError()->endsWith(QStringLiteral(". Choose it again with Other…")));
    // Longer than the two fixed parts together, so a reason stands between them.
    EXPECT_GT(row->folderError()->size(), QStringLiteral("Could not open this folder: . Choose it again with Other…").size());
    EXPECT_TRUE(row->errorNote()->isVisible());
    // When the folder cannot be made, the workspace is not asked to show anything.
    EXPECT_TRUE(fx.workspace().revealed().isEmpty());

    chooserAnswers << missing;
    // Choosing another folder changes the setting but does not try to open it, so the old error
    // has not been disproved yet.
    row->chooseOther();
    EXPECT_TRUE(row->folderError());  // kept until the next reveal

    QTest::mouseClick(row->revealButton(), Qt::LeftButton);
    EXPECT_TRUE(QFileInfo(missing).isDir());
    // One request holding one path: the failed attempt before it left no trace.
    EXPECT_EQ(fx.workspace().revealed(), QList<QStringList>{{missing}});
    EXPECT_FALSE(row->folderError());
    EXPECT_FALSE(row->errorNote()->isVisible());

    // Neither a file manager's service nor an opener takes the folder: said
    // under the row, not left looking as if the button did nothing.
    fx.workspace().setOpensUrls(false);
    QTest::mouseClick(row->revealButton(), Qt::LeftButton);
    // The workspace records the request even though it turns it down, which makes this the second
    // one.
    EXPECT_EQ(fx.workspace().revealed().size(), 2);
    EXPECT_EQ(row->folderError(), QStringLiteral("No file manager could open this folder."));
    EXPECT_TRUE(row->errorNote()->isVisible());
    fx.workspace().setOpensUrls(true);
    QTest::mouseClick(row->revealButton(), Qt::LeftButton);
    EXPECT_FALSE(row->folderError());
}

// Where the folder dialog opens: the folder, or the nearest folder above a
// save folder not made yet, or home; and it opens on the window that asked.
TEST_F(General, TheFolderDialogOpensAtTheSaveFolderOnTheSettingsWindow)
{
    const QString made = fx.dir.file(QStringLiteral("Pictures/Shots"));
    ASSERT_TRUE(QDir().mkpath(made));
    EXPECT_EQ(folderChooserStart(made), made);
    // Neither not nor not/yet exists, so the search climbs two levels to the folder that was made.
    EXPECT_EQ(folderChooserStart(made + QStringLiteral("/not/yet")), made);
    EXPECT_EQ(folderChooserStart(QString()), QDir::homePath());
    QFile plain(fx.dir.file(QStringLiteral("Pictures/plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // plain.txt exists but is no folder, so the search must go on past it to Pictures. Stopping at
    // the first path that exists would give the dialog a file to start in.
    EXPECT_EQ(folderChooserStart(plain.fileName() + QStringLiteral("/Tobrinel")), fx.dir.file(QStringLiteral("Pictures")));

    // This folder is not made, so the real dialog has to go through the same climb and open one
    // level higher.
    fx.settings->setSaveFolderPath(made + QStringLiteral("/Tobrinel"));
    build();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // The outer optional tells whether the callback ran, the inner one whether a folder was
    // chosen. A cancel is an outer value that holds an empty inner one, so it can be told from no
    // answer at all.
    std::optional<std::optional<QString>> answer;
    QFileDialog *dialog = openFolderChooser(view->saveFolderRow(), fx.settings->saveFolderPath(),
                                            [&](std::optional<QString> chosen) { answer = chosen; });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QDir::cleanPath(dialog->directory().absolutePath()), made);
    // The row was passed in, but the dialog belongs to the window around it; being window modal,
    // it blocks that window.
    EXPECT_EQ(dialog->parentWidget(), view.get());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Choose");
    dialog->reject();
    ASSERT_TRUE(answer) << "a cancelled dialog gave no answer";
    EXPECT_EQ(*answer, std::nullopt);
}

// Tab goes through the file-name pattern editor in reading order: the
// pattern's chips, the palette's chips, then the "Text" field, and on to
// what follows the editor; also once a token added from the palette (Space
// on its chip) made the pattern's chips anew.
TEST_F(General, TabGoesThroughTheNamePatternEditorInReadingOrder)
{
    fx.settings->setNamePattern({NameToken::date(), NameToken::text(QStringLiteral("shot"))});
    build();
    // Without an active window QApplication::focusWidget() is null, and the search for the editor
    // below would find nothing.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    NamePatternEditor *editor = view->patternEditor();
    // Asks the editor for its chips on every call, because pointers kept from before a change of
    // the pattern may belong to chips that are gone.
    const auto readingOrder = [&] {
        QList<QWidget *> order;
        for (TokenChip *chip : editor->patternChips())
            order << chip;
        for (TokenChip *chip : editor->paletteChips())
            order << chip;
        order << editor->textField();
        return order;
    };
    // From the page's first control: Tab until the editor is reached, then
    // what Tab reaches while it stays inside.
    const auto tabbed = [&] {
        view->setFocus();
        // A null focus widget counts as outside, as isAncestorOf() returns false for it.
        const auto inEditor = [&] { return editor->isAncestorOf(QApplication::focusWidget()); };
        // The bound keeps the test from hanging if Tab never gets into the editor; the list is
        // then empty and the comparison fails.
        for (int i = 0; i < 100 && !inEditor(); ++i)
            QTest::keyClick(view->windowHandle(), Qt::Key_Tab);
        QList<QWidget *> reached;
        // If Tab went round inside the editor without leaving, this would stop at 50 entries, far
        // from the 8 expected.
        for (int i = 0; i < 50 && inEditor(); ++i) {
            reached << QApplication::focusWidget();
            QTest::keyClick(view->windowHandle(), Qt::Key_Tab);
        }
        return reached;
    };
    // Turns widgets into titles so that a failure prints a readable order. The text field is no
    // TokenChip and appears under its class name.
    const auto names = [](const QList<QWidget *> &widgets) {
        QStringList out;
        for (QWidget *w : widgets) {
            if (auto *chip = qobject_cast<TokenChip *>(w))
                out << chip->title();
            else
                out << QString::fromLatin1(w->metaObject()->className());
        }
        return out;
    };
    // Two chips in the pattern, five in the palette and the text field.
    ASSERT_EQ(readingOrder().size(), 8);
    EXPECT_EQ(names(tabbed()), names(readingOrder()));

    // value() gives null for an index out of range, so a palette that is too short fails at the
    // check below and does not crash.
    TokenChip *time = editor->paletteChips().value(1);
    ASSERT_TRUE(time);
    for (int i = 0; i < 100 && QApplication::focusWidget() != time; ++i)
        QTest::keyClick(view->windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), time);
    QTest::keyClick(view->windowHandle(), Qt::Key_Space);
    // Lets the replaced chips go and the new ones be laid out before Tab is tried again.
    QApplication::processEvents();
    ASSERT_EQ(editor->patternChips().size(), 3) << "Space on the palette's Time chip added no token";
    EXPECT_EQ(names(tabbed()), names(readingOrder())) << "after the pattern's chips were made anew";
}

// The "Save to" menu is reached with Tab and opened from the keyboard, its
// first entry picked so that the arrows and Return go on from there.
class SaveToByKeyboard : public General, public testing::WithParamInterface<int>
{};

TEST_P(SaveToByKeyboard, OpensTheMenuAndReachesOther)
{
    fx.settings->setSaveFolderPath(QStringLiteral("/home/u/Pictures/Tobrinel"));
    build();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QWidget *button = view->saveFolderRow()->menuButton();
    view->setFocus();
    // Walks there with Tab instead of setting the focus, which also proves that the button is part
    // of the tab order. The bound ends the loop if it is not.
    for (int i = 0; i < 100 && QApplication::focusWidget() != button; ++i)
        QTest::keyClick(view->windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QTest::keyClick(view->windowHandle(), Qt::Key(GetParam()));
    // With no popup open the cast is given null and returns null, which the next check reports.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu opened";
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), "Tobrinel");
    // Menu and button are in different windows, so both positions are turned into screen
    // coordinates. The menu's top edge must lie below the button's last pixel row.
    EXPECT_GT(menu->mapToGlobal(QPoint(0, 0)).y(), button->mapToGlobal(QPoint(0, button->height() - 1)).y());
    // The popup is a window of its own, so from here on the keys go to its handle and not to the
    // page's.
    QTest::keyClick(menu->windowHandle(), Qt::Key_Down); // past the divider
    EXPECT_EQ(menu->activeAction()->text(), "Other…");
    QTest::keyClick(menu->windowHandle(), Qt::Key_Return);
    // The chooser has no answer queued and cancels; the count alone shows that Return ran the
    // entry.
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The names are spelled out because they become part of the test names, where GoogleTest accepts
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, SaveToByKeyboard, testing::Values(int(Qt::Key_Space), int(Qt::Key_Return),
                                                                 int(Qt::Key_Down)),
                         [](const testing::TestParamInfo<int> &info) {
                             return info.param == Qt::Key_Space    ? std::string("Space")
                                    : info.param == Qt::Key_Return ? std::string("Return")
                                                                   : std::string("Down");
                         });
