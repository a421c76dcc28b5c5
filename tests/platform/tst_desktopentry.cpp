/*
 * Checks how the Exec line of a desktop entry becomes a command with its arguments, or nothing
 * when the entry cannot be launched. A table drives the text parser, and one further test goes
 * through a real file.
 */
#include "platform/desktopentry.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

struct Case
{
    const char *name;
    const char *text;
    // No value means that the entry gives no command; an empty list would be a different result
    // and fail the comparison.
    std::optional<QStringList> command;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class DesktopEntryCommand : public testing::TestWithParam<Case>
{};

TEST_P(DesktopEntryCommand, FromText)
{
    EXPECT_EQ(DesktopEntry::commandFromText(QString::fromUtf8(GetParam().text)), GetParam().command);
}

// Field codes such as %F and %u vanish, while %% becomes one percent sign, so --rate=50%% reads
// --rate=50%. If nothing is left after dropping them, there is no command. A missing Type is
// accepted, but Type=Link is not.
const Case kCases[] = {
    {"plain", "[Desktop Entry]\nType=Application\nExec=gnome-control-center keyboard\n",
     QStringList{"gnome-control-center", "keyboard"}},
    {"fieldCodesDropped", "[Desktop Entry]\nExec=xfce4-keyboard-settings %F --tab %u\n",
     QStringList{"xfce4-keyboard-settings", "--tab"}},
    {"percentSignKept", "[Desktop Entry]\nExec=tool --rate=50%% %U\n", QStringList{"tool", "--rate=50%"}},
    {"quotedArgument", "[Desktop Entry]\nExec=\"/opt/My Tool/run\" --page \"key board\"\n",
     QStringList{"/opt/My Tool/run", "--page", "key board"}},
    {"otherGroupsIgnored",
     "# comment\n[Desktop Action New]\nExec=wrong\n[Desktop Entry]\nName=Keyboard\nExec=right\nNoDisplay=true\n",
     QStringList{"right"}},
    {"noExec", "[Desktop Entry]\nType=Application\nName=Nothing\n", std::nullopt},
    {"notAnApplication", "[Desktop Entry]\nType=Link\nExec=x\n", std::nullopt},
    {"deleted", "[Desktop Entry]\nExec=x\nHidden=true\n", std::nullopt},
    {"onlyFieldCodes", "[Desktop Entry]\nExec=%f\n", std::nullopt},
    {"noGroup", "Exec=x\n", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(All, DesktopEntryCommand, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(DesktopEntryFile, ReadsTheFileAndFailsWithoutOne)
{
    testsupport::TempDir dir;
    const QString path = dir.path() + QStringLiteral("/kcm_keys.desktop");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nExec=systemsettings kcm_keys\n");
    file.close();
    // The file is closed first, so its buffered text is on disk when command() reads it.
    EXPECT_EQ(DesktopEntry::command(path), (QStringList{"systemsettings", "kcm_keys"}));
    EXPECT_EQ(DesktopEntry::command(dir.path() + QStringLiteral("/missing.desktop")), std::nullopt);
}

} // namespace
