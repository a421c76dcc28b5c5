/*
 * Checks ShortcutRecorder, the control that listens for a new combination for one slot and stores
 * it. Listening suspends the controller and unregisters all hot keys, so that typed keys reach the
 * recorder; each way of ending has to resume the controller and register them again. A typed
 * combination is stored, refused with a beep, or left pending when it clashes with another slot or
 * with the desktop. The early tests call the recorder directly, and later ones type and click in a
 * real window, where focus handling comes into play. The rest cover the link to the desktop's
 * keyboard settings, the Clear button and the layout of the field.
 */
#include "menubar/shortcutrecorder.h"

#include "app/appsettings.h"
#include "menubar/shortcutcontroller.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/virtual/virtualplatform.h"
#include "platform/virtual/virtualprocesses.h"
#include "ui/keychips.h"
#include "ui/settingskit.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>
#include "support/tempdir.h"
#include <QTest>

#include <functional>
#include <memory>

using Mods = KeyCombo::Modifiers;

namespace {

// The default of the first area slot, which the tests expect to survive whenever nothing new is
// stored.
const KeyCombo recorderAltShiftCtrl4{21, Mods(14)};
// The default of the first window slot, so typing it into an area slot is a clash. The next one is
// the screen slot's default in the same way.
const KeyCombo altShiftCtrl5{23, Mods(14)};
const KeyCombo altShiftCtrl3{20, Mods(14)};
const KeyCombo shiftCtrlP{35, Mods::shift | Mods::command};
constexpr quint32 f6 = 97;
constexpr quint32 letterA = 0;

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv
{
public:
    // The old state is read in the initialiser list, before the body overwrites it. Only the
    // pointer to the name is kept, so the name must outlive the object, as a string literal does.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // A variable that was not set has to be removed again; putting back an empty value would
        // leave it set.
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly over a value set in between.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// Gives each test a refreshed controller, so the default hot keys are registered before a recorder
// exists. Only the area action is set, and it counts its runs in captures. The recorders share the
// settings, hot keys and workspace with the test, which can thus see what was stored, registered,
// beeped or opened.
class ShortcutRecorderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        controller = std::make_unique<ShortcutController>(settings, hotKeys, processes);
        controller->setAction(ShortcutID::captureArea, [this] { ++captures; });
        controller->refresh();
    }
    // The recorder keeps working with the fixture's controller, so it must be gone before the
    // fixture is. A local unique_ptr in the test body sees to that.
    std::unique_ptr<ShortcutRecorder> makeRecorder(ShortcutID id = ShortcutID::captureArea, int slot = 0)
    {
        return std::make_unique<ShortcutRecorder>(id, slot, settings, *controller, hotKeys, workspace);
    }
    // A recorder of the first area slot, listening, that was typed a
    // combination the desktop uses.
    std::unique_ptr<ShortcutRecorder> recorderWithDesktopClash()
    {
        // The combination must not belong to another slot, or the clash would be with that slot
        // and offer Swap instead of Use anyway.
        hotKeys.setDesktopShortcuts({SystemShortcut{shiftCtrlP, QStringLiteral("Take a screenshot")}});
        auto recorder = makeRecorder();
        recorder->startRecording();
        recorder->record(shiftCtrlP.keyCode, shiftCtrlP.modifiers);
        return recorder;
    }

    AppSettings settings{SettingsStore::inMemory()};
    VirtualHotKeys hotKeys;
    VirtualRunningProcesses processes;
    VirtualWorkspace workspace;
    std::unique_ptr<ShortcutController> controller;
    int captures = 0;
};

} // namespace

TEST_F(ShortcutRecorderTest, ListeningGivesBackEveryHotKeyAndEscapeKeepsTheCombo)
{
    auto recorder = makeRecorder();
    ASSERT_TRUE(hotKeys.isRegistered(recorderAltShiftCtrl4));
    recorder->startRecording();
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(controller->isSuspended());
    EXPECT_TRUE(hotKeys.registered().empty());
    EXPECT_EQ(recorder->fieldText(), "Type a shortcut…");
    // While listening, the slot's own combination has to be free as well, or typing it again would
    // take a screenshot instead of being recorded.
    EXPECT_FALSE(hotKeys.press(recorderAltShiftCtrl4));
    EXPECT_EQ(captures, 0);

    // Key code 53 without modifiers is Escape. It ends listening before any check for a valid
    // combination, so there is no clash and nothing is stored.
    recorder->record(53, Mods());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(controller->isSuspended());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), recorderAltShiftCtrl4);
    EXPECT_TRUE(hotKeys.isRegistered(recorderAltShiftCtrl4));
}

TEST_F(ShortcutRecorderTest, InvalidCombosBeepAndKeepListening)
{
    auto recorder = makeRecorder();
    recorder->startRecording();
    recorder->record(letterA, Mods());
    // Shift alone does not make a letter a shortcut, since that is ordinary typing; a function key
    // such as F6 needs no modifier.
    recorder->record(letterA, Mods::shift);
    EXPECT_EQ(workspace.beepCount(), 2);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), recorderAltShiftCtrl4);

    recorder->record(f6, Mods());
    // The count is still the 2 from the refused combinations, so accepting F6 did not beep.
    EXPECT_EQ(workspace.beepCount(), 2);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), (KeyCombo{f6, Mods()}));
    EXPECT_TRUE(hotKeys.isRegistered(KeyCombo{f6, Mods()}));
}

TEST_F(ShortcutRecorderTest, OwnComboIsStoredAgainWithoutClash)
{
    auto recorder = makeRecorder();
    recorder->startRecording();
    recorder->record(recorderAltShiftCtrl4.keyCode, recorderAltShiftCtrl4.modifiers);
    // The search for clashes has to skip the slot being recorded, or confirming the present
    // combination would offer to swap the slot with itself.
    EXPECT_FALSE(recorder->pending());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(captures, 0);
    EXPECT_TRUE(hotKeys.isRegistered(recorderAltShiftCtrl4));
}

TEST_F(ShortcutRecorderTest, DeleteClearsTheSlot)
{
    auto recorder = makeRecorder();
    recorder->startRecording();
    // Key code 51 without modifiers is the erasing key: it empties the slot instead of being
    // recorded or refused.
    recorder->record(51, Mods());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), std::nullopt);
    EXPECT_FALSE(hotKeys.isRegistered(recorderAltShiftCtrl4));
    EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl5)); // the others came back
    EXPECT_EQ(recorder->fieldText(), "Add shortcut");
    EXPECT_EQ(recorder->accessibleValue(), "None");
}

TEST_F(ShortcutRecorderTest, ClashWithAnotherSlotOffersSwap)
{
    auto recorder = makeRecorder();
    recorder->startRecording();
    recorder->record(altShiftCtrl5.keyCode, altShiftCtrl5.modifiers);
    ASSERT_TRUE(recorder->pending());
    // A clash is a halt in the middle of listening: the recorder still counts as recording and the
    // hot keys stay unregistered until an answer is given.
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->clashMessage(), "Already used for Capture window.");
    EXPECT_EQ(recorder->clashChoice(), "Swap");
    EXPECT_EQ(recorder->ringColor(), Theme::warning());
    EXPECT_TRUE(hotKeys.registered().empty());

    recorder->swap();
    EXPECT_FALSE(recorder->isRecording());
    // The two slots trade combinations: area had 4 and gets 5, window had 5 and gets 4. Neither is
    // lost, and no combination is stored twice.
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), altShiftCtrl5);
    EXPECT_EQ(settings.combo(ShortcutID::captureWindow, false), recorderAltShiftCtrl4);
    EXPECT_TRUE(hotKeys.isRegistered(recorderAltShiftCtrl4));
    EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl5));
}

TEST_F(ShortcutRecorderTest, SwapFromAnEmptySlotEmptiesTheOther)
{
    auto recorder = makeRecorder(ShortcutID::captureArea, 1);
    recorder->startRecording();
    recorder->record(altShiftCtrl3.keyCode, altShiftCtrl3.modifiers);
    ASSERT_TRUE(recorder->pending());
    EXPECT_EQ(recorder->clashMessage(), "Already used for Capture screen.");
    // The second area slot is empty, so the swap hands that emptiness over and the screen slot
    // ends up with no combination.
    recorder->swap();
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, true), altShiftCtrl3);
    EXPECT_EQ(settings.combo(ShortcutID::captureScreen, false), std::nullopt);
}

TEST_F(ShortcutRecorderTest, KeepPreviousStoresNothing)
{
    auto recorder = makeRecorder();
    recorder->startRecording();
    recorder->record(altShiftCtrl5.keyCode, altShiftCtrl5.modifiers);
    // Answers the clash and ends listening in one step; both slots keep what they had.
    recorder->keepPrevious();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(recorder->pending());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), recorderAltShiftCtrl4);
    EXPECT_EQ(settings.combo(ShortcutID::captureWindow, false), altShiftCtrl5);
    EXPECT_TRUE(hotKeys.isRegistered(recorderAltShiftCtrl4));
}

TEST_F(ShortcutRecorderTest, DesktopClashOffersUseAnyway)
{
    auto recorder = recorderWithDesktopClash();
    ASSERT_TRUE(recorder->pending());
    EXPECT_EQ(recorder->clashMessage(), "Used by the desktop for Take a screenshot.");
    EXPECT_EQ(recorder->clashChoice(), "Use anyway");
    // Unlike a swap, this touches just the recorded slot, as the desktop's own shortcut is not the
    // application's to change.
    recorder->useAnyway();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), shiftCtrlP);
}

// A recorder can vanish while listening, for instance with its window. Its destructor then has to
// lift the suspension and register the hot keys, or no shortcut would work any more. The second
// pass does the same with an unanswered clash, which must be dropped and not stored.
TEST_F(ShortcutRecorderTest, DestroyedWhileListeningBringsTheShortcutsBack)
{
    for (bool withClash : {false, true}) {
        SCOPED_TRACE(withClash);
        auto recorder = makeRecorder();
        recorder->startRecording();
        if (withClash)
            recorder->record(altShiftCtrl5.keyCode, altShiftCtrl5.modifiers);
        ASSERT_TRUE(hotKeys.registered().empty());
        recorder.reset();
        EXPECT_FALSE(controller->isSuspended());
        EXPECT_TRUE(hotKeys.isRegistered(recorderAltShiftCtrl4));
        EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl5));
        EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), recorderAltShiftCtrl4);
        EXPECT_TRUE(hotKeys.press(recorderAltShiftCtrl4));
    }
    // One press in each of the two passes.
    EXPECT_EQ(captures, 2);
}

TEST_F(ShortcutRecorderTest, ClearRemovesTheHotKeyAtOnce)
{
    auto recorder = makeRecorder();
    // Clearing needs no listening: it empties the setting and has the controller refresh at once,
    // so the hot key does not linger.
    recorder->clear();
    EXPECT_FALSE(hotKeys.isRegistered(recorderAltShiftCtrl4));
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureArea, 0}), ShortcutController::Status::none());
    EXPECT_EQ(recorder->fieldText(), "Add shortcut");
    // An empty slot has nothing that could be inactive, so it gets no ring.
    EXPECT_EQ(recorder->ringColor(), std::nullopt);
}

TEST_F(ShortcutRecorderTest, RefusedSlotShowsInactive)
{
    hotKeys.setHeldElsewhere({recorderAltShiftCtrl4});
    controller->refresh();
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->inactiveReason());
    EXPECT_EQ(*recorder->inactiveReason(), ShortcutController::refusedText());
    EXPECT_EQ(recorder->ringColor(), Theme::warning());
    recorder->startRecording();
    // The slot is still refused, but listening takes precedence over the warning colour.
    EXPECT_EQ(recorder->ringColor(), Theme::accent());
}

TEST_F(ShortcutRecorderTest, KeyEventsRecordByPosition)
{
    auto recorder = makeRecorder();
    recorder->show();
    recorder->startRecording();
    // A real key event takes the same path as record(): a bare A is refused with a beep, and
    // listening goes on.
    QTest::keyClick(recorder.get(), Qt::Key_A);
    EXPECT_EQ(workspace.beepCount(), 1);
    QTest::keyClick(recorder.get(), Qt::Key_F6);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), (KeyCombo{f6, Mods()}));

    // The clash panel answers Return with its primary choice.
    recorder->startRecording();
    QTest::keyClick(recorder.get(), Qt::Key_5, Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(recorder->pending());
    QTest::keyClick(recorder.get(), Qt::Key_Return);
    // The area slot held F6 from the step before, so the swap gives it Ctrl+Alt+Shift+5 and passes
    // F6, not the original default, to the window slot.
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), altShiftCtrl5);
    EXPECT_EQ(settings.combo(ShortcutID::captureWindow, false), (KeyCombo{f6, Mods()}));
}

TEST(ShortcutRecorderKeyboardSettings, FindsTheDesktopsPage)
{
    testsupport::TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("applications"));
    const QString apps = dir.file(QStringLiteral("applications"));
    // The file stays empty, because keyboardSettingsUrl only needs to find it by name in one of
    // the folders it is given.
    QFile entry(apps + QStringLiteral("/gnome-keyboard-panel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    // The desktop is a colon-separated list in which any part may match; here it is GNOME in
    // second place.
    EXPECT_EQ(ShortcutRecorder::keyboardSettingsUrl(QStringLiteral("ubuntu:GNOME"), {apps}),
              QUrl::fromLocalFile(entry.fileName()));
    // A known desktop is not enough: the KDE entry is not in the folder, so there is no page to
    // offer.
    EXPECT_EQ(ShortcutRecorder::keyboardSettingsUrl(QStringLiteral("KDE"), {apps}), std::nullopt);
    EXPECT_EQ(ShortcutRecorder::keyboardSettingsUrl(QString(), {apps}), std::nullopt);
}

TEST_F(ShortcutRecorderTest, OpenKeyboardShortcutsBeepsWhenNoneIsKnown)
{
    qputenv("XDG_CURRENT_DESKTOP", "");
    auto recorder = makeRecorder();
    recorder->openKeyboardShortcuts();
    EXPECT_EQ(workspace.beepCount(), 1);
    EXPECT_TRUE(workspace.openedUrls().isEmpty());
}

TEST_F(ShortcutRecorderTest, OpenKeyboardShortcutsOpensTheDesktopsPageOrBeepsWhenRefused)
{
    testsupport::TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("applications"));
    QFile entry(dir.file(QStringLiteral("applications/kcm_keys.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nExec=systemsettings kcm_keys\n");
    // Closing writes the buffered text out, so the entry is complete on disk before the recorder
    // looks for it.
    entry.close();
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
    // The search path is a colon-separated list of data folders, each with an applications folder
    // below it. The second one does not exist and must simply be passed over.
    const ScopedEnv dataDirs("XDG_DATA_DIRS", (dir.path() + QStringLiteral(":/nonexistent")).toUtf8());
    auto recorder = makeRecorder();
    recorder->openKeyboardShortcuts();
    EXPECT_EQ(workspace.openedUrls(), QList<QUrl>{QUrl::fromLocalFile(entry.fileName())});
    EXPECT_EQ(workspace.beepCount(), 0);
    // The page is still found, but the workspace now refuses to open it; the user has to hear a
    // beep here just as when no page is known.
    workspace.setOpensUrls(false);
    recorder->openKeyboardShortcuts();
    EXPECT_EQ(workspace.beepCount(), 1);
}

// The Clear button is a control of its own: reached with Tab, named for the
// slot, and Space does what a click does.
struct ClearCase
{
    const char *name;
    int slot;
    bool bySpace;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of the struct.
// Without it, a failure would print the raw bytes of the case.
void PrintTo(const ClearCase &c, std::ostream *os)
{
    *os << c.name;
}

// ShortcutRecorderTest already derives from testing::Test, so only the parameter interface is
// added. TestWithParam would bring in a second Test base.
class ClearButton : public ShortcutRecorderTest, public testing::WithParamInterface<ClearCase>
{};

TEST_P(ClearButton, TabReachesItAndItClearsTheSlot)
{
    const ClearCase &c = GetParam();
    const KeyCombo combo = c.slot == 0 ? recorderAltShiftCtrl4 : KeyCombo{f6, Mods()};
    // The second slot is empty by default and would show no Clear button, so it gets F6 first.
    if (c.slot != 0)
        settings.setCombo(combo, ShortcutID::captureArea, true);
    controller->refresh();
    ASSERT_TRUE(hotKeys.isRegistered(combo));

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    layout->addWidget(before);
    // Adding it to the layout makes the window its parent, which deletes it at the end of the
    // test, before the fixture's controller goes.
    auto *recorder = new ShortcutRecorder(ShortcutID::captureArea, c.slot, settings, *controller, hotKeys, workspace);
    layout->addWidget(recorder);
    layout->addWidget(new QLineEdit(&window)); // the next row
    window.show();
    window.activateWindow();
    // Keyboard focus only shows in an active window, so the focus checks below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();

    QAbstractButton *clear = recorder->clearButton();
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->toolTip(), "Clear");
    EXPECT_EQ(clear->accessibleName(), "Clear Capture area shortcut");
    // Tab reaches the field first, then its Clear button.
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), clear->parentWidget());
    // Sent to the window and not to a widget, so that Qt delivers the key to whatever has the
    // focus, as it would for the user.
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), clear);

    if (c.bySpace)
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
    else
        QTest::mouseClick(clear, Qt::LeftButton);
    // The keyboard stays on the emptied slot, not on the next row.
    EXPECT_EQ(QApplication::focusWidget(), clear->parentWidget());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, c.slot != 0), std::nullopt);
    EXPECT_FALSE(hotKeys.isRegistered(combo));
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureArea, c.slot}), ShortcutController::Status::none());
    EXPECT_EQ(recorder->fieldText(), "Add shortcut");
    EXPECT_FALSE(recorder->isRecording());
    // An empty slot has no Clear button.
    EXPECT_FALSE(clear->isVisible());
}

// The last argument names each case after its name field, so these have to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Recorder, ClearButton,
                         testing::Values(ClearCase{"FirstSlotByClick", 0, false},
                                         ClearCase{"FirstSlotBySpace", 0, true},
                                         ClearCase{"SecondSlotBySpace", 1, true}),
                         [](const testing::TestParamInfo<ClearCase> &i) { return std::string(i.param.name); });

TEST_F(ShortcutRecorderTest, NoClearButtonWhileListeningOrOnAnEmptySlot)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new ShortcutRecorder(ShortcutID::captureArea, 0, settings, *controller, hotKeys, workspace);
    auto *second = new ShortcutRecorder(ShortcutID::captureArea, 1, settings, *controller, hotKeys, workspace);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    EXPECT_TRUE(first->clearButton()->isVisible());
    // Visibility follows the slot's content: by default the second area slot is empty and has
    // nothing to clear.
    EXPECT_FALSE(second->clearButton()->isVisible()); // no second combo
    first->startRecording();
    EXPECT_FALSE(first->clearButton()->isVisible());
    first->keepPrevious();
    // Ending without a new combination brings the button back, since the slot still holds its old
    // one.
    EXPECT_TRUE(first->clearButton()->isVisible());
}

// The desktop clash's note and the inactive slot's button name the
// desktop's keyboard page only where one is known; both texts are Notes.
struct PageCase
{
    const char *name;
    // The value of XDG_CURRENT_DESKTOP during the case.
    const char *desktop;
    const char *entry; // installed in the applications folder; null: none
    // The whole text of the clash note, compared word for word, so a change of wording has to be
    // made here too.
    const char *note;
    // Whether the inactive slot's button for opening the keyboard page is shown.
    bool offersPage;
};

void PrintTo(const PageCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeyboardPage : public ShortcutRecorderTest, public testing::WithParamInterface<PageCase>
{};

// Takes one recorder through both places that can point to the desktop's page: first the note of a
// desktop clash, then the reason shown for a refused slot. The environment is set before the
// recorder is made, so that it sees only the temporary folder.
TEST_P(KeyboardPage, ClashNoteAndReasonRow)
{
    const PageCase &c = GetParam();
    testsupport::TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("applications"));
    if (c.entry) {
        // Creating the empty file is enough; it closes when it goes out of scope.
        QFile entry(dir.file(QStringLiteral("applications/") + QString::fromUtf8(c.entry)));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    }
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
    const ScopedEnv dataDirs("XDG_DATA_DIRS", dir.path().toUtf8());
    // Points at a folder that does not exist, so an entry installed for the user running the tests
    // cannot change the result.
    const ScopedEnv dataHome("XDG_DATA_HOME", dir.file(QStringLiteral("none")).toUtf8());
    const auto noteWithText = [](const QWidget &w, const QString &text) -> const Note * {
        for (const Note *n : w.findChildren<Note *>())
            if (n->text() == text && n->isVisibleTo(&w))
                return n;
        return nullptr;
    };

    auto recorder = recorderWithDesktopClash();
    ASSERT_TRUE(recorder->pending());
    EXPECT_EQ(recorder->clashNote(), QString::fromUtf8(c.note));
    const Note *clashNote = noteWithText(*recorder, QString::fromUtf8(c.note));
    ASSERT_NE(clashNote, nullptr) << "the clash note is not a Note";
    recorder->keepPrevious();

    // The clash has been answered, so the recorder is back at rest with its old combination.
    // Refusing that one on the next refresh makes the same recorder show its inactive state.
    hotKeys.setHeldElsewhere({recorderAltShiftCtrl4});
    controller->refresh();
    ASSERT_TRUE(recorder->inactiveReason());
    const Note *reason = noteWithText(*recorder, *recorder->inactiveReason());
    ASSERT_NE(reason, nullptr) << "the reason is not a Note";
    const auto *open = recorder->findChild<QPushButton *>(QStringLiteral("openKeyboardShortcuts"));
    // The button exists in all cases; only its visibility depends on whether a page is known.
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->isVisibleTo(recorder.get()), c.offersPage);
}

// GNOME appears with and without its entry, because naming the page needs both a known desktop and
// an installed entry. Without them the note keeps just its sentence on Use anyway.
INSTANTIATE_TEST_SUITE_P(
    Recorder, KeyboardPage,
    testing::Values(PageCase{"Openbox", "openbox", nullptr,
                             "With Use anyway, it reaches Tobrinel once the desktop releases it.", false},
                    PageCase{"GnomeWithoutItsPanel", "GNOME", nullptr,
                             "With Use anyway, it reaches Tobrinel once the desktop releases it.", false},
                    PageCase{"Gnome", "GNOME", "gnome-keyboard-panel.desktop",
                             "Turn it off in Settings › Keyboard › Keyboard Shortcuts. With Use anyway, it reaches "
                             "Tobrinel once the desktop releases it.",
                             true},
                    PageCase{"Kde", "KDE", "kcm_keys.desktop",
                             "Turn it off in System Settings › Shortcuts. With Use anyway, it reaches Tobrinel once "
                             "the desktop releases it.",
                             true}),
    [](const testing::TestParamInfo<PageCase> &i) { return std::string(i.param.name); });

// Listening with keys typed into the window, as the user types them: the
// window's focus handling sees them first.
namespace {

// Places the recorder between two line edits and a label in an active window, with the focus in
// the first line edit. The other widgets give Tab somewhere to go and the mouse something else to
// click. The window is destroyed before the members of the base fixture, so the recorder goes
// before the controller it uses.
class ListeningInAWindow : public ShortcutRecorderTest
{
protected:
    void SetUp() override
    {
        // Must come first: it creates the controller that the recorder below is given.
        ShortcutRecorderTest::SetUp();
        auto *layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        layout->addWidget(before);
        recorder = new ShortcutRecorder(ShortcutID::captureArea, 0, settings, *controller, hotKeys, workspace);
        layout->addWidget(recorder);
        text = new QLabel(QStringLiteral("Both work."), &window);
        layout->addWidget(text);
        after = new QLineEdit(&window);
        layout->addWidget(after);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus();
    }

    // Goes through the window, so Qt's own handling of Tab and focus gets the key before the
    // recorder does. Sending it straight to the recorder would miss that.
    void type(int key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(window.windowHandle(), Qt::Key(key), mods);
    }
    // A click on the field, where the user clicks to record.
    void clickField()
    {
        // A point inside the field, in the recorder's coordinates. The click goes to the child
        // found there, so the point is mapped into that child's coordinates first.
        const QPoint at(40, 17);
        QWidget *field = recorder->childAt(at);
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(field, Qt::LeftButton, {}, field->mapFrom(recorder, at));
        ASSERT_TRUE(recorder->isRecording());
        // Once listening, the keyboard belongs to the recorder itself and not to the field that
        // was clicked.
        ASSERT_EQ(QApplication::focusWidget(), recorder);
    }
    // The state to be in after listening ends with nothing recorded: controller resumed, hot key
    // registered, setting untouched and the chips drawn again, for which fieldText() is empty.
    void expectListeningEndedAsBefore()
    {
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_FALSE(controller->isSuspended());
        EXPECT_TRUE(hotKeys.isRegistered(recorderAltShiftCtrl4));
        EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), recorderAltShiftCtrl4);
        EXPECT_EQ(recorder->fieldText(), QString()); // the chips again
    }

    QWidget window;
    QLineEdit *before = nullptr;
    ShortcutRecorder *recorder = nullptr;
    QLabel *text = nullptr;
    QLineEdit *after = nullptr;
};

} // namespace

TEST_F(ListeningInAWindow, TabAndShiftTabAreTypedIntoTheRecorder)
{
    clickField();
    EXPECT_EQ(recorder->fieldText(), "Type a shortcut…");
    // Normally Tab would move the focus to the next widget and end listening. The recorder has to
    // take the key itself and treat it as a typed one.
    type(Qt::Key_Tab);
    EXPECT_EQ(workspace.beepCount(), 1); // no modifier: not a shortcut
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(QApplication::focusWidget(), recorder);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, so it needs handling besides Key_Tab.
    // Shift alone does not make it a shortcut, hence the second beep.
    type(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(workspace.beepCount(), 2);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(QApplication::focusWidget(), recorder);
    EXPECT_TRUE(hotKeys.registered().empty());

    // Ctrl+Alt+Tab is a shortcut like any other.
    type(Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder->isRecording());
    // Tab is stored as key code 48, with Qt's Control as command and Alt as option.
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), (KeyCombo{48, Mods::command | Mods::option}));
    EXPECT_TRUE(hotKeys.isRegistered(KeyCombo{48, Mods::command | Mods::option}));
}

// The keys that end listening without a combination, typed into the
// window: Backspace and Delete (either one the user knows as the eraser)
// empty the slot, Escape keeps it. Each gives the shortcuts back, and Tab
// afterwards moves the keyboard on instead of being typed into the field.
struct EndKeyCase
{
    const char *name;
    int key;
    // Whether the key empties the slot; otherwise the old combination stays.
    bool clears;
};

void PrintTo(const EndKeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class ListeningEndKey : public ListeningInAWindow, public testing::WithParamInterface<EndKeyCase>
{};

TEST_P(ListeningEndKey, EmptiesOrKeepsTheSlotAndStopsListening)
{
    const EndKeyCase &c = GetParam();
    clickField();
    type(c.key);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(controller->isSuspended());
    // These keys are commands to the recorder and not refused combinations, so none of them beeps.
    EXPECT_EQ(workspace.beepCount(), 0);
    if (c.clears) {
        EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), std::nullopt);
        EXPECT_FALSE(hotKeys.isRegistered(recorderAltShiftCtrl4));
        EXPECT_EQ(recorder->fieldText(), "Add shortcut");
        EXPECT_EQ(recorder->accessibleValue(), "None");
    } else {
        EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), recorderAltShiftCtrl4);
        EXPECT_TRUE(hotKeys.isRegistered(recorderAltShiftCtrl4));
        EXPECT_EQ(recorder->fieldText(), QString()); // the chips again
    }
    EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl5)) << "the other shortcuts are not back";

    // Tab is a move again, not a key typed into a field still listening.
    QWidget *holder = QApplication::focusWidget();
    type(Qt::Key_Tab);
    // Which widget gets the focus is left open. What counts is that it moves and that the Tab is
    // neither recorded nor beeped at.
    EXPECT_NE(QApplication::focusWidget(), holder);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(workspace.beepCount(), 0);
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false),
              c.clears ? std::nullopt : std::optional<KeyCombo>(recorderAltShiftCtrl4));
}

INSTANTIATE_TEST_SUITE_P(Recorder, ListeningEndKey,
                         testing::Values(EndKeyCase{"Delete", Qt::Key_Delete, true},
                                         EndKeyCase{"Backspace", Qt::Key_Backspace, true},
                                         EndKeyCase{"Escape", Qt::Key_Escape, false}),
                         [](const testing::TestParamInfo<EndKeyCase> &info) { return std::string(info.param.name); });

struct AwayCase
{
    const char *name;
    // Does what turns the user away from the recorder. It takes the base fixture because
    // ListeningTurnAway, which needs AwayCase as its parameter type, is only defined further down.
    std::function<void(ListeningInAWindow &)> turn;
};

void PrintTo(const AwayCase &c, std::ostream *os)
{
    *os << c.name;
}

// The widgets are protected members of the fixture, out of reach for the lambdas in the case list,
// so these public accessors hand them out.
class ListeningTurnAway : public ListeningInAWindow, public testing::WithParamInterface<AwayCase>
{
public:
    QLineEdit *afterField() const { return after; }
    QLabel *label() const { return text; }
};

TEST_P(ListeningTurnAway, EndsListeningAndKeepsTheCombo)
{
    clickField();
    GetParam().turn(*this);
    // Lets pending focus and window events arrive before the state is checked.
    QApplication::processEvents();
    expectListeningEndedAsBefore();
    EXPECT_EQ(workspace.beepCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Recorder, ListeningTurnAway,
    testing::Values(
        AwayCase{"AClickInAnotherField",
                 [](ListeningInAWindow &t) {
                     // The cast down holds because these cases run only in tests built on
                     // ListeningTurnAway.
                     QLineEdit *field = static_cast<ListeningTurnAway &>(t).afterField();
                     QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
                     EXPECT_EQ(QApplication::focusWidget(), field);
                     // What is typed next lands there.
                     QTest::keyClick(field->window()->windowHandle(), Qt::Key_X);
                     EXPECT_EQ(field->text(), "x");
                 }},
        AwayCase{"AClickOnText",
                 [](ListeningInAWindow &t) {
                     QLabel *label = static_cast<ListeningTurnAway &>(t).label();
                     // A QLabel takes no focus by default, so this click moves no focus by itself.
                     // Listening has to end because of the click.
                     QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
                 }},
        AwayCase{"AnotherWindowTakesTheKeyboard",
                 [](ListeningInAWindow &) {
                     QWidget other;
                     other.show();
                     other.activateWindow();
                     // Waiting makes sure the keyboard has really moved before the lambda returns
                     // and the other window is destroyed.
                     ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
                 }}),
    [](const testing::TestParamInfo<AwayCase> &info) { return std::string(info.param.name); });

// A clash waits for the user's answer; clicking its button is that answer,
// not a turning away.
TEST_F(ListeningInAWindow, AClashIsAnsweredByAClickOnItsButton)
{
    // Makes the clash certain by storing the combination in the window slot before it is typed for
    // the area slot.
    settings.setCombo(altShiftCtrl5, ShortcutID::captureWindow, false);
    controller->refresh();
    clickField();
    type(Qt::Key_5, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(recorder->pending());
    auto *swap = recorder->findChild<QPushButton *>(QStringLiteral("clashChoice"));
    ASSERT_NE(swap, nullptr);
    // The press lands outside the field and may move the focus. If that counted as turning away,
    // listening would end before the button could act, and the swap would be lost.
    QTest::mouseClick(swap, Qt::LeftButton, {}, swap->rect().center());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), altShiftCtrl5);
    EXPECT_EQ(settings.combo(ShortcutID::captureWindow, false), recorderAltShiftCtrl4);
    EXPECT_FALSE(controller->isSuspended());
}

// The field holds its combination's chips with the Clear button clear of
// them, however wide the key names are; listening, the prompt fits whole.
struct FieldCase
{
    const char *name;
    KeyCombo combo;
    // Whether the chips need more room than the field's usual width, so that it has to grow.
    bool widerThanUsual;
};

void PrintTo(const FieldCase &c, std::ostream *os)
{
    *os << c.name;
}

class RecorderField : public ShortcutRecorderTest, public testing::WithParamInterface<FieldCase>
{};

// Measures the field in its two states. At rest, the chips, a gap and the Clear button have to fit
// side by side. While listening, the prompt is measured by its font and then looked for in a drawn
// image, since a cut prompt would still have the right text.
TEST_P(RecorderField, TheClearButtonStandsAfterTheChips)
{
    const FieldCase &c = GetParam();
    settings.setCombo(c.combo, ShortcutID::captureArea, false);
    auto recorder = makeRecorder();
    recorder->show();
    QAbstractButton *clear = recorder->clearButton();
    QWidget *field = clear->parentWidget();
    ASSERT_TRUE(clear->isVisible());
    // The field's frame starts 2 points inside the widget (its ring), the
    // chips 8 points inside the frame.
    const QList<QRectF> chips = KeyChips::chipRects(c.combo.symbols(), 20);
    // Ring and padding come before the chips: if the last chip ended at 100, it would end at 110
    // in the field, and the button could start at 114 at the earliest.
    const qreal chipsRight = 2 + 8 + chips.last().right();
    EXPECT_GE(clear->geometry().left(), chipsRight + 4) << "Clear overlaps the last chip";
    // QRect::right() is the last column inside, so 1 is added to get the edge. That edge must keep
    // the padding of 8 and the ring of 2 free, with 1 point allowed for rounding.
    EXPECT_LE(clear->geometry().right() + 1, field->width() - 2 - 8 + 1);
    // The widget is 4 wider than the frame, 2 for the ring on each side. Only a field beyond that
    // has grown.
    EXPECT_EQ(field->width() > ShortcutRecorder::fieldWidth + 4, c.widerThanUsual);

    // Listening: "Type a shortcut…" in its 13-point font within the frame.
    recorder->startRecording();
    const qreal prompt = QFontMetricsF(Theme::font(13)).horizontalAdvance(recorder->fieldText());
    EXPECT_LE(8 + prompt + 8, field->width() - 4);
    // Drawn, its ink ends where that font ends it, well inside the frame (a
    // cut prompt runs to the frame's text edge).
    QImage drawn(field->size(), QImage::Format_RGB32);
    // The image starts out undefined, so it needs a known background. The render below draws no
    // window background over it.
    drawn.fill(Theme::window());
    field->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // Stays at -1 if nothing is drawn, which then fails the lower bound below.
    int inkRight = -1;
    // The margins leave out the ring and the frame, whose pixels could pass for text. The text
    // starts at x 10, after ring and padding, and pixels with a grey value above 110 count as ink.
    for (int y = 8; y < drawn.height() - 8; ++y)
        for (int x = 10; x < drawn.width() - 6; ++x)
            if (qGray(drawn.pixel(x, y)) > 110)
                inkRight = std::max(inkRight, x);
    // For a prompt 100 wide, the last ink has to lie beyond 60 and no further than 112. The lower
    // bound shows that text was drawn, and the upper one that it ends where the font says.
    EXPECT_GT(inkRight, 10 + prompt / 2);
    EXPECT_LE(inkRight, 10 + prompt + 2);
    recorder->keepPrevious();
}

// The first three combinations fit the usual width. The last has all four modifier bits, 15, and
// the key named Space, and is the one that makes the field grow.
INSTANTIATE_TEST_SUITE_P(
    Combos, RecorderField,
    testing::Values(FieldCase{"CtrlAltShift4", recorderAltShiftCtrl4, false},
                    FieldCase{"CtrlAltShiftW", KeyCombo{13, Mods(14)}, false},
                    FieldCase{"F6", KeyCombo{f6, Mods()}, false},
                    FieldCase{"EveryModifierAndSpace", KeyCombo{49, Mods(15)}, true}),
    [](const testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });
