// The tray's keyboard commands with real key events on the panel's window:
// what the map takes, what it leaves to the focused widget, and what each
// command does.
#include "../controller/exportfixture.h"

#include "app/animations.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"
#include "tray/views/trayscene.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QWindow>

using namespace exportfixture;
using namespace std::chrono_literals;

namespace {

// Records the key presses that reach a widget.
class KeyRecorder : public QObject
{
public:
    // Grows until it is cleared, so press() and pressInField() empty it before each key.
    QList<int> keys;

protected:
    // Returns false on every path: the recorder only listens, and the event goes on to the widget
    // as if it were not there.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Key releases and Qt's shortcut override events have types of their own and are not
        // counted.
        if (event->type() != QEvent::KeyPress)
            return false;
        // QTest presses the modifier keys themselves first.
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Without this, Ctrl+C taken by the map would still leave the Ctrl press in the list and
        // look like a key that was left.
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
            keys.append(key);
        return false;
    }
};

// A shown tray docked at the right: an older batch of captures 1 and 2, the
// current batch of 3 and 4, and quick shot 5. The panel's own views are
// taken out: a key that the map leaves reaches the panel (or a field).
class TrayKeys : public ExportTest
{
public:
    using ExportTest::saveFolder;
    using TrayTest::eventually;
    using TrayTest::model;
    using TrayTest::settle;
    using TrayTest::tray;

    TrayKeys()
    {
        setAnimationsEnabled(false);
        // Plain text with no URLs, so the two URLs that the copy case waits for can only come from
        // the tray's copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
        captures.append(file());
        captures.append(file());
        // The order of these calls is what capture(n) numbers. This one starts a new batch, so the
        // plain file() after it lands there as capture 4 and not beside captures 1 and 2.
        captures.append(file(1, CaptureDestination::batch(true)));
        captures.append(file());
        captures.append(file(1, CaptureDestination::quickShot()));
        tray().openReview = [this](const QUuid &id) { reviewed.append(id); };
        tray().openSettings = [this] { ++settingsOpened; };
        tray().show();
        delete panel().hosting().content();
        panel().hosting().setContent(nullptr);
        panel().installEventFilter(&passed);
    }
    ~TrayKeys() override { setAnimationsEnabled(true); }

    TrayPanel &panel() { return tray().panel(); }
    QWindow *window() { return panel().windowHandle(); }
    // Counts from 1, as the class comment and the table do: capture(1) is captures[0].
    [[nodiscard]] QUuid capture(int n) const { return captures.at(n - 1); }
    [[nodiscard]] QSet<QUuid> set(std::initializer_list<int> ns) const
    {
        QSet<QUuid> out;
        for (int n : ns)
            out.insert(capture(n));
        return out;
    }
    // Takes the batch without checking that there is one, so it is for captures 1 to 4. Quick shot
    // 5 belongs to no batch.
    [[nodiscard]] QUuid batchOf(int n) { return tray().batchContaining(capture(n))->id; }

    // True when the map took the key: it never reached the panel's widget.
    bool press(int key, Qt::KeyboardModifiers mods = {})
    {
        passed.keys.clear();
        // Sent to the window and not to a widget, so the key takes the way of a real one and the
        // map can step in before the panel.
        QTest::keyClick(window(), Qt::Key(key), mods);
        return passed.keys.isEmpty();
    }

    QList<QUuid> captures;
    QList<QUuid> reviewed;
    int settingsOpened = 0;
    KeyRecorder passed;
};

// One key of the table: the state before it, whether the map takes it, and
// what must hold afterwards.
struct KeyCase
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char *name;
    // Copying an initializer_list does not copy its numbers. googletest's copy of a case still
    // reads the array behind the entry in kKeyCases, so that table has to be static.
    std::initializer_list<int> selected;
    int key;
    Qt::KeyboardModifiers mods;
    // What press() must answer: true when the key never reached the panel.
    bool handled;
    // Runs after the key in either case. For a key that is left, it shows that the command did not
    // run all the same.
    void (*check)(TrayKeys &);
};

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
const Qt::KeyboardModifiers kAltCtrl = Qt::AltModifier | Qt::ControlModifier;

// Take the row CtrlDeleteIsLeft: capture 1 is selected, Ctrl+Delete is pressed, the panel must
// receive it, and no discard may be pending afterwards. Rows for the same key with other modifiers
// or another selection mark where the map stops taking it.
const KeyCase kKeyCases[] = {
    {"CtrlCCopiesTheSelection", {1, 3}, Qt::Key_C, kCtrl, true,
     [](TrayKeys &) {
         // The copy need not be on the clipboard when the key press returns, so it is polled for.
         // Captures 1 and 3 come from different batches and must give one URL each.
         EXPECT_TRUE(TrayKeys::eventually([] {
             const QMimeData *data = QGuiApplication::clipboard()->mimeData();
             return data && data->urls().size() == 2;
         }));
     }},
    {"CtrlSWithNothingSelectedDoesNothing", {}, Qt::Key_S, kCtrl, true,
     [](TrayKeys &t) {
         // Lets outstanding work finish first; otherwise the folder could be empty only because a
         // save had not got there yet.
         t.settle();
         EXPECT_TRUE(QDir(t.saveFolder()).isEmpty());
         EXPECT_EQ(t.tray().feedback(), std::nullopt);
     }},
    {"CtrlSSavesTheSelection", {3}, Qt::Key_S, kCtrl, true,
     [](TrayKeys &t) {
         EXPECT_TRUE(TrayKeys::eventually([&] { return QDir(t.saveFolder()).entryList(QDir::Files).size() == 1; }));
     }},
    {"CtrlASelectsTheOpenSections", {}, Qt::Key_A, kCtrl, true,
     [](TrayKeys &t) {
         const QList<QUuid> visible = t.tray().visibleCaptures();
         // Keeps the comparison below from passing with two empty sets.
         EXPECT_FALSE(visible.isEmpty());
         EXPECT_EQ(t.tray().selection(), QSet<QUuid>(visible.cbegin(), visible.cend()));
     }},
    {"CtrlNOpensTheStartBatchSheet", {}, Qt::Key_N, kCtrl, true,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().sheet(), TraySheet::startBatch()); }},
    {"CtrlLeftDocksToTheLeftNeighbour", {}, Qt::Key_Left, kCtrl, true,
     [](TrayKeys &t) { EXPECT_NE(t.tray().model().settings().trayEdge(), TrayEdge::right); }},
    {"CtrlBackspaceDiscardsTheSelection", {3, 4}, Qt::Key_Backspace, kCtrl, true,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().pendingDiscard(), t.set({3, 4})); }},
    {"AltCtrlBackspaceDiscardsTheSelectionAsTheFooterSays", {3}, Qt::Key_Backspace, kAltCtrl, true,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().pendingDiscard(), t.set({3})); }},
    {"BackspaceDiscardsTheSelection", {1}, Qt::Key_Backspace, {}, true,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().pendingDiscard(), t.set({1})); }},
    {"DeleteDiscardsTheSelection", {1}, Qt::Key_Delete, {}, true,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().pendingDiscard(), t.set({1})); }},
    {"CtrlDeleteIsLeft", {1}, Qt::Key_Delete, kCtrl, false,
     [](TrayKeys &t) { EXPECT_TRUE(t.tray().pendingDiscard().isEmpty()); }},
    {"ShiftCtrlMWithTwoBatchesIsLeft", {1, 3}, Qt::Key_M, kShiftCtrl, false,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().sheet(), std::nullopt); }},
    {"ShiftCtrlMWithOnlyAQuickShotIsLeft", {5}, Qt::Key_M, kShiftCtrl, false,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().sheet(), std::nullopt); }},
    {"ShiftCtrlMWithOneBatchAsksToMergeIt", {1, 2}, Qt::Key_M, kShiftCtrl, true,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().sheet(), TraySheet::merge(t.batchOf(1))); }},
    {"ShiftCtrlSWithNothingSelectedDoesNothing", {}, Qt::Key_S, kShiftCtrl, true,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().feedback(), std::nullopt); }},
    {"AltCtrlMMinimises", {}, Qt::Key_M, kAltCtrl, true,
     [](TrayKeys &t) { EXPECT_TRUE(t.tray().layout().mini); }},
    {"LeftWithoutCtrlIsLeft", {3}, Qt::Key_Left, {}, false,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().selection(), t.set({3})); }},
    {"RightWithoutCtrlIsLeft", {3}, Qt::Key_Right, {}, false,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().model().settings().trayEdge(), TrayEdge::right); }},
    {"AltLeftIsLeft", {}, Qt::Key_Left, Qt::AltModifier, false,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().model().settings().trayEdge(), TrayEdge::right); }},
    {"SuperDownIsLeft", {3}, Qt::Key_Down, Qt::MetaModifier, false,
     [](TrayKeys &t) { EXPECT_EQ(t.tray().selection(), t.set({3})); }},
    {"EscapeClearsASelection", {3}, Qt::Key_Escape, {}, true,
     [](TrayKeys &t) {
         EXPECT_TRUE(t.tray().selection().isEmpty());
         // One Escape does one thing: with a selection it stops at clearing it. The next case
         // shows that it hides the tray only when nothing is selected.
         EXPECT_TRUE(t.tray().isShown());
     }},
    {"EscapeWithNothingSelectedHidesTheTray", {}, Qt::Key_Escape, {}, true,
     [](TrayKeys &t) {
         EXPECT_FALSE(t.tray().isShown());
         EXPECT_TRUE(t.tray().hiddenByUser());
     }},
    {"ReturnOpensTheFirstSelectedInReview", {1, 4}, Qt::Key_Return, {}, true,
     [](TrayKeys &t) { EXPECT_EQ(t.reviewed, QList<QUuid>{t.tray().selectedInOrder().first()}); }},
    {"KeypadEnterOpensTheFirstSelectedInReview", {2}, Qt::Key_Enter, Qt::KeypadModifier, true,
     [](TrayKeys &t) { EXPECT_EQ(t.reviewed, QList<QUuid>{t.capture(2)}); }},
    {"ReturnWithNothingSelectedIsLeft", {}, Qt::Key_Return, {}, false,
     [](TrayKeys &t) { EXPECT_TRUE(t.reviewed.isEmpty()); }},
    {"SpaceWithoutAPreviewIsReturn", {2}, Qt::Key_Space, {}, true,
     [](TrayKeys &t) { EXPECT_EQ(t.reviewed, QList<QUuid>{t.capture(2)}); }},
    {"CommaWithCtrlOpensTheSettings", {}, Qt::Key_Comma, kCtrl, true,
     [](TrayKeys &t) { EXPECT_EQ(t.settingsOpened, 1); }},
};

class TrayKeyTable : public TrayKeys, public testing::WithParamInterface<KeyCase>
{
};

} // namespace

TEST_P(TrayKeyTable, TakesOrLeavesTheKey)
{
    const KeyCase &c = GetParam();
    // Each case gets a fresh fixture, so the selection and the docking edge never carry over from
    // the case before.
    tray().setSelection(set(c.selected));
    // An EXPECT, so the check below still runs and shows what the key did when the wrong side got
    // it.
    EXPECT_EQ(press(c.key, c.mods), c.handled);
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Keys, TrayKeyTable, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase> &info) { return info.param.name; });

TEST_F(TrayKeys, CtrlZTakesTheDiscardBack)
{
    tray().discard({capture(1)});
    // A discard is pending at first and not final, which is what leaves Ctrl+Z something to take
    // back.
    ASSERT_EQ(tray().pendingDiscard(), set({1}));
    EXPECT_TRUE(press(Qt::Key_Z, kCtrl));
    EXPECT_TRUE(tray().pendingDiscard().isEmpty());
}

TEST_F(TrayKeys, TheArrowsMoveAndShiftExtendsFromTheAnchor)
{
    const QList<QUuid> visible = tray().visibleCaptures();
    ASSERT_GE(visible.size(), 2);
    tray().click(visible[0], {});
    // Down replaces the selection, so only visible[1] is left and the next range starts from it.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(tray().selection(), QSet<QUuid>{visible[1]});
    EXPECT_TRUE(press(Qt::Key_Up, Qt::ShiftModifier));
    // The range runs from the anchor, visible[1], up to visible[0]. Had the anchor stayed on the
    // clicked visible[0], the selection would be that one capture alone.
    EXPECT_EQ(tray().selection(), (QSet<QUuid>{visible[0], visible[1]}));
}

TEST_F(TrayKeys, EscapeFoldsAnOpenNotchTrayBeforeHidingIt)
{
    // Nothing is selected here, so without the open notch this Escape would hide the tray, as the
    // table's case shows.
    tray().setNotchOpen(true);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(tray().notchOpen());
    EXPECT_FALSE(tray().hiddenByUser());
    EXPECT_TRUE(tray().isShown());
}

TEST_F(TrayKeys, SpaceOpensThePreviewedCaptureEvenWithAnotherSelected)
{
    tray().setSelection(set({3}));
    tray().hoverChanged(capture(1), QRectF(20, 70, 100, 60));
    // The hover has to last the whole show delay before there is a preview. Capture 3 stays
    // selected, so Space has two captures to choose between.
    advance(TrayController::previewShowDelay);
    ASSERT_EQ(tray().previewID(), capture(1));
    // Comes as a key event in the window and not through the hot key registry, as it does in the
    // hover tests. Both ways must open the previewed capture and give the key back.
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_EQ(reviewed, QList<QUuid>{capture(1)});
    EXPECT_EQ(tray().previewID(), std::nullopt);
    EXPECT_TRUE(tray().previewKeys().registeredIds().isEmpty());
}

// Sheets and name editing ------------------------------------------------------

// A field holding the keyboard in the panel, as the sheet's and the header's are.
class TrayFieldKeys : public TrayKeys
{
public:
    TrayFieldKeys()
    {
        // A child of the hosting view, which deletes it. It stands in for the sheet's or the
        // header's own field, since the base fixture took the views out.
        field = new QLineEdit(&panel().hosting());
        const QRect card = panel().hosting().cardRect().toRect();
        field->setGeometry(card.x() + 10, card.y() + 40, 100, 24);
        field->show();
        panel().activateWindow();
        // Only an active window gives its keys to the focused widget, so this comes before
        // setFocus(). It is an EXPECT because googletest's ASSERT macros cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel()));
        field->setFocus();
        field->installEventFilter(&typed);
    }
    bool pressInField(int key, Qt::KeyboardModifiers mods = {})
    {
        // True when the map took the key: the field never got it.
        typed.keys.clear();
        QTest::keyClick(window(), Qt::Key(key), mods);
        return typed.keys.isEmpty();
    }
    QLineEdit *field = nullptr;
    KeyRecorder typed;
};

TEST_F(TrayFieldKeys, TheStartBatchSheetLeavesTypingToItsField)
{
    tray().showSheet(TraySheet::startBatch());
    EXPECT_FALSE(pressInField(Qt::Key_N, kCtrl));
    // With no sheet open this would select the captures, as the table shows. The empty selection
    // checked below proves that it did not.
    EXPECT_FALSE(pressInField(Qt::Key_A, kCtrl));
    EXPECT_FALSE(pressInField(Qt::Key_X));
    EXPECT_FALSE(pressInField(Qt::Key_C, kCtrl));
    // The Ctrl keys reached the field too but typed nothing, so the X is all it holds.
    EXPECT_EQ(field->text(), QStringLiteral("x"));
    EXPECT_EQ(tray().sheet(), TraySheet::startBatch());
    EXPECT_TRUE(tray().selection().isEmpty());

    // Escape is the exception: the map takes it even while the field has the focus, and closes the
    // sheet.
    EXPECT_TRUE(pressInField(Qt::Key_Escape));
    EXPECT_EQ(tray().sheet(), std::nullopt);
}

TEST_F(TrayFieldKeys, ReturnStartsTheBatch)
{
    const qsizetype before = model.tray().index.batches.size();
    tray().showSheet(TraySheet::startBatch());
    // The fixture's field is not tied to the controller, so the name is set directly. TrayViewKeys
    // goes through the real field.
    tray().setStartBatchName(QStringLiteral("Fresh"));
    EXPECT_TRUE(pressInField(Qt::Key_Return));
    // The batch reaches the model some time after the key, so the count is polled.
    EXPECT_TRUE(eventually([&] { return model.tray().index.batches.size() == before + 1; }));
    EXPECT_EQ(tray().sheet(), std::nullopt);
}

// Keys held with Ctrl, Alt or Super, which no sheet takes.
struct HeldCase
{
    const char *name;
    int key;
    Qt::KeyboardModifiers mods;
};

class SheetHeldKeys : public TrayFieldKeys, public testing::WithParamInterface<HeldCase>
{
};

TEST_P(SheetHeldKeys, NoSheetTakesThem)
{
    for (const TraySheet &sheet : {TraySheet::startBatch(), TraySheet::discardAll(), TraySheet::merge(batchOf(1))}) {
        tray().showSheet(sheet);
        // The merge sheet gets a valid target, a batch other than its source, so that a
        // Ctrl+Return wrongly taken would have something to merge and would show.
        if (sheet.kind == TraySheet::Kind::merge)
            tray().setMergeChoice(batchOf(3));
        EXPECT_FALSE(pressInField(GetParam().key, GetParam().mods));
        EXPECT_EQ(tray().sheet(), sheet);
        EXPECT_TRUE(tray().pendingDiscard().isEmpty());
        // Closed so that each sheet is opened from the same state.
        tray().closeSheet();
    }
}

INSTANTIATE_TEST_SUITE_P(Held, SheetHeldKeys,
                         testing::Values(HeldCase{"CtrlReturn", Qt::Key_Return, kCtrl},
                                         HeldCase{"AltEscape", Qt::Key_Escape, Qt::AltModifier},
                                         HeldCase{"SuperReturn", Qt::Key_Return, Qt::MetaModifier},
                                         HeldCase{"CtrlDown", Qt::Key_Down, kCtrl}),
                         [](const testing::TestParamInfo<HeldCase> &info) { return info.param.name; });

TEST_F(TrayFieldKeys, TheMergeSheetStepsItsChoiceAndMerges)
{
    // A third batch, so that the choice has somewhere to go.
    const QUuid third = file(1, CaptureDestination::batch(true));
    tray().askMerge(batchOf(1));
    ASSERT_EQ(tray().sheet(), TraySheet::merge(batchOf(1)));
    const QList<Batch> targets = tray().mergeTargets(batchOf(1));
    // Three batches less the source, which cannot be merged into itself.
    ASSERT_EQ(targets.size(), 2);
    // The sheet opens with its first target chosen, so Return works without any arrow key.
    ASSERT_EQ(tray().mergeChoice(), targets[0].id);
    EXPECT_TRUE(pressInField(Qt::Key_Down));
    // Down goes from targets[0] to targets[1], and Up goes back. What happens past either end is
    // not covered here.
    EXPECT_EQ(tray().mergeChoice(), targets[1].id);
    EXPECT_TRUE(pressInField(Qt::Key_Up));
    EXPECT_EQ(tray().mergeChoice(), targets[0].id);
    EXPECT_FALSE(pressInField(Qt::Key_X));

    // Both ids are kept before Return, because afterwards batchOf(1) answers with the target and
    // the source can no longer be looked up.
    const QUuid source = batchOf(1);
    const QUuid target = targets[0].id;
    EXPECT_TRUE(pressInField(Qt::Key_Return));
    // The merge is complete only when the source batch is gone; before that, capture 1 may still
    // be found in it.
    EXPECT_TRUE(eventually([&] { return !tray().batchByID(source); }));
    EXPECT_EQ(tray().batchContaining(capture(1))->id, target);
    (void)third;
}

TEST_F(TrayFieldKeys, TheDiscardAllSheetDiscardsAllOnReturn)
{
    tray().showSheet(TraySheet::discardAll());
    EXPECT_FALSE(pressInField(Qt::Key_D));
    EXPECT_TRUE(pressInField(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_EQ(tray().sheet(), std::nullopt);
    // Asks that captures 1 to 4 are among the discarded and leaves open whether quick shot 5 is
    // too.
    EXPECT_TRUE(tray().pendingDiscard().contains(set({1, 2, 3, 4})));
}

TEST_F(TrayFieldKeys, WhileANameIsEditedTheFieldGetsTheKeysButCtrlCommaOpensTheSettings)
{
    tray().setSelection(set({3}));
    // Marks the name as being edited without opening the header's own field; the fixture's field
    // plays that part.
    tray().setEditingBatchID(batchOf(3));
    EXPECT_FALSE(pressInField(Qt::Key_C, kCtrl));
    EXPECT_FALSE(pressInField(Qt::Key_Escape));
    // Capture 3 is selected, so each of these keys would do something in the tray if the map took
    // it: copy it, clear the selection, discard it. The checks below show that none of that
    // happened.
    EXPECT_FALSE(pressInField(Qt::Key_Backspace));
    EXPECT_EQ(tray().selection(), set({3}));
    EXPECT_TRUE(tray().pendingDiscard().isEmpty());
    EXPECT_TRUE(tray().isShown());
    EXPECT_TRUE(pressInField(Qt::Key_Comma, kCtrl));
    EXPECT_EQ(settingsOpened, 1);
}

// With the tray's own view: the start-batch sheet's field gets the typing
// and the map's Return starts the batch under the typed name.
class TrayViewKeys : public ExportTest
{
protected:
    // Built on ExportTest and not on TrayKeys, which takes out the very views that these tests
    // need.
    TrayViewKeys()
    {
        setAnimationsEnabled(false);
        // One capture is enough to give the tray a current batch, which the rename test relies on.
        file();
        tray().show();
        tray().panel().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&tray().panel()));
    }
    ~TrayViewKeys() override { setAnimationsEnabled(true); }
};

TEST_F(TrayViewKeys, TheSheetsFieldTakesTheTypingAndReturnStartsTheBatchSoNamed)
{
    QWindow *window = tray().panel().windowHandle();
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(tray().sheet(), TraySheet::startBatch());
    // The focus may arrive after the sheet is set, and letters typed before that would not go to
    // the field.
    ASSERT_TRUE(eventually([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
    for (char c : {'T', 'r', 'i', 'p'})
        QTest::keyClick(window, c);
    // The controller follows the field letter by letter, so the name is there before Return.
    EXPECT_EQ(tray().startBatchName(), QStringLiteral("Trip"));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(eventually([&] {
        // There may be no current batch, so it is tested before its name is read. The old batch
        // stays current until the new one arrives, hence the comparison by name.
        const std::optional<Batch> current = model.tray().index.currentBatch();
        return current && current->name == QStringLiteral("Trip");
    }));
    EXPECT_EQ(tray().sheet(), std::nullopt);
}

// The edited header's own menu button leaves the rename going (its menu opens
// over it); a press elsewhere on the card ends it, keeping what was typed.
TEST_F(TrayViewKeys, TheEditedHeadersMenuButtonKeepsTheRenameAndAPressElsewhereCommitsIt)
{
    TrayPanel &panel = tray().panel();
    QWindow *window = panel.windowHandle();
    // Needs a current batch, which the fixture's capture provides.
    const QUuid batchID = *model.tray().index.currentBatchID;
    tray().beginNameEditing(batchID);
    ASSERT_TRUE(eventually([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
    // Selects the old name in the field, so that the letters replace it. Without this, Day would
    // be added to it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (char c : {'D', 'a', 'y'})
        QTest::keyClick(window, c);
    // The name being edited is only a draft; the model keeps the old one until the edit is
    // committed, as checked further down.
    ASSERT_EQ(tray().editingName(), QStringLiteral("Day"));

    auto *view = qobject_cast<TrayScene *>(panel.hosting().content());
    ASSERT_TRUE(view);
    const auto pointOf = [&](const QString &key) {
        // A part that is not shown fails the test here, and the empty frame then gives the view's
        // top left corner instead of a crash.
        const std::optional<QRectF> f = view->shownFrame(key);
        EXPECT_TRUE(f) << key.toStdString();
        // Frames are in the view's coordinates, while a click on the window needs the panel's.
        return view->mapTo(&panel, f.value_or(QRectF()).center().toPoint());
    };
    QTest::mouseClick(window, Qt::LeftButton, {}, pointOf(QStringLiteral("header/") + batchID.toString(QUuid::WithoutBraces) + QStringLiteral("/menu")));
    // Looked up right after the click, so the menu must open without holding up the mouse event.
    // One that ran its own event loop would keep mouseClick() from returning.
    QWidget *menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu) << "the batch menu opened";
    EXPECT_EQ(tray().editingBatchID(), batchID);
    // Sent to the menu's own window. It must close the menu alone and not reach the field, where
    // it could end the rename.
    QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return !QApplication::activePopupWidget(); }));
    EXPECT_EQ(tray().editingBatchID(), batchID);
    EXPECT_NE(model.tray().index.batch(batchID)->name, QStringLiteral("Day"));

    // A part of the card outside the header being edited.
    QTest::mouseClick(window, Qt::LeftButton, {}, pointOf(QStringLiteral("list/space")));
    // The edit ends with the press itself, but the name reaches the model later, so only the
    // second check waits.
    EXPECT_EQ(tray().editingBatchID(), std::nullopt);
    EXPECT_TRUE(eventually([&] { return model.tray().index.batch(batchID)->name == QStringLiteral("Day"); }));
}
