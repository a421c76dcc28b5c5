/*
 * Checks how the shortcuts of GNOME and KDE are turned into KeyCombo values with a label. The
 * parsers are tested bottom up on fixed text: single accelerators, then GVariant strings, then
 * entire gsettings listings and KDE's config file. The last tests call read(), which picks its
 * source by XDG_CURRENT_DESKTOP, so they set up the environment through EnvScope. In the expected
 * values Ctrl maps to command, Alt to option and Super or Meta to control.
 */
#include "platform/x11/desktopshortcuts.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>

using Mods = KeyCombo::Modifiers;

namespace {

struct AccelCase
{
    const char *name;
    const char *text;
    // No value means the text is not a shortcut that can be represented, which covers unknown keys
    // as well as broken syntax.
    std::optional<KeyCombo> combo;
};

void PrintTo(const AccelCase &c, std::ostream *os)
{
    *os << c.name;
}

class GnomeAccelerator : public testing::TestWithParam<AccelCase>
{};

// Sets an environment variable for one scope.
class EnvScope
{
public:
    // The old value is read in the initialisers, before the body overwrites it. m_had is kept
    // apart because qgetenv() gives an empty array both for an unset variable and for an empty
    // one.
    EnvScope(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    // Scopes on the same variable unwind in reverse order, so each restores what it found.
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope; the string literals used here
    // do.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST_P(GnomeAccelerator, Parses)
{
    EXPECT_EQ(DesktopShortcuts::parseGnomeAccelerator(QString::fromUtf8(GetParam().text)), GetParam().combo);
}

// Letter case and modifier order do not matter: <Shift><Super>S and <Super><Shift>s give the same
// combination. Hyper has no counterpart, so the accelerator is refused as a whole rather than read
// as a plain A.
INSTANTIATE_TEST_SUITE_P(
    All, GnomeAccelerator,
    testing::Values(
        AccelCase{"SuperShiftS", "<Super><Shift>s", KeyCombo{1, Mods::control | Mods::shift}},
        AccelCase{"PrimaryPrint", "<Primary>Print", KeyCombo{105, Mods::command}},
        AccelCase{"ControlAltT", "<Control><Alt>t", KeyCombo{17, Mods::command | Mods::option}},
        AccelCase{"PrintAlone", "Print", KeyCombo{105, Mods()}},
        AccelCase{"AltF4", "<Alt>F4", KeyCombo{118, Mods::option}},
        AccelCase{"Mod4Digit", "<Mod4>4", KeyCombo{21, Mods::control}},
        AccelCase{"UpperCaseLetter", "<Shift><Super>S", KeyCombo{1, Mods::control | Mods::shift}},
        AccelCase{"SuperPageUp", "<Super>Page_Up", KeyCombo{116, Mods::control}},
        AccelCase{"Hyper", "<Hyper>a", std::nullopt},
        AccelCase{"Disabled", "disabled", std::nullopt},
        AccelCase{"Empty", "", std::nullopt},
        AccelCase{"MediaKey", "XF86Calculator", std::nullopt},
        AccelCase{"Unclosed", "<Super", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GVariantText, Strings)
{
    EXPECT_EQ(DesktopShortcuts::parseGVariantStrings(u"['<Super>s', 'Print']"),
              (QStringList{"<Super>s", "Print"}));
    // An empty array carries its type in front, since GVariant text could not tell it otherwise.
    EXPECT_EQ(DesktopShortcuts::parseGVariantStrings(u"@as []"), QStringList{});
    EXPECT_EQ(DesktopShortcuts::parseGVariantStrings(u"'<Alt>F2'"), QStringList{"<Alt>F2"});
    EXPECT_EQ(DesktopShortcuts::parseGVariantStrings(u"[\"it's\", 'a\\'b']"), (QStringList{"it's", "a'b"}));
    // A value that holds no strings gives an empty list, not an error, so numeric settings in a
    // listing can be passed over.
    EXPECT_EQ(DesktopShortcuts::parseGVariantStrings(u"uint32 30"), QStringList{});
}

TEST(GsettingsListing, RecordedOutput)
{
    // One line can give several entries: screenshot-window has two accelerators and yields two.
    // The empty list, the number 6, the settings path and the line without a value yield none, and
    // the result keeps the order of the listing.
    const QString output = QStringLiteral(
        "org.gnome.shell.keybindings show-screenshot-ui ['Print']\n"
        "org.gnome.shell.keybindings screenshot ['<Shift>Print']\n"
        "org.gnome.shell.keybindings toggle-overview @as []\n"
        "org.gnome.shell.keybindings screenshot-window ['<Alt>Print', '<Super><Shift>w']\n"
        "org.gnome.settings-daemon.plugins.media-keys volume-step 6\n"
        "org.gnome.settings-daemon.plugins.media-keys custom-keybindings ['/org/gnome/x/custom0/']\n"
        "garbage\n");
    // Leaves out screenshot-window on purpose, so its two entries must fall back to the general
    // label.
    const QHash<QString, QString> names{{"show-screenshot-ui", "Take a screenshot interactively"},
                                        {"screenshot", "Take a screenshot"}};
    const QList<SystemShortcut> list = DesktopShortcuts::parseGsettingsList(output, names);
    const QList<SystemShortcut> expected{
        {KeyCombo{105, Mods()}, "Take a screenshot interactively"},
        {KeyCombo{105, Mods::shift}, "Take a screenshot"},
        {KeyCombo{105, Mods::option}, "a desktop shortcut"},
        {KeyCombo{13, Mods::control | Mods::shift}, "a desktop shortcut"},
    };
    EXPECT_EQ(list, expected);
}

TEST(GsettingsListing, CustomBinding)
{
    // The three lines describe one shortcut: binding gives the keys and name the label. With an
    // empty binding there is nothing to press, so no shortcut results.
    const auto s = DesktopShortcuts::parseGnomeCustomBinding(QStringLiteral(
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding binding '<Super>t'\n"
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding command 'gnome-terminal'\n"
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding name 'Terminal'\n"));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (SystemShortcut{KeyCombo{17, Mods::control}, "Terminal"}));
    EXPECT_FALSE(DesktopShortcuts::parseGnomeCustomBinding(QStringLiteral(
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding binding ''\n")));
}

TEST(GsettingsListing, SchemaSummaries)
{
    const QByteArray xml = R"(<?xml version="1.0"?>
<schemalist>
  <schema id="org.gnome.desktop.wm.keybindings">
    <key name="close" type="as">
      <default><![CDATA[['<Alt>F4']]]></default>
      <summary>Close window</summary>
    </key>
    <key name="nosummary" type="as"><default>[]</default></key>
  </schema>
</schemalist>)";
    const auto names = DesktopShortcuts::parseSchemaSummaries(xml);
    EXPECT_EQ(names.value("close"), "Close window");
    // A key without a summary is left out rather than stored with an empty text, so that a lookup
    // can tell that no label exists.
    EXPECT_FALSE(names.contains("nosummary"));
    // Malformed XML gives an empty table, which costs the labels but not the shortcuts.
    EXPECT_TRUE(DesktopShortcuts::parseSchemaSummaries("<broken").isEmpty());
}

TEST(KdeShortcuts, Parses)
{
    EXPECT_EQ(DesktopShortcuts::parseKdeShortcut(u"Meta+Shift+Print"), (KeyCombo{105, Mods::control | Mods::shift}));
    EXPECT_EQ(DesktopShortcuts::parseKdeShortcut(u"Ctrl+Alt+T"), (KeyCombo{17, Mods::command | Mods::option}));
    EXPECT_EQ(DesktopShortcuts::parseKdeShortcut(u"Alt+F4"), (KeyCombo{118, Mods::option}));
    EXPECT_FALSE(DesktopShortcuts::parseKdeShortcut(u"none"));
    EXPECT_FALSE(DesktopShortcuts::parseKdeShortcut(u""));
    // A sequence of two combinations does not fit one KeyCombo, so it is refused rather than cut
    // down to Ctrl+K.
    EXPECT_FALSE(DesktopShortcuts::parseKdeShortcut(u"Ctrl+K, Ctrl+L"));
}

TEST(KdeShortcuts, RecordedConfigFile)
{
    // A value holds the current keys, the default keys and the label, separated by commas. The
    // doubled backslashes put a backslash and a letter t into the text, which separates
    // alternatives: the Spectacle line gives two entries with one label. An escaped comma belongs
    // to the label, as in "Quit, now", and an empty label falls back to the key, as with NoLabel.
    // Lines with "none" and the _k_friendly_name line give no entry.
    const QString text = QStringLiteral(
        "[kwin]\n"
        "Window Close=Alt+F4,Alt+F4,Close Window\n"
        "Expose=Ctrl+F9,Ctrl+F9,Toggle Present Windows (Current desktop)\n"
        "Unused=none,none,Nothing\n"
        "_k_friendly_name=KWin\n"
        "\n"
        "[org.kde.spectacle.desktop]\n"
        "RectangularRegionScreenShot=Meta+Shift+Print\\tMeta+Shift+S,Meta+Shift+Print,Capture Rectangular Region\n"
        "NoLabel=Meta+E,,\n"
        "WithComma=Meta+Q,Meta+Q,Quit\\, now\n");
    const QList<SystemShortcut> list = DesktopShortcuts::parseKdeGlobalShortcuts(text);
    const QList<SystemShortcut> expected{
        {KeyCombo{118, Mods::option}, "Close Window"},
        {KeyCombo{101, Mods::command}, "Toggle Present Windows (Current desktop)"},
        {KeyCombo{105, Mods::control | Mods::shift}, "Capture Rectangular Region"},
        {KeyCombo{1, Mods::control | Mods::shift}, "Capture Rectangular Region"},
        {KeyCombo{14, Mods::control}, "NoLabel"},
        {KeyCombo{12, Mods::control}, "Quit, now"},
    };
    EXPECT_EQ(list, expected);
}

TEST(DesktopShortcutsRead, KdeFileOfTheCurrentUser)
{
    testsupport::TempDir dir;
    QFile f(dir.file("kglobalshortcutsrc"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[kwin]\nWindow Close=Alt+F4,Alt+F4,Close Window\n");
    f.close();
    // Declared after dir, so the variable is restored before the directory object is destroyed.
    EnvScope config("XDG_CONFIG_HOME", dir.path().toUtf8());
    EnvScope desktop("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_EQ(DesktopShortcuts::read(), (QList<SystemShortcut>{{KeyCombo{118, Mods::option}, "Close Window"}}));
}

TEST(DesktopShortcutsRead, OtherDesktopsGiveNothing)
{
    EnvScope desktop("XDG_CURRENT_DESKTOP", "Openbox");
    EXPECT_TRUE(DesktopShortcuts::read().isEmpty());
    // Sets the variable to empty instead of removing it, and on leaving puts back Openbox before
    // the outer scope restores the original.
    EnvScope none("XDG_CURRENT_DESKTOP", "");
    EXPECT_TRUE(DesktopShortcuts::read().isEmpty());
}

TEST(DesktopShortcutsRead, GnomeDefaultsThroughGsettings)
{
    // The result depends on installed programs and schemas, so the test is skipped where they are
    // missing instead of failing.
    if (QStandardPaths::findExecutable("gsettings").isEmpty()
        || !QFile::exists("/usr/share/glib-2.0/schemas/org.gnome.desktop.wm.keybindings.gschema.xml"))
        GTEST_SKIP() << "gsettings or GNOME's window-manager schema is not installed";
    // The memory backend reads the schemas' defaults and never the user's settings.
    EnvScope backend("GSETTINGS_BACKEND", "memory");
    // The variable is a colon-separated list, and GNOME stands second here, so comparing the whole
    // value or just its first name would miss it.
    EnvScope desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    const QList<SystemShortcut> list = DesktopShortcuts::read();
    // Looks for one known default only, since the rest of the list varies with the schemas
    // installed.
    EXPECT_TRUE(list.contains(SystemShortcut{KeyCombo{118, Mods::option}, "Close window"}));
}
