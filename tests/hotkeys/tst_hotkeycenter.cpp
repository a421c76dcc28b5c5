/*
 * Checks how a HotKeyCenter ties string ids to key combinations and actions, with VirtualHotKeys
 * playing the window system. A test registers an id, presses the combination on the virtual system
 * and reads a run counter. The answer from press or deliver tells whether a handler took the key,
 * so tests look at both the answer and the counter. Between the two sides a key is known by the
 * centre's signature plus a number given at registration, which lets several centres share one
 * system.
 */
#include "hotkeys/hotkeycenter.h"
#include "platform/virtual/virtualhotkeys.h"

#include <gtest/gtest.h>

#include <set>

using Mods = KeyCombo::Modifiers;

namespace {

const KeyCombo area{21, Mods(14)};
const KeyCombo screen{20, Mods(14)};
const KeyCombo ctrlLeft{123, Mods::command};

// The order of the members matters: shortcuts is built on system and is destroyed before it, so
// the centre can still give its keys back.
class HotKeyCenterTest : public testing::Test
{
protected:
    VirtualHotKeys system;
    HotKeyCenter shortcuts{system, HotKeyCenter::signatureOf("tobr")};
    int areaRuns = 0;
    int screenRuns = 0;
};

} // namespace

TEST(HotKeyCenterSignature, FourCharactersMostSignificantFirst)
{
    // The bytes of t, o, b and r are 74, 6F, 62 and 72 in hex, and the first character lands in
    // the highest byte.
    EXPECT_EQ(HotKeyCenter::signatureOf("tobr"), 0x746F6272u);
    EXPECT_EQ(HotKeyCenter::signatureOf("tbdt"), 0x74626474u);
}

TEST_F(HotKeyCenterTest, SecondRegistrationOfAnIdReplacesTheFirst)
{
    EXPECT_EQ(shortcuts.registerHotKey("captureArea", area, [&] { ++areaRuns; }),
              HotKeyCenter::Registration::active());
    const auto first = shortcuts.registration("captureArea");
    EXPECT_EQ(shortcuts.registerHotKey("captureArea", screen, [&] { ++screenRuns; }),
              HotKeyCenter::Registration::active());
    const auto second = shortcuts.registration("captureArea");
    ASSERT_TRUE(first && second);
    // A replacement takes the next number instead of inheriting the old one, so an event still
    // carrying the old number cannot run the new action.
    EXPECT_EQ(second->first, first->first + 1);
    EXPECT_EQ(second->second, screen);

    EXPECT_FALSE(system.press(area));
    EXPECT_TRUE(system.press(screen));
    EXPECT_EQ(areaRuns, 0);
    EXPECT_EQ(screenRuns, 1);
    // The replaced combination must also be released in the system, not just forgotten by the
    // centre.
    EXPECT_EQ(system.registered().size(), 1u);
}

TEST_F(HotKeyCenterTest, NoComboLeavesTheIdWithoutAHotKey)
{
    ASSERT_TRUE(shortcuts.registerHotKey("captureArea", area, [&] { ++areaRuns; }).isActive);
    // Having no combination counts as success, yet it still drops the one registered before.
    EXPECT_EQ(shortcuts.registerHotKey("captureArea", std::nullopt, [&] { ++areaRuns; }),
              HotKeyCenter::Registration::active());
    EXPECT_FALSE(shortcuts.registration("captureArea"));
    EXPECT_FALSE(system.press(area));
    EXPECT_EQ(areaRuns, 0);
}

TEST_F(HotKeyCenterTest, NoComboInstallsNoHandler)
{
    EXPECT_TRUE(shortcuts.registerHotKey("startBatch", std::nullopt, {}).isActive);
    // The handler is not installed merely because an id was passed in; without a key there is
    // nothing to listen for.
    EXPECT_FALSE(shortcuts.hasHandler());
}

TEST_F(HotKeyCenterTest, RefusedComboLeavesTheIdWithoutAHotKey)
{
    ASSERT_TRUE(shortcuts.registerHotKey("captureArea", area, [&] { ++areaRuns; }).isActive);
    // Remembered to show that a refused registration does not use up a number.
    const std::uint32_t next = shortcuts.nextNumber();
    system.setHeldElsewhere({screen});
    EXPECT_EQ(shortcuts.registerHotKey("captureArea", screen, [&] { ++screenRuns; }),
              HotKeyCenter::Registration::failed(HotKeyStatus::takenByAnotherClient));
    EXPECT_FALSE(shortcuts.registration("captureArea"));
    EXPECT_EQ(shortcuts.nextNumber(), next);
    // The old combination is gone too: a refusal does not fall back to what the id had before.
    EXPECT_FALSE(system.press(area));
    EXPECT_TRUE(system.registered().empty());
}

TEST_F(HotKeyCenterTest, KeyWithoutPositionIsRefused)
{
    // The key code 300 is refused as invalid, a different status from a combination that somebody
    // else holds.
    const auto r = shortcuts.registerHotKey("captureArea", KeyCombo{300, Mods::command}, {});
    EXPECT_EQ(r, HotKeyCenter::Registration::failed(HotKeyStatus::invalid));
}

TEST_F(HotKeyCenterTest, AfterUnregisterAllPressesRunNothingAndNewRegistrationsWork)
{
    ASSERT_TRUE(shortcuts.registerHotKey("captureArea", area, [&] { ++areaRuns; }).isActive);
    ASSERT_TRUE(shortcuts.registerHotKey("captureScreen", screen, [&] { ++screenRuns; }).isActive);
    shortcuts.unregisterAll();
    EXPECT_FALSE(system.press(area));
    EXPECT_FALSE(system.press(screen));
    EXPECT_TRUE(system.registered().empty());

    // The two registrations above took numbers 1 and 2, so this one gets 3 even though both were
    // removed.
    ASSERT_TRUE(shortcuts.registerHotKey("captureArea", area, [&] { ++areaRuns; }).isActive);
    EXPECT_TRUE(system.press(area));
    // One handler: a second one would run the action twice or answer twice.
    EXPECT_EQ(areaRuns, 1);
    EXPECT_EQ(screenRuns, 0);
    // Numbers are not reused.
    EXPECT_EQ(shortcuts.registration("captureArea")->first, 3u);
}

TEST_F(HotKeyCenterTest, NumbersNeverRepeat)
{
    // insert reports false in its second member when the number was already seen.
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(shortcuts.registerHotKey("captureArea", area, {}).isActive);
        EXPECT_TRUE(seen.insert(shortcuts.registration("captureArea")->first).second);
        // Even rounds remove the single id and odd rounds remove everything, so neither way of
        // unregistering may reset the counter.
        if (i % 2)
            shortcuts.unregisterAll();
        else
            shortcuts.unregisterHotKey("captureArea");
    }
}

TEST_F(HotKeyCenterTest, PressForAnotherCentreReachesIt)
{
    HotKeyCenter dockKeys(system, HotKeyCenter::signatureOf("tbdt"));
    HotKeyCenter previewKeys(system, HotKeyCenter::signatureOf("tbpv"));
    int docked = 0, previewed = 0;
    // The global shortcuts install their handler first.
    ASSERT_TRUE(shortcuts.registerHotKey("captureArea", area, [&] { ++areaRuns; }).isActive);
    // This handler is installed after the one of shortcuts, so a press of ctrlLeft has to get past
    // a centre that does not own it.
    ASSERT_TRUE(dockKeys.registerHotKey("left", ctrlLeft, [&] { ++docked; }).isActive);
    ASSERT_TRUE(previewKeys.registerHotKey("space", KeyCombo{49, Mods()}, [&] { ++previewed; }).isActive);
    // Both centres hand out number 1; only the signature tells them apart.
    EXPECT_EQ(dockKeys.registration("left")->first, 1u);

    EXPECT_TRUE(system.press(ctrlLeft));
    EXPECT_EQ(docked, 1);
    EXPECT_EQ(areaRuns, 0);
    // Delivers the id directly, without a combination, to show that signature and number are
    // enough to find the action.
    EXPECT_TRUE(system.deliver(HotKeyId{HotKeyCenter::signatureOf("tbpv"), 1}));
    EXPECT_EQ(previewed, 1);
    EXPECT_TRUE(system.press(area));
    EXPECT_EQ(areaRuns, 1);
    EXPECT_EQ(docked, 1);
}

TEST_F(HotKeyCenterTest, UnknownOrStaleIdsRunNothing)
{
    ASSERT_TRUE(shortcuts.registerHotKey("captureArea", area, [&] { ++areaRuns; }).isActive);
    // Number 1 is live here but the signature belongs to another centre. The next line has the
    // right signature with a number not handed out.
    EXPECT_FALSE(shortcuts.handle(HotKeyId{HotKeyCenter::signatureOf("tbdt"), 1}));
    EXPECT_FALSE(shortcuts.handle(HotKeyId{shortcuts.signature(), 99}));
    shortcuts.unregisterHotKey("captureArea");
    // Number 1 was valid until the line above, so a late event for it must find nothing.
    EXPECT_FALSE(system.deliver(HotKeyId{shortcuts.signature(), 1}));
    EXPECT_EQ(areaRuns, 0);
}

TEST_F(HotKeyCenterTest, ActionMayReplaceItsOwnRegistration)
{
    // The action replaces the registration it is running from. The centre has to survive that, and
    // the new combination must work straight afterwards.
    ASSERT_TRUE(shortcuts.registerHotKey("captureArea", area, [&] {
        ++areaRuns;
        (void)shortcuts.registerHotKey("captureArea", screen, [&] { ++screenRuns; });
    }).isActive);
    EXPECT_TRUE(system.press(area));
    EXPECT_TRUE(system.press(screen));
    EXPECT_EQ(areaRuns, 1);
    EXPECT_EQ(screenRuns, 1);
}

TEST_F(HotKeyCenterTest, SameComboTwiceInOneProcessFailsTheSecond)
{
    ASSERT_TRUE(shortcuts.registerHotKey("captureArea", area, {}).isActive);
    // The status is alreadyRegistered, not takenByAnotherClient, because the holder is this same
    // process.
    EXPECT_EQ(shortcuts.registerHotKey("captureArea.2", area, {}),
              HotKeyCenter::Registration::failed(HotKeyStatus::alreadyRegistered));
}

TEST(HotKeyCenterLifetime, DestroyedCentreGivesItsHotKeysBack)
{
    VirtualHotKeys system;
    {
        HotKeyCenter c(system, HotKeyCenter::signatureOf("tobr"));
        ASSERT_TRUE(c.registerHotKey("captureArea", area, {}).isActive);
    }
    // system outlives the centre, so it can show that the key was released and that no handler
    // answers any more.
    EXPECT_TRUE(system.registered().empty());
    EXPECT_FALSE(system.deliver(HotKeyId{HotKeyCenter::signatureOf("tobr"), 1}));
}
