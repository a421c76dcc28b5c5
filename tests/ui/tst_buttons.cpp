/*
 * Checks the two button styles, first as resolved values and then as drawn and clicked widgets.
 * The table compares what look() returns for a style and pressed state with theme colours and an
 * opacity. The rendering tests read one pixel through fillOf() to show that the widgets really use
 * those looks. The remaining tests cover paddings, the size hint with an icon, and which points of
 * a button take a click.
 */
#include <gtest/gtest.h>

#include "ui/buttons.h"
#include "ui/theme.h"

#include <QSignalSpy>
#include <QTest>

namespace {

struct LookCase
{
    const char *name;
    // Already the result of look(), called while the table is built; the fields after it are the
    // values expected from it.
    ButtonLook look;
    QColor text;
    QColor fill;
    qreal opacity;
};

// GoogleTest finds this overload by the argument's type and prints the case's name on failure
// instead of the struct's raw bytes.
void PrintTo(const LookCase &c, std::ostream *os)
{
    *os << c.name;
}

class ButtonLooks : public testing::TestWithParam<LookCase> {};

TEST_P(ButtonLooks, ResolveColoursAndOpacity)
{
    EXPECT_EQ(GetParam().look.text, GetParam().text);
    EXPECT_EQ(GetParam().look.fill, GetParam().fill);
    EXPECT_EQ(GetParam().look.opacity, GetParam().opacity);
}

using Kind = BoardButtonStyle::Kind;
// Plain and danger buttons answer a press by changing fill from control to edge at full opacity. A
// primary one keeps its fill and drops to 0.85, and primary wins when danger is set as well.
INSTANTIATE_TEST_SUITE_P(
    All, ButtonLooks,
    testing::Values(
        LookCase{"ThemePlain", ThemeButtonStyle{false, false}.look(false), Theme::foreground(), Theme::control(), 1},
        LookCase{"ThemePlainPressed", ThemeButtonStyle{false, false}.look(true), Theme::foreground(), Theme::edge(), 1},
        LookCase{"ThemeDanger", ThemeButtonStyle{false, true}.look(false), Theme::danger(), Theme::control(), 1},
        LookCase{"ThemeDangerPressed", ThemeButtonStyle{false, true}.look(true), Theme::danger(), Theme::edge(), 1},
        LookCase{"ThemePrimary", ThemeButtonStyle{true, false}.look(false), Theme::ink(), Theme::foreground(), 1},
        LookCase{"ThemePrimaryPressed", ThemeButtonStyle{true, false}.look(true), Theme::ink(), Theme::foreground(), 0.85},
        LookCase{"ThemePrimaryWinsOverDanger", ThemeButtonStyle{true, true}.look(false), Theme::ink(), Theme::foreground(), 1},
        LookCase{"BoardNormal", BoardButtonStyle{Kind::normal, false}.look(false), Theme::foreground(), Theme::control(), 1},
        LookCase{"BoardNormalPressed", BoardButtonStyle{Kind::normal, false}.look(true), Theme::foreground(), Theme::edge(), 1},
        LookCase{"BoardDanger", BoardButtonStyle{Kind::danger, false}.look(false), Theme::danger(), Theme::control(), 1},
        LookCase{"BoardPrimaryPressed", BoardButtonStyle{Kind::primary, true}.look(true), Theme::ink(), Theme::foreground(), 0.85}),
    [](const testing::TestParamInfo<LookCase> &info) { return std::string(info.param.name); });

TEST(ButtonStyles, Paddings)
{
    EXPECT_EQ(ThemeButtonStyle{}.look(false).leadingPadding, 14);
    EXPECT_EQ(ThemeButtonStyle{}.look(false).trailingPadding, 14);
    // An icon takes 2 off the leading side, 11 to 9, while the trailing side stays at 11.
    EXPECT_EQ((BoardButtonStyle{Kind::normal, true}.look(false).leadingPadding), 9);
    EXPECT_EQ((BoardButtonStyle{Kind::normal, false}.look(false).leadingPadding), 11);
    EXPECT_EQ((BoardButtonStyle{Kind::primary, true}.look(false).trailingPadding), 11);
    ThemeButton button(QStringLiteral("Keep previous"));
    EXPECT_EQ(button.sizeHint().height(), 30);
}

// Renders a button over black and reads its fill beside the label.
QColor fillOf(QPushButton &button, bool down)
{
    // The widget is never shown, so it gets its size here, and setDown() gives the pressed state
    // without mouse events. The sample at x = 4 lies within the leading padding, clear of the
    // label.
    button.resize(button.sizeHint());
    button.setDown(down);
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(4, button.height() / 2);
}

TEST(ButtonStyles, PressedPlainButtonTakesTheEdgeFill)
{
    ThemeButton plain(QStringLiteral("Keep previous"));
    // The expected reds are 25.5 at rest and 40.8 when pressed; the tolerance covers rounding to
    // whole colour values.
    EXPECT_NEAR(fillOf(plain, false).red(), 255 * 0.10, 1.5);
    EXPECT_NEAR(fillOf(plain, true).red(), 255 * 0.16, 1.5);
}

TEST(ButtonStyles, OnlyAPressedPrimaryFades)
{
    ThemeButton primary(QStringLiteral("Swap"), ThemeButtonStyle{true, false});
    EXPECT_NEAR(fillOf(primary, false).red(), Theme::foreground().red(), 1.5);
    // Over the black image an opacity of 0.85 scales the colour by the same factor, so the fade
    // can be read from the red channel.
    EXPECT_NEAR(fillOf(primary, true).red(), Theme::foreground().red() * 0.85, 1.5);
    BoardButton danger(QStringLiteral("Discard"), Kind::danger);
    EXPECT_NEAR(fillOf(danger, true).red(), 255 * 0.16, 1.5);
}

TEST(BoardButton, RoundedRectangleIsTheHitArea)
{
    BoardButton button(QStringLiteral("Merge"), Kind::primary, BoardGlyph::stack);
    button.resize(button.sizeHint());
    button.show();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));  // the cut corner (0, 0 means the centre)
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(clicked.count(), 1);
    // Also 1 pixel from the left edge, but halfway down, where the side is straight, so it counts.
    // The counts add up over the three clicks.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, button.height() / 2));
    EXPECT_EQ(clicked.count(), 2);
}

TEST(BoardButton, IconWidensTheButton)
{
    BoardButton plain(QStringLiteral("Save"));
    BoardButton withIcon(QStringLiteral("Save"), Kind::normal, BoardGlyph::save);
    // The 2 is the leading padding an icon saves, so the button grows by 17 rather than 19.
    EXPECT_EQ(withIcon.sizeHint().width() - plain.sizeHint().width(), 14 + 5 - 2);  // icon and gap, less padding
    EXPECT_TRUE(withIcon.buttonStyle().hasIcon);
}

} // namespace
