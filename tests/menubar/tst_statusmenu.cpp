/*
 * Checks the menu that StatusMenu::build makes from a StatusMenuInput: which entries appear, in
 * what order, and with which text, shortcut, warning mark and handler. A typical test takes the
 * defaults from input(), changes the few fields it is about, builds the list and reads it back
 * through titles() or find(). Handlers are called directly, with lambdas that record the call in
 * local variables. Other tests call the static helpers for header text, key lookup, label and
 * thumbnail.
 */
#include "menubar/statusmenu.h"
#include "model/shortcutslot.h"
#include "model/shorttime.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTimeZone>

#include <cstdlib>

using Mods = KeyCombo::Modifiers;
using State = PermissionMonitor::State;

namespace {

const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Separators become "-", so that one comparison of string lists checks the order and the grouping
// of the entries as well as their titles.
QStringList titles(const QList<StatusMenuItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out << (i.kind == StatusMenuItem::Kind::separator ? QStringLiteral("-") : i.title);
    return out;
}

// The result points into items, so the list has to outlive it: tests that use an entry in several
// statements keep the built list in a variable. The first match wins, and nullptr means no entry
// has the title.
const StatusMenuItem *find(const QList<StatusMenuItem> &items, const QString &title)
{
    for (const auto &i : items) {
        if (i.title == title)
            return &i;
    }
    return nullptr;
}

// Starts ten minutes before now, at 11:50:00 UTC. The ids are random, so a test that needs one
// must read it back from the returned batch.
Batch batch(std::optional<QString> name, bool byUser, int captures)
{
    Batch b(QUuid::createUuid(), std::move(name), now.addSecs(-600), byUser);
    for (int i = 0; i < captures; ++i)
        b.captureIDs << QUuid::createUuid();
    return b;
}

// The fixed locale keeps the header's time format independent of the machine. Fields not set here
// stay as StatusMenuInput initialises them, which the first test relies on for a menu without a
// batch.
StatusMenuInput input(State permission = State::on)
{
    StatusMenuInput in;
    in.permission = permission;
    in.now = now;
    in.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    return in;
}

// The assignment replaces the whole list, so a second call on the same input leaves only the newer
// batch.
void setCurrent(StatusMenuInput &in, const Batch &b)
{
    in.tray.index.batches = {b};
    in.tray.index.currentBatchID = b.id;
}

QList<StatusMenuItem> build(const StatusMenuInput &in, StatusItemActions actions = {})
{
    return StatusMenu::build(in, actions, [] {});
}

} // namespace

TEST(StatusMenu, PermissionOnWithoutBatchStartsWithCaptureArea)
{
    // -1 stands for no batch at all and 0 for a current batch without captures. Both must give the
    // same menu, with no header above the capture entries.
    for (int captures : {-1, 0}) {
        StatusMenuInput in = input();
        if (captures == 0)
            setCurrent(in, batch(std::nullopt, false, 0));
        EXPECT_EQ(titles(build(in)),
                  (QStringList{"Capture area", "Capture window", "Capture screen", "-", "Show tray", "Start batch…",
                               "-", "About Tobrinel", "Settings…", "Quit Tobrinel"}));
    }
}

TEST(StatusMenu, PermissionOffShowsTheWayToTurnItOn)
{
    struct Case
    {
        State state;
        const char *offer;
    };
    for (const Case c : {Case{State::off, "Open Screen Recording settings…"},
                         Case{State::grantedNeedsRelaunch, "Reopen Tobrinel"}}) {
        SCOPED_TRACE(c.offer);
        StatusMenuInput in = input(c.state);
        // A named batch with captures would get a header if the permission were on. Here "Capture
        // area" follows the separator directly, which shows that the permission lines take the
        // header's place.
        setCurrent(in, batch(QStringLiteral("Trip"), true, 2));
        const auto items = build(in);
        const QStringList t = titles(items);
        ASSERT_GE(t.size(), 5);
        EXPECT_EQ(t.mid(0, 5), (QStringList{"Screen Recording is off", "Tobrinel needs it to capture your screen.",
                                            QString::fromUtf8(c.offer), "-", "Capture area"}));
        EXPECT_FALSE(items[0].enabled);
        EXPECT_TRUE(items[0].warningSymbol);
        EXPECT_FALSE(items[1].enabled);
        EXPECT_TRUE(items[2].enabled);
        for (const char *capture : {"Capture area", "Capture window", "Capture screen"})
            EXPECT_FALSE(find(items, QLatin1String(capture))->enabled) << capture;
    }
}

TEST(StatusMenu, PermissionEntriesCallTheirActions)
{
    int opened = 0, relaunched = 0;
    StatusItemActions actions;
    actions.openPermission = [&] { ++opened; };
    actions.relaunch = [&] { ++relaunched; };
    // The list from build() is a temporary, but it lives until the end of the full expression, so
    // the pointer from find() is still valid while the handler runs.
    find(build(input(State::off), actions), QStringLiteral("Open Screen Recording settings…"))->handler();
    find(build(input(State::grantedNeedsRelaunch), actions), QStringLiteral("Reopen Tobrinel"))->handler();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(relaunched, 1);
}

TEST(StatusMenu, BatchHeaderNamesTheCurrentBatch)
{
    StatusMenuInput in = input();
    const Batch one = batch(std::nullopt, false, 1);
    setCurrent(in, one);
    QUuid revealed;
    StatusItemActions actions;
    actions.revealBatch = [&](QUuid id) { revealed = id; };
    const auto items = build(in, actions);
    // The batch starts at 11:50 UTC, but the header shows local time, so the expected text is
    // worked out in the machine's zone instead of being written as a constant.
    const QString time = in.locale.toString(one.startedAt.toLocalTime().time(), QLocale::ShortFormat);
    EXPECT_EQ(items[0].title, "Batch started " + time);
    EXPECT_EQ(items[0].detail, "1 capture, started " + time);
    EXPECT_EQ(items[1].kind, StatusMenuItem::Kind::separator);
    EXPECT_EQ(items[2].title, "Capture area");
    items[0].handler();
    EXPECT_EQ(revealed, one.id);

    setCurrent(in, batch(QStringLiteral("Trip"), true, 3));
    const auto named = build(in);
    EXPECT_EQ(named[0].title, "Trip");
    EXPECT_EQ(named[0].detail, "3 captures, started " + time);
}

// The header's time is the tray's: hours and minutes, in every locale.
TEST(StatusMenu, TheHeadersTimeHasNoSeconds)
{
    // batch() starts on a whole minute, so this one is built by hand with 19 seconds that would
    // show up if the header printed them. Its time is given in the system's zone because the
    // header shows local time: 13:23 is then right on any machine.
    Batch b(QUuid::createUuid(), std::nullopt,
            QDateTime(QDate(2026, 3, 1), QTime(13, 23, 19), QTimeZone::systemTimeZone()), false);
    b.captureIDs << QUuid::createUuid() << QUuid::createUuid();
    EXPECT_EQ(StatusMenu::batchTitle(b, QLocale::c()), "Batch started 13:23");
    EXPECT_EQ(StatusMenu::batchDetail(b, QLocale::c()), "2 captures, started 13:23");
    for (const char *name : {"en_US", "de_DE", "sv_SE", "en_DK", "fi_FI", "ko_KR", "ar_EG"}) {
        SCOPED_TRACE(name);
        StatusMenuInput in = input();
        in.locale = QLocale(QString::fromLatin1(name));
        setCurrent(in, b);
        const auto items = build(in);
        const QString time = ShortTime::text(b.startedAt, in.locale, QTimeZone::systemTimeZone());
        // The 19 is written in the locale's own digits, so the check also works where those aren't
        // 0 to 9. Neither 13:23 nor 1:23 contains it, so a match can only come from the seconds.
        EXPECT_FALSE(time.contains(in.locale.toString(19))) << time.toStdString();
        EXPECT_EQ(items[0].title, "Batch started " + time);
        EXPECT_EQ(items[0].detail, "2 captures, started " + time);
    }
}

// The tray no longer shows a capture whose discard is pending: the header
// does not count it, and goes when nothing else is left. The batch is still
// current, so it can still be ended.
TEST(StatusMenu, BatchHeaderLeavesOutCapturesWaitingForTheirDiscard)
{
    const Batch three = batch(QStringLiteral("Trip"), true, 3);
    struct Case
    {
        QList<int> pending; // indexes into the batch's captures
        const char *detail; // none: no header
    };
    const Case cases[] = {
        {{}, "3 captures, started "},
        {{2}, "2 captures, started "},
        {{0, 2}, "1 capture, started "},
        {{0, 1, 2}, nullptr},
    };
    for (const Case &c : cases) {
        StatusMenuInput in = input();
        // The index still holds all three captures; only pendingDiscard differs between the cases.
        // With captures 0 and 2 pending, 3 - 2 = 1 is left and the text turns to the singular.
        setCurrent(in, three);
        for (int i : c.pending)
            in.pendingDiscard << three.captureIDs[i];
        // A pending quick shot elsewhere changes nothing here.
        in.pendingDiscard << QUuid::createUuid();
        const auto items = build(in);
        const QString time = ShortTime::text(three.startedAt, in.locale, QTimeZone::systemTimeZone());
        const std::string label = std::to_string(c.pending.size()) + " pending";
        if (c.detail) {
            EXPECT_EQ(items[0].title, "Trip") << label;
            EXPECT_EQ(items[0].detail, QString::fromLatin1(c.detail) + time) << label;
        } else {
            EXPECT_EQ(items[0].title, "Capture area") << label;
        }
        EXPECT_TRUE(titles(items).contains(QStringLiteral("End batch “Trip”"))) << label;
    }
}

TEST(StatusMenu, EndBatchOnlyForANamedBatchTheUserStarted)
{
    struct Case
    {
        std::optional<QString> name;
        bool byUser;
        bool shown;
    };
    for (const Case &c : {Case{QStringLiteral("Trip"), true, true}, Case{std::nullopt, true, false},
                          Case{QStringLiteral("Trip"), false, false}}) {
        StatusMenuInput in = input();
        setCurrent(in, batch(c.name, c.byUser, 1));
        const auto t = titles(build(in));
        EXPECT_EQ(t.contains(QStringLiteral("End batch “Trip”")), c.shown) << c.name.value_or("-").toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("Start batch…")));
    }
}

TEST(StatusMenu, QuickShotsLineCountsHoursLeft)
{
    struct Case
    {
        qint64 ageSeconds;
        int count;
        const char *line;
    };
    // A shot has 24 hours, and what is left is rounded up to whole hours but not below 1: at 60 s
    // old, 23 h 59 min gives 24; at 23.5 h old, half an hour gives 1; at 25 h old it still says 1.
    // In the last case the shots are 3600, 3590 and 3580 s old. The oldest has exactly 23 h left,
    // while the younger ones would round up to 24, so the line follows the oldest.
    const Case cases[] = {
        {60, 1, "1 quick shot · gone in 24 h"},
        {23 * 3600 + 1800, 1, "1 quick shot · gone in 1 h"},
        {25 * 3600, 1, "1 quick shot · gone in 1 h"},
        {3600, 3, "3 quick shots · gone in 23 h"},
    };
    for (const Case &c : cases) {
        QList<QuickShot> shots;
        for (int i = 0; i < c.count; ++i)
            shots << QuickShot{QUuid::createUuid(), now.addSecs(-c.ageSeconds + i * 10)};
        EXPECT_EQ(StatusMenu::quickShotsLine(shots, now), QString::fromUtf8(c.line));
    }
    EXPECT_EQ(StatusMenu::quickShotsLine({}, now), QString());
}

TEST(StatusMenu, QuickShotsWaitingForTheirDiscardAreNotListed)
{
    StatusMenuInput in = input();
    const QuickShot kept{QUuid::createUuid(), now.addSecs(-3600)};
    const QuickShot discarded{QUuid::createUuid(), now.addSecs(-60)};
    in.tray.index.quickShots = {discarded};
    in.pendingDiscard = {discarded.id};
    EXPECT_EQ(titles(build(in)).filter(QStringLiteral("quick shot")), QStringList());

    in.tray.index.quickShots = {kept, discarded};
    // The filter matches part of a title, so it finds the singular and the plural line alike.
    // Counting the discarded shot would give 2 quick shots here.
    const QStringList lines = titles(build(in)).filter(QStringLiteral("quick shot"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("1 quick shot · gone in 23 h")});
}

TEST(StatusMenu, ShortcutsDecorateTheirEntries)
{
    StatusMenuInput in = input();
    in.shortcuts.insert(ShortcutID::captureArea, KeyCombo{96, Mods()}); // F5
    in.shortcuts.insert(ShortcutID::captureWindow, KeyCombo{49, Mods::option | Mods::command});
    in.shortcuts.insert(ShortcutID::startBatch, KeyCombo{11, Mods(14)});
    in.inactive = {ShortcutID::captureArea, ShortcutID::startBatch};
    const auto items = build(in);
    const auto *area = find(items, QStringLiteral("Capture area"));
    EXPECT_EQ(area->shortcutText, "F5");
    EXPECT_EQ(area->keyEquivalent, QString(QChar(0xF708)));
    EXPECT_TRUE(area->warningSymbol);
    EXPECT_EQ(area->symbolDescription, "Shortcut inactive");
    const auto *window = find(items, QStringLiteral("Capture window"));
    EXPECT_EQ(window->keyEquivalent, QStringLiteral(" "));
    EXPECT_EQ(window->modifiers, Mods::option | Mods::command);
    EXPECT_FALSE(window->warningSymbol);
    EXPECT_EQ(window->symbol, "macwindow");
    const auto *start = find(items, QStringLiteral("Start batch…"));
    EXPECT_EQ(start->shortcutText, "Ctrl+Alt+Shift+B");
    EXPECT_FALSE(start->warningSymbol); // the inactive mark is never shown for it
    EXPECT_TRUE(find(items, QStringLiteral("Capture screen"))->shortcutText.isEmpty());
}

TEST(StatusMenu, KeyEquivalents)
{
    struct Case
    {
        quint32 code;
        QString key;
    };
    // Keys that type a letter or digit give that character, letters in lower case; the others give
    // a control character or one from Unicode's private use area. Code 0 is a real key, the letter
    // a, so a zero code can't stand for no key.
    const Case cases[] = {
        {36, QString(QChar(0x0D))}, {53, QString(QChar(0x1B))}, {122, QString(QChar(0xF704))},
        {111, QString(QChar(0xF70F))}, {90, QString(QChar(0xF717))}, {126, QString(QChar(0xF700))},
        {121, QString(QChar(0xF72D))}, {21, QStringLiteral("4")}, {0, QStringLiteral("a")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatusMenu::keyEquivalent(c.code), c.key) << c.code;
}

// A shortcut's key is matched where it is on the keyboard, as the global
// shortcut is; Settings' and Quit's letters by what the layout types.
TEST(StatusMenu, KeysFindTheirEntries)
{
    StatusMenuInput in = input();
    in.shortcuts.insert(ShortcutID::captureArea, KeyCombo{21, Mods::option | Mods::shift | Mods::command}); // 4
    in.shortcuts.insert(ShortcutID::captureScreen, KeyCombo{96, Mods()}); // F5
    in.shortcuts.insert(ShortcutID::captureWindow, KeyCombo{114, Mods::command}); // Insert: no key equivalent
    const auto items = build(in, StatusItemActions{});
    ASSERT_TRUE(find(items, QStringLiteral("Capture window"))->keyEquivalent.isEmpty());
    struct Case
    {
        const char *name;
        std::optional<quint32> keyCode;
        int qtKey;
        Mods modifiers;
        const char *entry; // none when empty
    };
    // Shortcuts compare the key code and ignore qtKey: code 21 finds Capture area whether the
    // layout types a dollar sign or an apostrophe, while code 19 typing 4 finds nothing. Quit does
    // the reverse, matching Q at code 12 or 0. In both a wrong set of modifiers finds nothing: one
    // too few for the shortcut, one too many in Ctrl+Shift+Q.
    const Case cases[] = {
        {"shortcut by position", 21, Qt::Key_Dollar, Mods::option | Mods::shift | Mods::command, "Capture area"},
        {"shortcut on a layout typing another character", 21, Qt::Key_Apostrophe,
         Mods::option | Mods::shift | Mods::command, "Capture area"},
        {"shortcut's character elsewhere", 19, Qt::Key_4, Mods::option | Mods::shift | Mods::command, ""},
        {"shortcut without all its modifiers", 21, Qt::Key_4, Mods::shift | Mods::command, ""},
        {"function key", 96, Qt::Key_F5, Mods(), "Capture screen"},
        {"a key without a key equivalent", 114, Qt::Key_Insert, Mods::command, "Capture window"},
        {"Ctrl+Q", 12, Qt::Key_Q, Mods::command, "Quit Tobrinel"},
        {"Ctrl+Q where the layout puts Q", 0, Qt::Key_Q, Mods::command, "Quit Tobrinel"},
        {"Ctrl+A where Q is on a US keyboard", 12, Qt::Key_A, Mods::command, ""},
        {"Ctrl+Shift+Q", 12, Qt::Key_Q, Mods::shift | Mods::command, ""},
        {"Q alone", 12, Qt::Key_Q, Mods(), ""},
        {"Ctrl+,", 43, Qt::Key_Comma, Mods::command, "Settings…"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype at = StatusMenu::entryForKey(items, c.keyCode, c.qtKey, c.modifiers);
        EXPECT_EQ(at < 0 ? QString() : items.at(at).title, QString::fromUtf8(c.entry));
    }
    // A disabled entry takes no key.
    StatusMenuInput off = in;
    off.permission = State::off;
    EXPECT_EQ(StatusMenu::entryForKey(build(off), 96, Qt::Key_F5, Mods()), -1);
}

TEST(StatusMenu, TrayEntryFollowsTheTray)
{
    StatusMenuInput in = input();
    EXPECT_FALSE(find(build(in), QStringLiteral("Show tray"))->enabled);
    in.tray.index.quickShots = {QuickShot{QUuid::createUuid(), now}};
    EXPECT_TRUE(find(build(in), QStringLiteral("Show tray"))->enabled);
    in.isTrayShown = true;
    // Starts as a value the handler must not report, so a call that never comes is noticed as
    // well.
    ShortcutID called = ShortcutID::captureArea;
    StatusItemActions actions;
    actions.capture = [&](ShortcutID id) { called = id; };
    const auto items = build(in, actions);
    const auto *hide = find(items, QStringLiteral("Hide tray"));
    ASSERT_TRUE(hide);
    hide->handler();
    EXPECT_EQ(called, ShortcutID::showTray);
}

TEST(StatusMenu, AccessibleLabel)
{
    EXPECT_EQ(StatusMenu::accessibleLabel(State::on, 0, "Tobrinel"), "Tobrinel, 0 captures in the current batch");
    EXPECT_EQ(StatusMenu::accessibleLabel(State::on, 1, "Tobrinel"), "Tobrinel, 1 captures in the current batch");
    EXPECT_EQ(StatusMenu::accessibleLabel(State::off, 3, "Tobrinel"), "Tobrinel, Screen Recording is off");
}

TEST(StatusMenu, HeaderThumbnailFillsAndCentres)
{
    // Filling 44 by 30 scales this picture by 30 / 50 = 0.6 to 120 by 30, and centring cuts (120 -
    // 44) / 2 = 38 pixels from each side. The thumbnail's pixel at x = 22 then comes from x = (38
    // + 22) / 0.6 = 100, which is red. If only the right side were cut, it would come from about x
    // = 37, which is blue.
    QImage wide(200, 50, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    for (int x = 0; x < 80; ++x)
        for (int y = 0; y < 50; ++y)
            wide.setPixelColor(x, y, Qt::blue); // cut off on the left
    const QImage thumb = StatusMenu::headerThumbnail(wide);
    ASSERT_EQ(thumb.size(), QSize(44, 30));
    EXPECT_EQ(thumb.pixelColor(22, 15), QColor(Qt::red));
    EXPECT_EQ(thumb.pixelColor(0, 0).alpha(), 0); // the rounded corner
    EXPECT_TRUE(StatusMenu::headerThumbnail(QImage()).isNull());
}

// A capture the colour of the menu still shows where it ends: on a light
// menu a white one, on a dark menu a black one.
TEST(StatusMenu, HeaderThumbnailShowsItsEdgeOnTheMenusOwnColour)
{
    for (const QColor menu : {QColor(Qt::white), QColor(Qt::black)}) {
        for (const qreal scale : {1.0, 2.0}) {
            QImage capture(400, 300, QImage::Format_ARGB32);
            capture.fill(menu);
            const QImage thumb = StatusMenu::headerThumbnail(capture, scale);
            QImage shown(thumb.size(), QImage::Format_RGB32);
            // Without the same pixel ratio, a thumbnail with a ratio of 2 would be drawn at half
            // its size into the top left quarter, and the edge checks would read bare background.
            shown.setDevicePixelRatio(thumb.devicePixelRatio());
            shown.fill(menu);
            {
                QPainter p(&shown);
                p.drawImage(QPoint(), thumb);
            }
            // Adds up the differences of the three colour channels, from 0 for the menu's own
            // colour to 765 between black and white. The limit of 120 below means about 40 per
            // channel for a grey edge.
            const auto unlike = [&](QPoint at) {
                const QColor c = shown.pixelColor(at);
                return std::abs(c.red() - menu.red()) + std::abs(c.green() - menu.green())
                    + std::abs(c.blue() - menu.blue());
            };
            const int w = shown.width(), h = shown.height();
            for (const QPoint edge : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
                EXPECT_GT(unlike(edge), 120) << "no edge at " << edge.x() << "," << edge.y() << " on "
                                             << menu.name().toStdString() << " at scale " << scale;
            EXPECT_EQ(unlike(QPoint(w / 2, h / 2)), 0) << "the picture itself changed";
        }
    }
}

TEST(StatusMenu, CombosReadCtrlAltShiftSuperThenTheKey)
{
    struct Row
    {
        std::optional<KeyCombo> combo; // none: the default
        const char *shown;
    };
    // The modifiers are written in a fixed order, whatever their flags are called: the second and
    // fourth rows show that command is written as Ctrl and control as Super.
    for (const Row &r : {Row{std::nullopt, "Ctrl+Alt+Shift+4"},
                         Row{KeyCombo{21, Mods::control | Mods::command}, "Ctrl+Super+4"},
                         Row{KeyCombo{21, Mods(15)}, "Ctrl+Alt+Shift+Super+4"},
                         Row{KeyCombo{21, Mods::control | Mods::shift}, "Shift+Super+4"}}) {
        StatusMenuInput in = input();
        // value_or() evaluates its argument in every pass, so defaultShortcut() must return a
        // shortcut for captureArea even for the rows that set their own.
        in.shortcuts.insert(ShortcutID::captureArea, r.combo.value_or(*defaultShortcut(ShortcutID::captureArea)));
        const auto items = build(in);
        const auto *area = find(items, QStringLiteral("Capture area"));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->shortcutText, r.shown);
    }
}
