/*
 * Checks how key equivalents are spelled for display, and how a popup menu built from a list of
 * items looks, answers keys and clicks, and goes away. The menu tests share a fixture: items()
 * supplies five entries whose callbacks append to chosen, and open() shows them and waits for the
 * window. A test then finds entries through actionNamed(), drives the menu with simulated input
 * and reads chosen to learn what was picked. The callbacks point into the fixture, so a menu must
 * not run them after its test has ended.
 */
#include <gtest/gtest.h>

#include "ui/popupmenu.h"
#include "ui/theme.h"

#include <QAction>
#include <QTest>

namespace {

struct KeyCase
{
    const char *name;
    QString key;
    Qt::KeyboardModifiers modifiers;
    const char *shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the name on a failure; without it
// a case would print as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeyEquivalents : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyEquivalents, NameKeysAsThisDesktopDoes)
{
    EXPECT_EQ(PopupMenu::keyEquivalentText(GetParam().key, GetParam().modifiers).toStdString(), GetParam().shown);
}

// A null key gives an empty text even with Ctrl held, and modifiers come out in one fixed order
// whatever the order of the flags: Ctrl, Alt, Shift, then the key in upper case.
INSTANTIATE_TEST_SUITE_P(
    All, KeyEquivalents,
    testing::Values(KeyCase{"None", QString(), Qt::ControlModifier, ""},
                    KeyCase{"CtrlN", QStringLiteral("n"), Qt::ControlModifier, "Ctrl+N"},
                    KeyCase{"AltShiftCtrl4", QStringLiteral("4"),
                            Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, "Ctrl+Alt+Shift+4"},
                    KeyCase{"SuperReturn", QStringLiteral("\r"), Qt::MetaModifier, "Super+↩"},
                    KeyCase{"Backspace", QStringLiteral("\b"), Qt::ControlModifier, "Ctrl+⌫"},
                    KeyCase{"BareKey", QStringLiteral("x"), Qt::NoModifier, "X"}),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

class PopupMenuTest : public testing::Test
{
protected:
    // The two flags after the callback are enabled and danger: Copy is enabled and plain, Split
    // here is disabled, Discard batch is enabled and dangerous.
    QList<PopupMenu::Item> items()
    {
        using PopupMenu::Item;
        return {Item::action(QStringLiteral("Copy"), [this] { chosen << QStringLiteral("Copy"); }, true, false,
                             QStringLiteral("c"), Qt::ControlModifier),
                Item::action(QStringLiteral("Split here"), [this] { chosen << QStringLiteral("Split"); }, false),
                Item::separator(),
                Item::separator(),
                Item::action(QStringLiteral("Discard batch"), [this] { chosen << QStringLiteral("Discard"); }, true, true)};
    }
    // Uses EXPECT rather than ASSERT because a fatal assertion can't leave a function that returns
    // a value; callers assert on the result instead. The QPointer turns null once the menu is
    // deleted.
    QPointer<QMenu> open()
    {
        QPointer<QMenu> menu = PopupMenu::show(items(), QPoint(100, 100));
        EXPECT_TRUE(menu);
        if (menu) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        }
        return menu;
    }
    QAction *actionNamed(QMenu *menu, const QString &prefix)
    {
        for (QAction *a : menu->actions())
            if (a->text().startsWith(prefix))
                return a;
        return nullptr;
    }

    QStringList chosen;
};

TEST_F(PopupMenuTest, EntriesComeAsGivenWithTheirStates)
{
    PopupMenuView view(items());
    const QList<QAction *> actions = view.actions();
    // Fatal, since the lines below index up to actions[4].
    ASSERT_EQ(actions.size(), 5);  // both separators kept, nothing tidied
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator() && actions[3]->isSeparator());
    EXPECT_TRUE(PopupMenuView::isDanger(actions[4]));
    EXPECT_FALSE(PopupMenuView::isDanger(actions[0]));
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
}

TEST_F(PopupMenuTest, KeyboardSkipsDisabledEntriesAndReturnChooses)
{
    QPointer<QMenu> menu = open();
    ASSERT_TRUE(menu);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), actionNamed(menu, QStringLiteral("Copy")));
    // Goes from index 0 to index 4, past the disabled entry and both separators.
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), actionNamed(menu, QStringLiteral("Discard")));
    QTest::keyClick(menu, Qt::Key_Up);
    EXPECT_EQ(menu->activeAction(), actionNamed(menu, QStringLiteral("Copy")));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Copy")});
    // Spins the event loop until the QPointer clears, so the deletion may come after the key press
    // returns.
    QTRY_VERIFY(menu.isNull());  // closed and gone
}

TEST_F(PopupMenuTest, ClickOnADisabledEntryDoesNothing)
{
    QPointer<QMenu> menu = open();
    ASSERT_TRUE(menu);
    QAction *split = actionNamed(menu, QStringLiteral("Split"));
    QTest::mouseMove(menu, menu->actionGeometry(split).center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(split).center());
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(split->isEnabled());
    if (menu) {
        QAction *discard = actionNamed(menu, QStringLiteral("Discard"));
        QTest::mouseMove(menu, menu->actionGeometry(discard).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(discard).center());
        // Holding exactly one entry also shows that the earlier click on Split added nothing.
        EXPECT_EQ(chosen, QStringList{QStringLiteral("Discard")});
    }
    if (menu)
        menu->close();
}

TEST_F(PopupMenuTest, DangerEntriesDrawInTheDangerColour)
{
    QPointer<QMenu> menu = open();
    ASSERT_TRUE(menu);
    const QImage image = menu->grab().toImage();
    // Looks for one matching pixel in the entry's rectangle. Widget coordinates serve directly as
    // pixel indexes, which needs a grab at a device pixel ratio of 1.
    auto hasDangerInk = [&](QAction *action) {
        const QRect r = menu->actionGeometry(action);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const QColor d = Theme::danger();
                // The tolerance of 8 a channel accepts nearly solid strokes and passes over the
                // blended edges of the glyphs.
                if (std::abs(c.red() - d.red()) <= 8 && std::abs(c.green() - d.green()) <= 8
                    && std::abs(c.blue() - d.blue()) <= 8)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasDangerInk(actionNamed(menu, QStringLiteral("Discard"))));
    EXPECT_FALSE(hasDangerInk(actionNamed(menu, QStringLiteral("Copy"))));
    menu->close();
}

TEST_F(PopupMenuTest, SeparatorsTakeTheirRoom)
{
    QPointer<QMenu> menu = open();
    ASSERT_TRUE(menu);
    for (QAction *a : menu->actions()) {
        EXPECT_EQ(menu->actionGeometry(a).height(),
                  a->isSeparator() ? PopupMenuView::separatorHeight : PopupMenuView::itemHeight);
    }
    menu->close();
}

TEST_F(PopupMenuTest, EmptyListShowsAnEmptyMenu)
{
    // No items still gives a real menu, not null, and it is deleted after closing like a filled
    // one.
    QPointer<QMenu> menu = PopupMenu::show({}, QPoint(10, 10));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().isEmpty());
    menu->close();
    QTRY_VERIFY(menu.isNull());
}

} // namespace
