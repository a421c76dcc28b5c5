#include "menubar/shortcutrecorder.h"

#include "app/appsettings.h"
#include "menubar/shortcutcontroller.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/virtual/virtualplatform.h"
#include "platform/virtual/virtualprocesses.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include "support/tempdir.h"
#include <QTest>

#include <memory>

using Mods = KeyCombo::Modifiers;

namespace {

const KeyCombo altShiftCtrl4{21, Mods(14)};
const KeyCombo altShiftCtrl5{23, Mods(14)};
const KeyCombo altShiftCtrl3{20, Mods(14)};
constexpr quint32 f6 = 97;
constexpr quint32 letterA = 0;

class ShortcutRecorderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        controller = std::make_unique<ShortcutController>(settings, hotKeys, processes);
        controller->setAction(ShortcutID::captureArea, [this] { ++captures; });
        controller->refresh();
    }
    std::unique_ptr<ShortcutRecorder> makeRecorder(ShortcutID id = ShortcutID::captureArea, int slot = 0)
    {
        return std::make_unique<ShortcutRecorder>(id, slot, settings, *controller, hotKeys, workspace);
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
    ASSERT_TRUE(hotKeys.isRegistered(altShiftCtrl4));
    recorder->startRecording();
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(controller->isSuspended());
    EXPECT_TRUE(hotKeys.registered().empty());
    EXPECT_EQ(recorder->fieldText(), "Type a shortcut…");
    EXPECT_FALSE(hotKeys.press(altShiftCtrl4));
    EXPECT_EQ(captures, 0);

    recorder->record(53, Mods());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(controller->isSuspended());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), altShiftCtrl4);
    EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl4));
}

TEST_F(ShortcutRecorderTest, InvalidCombosBeepAndKeepListening)
{
    auto recorder = makeRecorder();
    recorder->startRecording();
    recorder->record(letterA, Mods());
    recorder->record(letterA, Mods::shift);
    EXPECT_EQ(workspace.beepCount(), 2);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), altShiftCtrl4);

    recorder->record(f6, Mods());
    EXPECT_EQ(workspace.beepCount(), 2);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), (KeyCombo{f6, Mods()}));
    EXPECT_TRUE(hotKeys.isRegistered(KeyCombo{f6, Mods()}));
}

TEST_F(ShortcutRecorderTest, OwnComboIsStoredAgainWithoutClash)
{
    auto recorder = makeRecorder();
    recorder->startRecording();
    recorder->record(altShiftCtrl4.keyCode, altShiftCtrl4.modifiers);
    EXPECT_FALSE(recorder->pending());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(captures, 0);
    EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl4));
}

TEST_F(ShortcutRecorderTest, DeleteClearsTheSlot)
{
    auto recorder = makeRecorder();
    recorder->startRecording();
    recorder->record(51, Mods());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), std::nullopt);
    EXPECT_FALSE(hotKeys.isRegistered(altShiftCtrl4));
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
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->clashMessage(), "Already used for Capture window.");
    EXPECT_EQ(recorder->clashChoice(), "Swap");
    EXPECT_EQ(recorder->ringColor(), Theme::warning());
    EXPECT_TRUE(hotKeys.registered().empty());

    recorder->swap();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), altShiftCtrl5);
    EXPECT_EQ(settings.combo(ShortcutID::captureWindow, false), altShiftCtrl4);
    EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl4));
    EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl5));
}

TEST_F(ShortcutRecorderTest, SwapFromAnEmptySlotEmptiesTheOther)
{
    auto recorder = makeRecorder(ShortcutID::captureArea, 1);
    recorder->startRecording();
    recorder->record(altShiftCtrl3.keyCode, altShiftCtrl3.modifiers);
    ASSERT_TRUE(recorder->pending());
    EXPECT_EQ(recorder->clashMessage(), "Already used for Capture screen.");
    recorder->swap();
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, true), altShiftCtrl3);
    EXPECT_EQ(settings.combo(ShortcutID::captureScreen, false), std::nullopt);
}

TEST_F(ShortcutRecorderTest, KeepPreviousStoresNothing)
{
    auto recorder = makeRecorder();
    recorder->startRecording();
    recorder->record(altShiftCtrl5.keyCode, altShiftCtrl5.modifiers);
    recorder->keepPrevious();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(recorder->pending());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), altShiftCtrl4);
    EXPECT_EQ(settings.combo(ShortcutID::captureWindow, false), altShiftCtrl5);
    EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl4));
}

TEST_F(ShortcutRecorderTest, DesktopClashOffersUseAnyway)
{
    const KeyCombo shiftCtrlP{35, Mods::shift | Mods::command};
    hotKeys.setDesktopShortcuts({SystemShortcut{shiftCtrlP, QStringLiteral("Take a screenshot")}});
    auto recorder = makeRecorder();
    recorder->startRecording();
    recorder->record(shiftCtrlP.keyCode, shiftCtrlP.modifiers);
    ASSERT_TRUE(recorder->pending());
    EXPECT_EQ(recorder->clashMessage(), "Used by the desktop for Take a screenshot.");
    EXPECT_EQ(recorder->clashNote(), "Turn it off in Settings › Keyboard › Keyboard Shortcuts. With Use anyway, it "
                                     "reaches Tobrinel once the desktop releases it.");
    EXPECT_EQ(recorder->clashChoice(), "Use anyway");
    recorder->useAnyway();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), shiftCtrlP);
}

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
        EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl4));
        EXPECT_TRUE(hotKeys.isRegistered(altShiftCtrl5));
        EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), altShiftCtrl4);
        EXPECT_TRUE(hotKeys.press(altShiftCtrl4));
    }
    EXPECT_EQ(captures, 2);
}

TEST_F(ShortcutRecorderTest, ClearRemovesTheHotKeyAtOnce)
{
    auto recorder = makeRecorder();
    recorder->clear();
    EXPECT_FALSE(hotKeys.isRegistered(altShiftCtrl4));
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureArea, 0}), ShortcutController::Status::none());
    EXPECT_EQ(recorder->fieldText(), "Add shortcut");
    EXPECT_EQ(recorder->ringColor(), std::nullopt);
}

TEST_F(ShortcutRecorderTest, RefusedSlotShowsInactive)
{
    hotKeys.setHeldElsewhere({altShiftCtrl4});
    controller->refresh();
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->inactiveReason());
    EXPECT_EQ(*recorder->inactiveReason(), ShortcutController::refusedText());
    EXPECT_EQ(recorder->ringColor(), Theme::warning());
    recorder->startRecording();
    EXPECT_EQ(recorder->ringColor(), Theme::accent());
}

TEST_F(ShortcutRecorderTest, KeyEventsRecordByPosition)
{
    auto recorder = makeRecorder();
    recorder->show();
    recorder->startRecording();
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
    EXPECT_EQ(settings.combo(ShortcutID::captureArea, false), altShiftCtrl5);
    EXPECT_EQ(settings.combo(ShortcutID::captureWindow, false), (KeyCombo{f6, Mods()}));
}

TEST(ShortcutRecorderKeyboardSettings, FindsTheDesktopsPage)
{
    testsupport::TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("applications"));
    const QString apps = dir.file(QStringLiteral("applications"));
    QFile entry(apps + QStringLiteral("/gnome-keyboard-panel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    EXPECT_EQ(ShortcutRecorder::keyboardSettingsUrl(QStringLiteral("ubuntu:GNOME"), {apps}),
              QUrl::fromLocalFile(entry.fileName()));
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

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

TEST_F(ShortcutRecorderTest, OpenKeyboardShortcutsOpensTheDesktopsPageOrBeepsWhenRefused)
{
    testsupport::TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("applications"));
    QFile entry(dir.file(QStringLiteral("applications/kcm_keys.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nExec=systemsettings kcm_keys\n");
    entry.close();
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
    const ScopedEnv dataDirs("XDG_DATA_DIRS", (dir.path() + QStringLiteral(":/nonexistent")).toUtf8());
    auto recorder = makeRecorder();
    recorder->openKeyboardShortcuts();
    EXPECT_EQ(workspace.openedUrls(), QList<QUrl>{QUrl::fromLocalFile(entry.fileName())});
    EXPECT_EQ(workspace.beepCount(), 0);
    workspace.setOpensUrls(false);
    recorder->openKeyboardShortcuts();
    EXPECT_EQ(workspace.beepCount(), 1);
}
