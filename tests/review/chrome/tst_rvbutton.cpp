/*
 * Checks a painted button by its pixels and by the label values its style reports. The
 * table-driven test sets enabled, hover and down on a button over black, grabs the window and
 * compares one pixel with a fill blended by hand. Two plain tests cover clicks, including one on a
 * rounded corner, and then paddings, label colours and the size hint.
 */
#include <gtest/gtest.h>

#include "review/chrome/reviewpalette.h"
#include "review/chrome/rvbutton.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// A button on a black window, grabbed whole so that the fill's blending with
// what lies behind shows in the pixels.
struct ButtonOnBlack
{
    QWidget window;
    RVButton *button;

    explicit ButtonOnBlack(RVButtonStyle style)
    {
        window.resize(200, 60);
        window.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, Qt::black);
        window.setPalette(pal);
        button = new RVButton(QStringLiteral("Done"), style, &window);
        button->setGeometry(20, 15, 120, 30);
        window.show();
    }

    // The fill as drawn, from a point of the button clear of its label.
    [[nodiscard]] QColor fillPixel()
    {
        // The window is grabbed rather than the button, so a translucent fill arrives already
        // mixed with the black. The point is x = 20 + 4 = 24 at mid-height, where the rounding of
        // the corners does not reach.
        return window.grab().toImage().pixelColor(button->geometry().left() + 4, button->geometry().center().y());
    }

    // Sends the events straight to the button, so the result does not depend on where the real
    // pointer is. sendEvent delivers before it returns, so the hover state can be read at once.
    void hover(bool on) const
    {
        if (on) {
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(24, 19));
            QApplication::sendEvent(button, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
        }
    }
};

// Source-over blending on an opaque background, with the fill's own alpha multiplied by the
// opacity. A channel of 255 at opacity 0.4 over black gives 102.
QColor over(const QColor &fill, double opacity, const QColor &back = Qt::black)
{
    const double a = fill.alphaF() * opacity;
    auto mix = [&](double f, double b) { return int(std::lround((f * a + b * (1 - a)) * 255)); };
    return QColor(mix(fill.redF(), back.redF()), mix(fill.greenF(), back.greenF()), mix(fill.blueF(), back.blueF()));
}

// The tolerance absorbs rounding in the painter and in the grab.
void expectColourNear(const QColor &a, const QColor &b, int tolerance = 2)
{
    EXPECT_NEAR(a.red(), b.red(), tolerance) << a.name().toStdString() << " vs " << b.name().toStdString();
    EXPECT_NEAR(a.green(), b.green(), tolerance);
    EXPECT_NEAR(a.blue(), b.blue(), tolerance);
}

struct FillCase
{
    const char *name;
    bool primary;
    bool pressed;
    bool hovering;
    bool enabled;
    QColor fill;
    // Used twice: as a factor in the expected blend and as the opacity the button's current label
    // must report.
    double opacity;
};

class ButtonFill : public testing::TestWithParam<FillCase> {};

TEST_P(ButtonFill, DrawsTheStatesFill)
{
    const FillCase &c = GetParam();
    ButtonOnBlack b(RVButtonStyle{c.primary, false});
    b.button->setEnabled(c.enabled);
    // Comes after setEnabled, so the disabled and hovered case requires a disabled button to go on
    // tracking hover.
    b.hover(c.hovering);
    b.button->setDown(c.pressed);
    EXPECT_EQ(b.button->isHovering(), c.hovering);
    expectColourNear(b.fillPixel(), over(c.fill, c.opacity));
    EXPECT_DOUBLE_EQ(b.button->currentLabel().opacity, c.opacity);
}

QColor at(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// A primary button keeps its fill under the pointer and turns translucent when pressed; a
// secondary one takes the raised fill for either state. Disabling keeps the fill of the state and
// lowers the opacity to 0.4.
INSTANTIATE_TEST_SUITE_P(
    All, ButtonFill,
    testing::Values(FillCase{"primaryResting", true, false, false, true, reviewPrimary(), 1},
                    FillCase{"primaryHovered", true, false, true, true, reviewPrimary(), 1},
                    FillCase{"primaryPressed", true, true, true, true, at(reviewPrimary(), 0.85), 1},
                    FillCase{"secondaryResting", false, false, false, true, reviewFill(), 1},
                    FillCase{"secondaryHovered", false, false, true, true, reviewFillRaised(), 1},
                    FillCase{"secondaryPressed", false, true, false, true, reviewFillRaised(), 1},
                    FillCase{"primaryDisabled", true, false, false, false, reviewPrimary(), 0.4},
                    FillCase{"secondaryDisabledHovered", false, false, true, false, reviewFillRaised(), 0.4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RVButton, DisabledIgnoresClicksAndEnabledTakesThem)
{
    ButtonOnBlack b(RVButtonStyle{true, false});
    QSignalSpy clicked(b.button, &QPushButton::clicked);
    b.button->setEnabled(false);
    QTest::mouseClick(b.button, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_EQ(clicked.count(), 0);
    // The same click on the same spot now counts, which shows that the zero above came from the
    // disabled state and not from a missed position.
    b.button->setEnabled(true);
    QTest::mouseClick(b.button, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_EQ(clicked.count(), 1);
    // The rounded corner is outside the hit area.
    QTest::mouseClick(b.button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(RVButton, PaddingAndLabelColours)
{
    // The second flag narrows the leading padding from 11 to 9 and leaves the trailing one at 11.
    EXPECT_EQ((RVButtonStyle{false, true}.label(false, false, true).leadingPadding), 9);
    EXPECT_EQ((RVButtonStyle{false, false}.label(false, false, true).leadingPadding), 11);
    EXPECT_EQ((RVButtonStyle{true, true}.label(false, false, true).trailingPadding), 11);
    EXPECT_EQ((RVButtonStyle{true, false}.label(false, false, true).text), reviewInk());
    EXPECT_EQ((RVButtonStyle{false, false}.label(false, false, true).text), reviewPrimary());
    RVButton wide(QStringLiteral("Cancel"));
    // Measured before the hint is set, as the baseline for the growth in width.
    const int plain = wide.sizeHint().width();
    wide.setHint(QStringLiteral("esc"), reviewTertiary());
    EXPECT_GT(wide.sizeHint().width(), plain + 6);
    EXPECT_EQ(wide.sizeHint().height(), 30);
}

} // namespace
