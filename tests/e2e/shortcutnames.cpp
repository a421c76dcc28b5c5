// Shortcut names on a real X server with the keyboard layouts people use: a
// combination recorded in Settings is named by what the layout in use types
// on its key (the key marked A on a French keyboard shows "A"), in the
// recorder and in the tray icon's menu, keeps its key's place, and reads anew
// when the layout changes.
//
// The recorder runs in a child of this test program over the real X11 hot
// keys, as in the settings window; keys come through XTest, the layouts
// from setxkbmap.

#include "app/appsettings.h"
#include "menubar/shortcutcontroller.h"
#include "menubar/shortcutrecorder.h"
#include "menubar/statusmenu.h"
#include "platform/virtual/virtualplatform.h"
#include "platform/virtual/virtualprocesses.h"
#include "platform/x11/x11hotkeys.h"
#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/windowtree.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QVBoxLayout>
#include <QWidget>

using testsupport::pollFor;
using testsupport::report;

namespace {

const char kShortcutNamesChild[] = "TOBRINEL_SHORTCUTNAMES_E2E_CHILD";
const QRect kWindowRect(200, 200, 360, 120);

} // namespace

// The child: one recorder of the area shortcut in a window. Each line
// "SHOW" is answered "SHOWN <key code> <chips…>|<field rect on the
// screen>|<the shortcut's text in the tray icon's menu>".
TEST(ShortcutNamesChild, Recorder)
{
    if (qgetenv(kShortcutNamesChild) != "recorder")
        GTEST_SKIP() << "started by ShortcutNamesOnX11 in its own process";
    X11HotKeys hotKeys;
    ASSERT_TRUE(hotKeys.isConnected());
    AppSettings settings{SettingsStore::inMemory()};
    VirtualRunningProcesses processes;
    VirtualWorkspace workspace;
    ShortcutController controller(settings, hotKeys, processes);
    controller.refresh();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Recorder"));
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    auto *recorder = new ShortcutRecorder(ShortcutID::captureArea, 0, settings, controller, hotKeys, workspace, &window);
    layout->addWidget(recorder);
    window.setGeometry(kWindowRect);
    window.show();
    const auto *field = recorder->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly).value(0);
    ASSERT_NE(field, nullptr);
    report("READY");
    testsupport::serveUntilInputCloses([&](const QByteArray &line) {
        if (line == "SHOW") {
            const std::optional<KeyCombo> combo = recorder->combo();
            const QRect rect(field->mapToGlobal(QPoint(0, 0)), field->size());
            // The menu's entries as the icon's menu builds them when it opens.
            StatusMenuInput input;
            for (auto it = settings.shortcuts().begin(); it != settings.shortcuts().end(); ++it) {
                if (it.value())
                    input.shortcuts.insert(it.key(), *it.value());
            }
            QString menuText;
            for (const StatusMenuItem &item : StatusMenu::build(input, {}, [] {})) {
                if (item.title == u"Capture area")
                    menuText = item.shortcutText;
            }
            report("SHOWN " + QByteArray::number(combo ? qint64(combo->keyCode) : -1) + ' '
                   + (combo ? combo->symbols().join(u' ').toUtf8() : QByteArray("none")) + '|'
                   + testsupport::rectText(rect) + '|' + menuText.toUtf8());
        }
        return true;
    });
}

namespace {

class ShortcutNamesOnX11 : public testsupport::SmallSessionTest
{
protected:
    ShortcutNamesOnX11() : SmallSessionTest(kShortcutNamesChild) {}

    void SetUp() override
    {
        SmallSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tree = std::make_unique<testsupport::WindowTree>(session->displayName());
        startChild(child, "recorder", QStringLiteral("ShortcutNamesChild.*"));
    }

    bool setLayout(const char *layout)
    {
        return session->run(QStringLiteral("setxkbmap"),
                            {QStringLiteral("-layout"), QString::fromLatin1(layout), QStringLiteral("-option"),
                             QString(), QStringLiteral("-option"), QStringLiteral("srvrkeys:none")});
    }

    struct Shown
    {
        qint64 keyCode = -1;
        QString chips;
        QRect field;
        QString menu;
    };
    Shown show()
    {
        Shown s;
        QByteArray line;
        child.write("SHOW\n");
        if (!child.waitForLine("SHOWN", &line))
            return s;
        const QList<QByteArray> parts = line.mid(6).split('|');
        const qsizetype space = parts.value(0).indexOf(' ');
        s.keyCode = parts.value(0).left(space).toLongLong();
        s.chips = QString::fromUtf8(parts.value(0).mid(space + 1));
        const QList<int> n = testsupport::numbersIn(parts.value(1));
        if (n.size() == 4)
            s.field = QRect(n[0], n[1], n[2], n[3]);
        s.menu = QString::fromUtf8(parts.value(2));
        return s;
    }

    // Records Ctrl+Alt+Shift and the key at X key code `xKey` as a user does:
    // a click on the field, then the keys. Answers what the recorder shows
    // once it holds a combination of that key's place.
    Shown record(int xKey, qint64 keyCode)
    {
        const Shown before = show();
        if (before.field.isEmpty())
            return before;
        const QImage drawn = tree->screen(before.field);
        tree->click(QPoint(before.field.left() + 24, before.field.center().y()));
        // Listening, the field shows "Type a shortcut…" in place of the chips.
        pollFor(10000, [&] { return tree->screen(before.field) != drawn; });
        Shown now;
        testsupport::xdotool(*session, {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+shift"),
                                        QStringLiteral("key"), QString::number(xKey), QStringLiteral("keyup"),
                                        QStringLiteral("ctrl+alt+shift")});
        pollFor(10000, [&] {
            now = show();
            return now.keyCode == keyCode;
        });
        return now;
    }

    std::unique_ptr<testsupport::WindowTree> tree;
    testsupport::ChildProcess child;
};

struct LayoutCase
{
    const char *layout;
    int xKey;         // the key's X key code, its place
    qint64 keyCode;   // the stored key code of that place
    const char16_t *chips;
    const char16_t *menu;
};

} // namespace

TEST_F(ShortcutNamesOnX11, ARecordedShortcutIsNamedByTheLayoutInUse)
{
    const LayoutCase cases[] = {
        // The keys a US keyboard marks Q, Y, ";" and 4.
        {"us", 24, 12, u"Ctrl Alt Shift Q", u"Ctrl+Alt+Shift+Q"},
        {"us", 29, 16, u"Ctrl Alt Shift Y", u"Ctrl+Alt+Shift+Y"},
        {"us", 47, 41, u"Ctrl Alt Shift ;", u"Ctrl+Alt+Shift+;"},
        {"us", 13, 21, u"Ctrl Alt Shift 4", u"Ctrl+Alt+Shift+4"},
        {"fr", 24, 12, u"Ctrl Alt Shift A", u"Ctrl+Alt+Shift+A"},
        {"fr", 29, 16, u"Ctrl Alt Shift Y", u"Ctrl+Alt+Shift+Y"},
        {"fr", 47, 41, u"Ctrl Alt Shift M", u"Ctrl+Alt+Shift+M"},
        // "'" and, shifted, "4": named by the digit.
        {"fr", 13, 21, u"Ctrl Alt Shift 4", u"Ctrl+Alt+Shift+4"},
        {"de", 24, 12, u"Ctrl Alt Shift Q", u"Ctrl+Alt+Shift+Q"},
        {"de", 29, 16, u"Ctrl Alt Shift Z", u"Ctrl+Alt+Shift+Z"},
        {"de", 47, 41, u"Ctrl Alt Shift \u00D6", u"Ctrl+Alt+Shift+\u00D6"},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " key " + std::to_string(c.xKey));
        ASSERT_TRUE(setLayout(c.layout));
        // A key recorded before the recorder saw the new layout would be
        // named by the old one: wait until the stored combination reads as
        // the new layout does (the key names of the first row already
        // tell US from French).
        const Shown shown = record(c.xKey, c.keyCode);
        EXPECT_EQ(shown.keyCode, c.keyCode);
        EXPECT_TRUE(pollFor(10000, [&] { return show().chips == QString::fromUtf16(c.chips); }))
            << show().chips.toStdString();
        EXPECT_EQ(show().menu, QString::fromUtf16(c.menu));
    }
}

// The recorded key keeps its place; its name, on the field as drawn, follows
// the layout as it changes.
TEST_F(ShortcutNamesOnX11, TheNameChangesWithTheLayoutAndTheKeyStays)
{
    ASSERT_TRUE(setLayout("us"));
    const Shown us = record(24, 12);
    ASSERT_EQ(us.chips, "Ctrl Alt Shift Q");
    // The field drawn once the recorder stopped listening.
    QImage usField;
    ASSERT_TRUE(pollFor(10000, [&] {
        const QImage a = tree->screen(us.field);
        const QImage b = tree->screen(us.field);
        usField = a;
        return !a.isNull() && a == b;
    }));

    ASSERT_TRUE(setLayout("fr"));
    Shown fr;
    EXPECT_TRUE(pollFor(10000, [&] {
        fr = show();
        return fr.chips == "Ctrl Alt Shift A";
    })) << fr.chips.toStdString();
    EXPECT_EQ(fr.keyCode, 12);
    EXPECT_TRUE(pollFor(10000, [&] { return tree->screen(us.field) != usField; }))
        << "the field still draws the US name";

    ASSERT_TRUE(setLayout("us"));
    EXPECT_TRUE(pollFor(10000, [&] { return show().chips == "Ctrl Alt Shift Q"; }));
    EXPECT_TRUE(pollFor(10000, [&] { return tree->screen(us.field) == usField; }))
        << "the field does not draw the US name again";
}
