/*
 * Checks how ShortcutController turns the stored combinations into registered hot keys and a
 * status for each slot. Most tests change the settings or the virtual platform, call refresh(),
 * then compare the statuses with what the virtual hot keys hold. Two states stop normal
 * registration: being suspended, as during recording, and being yielded, while the full edition
 * runs. The tests at the end build their own controller, because they need control over when it is
 * created or destroyed, or need one without actions.
 */
#include "menubar/shortcutcontroller.h"

#include "app/appsettings.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/virtual/virtualprocesses.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

using Mods = KeyCombo::Modifiers;
using Status = ShortcutController::Status;

namespace {

// The tests loop over these ids, so a new ShortcutID has to be added here to be covered, and the
// counts of slots and hot keys below change with it.
constexpr ShortcutID allIds[] = {ShortcutID::captureArea, ShortcutID::captureWindow,
                                 ShortcutID::captureScreen, ShortcutID::showTray,
                                 ShortcutID::startBatch};
// The modifiers are a bit set; 14 is 8 + 4 + 2, the three bits for Alt, Shift and Ctrl. The
// command modifier is the one shown to the user as Ctrl.
const KeyCombo altShiftCtrl4{21, Mods(14)};
const KeyCombo shiftCtrl3{20, Mods::shift | Mods::command};
const QString fullEdition = ShortcutController::fullEditionProcessName();

// Holds a controller over in-memory settings and virtual platform parts, with an action for each
// id that only notes the id in performed. No refresh has run when a test starts, so a test can
// first arrange settings, desktop shortcuts or refusals.
class ShortcutControllerTest : public testing::Test
{
protected:
    void make()
    {
        controller = std::make_unique<ShortcutController>(settings, hotKeys, processes);
        for (ShortcutID id : allIds)
            controller->setAction(id, [this, id] { performed << id; });
    }
    void SetUp() override { make(); }

    AppSettings settings{SettingsStore::inMemory()};
    VirtualHotKeys hotKeys;
    VirtualRunningProcesses processes;
    // Declared after the settings, hot keys and processes it is given, so it is destroyed before
    // them.
    std::unique_ptr<ShortcutController> controller;
    QList<ShortcutID> performed;
};

} // namespace

// Setting actions in the fixture registers nothing by itself. A slot with no status yet does not
// count as inactive either, so no warning is due before the first refresh.
TEST_F(ShortcutControllerTest, NothingIsRegisteredBeforeTheFirstRefresh)
{
    EXPECT_TRUE(hotKeys.registered().empty());
    EXPECT_TRUE(controller->status().isEmpty());
    EXPECT_FALSE(controller->isInactive(ShortcutID::captureArea));
}

TEST_F(ShortcutControllerTest, DefaultsMakeTheFourFirstSlotsActive)
{
    QSignalSpy changed(controller.get(), &ShortcutController::statusChanged);
    controller->refresh();
    // One refresh gives one notice, however many slots it changes.
    EXPECT_EQ(changed.count(), 1);
    for (ShortcutID id : allIds) {
        const Status first = controller->status(ShortcutSlot{id, 0});
        EXPECT_EQ(first, id == ShortcutID::startBatch ? Status::none() : Status::active()) << int(id);
        EXPECT_EQ(controller->status(ShortcutSlot{id, 1}), Status::none()) << int(id);
    }
    // Slots without a combination are listed too: 5 ids with 2 slots each give 10 entries, of
    // which only 4 hold a hot key.
    EXPECT_EQ(controller->status().size(), 10);
    EXPECT_EQ(hotKeys.registered().size(), 4u);

    EXPECT_TRUE(hotKeys.press(altShiftCtrl4));
    EXPECT_EQ(performed, QList<ShortcutID>{ShortcutID::captureArea});

    // Nothing changed: no second notice.
    controller->refresh();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ShortcutControllerTest, SecondSlotRunsTheSameAction)
{
    const KeyCombo ctrlAltF5{96, Mods::command | Mods::option};
    // The last argument picks the slot: false is the first, slot 0, and true the second, slot 1.
    settings.setCombo(ctrlAltF5, ShortcutID::captureScreen, true);
    controller->refresh();
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureScreen, 1}), Status::active());
    EXPECT_TRUE(hotKeys.press(ctrlAltF5));
    EXPECT_EQ(performed, QList<ShortcutID>{ShortcutID::captureScreen});
}

TEST_F(ShortcutControllerTest, DesktopShortcutMakesTheSlotInactiveButRegistered)
{
    settings.setCombo(shiftCtrl3, ShortcutID::captureScreen, false);
    // Only the second entry matches the stored combination, and its description has to end up in
    // the status text; the first must not be picked.
    hotKeys.setDesktopShortcuts({{KeyCombo{105, Mods()}, "Take a screenshot"},
                                 {shiftCtrl3, "Save a screenshot of the screen"}});
    controller->refresh();
    const Status s = controller->status(ShortcutSlot{ShortcutID::captureScreen, 0});
    EXPECT_EQ(s, Status::inactive("Not active yet: the desktop still uses Ctrl+Shift+3 for Save a screenshot of the screen."));
    EXPECT_TRUE(controller->isInactive(ShortcutID::captureScreen));
    // A clash with the desktop marks the slot but keeps the registration, unlike a refused
    // combination, which is not registered at all.
    EXPECT_TRUE(hotKeys.isRegistered(shiftCtrl3));

    // The desktop lets go: the next refresh shows it active.
    hotKeys.setDesktopShortcuts({});
    controller->refresh();
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureScreen, 0}), Status::active());
    EXPECT_FALSE(controller->isInactive(ShortcutID::captureScreen));
}

TEST_F(ShortcutControllerTest, InactiveSecondSlotAloneDoesNotMakeTheShortcutInactive)
{
    settings.setCombo(shiftCtrl3, ShortcutID::captureWindow, true);
    hotKeys.setDesktopShortcuts({{shiftCtrl3, "Save a screenshot"}});
    controller->refresh();
    EXPECT_TRUE(controller->status(ShortcutSlot{ShortcutID::captureWindow, 1}).isInactive());
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureWindow, 0}), Status::active());
    // With the first slot active, the user can still reach the action, so the id as a whole does
    // not count as inactive.
    EXPECT_FALSE(controller->isInactive(ShortcutID::captureWindow));
}

TEST_F(ShortcutControllerTest, RefusedComboReadsAnotherApp)
{
    // A refusal only comes to light when registering is tried, so it has to be arranged before the
    // refresh.
    hotKeys.setHeldElsewhere({altShiftCtrl4});
    controller->refresh();
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureArea, 0}),
              Status::inactive("Another app already uses this shortcut."));
    EXPECT_FALSE(hotKeys.isRegistered(altShiftCtrl4));
    // Nothing else is affected.
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureWindow, 0}), Status::active());
}

TEST_F(ShortcutControllerTest, StoredComboThatIsNoShortcutIsNotGrabbed)
{
    // Hand-edited settings: the bare "A" key, and a bit that is no modifier here.
    settings.setCombo(KeyCombo{0, Mods()}, ShortcutID::captureArea, false);
    settings.setCombo(KeyCombo{0, Mods(16)}, ShortcutID::captureWindow, true);
    settings.setCombo(KeyCombo{122, Mods()}, ShortcutID::startBatch, false); // F1 alone is fine
    // The settings take these combinations as they are; it is the refresh that sorts them out. Key
    // code 0 is a real key, A, and must not be read as an empty slot, which is std::nullopt.
    controller->refresh();
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureArea, 0}),
              Status::inactive(ShortcutController::notUsableText()));
    EXPECT_TRUE(controller->status(ShortcutSlot{ShortcutID::captureWindow, 1}).isInactive());
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::startBatch, 0}), Status::active());
    EXPECT_FALSE(hotKeys.isRegistered(KeyCombo{0, Mods()}));
    EXPECT_FALSE(hotKeys.isRegistered(KeyCombo{0, Mods(16)}));
}

TEST_F(ShortcutControllerTest, ClearedSlotGivesItsHotKeyBack)
{
    controller->refresh();
    settings.setCombo(std::nullopt, ShortcutID::captureArea, false);
    controller->refresh();
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureArea, 0}), Status::none());
    // press() returns false when nobody holds the combination, which shows that the refresh also
    // unregisters what is no longer stored.
    EXPECT_FALSE(hotKeys.press(altShiftCtrl4));
    EXPECT_TRUE(performed.isEmpty());
}

TEST_F(ShortcutControllerTest, RefreshWhileSuspendedDoesNothing)
{
    controller->refresh();
    const auto before = controller->status();
    // As the recorder does when it starts listening.
    controller->setSuspended(true);
    controller->center().unregisterAll();
    settings.setCombo(shiftCtrl3, ShortcutID::captureArea, false);
    // Counting the calls catches a refresh that registers and then unregisters again, which the
    // empty list below would not show.
    const int calls = hotKeys.registerCalls();
    controller->refresh();
    EXPECT_EQ(hotKeys.registerCalls(), calls);
    EXPECT_TRUE(hotKeys.registered().empty());
    // The statuses stay as they were before suspending, although no hot key is held and the stored
    // combination has changed since.
    EXPECT_EQ(controller->status(), before);

    controller->setSuspended(false);
    // The change made while suspended is only picked up by a refresh that comes after the
    // suspension is lifted.
    controller->refresh();
    EXPECT_TRUE(hotKeys.isRegistered(shiftCtrl3));
}

TEST_F(ShortcutControllerTest, FullEditionTakesOverAndGivesBack)
{
    settings.setCombo(shiftCtrl3, ShortcutID::captureScreen, true);
    controller->refresh();
    // The four defaults and the second slot set above.
    ASSERT_EQ(hotKeys.registered().size(), 5u);

    processes.start(fullEdition);
    // The controller hears of the start by itself; no refresh is called between the start and
    // these checks.
    EXPECT_TRUE(controller->isYielded());
    EXPECT_TRUE(hotKeys.registered().empty());
    for (ShortcutID id : allIds) {
        for (int slot = 0; slot < 2; ++slot) {
            // Only slots with a combination get the explanation. Here that is 5 of the 10; the
            // empty ones stay at none, since there is nothing for the other program to take over.
            const bool assigned = settings.combo(id, slot == 1).has_value();
            EXPECT_EQ(controller->status(ShortcutSlot{id, slot}),
                      assigned ? Status::inactive("Tobrinel is running and uses this shortcut. Quit it to use Tobrinel Zuroz's.")
                               : Status::none())
                << int(id) << slot;
        }
    }
    EXPECT_FALSE(hotKeys.press(altShiftCtrl4));
    // A refresh while it runs keeps everything unregistered.
    controller->refresh();
    EXPECT_TRUE(hotKeys.registered().empty());

    processes.stop(fullEdition);
    // The end of the process registers all five again without a refresh from the test, including
    // the second slot.
    EXPECT_FALSE(controller->isYielded());
    EXPECT_EQ(hotKeys.registered().size(), 5u);
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureArea, 0}), Status::active());
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureScreen, 1}), Status::active());
    EXPECT_TRUE(hotKeys.press(altShiftCtrl4));
    EXPECT_EQ(performed, QList<ShortcutID>{ShortcutID::captureArea});
}

TEST_F(ShortcutControllerTest, UnrelatedProcessChangesNothing)
{
    controller->refresh();
    const auto before = controller->status();
    // The spy is attached after the first refresh, so the expected count of 0 covers just the
    // start and end of the other process.
    QSignalSpy changed(controller.get(), &ShortcutController::statusChanged);
    processes.watch("firefox");
    processes.start("firefox");
    processes.stop("firefox");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(controller->status(), before);
    EXPECT_EQ(hotKeys.registered().size(), 4u);
}

TEST_F(ShortcutControllerTest, FullEditionStartingWhileSuspendedStillMarksTheSlots)
{
    controller->refresh();
    controller->setSuspended(true);
    controller->center().unregisterAll();
    processes.start(fullEdition);
    // Yielding updates the statuses even while suspended, whereas an ordinary refresh leaves them
    // alone.
    EXPECT_TRUE(controller->status(ShortcutSlot{ShortcutID::captureArea, 0}).isInactive());
    // Ending it while suspended refreshes, which does nothing yet.
    processes.stop(fullEdition);
    // Registering here would put the hot keys back while the recorder is still listening, and they
    // would catch the keys being typed.
    EXPECT_TRUE(hotKeys.registered().empty());
    controller->setSuspended(false);
    controller->refresh();
    EXPECT_EQ(controller->status(ShortcutSlot{ShortcutID::captureArea, 0}), Status::active());
}

TEST(ShortcutControllerStart, FullEditionAlreadyRunningAtStart)
{
    AppSettings settings{SettingsStore::inMemory()};
    VirtualHotKeys hotKeys;
    VirtualRunningProcesses processes;
    processes.start(fullEdition);
    ShortcutController controller(settings, hotKeys, processes);
    // The constructor already looks at the running processes, so the controller is yielded without
    // any start notice, but the statuses wait for refresh().
    EXPECT_TRUE(controller.isYielded());
    EXPECT_TRUE(controller.status().isEmpty()); // applied by the first refresh
    controller.refresh();
    EXPECT_TRUE(hotKeys.registered().empty());
    EXPECT_TRUE(controller.isInactive(ShortcutID::captureArea));
    EXPECT_EQ(controller.status(ShortcutSlot{ShortcutID::startBatch, 0}), Status::none());
}

TEST(ShortcutControllerStart, PressAfterTheControllerIsGoneRunsNothing)
{
    AppSettings settings{SettingsStore::inMemory()};
    VirtualHotKeys hotKeys;
    VirtualRunningProcesses processes;
    int runs = 0;
    {
        ShortcutController controller(settings, hotKeys, processes);
        controller.setAction(ShortcutID::captureArea, [&] { ++runs; });
        controller.refresh();
    }
    // The inner scope has destroyed the controller while the hot keys and processes live on. Its
    // registration must be gone with it, or the press would call into a dead object.
    EXPECT_FALSE(hotKeys.press(altShiftCtrl4));
    processes.start(fullEdition); // no controller left to tell
    EXPECT_EQ(runs, 0);
}

TEST(ShortcutControllerStart, IdWithoutActionDoesNothing)
{
    AppSettings settings{SettingsStore::inMemory()};
    VirtualHotKeys hotKeys;
    VirtualRunningProcesses processes;
    ShortcutController controller(settings, hotKeys, processes);
    controller.refresh();
    // Registration depends on the stored combination and not on whether an action is set, so the
    // press still finds a holder.
    EXPECT_TRUE(hotKeys.press(altShiftCtrl4)); // taken, runs nothing
}
