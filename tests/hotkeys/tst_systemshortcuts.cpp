/*
 * Checks how the desktop's own shortcuts are read and how a combination being assigned is matched
 * against them and the application's. The clash function gets the combination, the slot being
 * edited, the assigned list and the desktop list, and returns one verdict. Assigned shortcuts are
 * considered before desktop ones.
 */
#include "hotkeys/systemshortcuts.h"
#include "platform/virtual/virtualhotkeys.h"

#include <gtest/gtest.h>

using Mods = KeyCombo::Modifiers;

namespace {
const KeyCombo shiftCtrl3{20, Mods::shift | Mods::command};
const KeyCombo areaCombo{21, Mods(14)};
// Two entries share shiftCtrl3 on purpose, so that the order of the list decides which name is
// reported.
const QList<SystemShortcut> desktop{{KeyCombo{105, Mods()}, "Take a screenshot"},
                                    {shiftCtrl3, "Save a screenshot"},
                                    {shiftCtrl3, "Second holder"}};
} // namespace

TEST(SystemShortcuts, EnabledIsWhatThePlatformReadsNow)
{
    VirtualHotKeys hotKeys;
    EXPECT_TRUE(SystemShortcuts::enabled(hotKeys).isEmpty());
    hotKeys.setDesktopShortcuts(desktop);
    EXPECT_EQ(SystemShortcuts::enabled(hotKeys), desktop);
}

TEST(SystemShortcuts, TheEditedSlotDoesNotClashWithItself)
{
    const QList<std::pair<QString, KeyCombo>> assigned{{"captureArea", areaCombo}};
    // The combination is already assigned, but to the very slot being edited, so it is no clash.
    // Any other slot gets one.
    EXPECT_EQ(SystemShortcuts::clash(areaCombo, u"captureArea", assigned, desktop), ShortcutClash::none());
    EXPECT_EQ(SystemShortcuts::clash(areaCombo, u"captureWindow", assigned, desktop),
              ShortcutClash::ownShortcut("captureArea"));
}

TEST(SystemShortcuts, OwnShortcutWinsOverTheDesktop)
{
    const QList<std::pair<QString, KeyCombo>> assigned{{"captureArea", areaCombo}, {"captureScreen.2", shiftCtrl3}};
    EXPECT_EQ(SystemShortcuts::clash(shiftCtrl3, u"captureWindow", assigned, desktop),
              ShortcutClash::ownShortcut("captureScreen.2"));
    // The first desktop holder in list order names it.
    EXPECT_EQ(SystemShortcuts::clash(shiftCtrl3, u"captureScreen.2", assigned, desktop),
              ShortcutClash::system("Save a screenshot"));
    // The desktop holds key 105 without modifiers. Adding Shift makes it a different combination,
    // so nothing clashes.
    EXPECT_EQ(SystemShortcuts::clash(KeyCombo{105, Mods::shift}, u"x", assigned, desktop), ShortcutClash::none());
}

TEST(SystemShortcuts, HeldByDesktopText)
{
    EXPECT_EQ(SystemShortcuts::heldByDesktopText(shiftCtrl3, "Save a screenshot"),
              "Not active yet: the desktop still uses Ctrl+Shift+3 for Save a screenshot.");
}
