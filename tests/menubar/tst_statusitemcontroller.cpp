/*
 * Drives a StatusItemController against virtual platform parts and checks what the tray button and
 * its menu show. Each test builds a Fixture, changes the model, the permission, the shortcuts or
 * the pending discards, and then reads back the count, label, icon, menu entries or recorded
 * actions. Button updates and picture reads arrive through the event loop, so tests turn it with
 * processEvents() or wait on a signal before they look. The helpers publish whole tray snapshots,
 * and a batch published later replaces the one before it.
 */
#include "menubar/statusitemcontroller.h"

#include "app/appmodel.h"
#include "export/imageencoder.h"
#include "menubar/shortcutcontroller.h"
#include "menubar/statusheader.h"
#include "platform/virtual/virtualclock.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/virtual/virtualplatform.h"
#include "platform/virtual/virtualprocesses.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using Mods = KeyCombo::Modifiers;

namespace {

// The virtual clock stands at this instant, and every batch here starts 60 seconds earlier, at
// 11:59 UTC, so the tests do not depend on the real time.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The name the application gives itself at start, for one test.
struct DisplayName
{
    // The old name is read in the initializer list, before the body overwrites it. Instances nest
    // like scopes: the one made last must go first, so that each puts back the name it found.
    explicit DisplayName(const QString &name) : old(QGuiApplication::applicationDisplayName())
    {
        QGuiApplication::setApplicationDisplayName(name);
    }
    ~DisplayName() { QGuiApplication::setApplicationDisplayName(old); }
    QString old;
};

// Member order matters. The name is set before the controller exists, and the controller, declared
// last, is destroyed first, while the model, the shortcuts and the variables its actions write to
// are still alive.
struct Fixture
{
    DisplayName name{QStringLiteral("Tobrinel Zuroz")};
    testsupport::TempDir dir;
    VirtualPlatform platform;
    AppModel model{platform, SettingsStore::inMemory(), dir.path() + QStringLiteral("/tobrinel")};
    VirtualHotKeys hotKeys;
    VirtualRunningProcesses processes;
    ShortcutController shortcuts{model.settings(), hotKeys, processes};
    QList<ShortcutID> captured;
    int settingsOpened = 0;
    // What the tray's pending discard holds.
    QSet<QUuid> pendingDiscard;
    std::unique_ptr<StatusItemController> controller;

    // The actions hold `this`, so a fixture has to stay where it was built; helpers take it by
    // reference. The clock is set before the controller is made.
    Fixture()
    {
        platform.virtualClock().setWallTime(kNow);
        StatusItemController::Actions actions;
        actions.capture = [this](ShortcutID id) { captured << id; };
        actions.openSettings = [this] { ++settingsOpened; };
        // The controller gets the set as it stands at the moment of asking. Changing the member
        // tells it nothing, so a test assigns the set first and then calls
        // pendingDiscardChanged().
        actions.pendingDiscard = [this] { return pendingDiscard; };
        controller = std::make_unique<StatusItemController>(model, shortcuts, actions);
    }

    // Makes a current batch of random capture ids with no records and no image files behind them,
    // which is enough for counts and texts. It starts from an empty snapshot, so whatever was
    // published before is dropped.
    void publishBatch(int captures)
    {
        Batch b(QUuid::createUuid(), std::nullopt, kNow.addSecs(-60), false);
        for (int i = 0; i < captures; ++i)
            b.captureIDs << QUuid::createUuid();
        TraySnapshot snapshot;
        snapshot.index.batches = {b};
        snapshot.index.currentBatchID = b.id;
        model.publish(snapshot);
    }

    // Separators become "-" instead of being skipped, so an index into this list is also the index
    // into the menu's actions.
    QStringList actionTexts() const
    {
        QStringList out;
        for (QAction *a : controller->menu()->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
};

} // namespace

TEST(StatusItemController, ButtonFollowsTheModelOneTurnLater)
{
    Fixture f;
    EXPECT_EQ(f.controller->shownCount(), 0);
    EXPECT_EQ(f.controller->accessibleLabel(), "Tobrinel Zuroz, 0 captures in the current batch");
    QSignalSpy updated(f.controller.get(), &StatusItemController::buttonUpdated);
    f.publishBatch(3);
    f.model.setCapturing(true);
    // Neither change has reached the button yet, because the redraw waits for the next turn of the
    // event loop.
    EXPECT_EQ(updated.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(updated.count(), 1); // both changes in one redraw
    EXPECT_EQ(f.controller->shownCount(), 3);
    EXPECT_TRUE(f.controller->showsCapturing());
    EXPECT_EQ(f.controller->accessibleLabel(), "Tobrinel Zuroz, 3 captures in the current batch");
    // The controller's picture must differ from the idle icon and equal the one drawn for
    // capturing with a count of 3, so both changes have to show in it.
    EXPECT_NE(f.controller->iconImage(), StatusItemController::icon(false, false, 0));
    EXPECT_EQ(f.controller->iconImage(), StatusItemController::icon(true, false, 3));
}

TEST(StatusItemController, PermissionOffShowsTheWarningDotAndEntries)
{
    Fixture f;
    f.platform.virtualPermission().setGranted(false);
    f.controller->rebuildMenu(); // refreshes the permission first
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.controller->showsWarning());
    // The permission text takes the place of the capture count in the label.
    EXPECT_EQ(f.controller->accessibleLabel(), "Tobrinel Zuroz, Screen Recording is off");
    const QImage icon = f.controller->iconImage();
    EXPECT_EQ(icon.pixelColor(icon.width() - 6, 6), QColor(0xFF, 0x3B, 0x4F));
    const QStringList texts = f.actionTexts();
    // Stops the test before the fixed indices below, the highest of which is 4, could run past the
    // end of the list.
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ(texts[0], "Screen Recording is off");
    EXPECT_EQ(texts[1], "Tobrinel needs it to capture your screen.");
    EXPECT_FALSE(f.controller->menu()->actions()[4]->isEnabled());
}

TEST(StatusItemController, MenuShowsShortcutsAndReachesTheActions)
{
    Fixture f;
    f.model.settings().setCombo(KeyCombo{96, Mods()}, ShortcutID::captureArea, false);
    // The combination must be marked as held before refresh(), which is when the refusal is found
    // and passed on to the menu entries.
    f.hotKeys.setHeldElsewhere({KeyCombo{23, Mods(14)}});
    f.shortcuts.refresh();
    QCoreApplication::processEvents();
    const auto items = f.controller->shownItems();
    EXPECT_EQ(f.actionTexts().first(), "Capture area\tF5");
    EXPECT_FALSE(items[0].warningSymbol);
    EXPECT_TRUE(items[1].warningSymbol); // capture window's first slot is refused
    f.controller->menu()->actions().first()->trigger();
    EXPECT_EQ(f.captured, QList<ShortcutID>{ShortcutID::captureArea});
}

// The open menu holds the keyboard: the keys it shows beside its entries take
// them there, as a click would (the menu closes, then the entry runs).
TEST(StatusItemController, TheKeysTheMenuShowsTakeTheirEntries)
{
    // One key press and its expected outcome. An empty `captured` with a `settingsOpened` of 0
    // means that no entry takes the key.
    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool permission;
        QList<ShortcutID> captured;
        int settingsOpened;
    };
    const Case cases[] = {
        {"the area's shortcut", Qt::Key_F5, {}, true, {ShortcutID::captureArea}, 0},
        {"the settings' Ctrl+,", Qt::Key_Comma, Qt::ControlModifier, true, {}, 1},
        {"Ctrl+Shift+, is no entry's", Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier, true, {}, 0},
        {"a disabled entry's shortcut", Qt::Key_F5, {}, false, {}, 0},
    };
    // Each case gets a fixture of its own, so captures and counters from one case cannot leak into
    // the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.model.settings().setCombo(KeyCombo{96, Mods()}, ShortcutID::captureArea, false); // F5
        f.platform.virtualPermission().setGranted(c.permission);
        // The pointer is taken before opening and used throughout, so it relies on the controller
        // refilling the same QMenu and not replacing it.
        QMenu *menu = f.controller->menu();
        f.controller->openMenu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible() && f.controller->isMenuOpen(); }, 5000));
        ASSERT_NE(menu->windowHandle(), nullptr);
        // The key goes to the menu's native window, hence the check for a window handle first.
        QTest::keyClick(menu->windowHandle(), c.key, c.modifiers);
        // A taken key closes the menu, any other leaves it open. F5 with the permission expects
        // one capture, so the menu must be gone; F5 without it expects nothing, so the menu must
        // still be up.
        const bool taken = !c.captured.isEmpty() || c.settingsOpened > 0;
        EXPECT_EQ(menu->isVisible(), !taken);
        EXPECT_EQ(f.controller->isMenuOpen(), !taken);
        EXPECT_EQ(f.captured, c.captured);
        EXPECT_EQ(f.settingsOpened, c.settingsOpened);
        // Cases whose key was not taken still have the menu open here, and it is put away before
        // the fixture goes.
        menu->hide();
    }
}

TEST(StatusItemController, NoMenuWindowsWhileClosed)
{
    Fixture f;
    EXPECT_FALSE(f.controller->isMenuOpen());
    EXPECT_TRUE(f.controller->menuWindowIDs().isEmpty());
    f.controller->closeMenu(); // nothing to close
}

namespace {

// A current batch whose newest capture's "original.png" holds `bytes`.
QUuid publishCapture(Fixture &f, const QByteArray &bytes, QList<QUuid> earlier = {})
{
    const QUuid id = QUuid::createUuid();
    const QString path = f.model.store().imageURL(id);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    Batch b(QUuid::createUuid(), std::nullopt, kNow.addSecs(-60), false);
    b.captureIDs = earlier << id;
    TraySnapshot snapshot = f.model.tray();
    snapshot.index.batches = {b};
    snapshot.index.currentBatchID = b.id;
    snapshot.captures.insert(id, CaptureRecord::make(id, kNow, CaptureMode::area, 60, 40, 1, std::nullopt,
                                                     CaptureStatus::new_));
    f.model.publish(snapshot);
    return id;
}

// The size matches the 60 by 40 that publishCapture() writes into the record.
QByteArray pngOf(QColor color)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(color);
    return *ImageEncoder::encode(image, ImageFormat::png, 1, 0.9);
}

// Finds the header by its picture, so a header without a thumbnail counts as none. The pointer
// leads into the list passed in and lasts no longer than that list's elements.
const StatusMenuItem *header(const QList<StatusMenuItem> &items)
{
    for (const StatusMenuItem &item : items) {
        if (!item.thumbnail.isNull())
            return &item;
    }
    return nullptr;
}

} // namespace

TEST(StatusItemController, HeaderPictureIsReadOffTheMainThreadAndKeptWhenTheNextReadFails)
{
    Fixture f;
    // The spy is in place before the first publish, so the signal cannot slip by. It carries the
    // capture's id and whether the read succeeded.
    QSignalSpy reads(f.controller.get(), &StatusItemController::thumbnailRead);
    const QUuid first = publishCapture(f, pngOf(Qt::red));
    ASSERT_TRUE(reads.wait());
    // Taking the entry out empties the spy, so the next wait and the final count see only later
    // reads.
    EXPECT_EQ(reads.takeFirst(), (QList<QVariant>{QVariant::fromValue(first), true}));
    EXPECT_EQ(f.controller->thumbnailCapture(), first);
    EXPECT_EQ(f.controller->thumbnail().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_NE(header(f.controller->shownItems()), nullptr);

    // An MNG named "original.png": refused unread, and the red picture stays.
    const QUuid second = publishCapture(
        f, QByteArray::fromHex("8a4d4e470d0a1a0a0000000d494844520000000f0100000508060000008d36a26f0000000c494441"
                               "5478da6360a0000000003d000112403e340000000049454e44ae426082"),
        {first});
    ASSERT_TRUE(reads.wait());
    EXPECT_EQ(reads.takeFirst(), (QList<QVariant>{QVariant::fromValue(second), false}));
    // The id stays with the picture: after the failed read both still belong to the first capture,
    // although the second is now the newest.
    EXPECT_EQ(f.controller->thumbnailCapture(), first);
    f.controller->rebuildMenu();
    ASSERT_NE(header(f.controller->shownItems()), nullptr);
    EXPECT_EQ(header(f.controller->shownItems())->thumbnail.pixelColor(22, 15), QColor(Qt::red));
    EXPECT_EQ(reads.count(), 0); // a failed read is not tried again
}

// A capture whose discard is pending is gone from the tray: the icon's count,
// its text and the menu's header leave it out as soon as the discard is
// told, and the header pictures the newest capture still shown.
TEST(StatusItemController, CapturesWaitingForTheirDiscardAreNotCounted)
{
    Fixture f;
    QSignalSpy reads(f.controller.get(), &StatusItemController::thumbnailRead);
    const QUuid red = publishCapture(f, pngOf(Qt::red));
    ASSERT_TRUE(reads.wait());
    const QUuid green = publishCapture(f, pngOf(Qt::green), {red});
    ASSERT_TRUE(reads.wait());
    // The read signal covers only the picture; this turn lets the queued button update through
    // before the count is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(f.controller->shownCount(), 2);
    ASSERT_EQ(f.controller->thumbnailCapture(), green);

    f.pendingDiscard = {green};
    f.controller->pendingDiscardChanged();
    // Green's picture had replaced red's, so going back to red takes another read from its file.
    ASSERT_TRUE(reads.wait()) << "the header's picture was not read again";
    EXPECT_EQ(f.controller->thumbnailCapture(), red);
    EXPECT_EQ(f.controller->shownCount(), 1);
    EXPECT_EQ(f.controller->accessibleLabel(), "Tobrinel Zuroz, 1 captures in the current batch");
    EXPECT_EQ(f.controller->iconImage(), StatusItemController::icon(false, false, 1));
    const StatusMenuItem *shown = header(f.controller->shownItems());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->detail.startsWith(QStringLiteral("1 capture,"))) << shown->detail.toStdString();
    EXPECT_EQ(shown->thumbnail.pixelColor(22, 15), QColor(Qt::red));

    // With both captures pending nothing is left to picture, so the header goes too and not just
    // its thumbnail.
    f.pendingDiscard = {red, green};
    f.controller->pendingDiscardChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controller->shownCount(), 0);
    EXPECT_EQ(header(f.controller->shownItems()), nullptr);

    // Undone: both are back.
    f.pendingDiscard = {};
    f.controller->pendingDiscardChanged();
    QCoreApplication::processEvents();
    // The batch was never published again and held both ids all along. The counts 2, 1, 0 and 2
    // come purely from leaving out the pending set.
    EXPECT_EQ(f.controller->shownCount(), 2);
}

// The menu and the button name the application as its windows do, read
// afresh each time the menu is built.
TEST(StatusItemController, TextsUseTheApplicationsDisplayName)
{
    Fixture f;
    // An entry's text, its key equivalent after a tab left aside.
    const auto titles = [&] {
        QStringList out;
        for (const QString &text : f.actionTexts())
            out << text.section(u'\t', 0, 0);
        return out;
    };
    f.controller->rebuildMenu();
    EXPECT_TRUE(titles().contains("About Tobrinel Zuroz")) << titles().join(u'|').toStdString();
    EXPECT_TRUE(titles().contains("Quit Tobrinel Zuroz")) << titles().join(u'|').toStdString();
    EXPECT_EQ(StatusMenu::applicationName(), "Tobrinel Zuroz");

    // Declared after the fixture and so destroyed before it: this restores the fixture's name,
    // then the fixture restores the one from before the test.
    const DisplayName renamed(QStringLiteral("Zuroz"));
    f.controller->rebuildMenu();
    EXPECT_TRUE(titles().contains("About Zuroz")) << titles().join(u'|').toStdString();
    EXPECT_TRUE(titles().contains("Quit Zuroz")) << titles().join(u'|').toStdString();
}

// The glyph in the tray host's announced colour; without one, white with a
// dark edge that reads on a light panel as on a dark one.
TEST(StatusItemController, TheGlyphTakesTheHostsColourElseItIsOutlined)
{
    // The glyph's left stroke runs down x = 6.4 (of 64) at mid height.
    const QImage outlined = StatusItemController::icon(false, false, 0);
    const QColor stroke = outlined.pixelColor(6, 30);
    EXPECT_GT(stroke.lightness(), 230) << stroke.name().toStdString();
    const QColor edge = outlined.pixelColor(2, 30);
    EXPECT_GT(edge.alpha(), 100);
    EXPECT_LT(edge.lightness(), 60) << edge.name(QColor::HexArgb).toStdString();

    const QColor ink(40, 60, 80);
    const QImage tinted = StatusItemController::icon(false, false, 0, ink);
    // The host's colour must come through exactly, while the outlined glyph above is only held to
    // lightness limits.
    EXPECT_EQ(tinted.pixelColor(6, 30), ink);
    EXPECT_EQ(tinted.pixelColor(2, 30).alpha(), 0) << "no edge around the host's colour";

    Fixture f;
    EXPECT_EQ(f.controller->iconImage(), outlined);
    f.platform.virtualWorkspace().setTrayIconColor(ink);
    // The discard set is still empty; the call serves to make the controller redraw, which is when
    // it picks up the new colour.
    f.controller->pendingDiscardChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controller->iconImage(), tinted);
}

// The current batch's entry shows its count and start under its title, not
// in the column where the other entries show their shortcuts; the menu,
// once open, is wide enough for both lines whole.
TEST(StatusItemController, TheBatchEntrysDetailIsASecondLineNotAShortcut)
{
    Fixture f;
    f.publishBatch(4);
    QCoreApplication::processEvents();
    f.controller->rebuildMenu();
    QMenu *menu = f.controller->menu();
    QList<QAction *> actions = menu->actions();
    ASSERT_FALSE(actions.isEmpty());
    // The cast gives null for any other kind of action, so this also proves that the header comes
    // first. The type is used because publishBatch() leaves no image file to give a thumbnail.
    auto *header = qobject_cast<StatusMenuHeader *>(actions.first());
    ASSERT_NE(header, nullptr) << "the first entry is " << actions.first()->text().toStdString();
    EXPECT_FALSE(header->text().contains(u'\t')) << header->text().toStdString();
    EXPECT_TRUE(header->detail().startsWith("4 captures, started ")) << header->detail().toStdString();
    for (QAction *a : actions)
        EXPECT_FALSE(a->text().contains(header->detail())) << a->text().toStdString();

    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Opening fills the menu afresh.
    header = qobject_cast<StatusMenuHeader *>(menu->actions().value(0));
    ASSERT_NE(header, nullptr);
    const QRect row = menu->actionGeometry(header);
    ASSERT_FALSE(row.isEmpty());
    QFont detailFont = menu->font(); // the detail's type: 12 points to the menu's 13
    // A font set in pixels reports a point size of -1 and is then measured unscaled. Otherwise a
    // 13 point menu font gives 12 points for the detail.
    if (detailFont.pointSizeF() > 0)
        detailFont.setPointSizeF(detailFont.pointSizeF() * 12 / 13);
    const qreal detailW = QFontMetricsF(detailFont).horizontalAdvance(header->detail());
    // The row has to hold the picture's column and the whole detail line side by side, and the
    // next check keeps its right end inside the menu.
    EXPECT_GE(row.width(), StatusMenuHeader::thumbnailWidth + detailW) << "the detail is cut";
    EXPECT_LE(row.right(), menu->rect().right());
    menu->close();
}
