// The settings window driven from the keyboard alone, with keys sent to the
// window's QWindow as the user types them: Tab reaches every control of each
// page and each one shows that it holds the keyboard; Esc and Ctrl+W close
// the window unless the control holding the keyboard takes the key itself.
#include "shell/settingswindow.h"

#include "app/appsettings.h"
#include "menubar/shortcutcontroller.h"
#include "menubar/shortcutrecorder.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/virtual/virtualplatform.h"
#include "platform/virtual/virtualprocesses.h"
#include "review/settings/reviewsettingsview.h"
#include "support/virtualdesktop.h"
#include "ui/themesegmented.h"
#include "windows/capturesettingsview.h"
#include "windows/generalsettingsview.h"
#include "windows/namepatterneditor.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

// What takes a click on a page: a button, picker, text field or segmented
// control, or a widget of ours that shows the pointing hand.
bool isSettingsKeysControl(const QWidget &w)
{
    if (qobject_cast<const QAbstractButton *>(&w) || qobject_cast<const QComboBox *>(&w)
        || qobject_cast<const QLineEdit *>(&w) || qobject_cast<const ThemeSegmented *>(&w))
        return true;
    return w.testAttribute(Qt::WA_SetCursor) && w.cursor().shape() == Qt::PointingHandCursor;
}

std::string settingsKeysName(const QWidget *w)
{
    if (!w)
        return "nothing";
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->accessibleName().isEmpty())
        name += QStringLiteral(" \"") + w->accessibleName() + u'"';
    else if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        name += QStringLiteral(" \"") + b->text() + u'"';
    return name.toStdString();
}

class SettingsKeys : public testing::Test
{
protected:
    SettingsKeys()
    {
        shortcuts.refresh();
        auto *general = new GeneralSettingsView(settings, platform->virtualWorkspace(), QStringLiteral("/bin/true"),
                                                QStringLiteral("/home/u"));
        auto *capture = new CaptureSettingsView(settings, shortcuts, hotKeys, platform->virtualWorkspace());
        auto *review = new ReviewSettingsView(settings);
        window = std::make_unique<SettingsWindow>(
            QList<SettingsWindow::Page>{{QStringLiteral("General"), BoardGlyph::gear, general},
                                        {QStringLiteral("Capture"), BoardGlyph::keyboard, capture},
                                        {QStringLiteral("Review"), BoardGlyph::pencil, review}});
        window->present(false);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void type(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(window->windowHandle(), Qt::Key(key), mods); }

    // The widgets Tab visits, once round from the first, in order.
    std::vector<QWidget *> tabRound()
    {
        std::vector<QWidget *> round;
        for (int i = 0; i < 400; ++i) {
            type(Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (!focus || (!round.empty() && focus == round.front()))
                break;
            round.push_back(focus);
        }
        return round;
    }

    std::unique_ptr<VirtualPlatform> platform = testsupport::makeVirtualPlatform({{Rect{0, 0, 1440, 900}}});
    AppSettings settings{SettingsStore::inMemory()};
    VirtualHotKeys hotKeys;
    VirtualRunningProcesses processes;
    ShortcutController shortcuts{settings, hotKeys, processes};
    std::unique_ptr<SettingsWindow> window;
};

class SettingsPageByKeyboard : public SettingsKeys, public testing::WithParamInterface<int>
{};

// Esc and Ctrl+W, each checked in the same places.
struct CloseKeyCase
{
    const char *name;
    int key;
    Qt::KeyboardModifiers mods;
};

void PrintTo(const CloseKeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsCloseKeys : public SettingsKeys, public testing::WithParamInterface<CloseKeyCase>
{};

} // namespace

// Every control of the page and the tab strip is reached by Tab, and each
// draws itself otherwise while it holds the keyboard.
TEST_P(SettingsPageByKeyboard, TabReachesEveryControlAndEachShowsTheKeyboardsPlace)
{
    window->showPage(GetParam());
    QApplication::processEvents();
    const std::vector<QWidget *> round = tabRound();
    ASSERT_FALSE(round.empty());

    std::map<QWidget *, QImage> focused;
    for (QWidget *w : round) {
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
        focused[w] = w->grab().toImage();
    }
    // Unfocused, on the tab strip (or, for the strip, on a control of the page).
    QWidget *pageControl = nullptr;
    for (QWidget *w : round)
        if (w != window->tabStrip() && !pageControl)
            pageControl = w;
    ASSERT_NE(pageControl, nullptr) << "Tab reaches no control of the page";
    for (QWidget *w : round) {
        QWidget *elsewhere = w == window->tabStrip() ? pageControl : window->tabStrip();
        elsewhere->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_NE(w->grab().toImage(), focused[w]) << settingsKeysName(w) << " draws no focus";
    }

    std::vector<QWidget *> controls{window->tabStrip()};
    for (QWidget *w : window->page(GetParam())->findChildren<QWidget *>())
        if (w->isVisibleTo(window.get()) && w->isEnabled() && isSettingsKeysControl(*w))
            controls.push_back(w);
    for (QWidget *control : controls)
        EXPECT_NE(std::find(round.begin(), round.end(), control), round.end()) << settingsKeysName(control) << " is never reached";
    // Tab stays on the page shown: the hidden pages are not in its way.
    for (QWidget *w : round)
        EXPECT_TRUE(w == window->tabStrip() || window->page(GetParam())->isAncestorOf(w)) << settingsKeysName(w);
}

INSTANTIATE_TEST_SUITE_P(Pages, SettingsPageByKeyboard, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 0 ? "General" : info.param == 1 ? "Capture" : "Review");
                         });

// The tab strip, reached by Tab, shows the page beside the shown one on the
// arrow keys.
TEST_F(SettingsKeys, TheArrowsOnTheTabStripShowTheNextPage)
{
    window->tabStrip()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window->currentIndex(), 0);
    type(Qt::Key_Left);
    EXPECT_EQ(window->currentIndex(), 0);
    type(Qt::Key_Right);
    EXPECT_EQ(window->currentIndex(), 1);
    EXPECT_EQ(window->tabStrip()->selectedIndex(), 1);
    type(Qt::Key_Right);
    type(Qt::Key_Right);
    EXPECT_EQ(window->currentIndex(), 2);
    type(Qt::Key_Left);
    EXPECT_EQ(window->currentIndex(), 1);
    EXPECT_TRUE(window->isVisible());
}

// Esc and Ctrl+W close the window (it is only hidden) wherever the keyboard
// is, unless what holds it takes the key: a recorder listening records
// Ctrl+W and ends on Esc, and the window stays.

TEST_P(SettingsCloseKeys, CloseTheWindowUnlessARecorderTakesThem)
{
    const CloseKeyCase &c = GetParam();
    auto *general = static_cast<GeneralSettingsView *>(window->page(0));
    const std::vector<std::pair<const char *, QWidget *>> places{
        {"the tab strip", window->tabStrip()},
        {"a segmented control", general->formatControl()},
        {"the pattern's text field", general->patternEditor()->findChild<QLineEdit *>()},
    };
    for (const auto &[where, widget] : places) {
        ASSERT_NE(widget, nullptr) << where;
        window->present(false);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        widget->setFocus(Qt::TabFocusReason);
        type(c.key, c.mods);
        EXPECT_FALSE(window->isVisible()) << c.name << " in " << where << " left the window open";
    }

    window->present(false);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->showPage(1);
    auto *capture = static_cast<CaptureSettingsView *>(window->page(1));
    ShortcutRecorder *recorder = capture->recorders(ShortcutID::captureWindow).first();
    recorder->startRecording();
    ASSERT_TRUE(recorder->isRecording());
    type(c.key, c.mods);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(recorder->isRecording());
    if (c.key == Qt::Key_W)
        EXPECT_EQ(settings.combo(ShortcutID::captureWindow, false), (KeyCombo{13, KeyCombo::Modifiers::command}));
    else
        EXPECT_EQ(settings.combo(ShortcutID::captureWindow, false), (KeyCombo{23, KeyCombo::Modifiers(14)}));
    // Then the window's own again.
    type(c.key, c.mods);
    EXPECT_FALSE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, SettingsCloseKeys,
                         testing::Values(CloseKeyCase{"Escape", Qt::Key_Escape, {}},
                                         CloseKeyCase{"CtrlW", Qt::Key_W, Qt::ControlModifier}),
                         [](const testing::TestParamInfo<CloseKeyCase> &info) { return std::string(info.param.name); });
