/*
 * Drives the capture settings page, its key and shortcut recorders and its pointer preview, and
 * checks what they store, show and announce. CapturePage builds the page over virtual hot keys,
 * processes and a workspace, so results can be read back from the stored settings, the beep count
 * and the registered hot keys. Input takes two routes: press() hands a key straight to the
 * recorder, while AdjustKeyByKeyboard sends keys to the window and lets focus decide who gets
 * them. Animations and Motion's workspace are shared by the whole process, so tests must put them
 * back.
 */
#include "windows/capturesettingsview.h"

#include "app/animations.h"
#include "app/notices.h"
#include "menubar/shortcutcontroller.h"
#include "menubar/shortcutrecorder.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/virtual/virtualprocesses.h"
#include "settingsfixture.h"
#include "ui/buttons.h"
#include "ui/motion.h"
#include "ui/settingskit.h"
#include "ui/themesegmented.h"
#include "windows/adjustkeyrecorder.h"
#include "windows/pointerpreview.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <functional>

namespace {

class CapturePage : public testing::Test
{
protected:
    // Members are destroyed in reverse order, so the settings, hot keys and processes outlive the
    // shortcuts and the page built on them. Keep that order when adding members.
    testsupport::SettingsFixture fx;
    VirtualHotKeys hotKeys;
    VirtualRunningProcesses processes;
    std::unique_ptr<ShortcutController> shortcuts;
    std::unique_ptr<CaptureSettingsView> page;

    CapturePage()
    {
        // Motion is pointed at a workspace that lives inside fx, so the destructor has to set it
        // back to null before fx goes.
        Motion::useWorkspace(&fx.workspace());
        shortcuts = std::make_unique<ShortcutController>(*fx.settings, hotKeys, processes);
        shortcuts->refresh();
        page = std::make_unique<CaptureSettingsView>(*fx.settings, *shortcuts, hotKeys, fx.workspace());
        page->setAvailableHeightSource([] { return std::optional<qreal>(3000); });
        page->show();
        // Handles the events that show() left in the queue, so tests measure positions and send
        // clicks on a page that is laid out.
        QApplication::processEvents();
    }
    ~CapturePage() override
    {
        // The page goes first, while Motion still has its workspace and the objects the page was
        // built on still exist.
        page.reset();
        Motion::useWorkspace(nullptr);
        // A test may leave animations off, as TheLabelSwitchesDriveThePreview does; this line
        // turns them on again for the tests that follow.
        setAnimationsEnabled(true);
    }

    // Where a widget starts, measured from the page column's leading edge.
    [[nodiscard]] int columnX(const QWidget *w) const { return w->mapTo(page->content(), QPoint(0, 0)).x() - 24; }
    // The pointer is dereferenced without a check, so the page must have created its recorder by
    // the time its constructor returns.
    [[nodiscard]] AdjustKeyRecorder &recorder() const { return *page->adjustKeyRecorder(); }

    // Calls the recorder's handler directly, so the result depends on neither focus nor an active
    // window. What Qt does with a key before a widget sees it is tested through
    // AdjustKeyByKeyboard::type instead.
    void press(int key, const QString &text = {}, Qt::KeyboardModifiers mods = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        recorder().handleKey(event);
    }
};

} // namespace

TEST_F(CapturePage, TheShortcutTableLinesUpWithTheRecorders)
{
    ASSERT_EQ(page->headerLabels().size(), 2);
    EXPECT_EQ(page->headerLabels()[0]->text(), "Shortcut");
    EXPECT_EQ(page->headerLabels()[1]->text(), "Second shortcut");
    EXPECT_EQ(page->shortcutNote()->text(), "Both work. The menu shows the first. A key pair cannot be used twice.");
    // The first header, the note and the first recorders share one left edge, which puts the
    // header exactly over its column. Both a two-slot row and the one-slot row are measured.
    EXPECT_EQ(columnX(page->headerLabels()[0]), CaptureSettingsView::contentIndent);
    EXPECT_EQ(columnX(page->shortcutNote()), CaptureSettingsView::contentIndent);
    EXPECT_EQ(columnX(page->recorders(ShortcutID::captureArea)[0]), CaptureSettingsView::contentIndent);
    EXPECT_EQ(columnX(page->recorders(ShortcutID::startBatch)[0]), CaptureSettingsView::contentIndent);

    QStringList titles;
    for (SettingsRow *row : page->shortcutRows())
        titles << row->label()->text();
    EXPECT_EQ(titles, (QStringList{"Capture area", "Capture window", "Capture screen", "Show tray", "Start batch"}));
    for (ShortcutID id : {ShortcutID::captureArea, ShortcutID::captureWindow, ShortcutID::captureScreen,
                          ShortcutID::showTray})
        EXPECT_EQ(page->recorders(id).size(), 2);
    ASSERT_EQ(page->recorders(ShortcutID::startBatch).size(), 1);
    // Slots count from 0, so the second recorder in a row carries index 1.
    EXPECT_EQ(page->recorders(ShortcutID::showTray)[1]->shortcutSlot(), (ShortcutSlot{ShortcutID::showTray, 1}));
    EXPECT_EQ(page->pageChildren().size(), 18);  // the header, 5 shortcut rows, the note, a divider, ...
}

TEST_F(CapturePage, TheIdleGapMenuShowsAndStoresSeconds)
{
    QComboBox *picker = page->idleGapPicker();
    QStringList items;
    for (int i = 0; i < picker->count(); ++i)
        items << picker->itemText(i);
    EXPECT_EQ(items, (QStringList{"10 minutes", "30 minutes", "1 hour", "2 hours", "Never"}));
    EXPECT_EQ(picker->currentText(), "30 minutes");
    // A combo box emits activated only when the user picks an item, so the test emits it by hand
    // with the item's index. Index 4 is "Never", stored as 0; index 3 is "2 hours", stored as 2 *
    // 60 * 60 = 7200 seconds.
    emit picker->activated(4);
    EXPECT_EQ(fx.stored().value("idleGap"), QJsonValue(0));
    emit picker->activated(3);
    EXPECT_EQ(fx.stored().value("idleGap"), QJsonValue(7200));
    // The other direction: a change made in the settings, not through the picker, must show in the
    // picker too.
    fx.settings->setIdleGap(IdleGap::tenMinutes);
    EXPECT_EQ(picker->currentText(), "10 minutes");
}

TEST_F(CapturePage, ShowInCapturesWritesAndPostsOnce)
{
    int posted = 0;
    // Notices::instance() outlives the test, so the connection is tied to context. Declared after
    // posted, context is destroyed first, and no later notice can reach a counter that is gone.
    QObject context;
    QObject::connect(&Notices::instance(), &Notices::captureVisibilityPosted, &context, [&] { ++posted; });
    page->showInCapturesSwitch()->toggle()->click();
    EXPECT_EQ(fx.stored().value("showInCaptures"), QJsonValue(true));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(page->showInCapturesSwitch()->title(), "Show in captures and screen sharing");
}

TEST_F(CapturePage, SwitchesAndSegmentsWriteTheirSettings)
{
    page->shadowSwitch()->toggle()->click();
    page->pointerSwitch()->toggle()->click();
    // Segments count from 0, so rectangle 3 is "Cross" and rectangle 2 of the loupe control is
    // "Press M", in the order of the titles checked below. Clicking the centre of the rectangle
    // goes through the control's own mouse handling.
    QTest::mouseClick(page->crosshairControl(), Qt::LeftButton, {},
                      page->crosshairControl()->segmentRects()[3].center().toPoint());
    QTest::mouseClick(page->loupeControl(), Qt::LeftButton, {},
                      page->loupeControl()->segmentRects()[2].center().toPoint());
    page->positionSwitch()->toggle()->click();
    const auto reread = fx.reread();
    EXPECT_FALSE(reread->includeWindowShadow());
    EXPECT_TRUE(reread->includePointer());
    EXPECT_EQ(reread->crosshair(), CrosshairStyleKind::cross);
    EXPECT_EQ(reread->loupeMode(), LoupeMode::toggleWithM);
    EXPECT_FALSE(reread->showPositionRow());
    EXPECT_EQ(page->crosshairControl()->titles(), (QStringList{"White", "Grey", "Handle", "Cross"}));
    EXPECT_EQ(page->loupeControl()->titles(), (QStringList{"Always", "Hold M", "Press M"}));
    // The position switch must reach the preview as well as the stored settings.
    EXPECT_FALSE(page->pointerPreview()->position());
}

// One key press and its expected result: key, text and mods make up the event, code and label
// describe the key to be stored. The TakenKey cases leave the last two at 0 and empty, because a
// refused key stores nothing and that test does not read them.
struct AdjustKeyCase
{
    const char *name;
    int key;
    const char *text;
    Qt::KeyboardModifiers mods;
    quint16 code;
    const char *label;
};

class AcceptedKey : public CapturePage, public testing::WithParamInterface<AdjustKeyCase> {};

TEST_P(AcceptedKey, IsStoredWithItsCodeAndLabel)
{
    recorder().startRecording();
    press(GetParam().key, QString::fromUtf8(GetParam().text), GetParam().mods);
    const QString label = QString::fromUtf8(GetParam().label);
    EXPECT_EQ(fx.settings->adjustKey(), AdjustKey::key(GetParam().code, label));
    // An ordinary key is stored as an object under "key" that holds its code and label. Alt has
    // another shape, shown in AltGoingDownChoosesAlt.
    EXPECT_EQ(fx.stored().value("adjustKey").toObject(),
              (QJsonObject{{"key", QJsonObject{{"code", GetParam().code}, {"label", label}}}}));
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_EQ(recorder().fieldText(), label);
    EXPECT_EQ(fx.workspace().beepCount(), 0);
}

// The label is the typed text in upper case, not the name of the Qt key: "k" and "K" both give
// "K", and "ß", typed here on Key_Minus, grows to "SS". A capital from Caps Lock comes without
// ShiftModifier and is accepted, unlike shiftA in the refused cases. The keypad modifier matters
// too: a 5 with it is stored with code 87, while a 5 without it is refused.
INSTANTIATE_TEST_SUITE_P(
    Keys, AcceptedKey,
    testing::Values(AdjustKeyCase{"k", Qt::Key_K, "k", {}, 40, "K"}, AdjustKeyCase{"capsLockK", Qt::Key_K, "K", {}, 40, "K"},
                    AdjustKeyCase{"sharpS", Qt::Key_Minus, "ß", {}, 27, "SS"},
                    AdjustKeyCase{"keypadFive", Qt::Key_5, "5", Qt::KeypadModifier, 87, "5"},
                    AdjustKeyCase{"f", Qt::Key_F, "f", {}, 3, "F"}),
    [](const auto &info) { return std::string(info.param.name); });

class TakenKey : public CapturePage, public testing::WithParamInterface<AdjustKeyCase> {};

TEST_P(TakenKey, IsRefusedWithTheMessageAndTheBeep)
{
    // Stores K first, since the default is Alt: the last check can then tell that a refused key
    // left the user's own choice alone, not merely that the default is in place.
    fx.settings->setAdjustKey(AdjustKey::key(40, QStringLiteral("K")));
    recorder().startRecording();
    press(GetParam().key, QString::fromUtf8(GetParam().text), GetParam().mods);
    EXPECT_EQ(recorder().problem(), AdjustKeyRecorder::takenText());
    EXPECT_TRUE(recorder().note()->isVisible());
    EXPECT_EQ(fx.workspace().beepCount(), 1);
    // A refusal does not end the recording, so the next key can still be accepted.
    EXPECT_TRUE(recorder().isRecording());
    EXPECT_EQ(fx.settings->adjustKey(), AdjustKey::key(40, QStringLiteral("K")));
}

// Refused are single keys such as N, M, R, the arrows and the plain digits, and also letters
// pressed with Ctrl or Shift. With Num Lock off the keypad's 5 arrives as Key_Clear without text,
// so it is refused although keypadFive is accepted above.
INSTANTIATE_TEST_SUITE_P(
    Keys, TakenKey,
    testing::Values(AdjustKeyCase{"n", Qt::Key_N, "n", {}, 0, ""}, AdjustKeyCase{"m", Qt::Key_M, "m", {}, 0, ""},
                    AdjustKeyCase{"r", Qt::Key_R, "r", {}, 0, ""}, AdjustKeyCase{"space", Qt::Key_Space, " ", {}, 0, ""},
                    AdjustKeyCase{"tab", Qt::Key_Tab, "\t", {}, 0, ""}, AdjustKeyCase{"ret", Qt::Key_Return, "\r", {}, 0, ""},
                    AdjustKeyCase{"keypadEnter", Qt::Key_Enter, "\r", Qt::KeypadModifier, 0, ""},
                    AdjustKeyCase{"left", Qt::Key_Left, "", {}, 0, ""}, AdjustKeyCase{"right", Qt::Key_Right, "", {}, 0, ""},
                    AdjustKeyCase{"up", Qt::Key_Up, "", {}, 0, ""}, AdjustKeyCase{"down", Qt::Key_Down, "", {}, 0, ""},
                    AdjustKeyCase{"zero", Qt::Key_0, "0", {}, 0, ""}, AdjustKeyCase{"one", Qt::Key_1, "1", {}, 0, ""},
                    AdjustKeyCase{"two", Qt::Key_2, "2", {}, 0, ""}, AdjustKeyCase{"three", Qt::Key_3, "3", {}, 0, ""},
                    AdjustKeyCase{"four", Qt::Key_4, "4", {}, 0, ""}, AdjustKeyCase{"five", Qt::Key_5, "5", {}, 0, ""},
                    AdjustKeyCase{"six", Qt::Key_6, "6", {}, 0, ""}, AdjustKeyCase{"seven", Qt::Key_7, "7", {}, 0, ""},
                    AdjustKeyCase{"eight", Qt::Key_8, "8", {}, 0, ""}, AdjustKeyCase{"nine", Qt::Key_9, "9", {}, 0, ""},
                    AdjustKeyCase{"backspace", Qt::Key_Backspace, "\b", {}, 0, ""},
                    AdjustKeyCase{"ctrlW", Qt::Key_W, "\x17", Qt::ControlModifier, 0, ""},
                    AdjustKeyCase{"shiftA", Qt::Key_A, "A", Qt::ShiftModifier, 0, ""},
                    AdjustKeyCase{"keypadFiveNumLockOff", Qt::Key_Clear, "", Qt::KeypadModifier, 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CapturePage, AnAcceptedKeyClearsTheMessageAndEscKeepsBoth)
{
    recorder().startRecording();
    press(Qt::Key_N, QStringLiteral("n"));
    // Stops here if N left no message, because the checks after K would then pass without anything
    // having been cleared.
    ASSERT_FALSE(recorder().problem().isEmpty());
    press(Qt::Key_K, QStringLiteral("k"));
    EXPECT_TRUE(recorder().problem().isEmpty());
    EXPECT_FALSE(recorder().note()->isVisible());

    // Second round: M is refused, then Esc ends the recording without choosing. The message from M
    // and the K accepted above must both remain.
    recorder().startRecording();
    press(Qt::Key_M, QStringLiteral("m"));
    press(Qt::Key_Escape, QStringLiteral("\x1b"));
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_EQ(recorder().problem(), AdjustKeyRecorder::takenText());
    EXPECT_EQ(fx.settings->adjustKey(), AdjustKey::key(40, QStringLiteral("K")));
}

TEST_F(CapturePage, AltGoingDownChoosesAlt)
{
    fx.settings->setAdjustKey(AdjustKey::key(40, QStringLiteral("K")));
    recorder().startRecording();
    QApplication::processEvents();
    // Alt is chosen by its press alone, with no release and no second key. The event goes to the
    // capture widget rather than to press(), so the widget's own event handling is covered as
    // well.
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(recorder().captureWidget(), &alt);
    // Alt is stored under "option" with an empty object, as it has no code or label to keep.
    EXPECT_EQ(fx.stored().value("adjustKey").toObject(), (QJsonObject{{"option", QJsonObject{}}}));
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_EQ(recorder().fieldText(), "Alt");
    // Other modifiers alone decide nothing.
    recorder().startRecording();
    recorder().handleFlags(Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(recorder().isRecording());
}

TEST_F(CapturePage, UseAltShowsOnlyForAnOrdinaryKeyWhileNotRecording)
{
    EXPECT_FALSE(recorder().useOptionButton()->isVisible());  // the default, Alt
    EXPECT_EQ(recorder().useOptionButton()->text(), "Use Alt");
    fx.settings->setAdjustKey(AdjustKey::function());
    EXPECT_FALSE(recorder().useOptionButton()->isVisible());
    EXPECT_EQ(recorder().fieldText(), "Alt");  // fn acts and shows as Alt
    fx.settings->setAdjustKey(AdjustKey::key(40, QStringLiteral("K")));
    // K is an ordinary key, so there is now something to switch back from and the button appears.
    // Recording hides it again.
    EXPECT_TRUE(recorder().useOptionButton()->isVisible());
    recorder().startRecording();
    EXPECT_FALSE(recorder().useOptionButton()->isVisible());
    press(Qt::Key_Escape, QStringLiteral("\x1b"));
    // Esc left K stored and ended the recording, so the button is visible again and the click can
    // land on it. Choosing Alt then hides it once more.
    QTest::mouseClick(recorder().useOptionButton(), Qt::LeftButton);
    EXPECT_EQ(fx.settings->adjustKey(), AdjustKey::option());
    EXPECT_FALSE(recorder().useOptionButton()->isVisible());
}

// The capture widget takes the keyboard one turn after the click, keeps the
// window's shortcuts from firing, and lets go when recording ends.
TEST_F(CapturePage, TheCaptureWidgetHoldsTheKeyboardWhileRecording)
{
    page->activateWindow();
    // activateWindow only asks the window system, which may answer later. Setting the active
    // window in Qt as well makes the focus checks below meaningful at once.
    QApplication::setActiveWindow(page.get());
    int closes = 0;
    auto *close = new QAction(page.get());
    close->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    // A window shortcut fires on Ctrl+W whenever the page's window is active, unless the widget
    // with the focus claims the key first. The closes counter shows whether that claim worked.
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, [&] { ++closes; });
    page->addAction(close);

    recorder().startRecording();
    press(Qt::Key_N, QStringLiteral("n"));
    // N has left a message. A click on the field during a recording clears it and shows the prompt
    // again, without ending the recording.
    QTest::mouseClick(recorder().keyField(), Qt::LeftButton);
    EXPECT_TRUE(recorder().problem().isEmpty());
    EXPECT_EQ(recorder().fieldText(), "Press Alt or a key…");
    EXPECT_FALSE(recorder().captureWidget()->hasFocus());
    QApplication::processEvents();
    EXPECT_TRUE(recorder().captureWidget()->hasFocus());

    QTest::keyClick(recorder().captureWidget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 0);
    // Ctrl+W arrived at the recorder as a key press and was refused like any other taken key, so
    // it was neither lost nor acted on by the window.
    EXPECT_EQ(recorder().problem(), AdjustKeyRecorder::takenText());
    EXPECT_TRUE(recorder().isRecording());

    QTest::keyClick(recorder().captureWidget(), Qt::Key_K, {});
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_EQ(fx.settings->adjustKey(), AdjustKey::key(40, QStringLiteral("K")));
    EXPECT_FALSE(recorder().captureWidget()->hasFocus());
}

namespace {

// Paints the preview at one image pixel per logical pixel, so the coordinates in the tests are the
// widget's own on any screen scale. The transparent fill gives known values where the preview
// paints nothing.
QImage render(PointerPreview &preview)
{
    QImage image(PointerPreview::frameSize, QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    preview.render(&image);
    return image;
}

// Compares red, green and blue one by one and ignores alpha; the limit itself still passes. With
// the default of 3, an expected red of 58 accepts 55 to 61.
bool near(QRgb pixel, const QColor &expected, int tolerance = 3)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
           && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// QList::value gives a default Row when the index is out of range, so a missing row shows up as an
// empty list in a failed comparison and not as a bad access.
QStringList partsOf(const QList<PointerPreview::Row> &rows, int index)
{
    return rows.value(index).parts;
}

} // namespace

TEST(PointerPreview, DrawsTheCrosshairAndTheLoupe)
{
    // Both labels start off, so rows() is empty until a setter turns one on.
    PointerPreview preview(false, false);
    EXPECT_EQ(preview.size(), QSize(216, 150));
    const QImage image = render(preview);
    const QColor backdrop(58, 65, 82);
    EXPECT_TRUE(near(image.pixel(5, 140), backdrop));
    // The crosshair's middle is at (27, 21). White is expected there and 5 pixels to its left and
    // above it, while the pixel directly beside it shows the backdrop: the arms stop short of the
    // middle.
    EXPECT_TRUE(near(image.pixel(22, 21), Qt::white));
    EXPECT_TRUE(near(image.pixel(26, 21), backdrop));
    EXPECT_TRUE(near(image.pixel(27, 21), Qt::white));
    EXPECT_TRUE(near(image.pixel(27, 16), Qt::white));
    // Column 108 is half of the 216 pixel width, the centre line that RowsStandUnderTheLoupe
    // measures the rows against.
    EXPECT_TRUE(near(image.pixel(108, 59), QColor(75, 107, 176)));
    EXPECT_TRUE(near(image.pixel(101, 52), QColor(242, 242, 242)));
    EXPECT_TRUE(near(image.pixel(108, 120), backdrop));  // no rows
    EXPECT_TRUE(preview.rows().isEmpty());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&preview);
    ASSERT_NE(iface, nullptr);
    // The preview is only a picture, so it reports itself as invisible and without a role to
    // assistive tools. The interface is owned by Qt and must not be deleted here.
    EXPECT_TRUE(iface->state().invisible);
    EXPECT_EQ(iface->role(), QAccessible::NoRole);
}

TEST(PointerPreview, RowsStandUnderTheLoupe)
{
    // With animations off a change lands at once, so rows() can be read straight after a setter.
    setAnimationsEnabled(false);
    PointerPreview preview(false, false);
    preview.setKeyHint(true);
    QList<PointerPreview::Row> rows = preview.rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].rect.top(), 92);
    EXPECT_EQ(rows[0].rect.height(), 14);
    EXPECT_EQ(partsOf(rows, 0), (QStringList{"←", "→", "↑", "↓", "1 px ·", "Shift", "10 px"}));
    EXPECT_NEAR(rows[0].rect.center().x(), 108, 0.01);

    // The position row takes the first place although it was turned on last. The key hints move
    // down by one row height and a gap of 4: 92 + 14 + 4 = 110.
    preview.setPosition(true);
    rows = preview.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].rect.top(), 92);
    // Both parts name one point at a scale of 2: 947 * 2 = 1894 and 351 * 2 = 702.
    EXPECT_EQ(partsOf(rows, 0), (QStringList{"947, 351 pt", "1894, 702 px"}));
    EXPECT_EQ(rows[1].rect.top(), 110);
    const QImage image = render(preview);
    // Samples the first row at half its height, 92 + 14 / 2 = 99, and 2 pixels in from its left
    // edge.
    EXPECT_TRUE(near(image.pixel(int(rows[0].rect.left()) + 2, 99), QColor(8, 9, 11), 12));  // the row's dark fill
    // This test has no fixture to turn animations back on, so it must do so itself.
    setAnimationsEnabled(true);
}

TEST(PointerPreview, AnimatesOnlyWhileMotionIsAllowed)
{
    // Declared before the preview, so it outlives it. Motion's pointer is cleared on the last
    // line, before the workspace goes out of scope.
    VirtualWorkspace workspace;
    Motion::useWorkspace(&workspace);
    PointerPreview preview(false, false);
    preview.setPosition(true);
    // Straight after the setter the row may be absent or still partly transparent; either shows
    // that it did not jump to its end state.
    EXPECT_TRUE(preview.rows().isEmpty() || preview.rows()[0].opacity < 1);  // on its way in
    // Waits with the event loop running, which the animation needs to move on, and gives up after
    // 3000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.rows().size() == 1 && preview.rows()[0].rect.top() == 92.0; }, 3000));
    EXPECT_EQ(preview.rows().value(0).rect.top(), 92);

    // Reduced motion and setAnimationsEnabled(false) are tried one at a time, the first being
    // taken back before the second is set. Each must be enough by itself to make a change land at
    // once.
    workspace.setReduceMotion(true);
    preview.setPosition(false);
    EXPECT_TRUE(preview.rows().isEmpty());
    workspace.setReduceMotion(false);
    setAnimationsEnabled(false);
    preview.setKeyHint(true);
    EXPECT_EQ(preview.rows().value(0).rect.top(), 92);
    EXPECT_EQ(preview.rows().value(0).opacity, 1);
    setAnimationsEnabled(true);
    Motion::useWorkspace(nullptr);
}

TEST_F(CapturePage, TheLabelSwitchesDriveThePreview)
{
    setAnimationsEnabled(false);
    page->keyHintSwitch()->toggle()->click();
    EXPECT_FALSE(fx.settings->showKeyHintRow());
    EXPECT_FALSE(page->pointerPreview()->keyHint());
    // Both labels are on by default, so one click on the key hint switch leaves a single row, the
    // position.
    ASSERT_EQ(page->pointerPreview()->rows().size(), 1);
    EXPECT_EQ(page->positionSwitch()->title(), "Position");
    EXPECT_EQ(page->keyHintSwitch()->title(), "Key hints");
    // The switches' container is 150 high, the same as the preview, so the two match in height.
    EXPECT_EQ(page->positionSwitch()->parentWidget()->size(), QSize(172, 150));
}

// Keys as the user types them: sent to the page's window, so the window's
// own handling (focus moves on Tab, shortcuts) sees them first.
namespace {

class AdjustKeyByKeyboard : public CapturePage
{
protected:
    AdjustKeyByKeyboard()
    {
        page->activateWindow();
        // Keys sent to a window that is not active would not reach the focus widget. This is an
        // EXPECT because gtest's ASSERT macros return from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
    [[nodiscard]] QWindow *window() const { return page->windowHandle(); }
    void type(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(window(), Qt::Key(key), mods); }
    // The turn after which the capture widget holds the keyboard.
    static void settle() { QApplication::processEvents(); }
    // Starts recording with a click on the field, through the application.
    void clickField()
    {
        QTest::mouseClick(recorder().keyField(), Qt::LeftButton, {}, recorder().keyField()->rect().center());
        settle();
        // A failed ASSERT leaves only this helper; the calling test carries on after it.
        ASSERT_TRUE(recorder().isRecording());
        ASSERT_TRUE(recorder().captureWidget()->hasFocus());
    }
};

} // namespace

TEST_F(AdjustKeyByKeyboard, TabReachesTheFieldAndEveryKeyGoesToItWhileItRecords)
{
    fx.settings->setAdjustKey(AdjustKey::key(40, QStringLiteral("K")));
    page->setFocus();
    // Tab on from the page until the field holds the keyboard; the bound only
    // stops a loop that would never reach it.
    for (int i = 0; i < 100 && QApplication::focusWidget() != recorder().keyField(); ++i)
        type(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), recorder().keyField());

    // Space and Return start a recording when pressed on the field, but count as keys to be judged
    // once it runs. The loop below types Space again and expects a refusal.
    type(Qt::Key_Space);
    EXPECT_TRUE(recorder().isRecording());
    EXPECT_EQ(recorder().fieldText(), "Press Alt or a key…");
    settle();
    ASSERT_TRUE(recorder().captureWidget()->hasFocus());

    // Tab, Shift+Tab (Qt's Backtab) and Space are keys the overlay uses: each
    // is refused where it is typed, and the focus stays.
    struct Typed
    {
        int key;
        Qt::KeyboardModifiers mods;
    };
    // Counts the refusals expected so far. The last check compares it again, which shows that J,
    // Return, Esc and the final Tab added no beep.
    int beeps = 0;
    for (const Typed t : {Typed{Qt::Key_Tab, {}}, Typed{Qt::Key_Backtab, Qt::ShiftModifier}, Typed{Qt::Key_Space, {}}}) {
        type(t.key, t.mods);
        EXPECT_EQ(fx.workspace().beepCount(), ++beeps) << t.key;
        EXPECT_EQ(recorder().problem(), AdjustKeyRecorder::takenText()) << t.key;
        EXPECT_TRUE(recorder().isRecording()) << t.key;
        EXPECT_TRUE(recorder().captureWidget()->hasFocus()) << t.key;
        EXPECT_EQ(recorder().fieldText(), "Press Alt or a key…") << t.key;
    }
    EXPECT_EQ(fx.settings->adjustKey(), AdjustKey::key(40, QStringLiteral("K")));

    type(Qt::Key_J);
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_EQ(fx.settings->adjustKey(), AdjustKey::key(38, QStringLiteral("J")));
    EXPECT_TRUE(recorder().problem().isEmpty());
    // The keyboard is back on the field, where Return records again.
    EXPECT_EQ(QApplication::focusWidget(), recorder().keyField());
    type(Qt::Key_Return);
    EXPECT_TRUE(recorder().isRecording());
    settle();
    type(Qt::Key_Escape);
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_EQ(QApplication::focusWidget(), recorder().keyField());
    // Not recording, Tab moves on as anywhere else.
    type(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), recorder().keyField());
    EXPECT_EQ(fx.workspace().beepCount(), beeps);
}

// Recording ends when the user turns to something else; the key stays, and
// the keys typed next go where the user turned.
struct TurnAwayCase
{
    const char *name;
    // Turns the user's attention away from the recorder. It gets the page and a second, still
    // hidden window; only the last case uses that window.
    std::function<void(CaptureSettingsView &, QWidget &other)> turn;
};

// gtest finds this overload by the argument's type and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const TurnAwayCase &c, std::ostream *os)
{
    *os << c.name;
}

class AdjustKeyTurnAway : public AdjustKeyByKeyboard, public testing::WithParamInterface<TurnAwayCase>
{};

TEST_P(AdjustKeyTurnAway, EndsRecording)
{
    fx.settings->setAdjustKey(AdjustKey::key(40, QStringLiteral("K")));
    QWidget other;
    other.setWindowTitle(QStringLiteral("Elsewhere"));
    other.resize(200, 100);
    clickField();
    GetParam().turn(*page, other);
    // Lets pending focus and window events be handled before the state is checked.
    settle();
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_FALSE(recorder().captureWidget()->hasFocus());
    EXPECT_EQ(recorder().fieldText(), "K");
    // In the last case the other window is active and the page gets no keys. Otherwise J, which
    // would be accepted during a recording, must leave K in place.
    if (page->isActiveWindow()) {
        type(Qt::Key_J);
        EXPECT_EQ(fx.settings->adjustKey(), AdjustKey::key(40, QStringLiteral("K")));
    }
    EXPECT_EQ(fx.workspace().beepCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Recorder, AdjustKeyTurnAway,
    testing::Values(
        TurnAwayCase{"AClickOnAnotherControl",
                     [](CaptureSettingsView &page, QWidget &) {
                         ThemeSegmented *crosshair = page.crosshairControl();
                         QTest::mouseClick(crosshair, Qt::LeftButton, {},
                                           crosshair->segmentRects()[3].center().toPoint());
                         EXPECT_EQ(crosshair->selectedIndex(), 3); // the click did its own work
                     }},
        TurnAwayCase{"AClickOnTextThatTakesNoFocus",
                     [](CaptureSettingsView &page, QWidget &) {
                         QWidget *note = page.shortcutNote();
                         // States what the case rests on: this text cannot take the focus, so the
                         // click moves none, and the recording has to end because of the mouse
                         // press itself.
                         ASSERT_EQ(note->focusPolicy(), Qt::NoFocus);
                         QTest::mouseClick(note, Qt::LeftButton, {}, note->rect().center());
                     }},
        TurnAwayCase{"ADoubleClickElsewhereAsX11SendsIt",
                     [](CaptureSettingsView &page, QWidget &) {
                         // Press, release, then the second press only as a
                         // double click, and its release.
                         QWidget *note = page.shortcutNote();
                         const QPointF at = note->rect().center();
                         const QPointF global = note->mapToGlobal(at);
                         for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                                   QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                             // A mouse event lists the buttons held after it happened, so a
                             // release reports none, while a press and a double click report the
                             // left one.
                             const Qt::MouseButtons held =
                                 type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
                             QMouseEvent e(type, at, global, Qt::LeftButton, held, {});
                             QApplication::sendEvent(note, &e);
                         }
                     }},
        TurnAwayCase{"AnotherWindowTakesTheKeyboard",
                     [](CaptureSettingsView &, QWidget &other) {
                         other.show();
                         other.activateWindow();
                         // Activation comes from the window system with some delay; without the
                         // wait the checks could run while the page is still active.
                         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
                     }}),
    [](const testing::TestParamInfo<TurnAwayCase> &info) { return std::string(info.param.name); });

// A shortcut is recorded from the keyboard alone: Tab reaches each field,
// which shows the keyboard's place, and Space or Return there starts
// recording; the combination typed is stored and the keyboard is back on the
// field, where Tab goes on to its Clear button.
class ShortcutFieldByKeyboard : public AdjustKeyByKeyboard, public testing::WithParamInterface<int>
{};

TEST_P(ShortcutFieldByKeyboard, RecordsWhereTabLeftIt)
{
    ShortcutRecorder *recorder = page->recorders(ShortcutID::captureWindow).first();
    QAbstractButton *clear = recorder->clearButton();
    // The field is reached as the parent of its Clear button. It is the widget that takes the
    // focus, not the recorder around it.
    QWidget *field = clear->parentWidget();
    page->setFocus();
    for (int i = 0; i < 100 && QApplication::focusWidget() != field; ++i)
        type(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field) << "Tab never reached the Capture window field";
    // Kept for the last check, which compares it with the field after the focus has gone back to
    // the page.
    const QImage focusedLook = field->grab().toImage();

    type(GetParam());
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->fieldText(), "Type a shortcut…");
    // All hot keys are released while a recorder listens; a combination still registered would
    // trigger its action instead of being recorded.
    EXPECT_TRUE(hotKeys.registered().empty());
    type(Qt::Key_W, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(recorder->isRecording());
    // W with these three modifiers is expected as code 13 and modifiers 14. combo(..., false)
    // reads the slot that first() records.
    EXPECT_EQ(fx.settings->combo(ShortcutID::captureWindow, false), (KeyCombo{13, KeyCombo::Modifiers(14)}));
    // Ending the recording registers the new combination with no further call from the test.
    EXPECT_TRUE(hotKeys.isRegistered(KeyCombo{13, KeyCombo::Modifiers(14)}));
    ASSERT_EQ(QApplication::focusWidget(), field);

    // Escape while listening keeps the combination, and the keyboard stays.
    type(GetParam());
    ASSERT_TRUE(recorder->isRecording());
    type(Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(fx.settings->combo(ShortcutID::captureWindow, false), (KeyCombo{13, KeyCombo::Modifiers(14)}));
    EXPECT_EQ(QApplication::focusWidget(), field);

    type(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), clear);
    page->setFocus();
    EXPECT_NE(field->grab().toImage(), focusedLook) << "the field draws no focus";
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortcutFieldByKeyboard, testing::Values(int(Qt::Key_Space), int(Qt::Key_Return)),
                         [](const testing::TestParamInfo<int> &info) {
                             // Names the two runs in the test report, where the default would be a
                             // bare index.
                             return info.param == Qt::Key_Space ? std::string("Space") : std::string("Return");
                         });

// A slot cleared with its Clear button is recorded again without the mouse.
TEST_F(AdjustKeyByKeyboard, AClearedShortcutIsRecordedAgainByKeyboard)
{
    ShortcutRecorder *recorder = page->recorders(ShortcutID::captureArea).first();
    QAbstractButton *clear = recorder->clearButton();
    QWidget *field = clear->parentWidget();
    // Puts the focus straight on the button, as the way there by Tab is tested above. Space then
    // presses it like a click.
    clear->setFocus(Qt::TabFocusReason);
    type(Qt::Key_Space);
    // An emptied slot reads as nullopt, so no combination has to serve as a marker for "none".
    ASSERT_EQ(fx.settings->combo(ShortcutID::captureArea, false), std::nullopt);
    EXPECT_EQ(recorder->fieldText(), "Add shortcut");
    // The Clear button went with the combination; the keyboard stays on the
    // emptied slot, not on the next row.
    EXPECT_FALSE(clear->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), field);
    type(Qt::Key_Return);
    ASSERT_TRUE(recorder->isRecording());
    // The emptied slot must accept a combination like a filled one: 4 becomes code 21, with the
    // same modifiers value of 14 as in the test above.
    type(Qt::Key_4, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(fx.settings->combo(ShortcutID::captureArea, false), (KeyCombo{21, KeyCombo::Modifiers(14)}));
    EXPECT_EQ(QApplication::focusWidget(), field);
}
