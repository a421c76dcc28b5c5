/*
 * Checks the conversion from hue, saturation and brightness to RGB, and then the colour picker
 * through its text field, keys, pointer and accessibility actions. A Recorder supplies the
 * picker's callbacks and keeps what they report, so a test can compare the colour shown with the
 * previews sent to the owner. Several expected numbers follow from the size of the colour square,
 * 188 by 96, and from colours being held as 8 bits per channel, hence the tolerances.
 */
#include "model/marklook.h"
#include "review/inspector/colourmath.h"
#include "review/inspector/colourpicker.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Hue is in degrees from 0 to 360; saturation and brightness run from 0 to 1.
struct HSBCase
{
    double hue, saturation, brightness;
    quint32 rgb;
};

class RGBFromHSB : public testing::TestWithParam<HSBCase>
{};

// What a picker told its owner.
struct Recorder
{
    QList<quint32> previews;
    QList<bool> typing;
    QList<quint32> adds;
    int cancels = 0;

    // The callbacks capture this, so the Recorder must outlive the picker that holds them and must
    // not be moved meanwhile.
    ColourPicker::Actions actions()
    {
        ColourPicker::Actions a;
        a.preview = [this](quint32 v) { previews.append(v); };
        a.typing = [this](bool t) { typing.append(t); };
        a.add = [this](quint32 v) { adds.append(v); };
        a.cancel = [this] { ++cancels; };
        return a;
    }
};

struct OpenPicker
{
    // Declared before the picker on purpose: members are built in this order and destroyed in
    // reverse, so the callbacks have a live Recorder from the first preview to the last.
    Recorder record;
    ColourPicker picker;

    explicit OpenPicker(quint32 initial) : picker(initial, record.actions())
    {
        picker.show();
        // A field can take keyboard focus only in the active window, which the focus check depends
        // on.
        QApplication::setActiveWindow(&picker);
    }

    // Sends the event straight to the part, so a position outside it still arrives, as in a drag
    // that leaves the widget. On release the button is named as the cause but no longer counts as
    // held.
    void mouse(QEvent::Type type, QWidget *part, QPointF at)
    {
        QMouseEvent e(type, at, part->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(part, &e);
    }
};

} // namespace

TEST_P(RGBFromHSB, StandardModel) { EXPECT_EQ(rgbFromHSB(GetParam().hue, GetParam().saturation, GetParam().brightness), GetParam().rgb); }

// For 210, 0.5, 0.8 the largest channel is 0.8, or 204 (CC), and the smallest 0.8 × 0.5 = 0.4, or
// 102 (66). Hue 210 is halfway from cyan to blue, so green is 0.6, or 153 (99). In the row for 30,
// green is 127.5 and rounds up to 80. The last row is out of range and is clamped to brightness 0,
// which is black.
INSTANTIATE_TEST_SUITE_P(Cases, RGBFromHSB,
                         testing::Values(HSBCase{0, 1, 1, 0xFF0000}, HSBCase{360, 1, 1, 0xFF0000},
                                         HSBCase{120, 1, 1, 0x00FF00}, HSBCase{210, 0.5, 0.8, 0x6699CC},
                                         HSBCase{30, 1, 1, 0xFF8000}, HSBCase{0, 0, 0.5, 0x808080},
                                         HSBCase{0, 0, 0, 0}, HSBCase{90, 1.5, -1, 0}));

TEST(ColourPickerLoad, ReadsHueSaturationBrightnessAndKeepsTheHueOfGreys)
{
    Recorder r;
    ColourPicker picker(0, r.actions());
    picker.load(0xE5484D, false);
    // Red 229 is the largest channel and green 72 the smallest, so brightness is 229 / 255 = 0.898
    // and saturation 157 / 229 = 0.6856. Blue exceeds green by 5, which puts the hue 60 × 5 / 157
    // = 1.91 degrees below 360.
    EXPECT_NEAR(picker.hue(), 358.09, 0.01);
    EXPECT_NEAR(picker.saturation(), 0.6856, 0.0001);
    EXPECT_NEAR(picker.brightness(), 0.8980, 0.0001);
    picker.load(0x00AAFF, false);
    EXPECT_NEAR(picker.hue(), 200, 1e-9);
    // A grey has no hue of its own, so the 200 from the colour before it is kept. Without that,
    // the hue knob would jump whenever a colour turned grey.
    picker.load(0x808080, false);
    EXPECT_NEAR(picker.hue(), 200, 1e-9);
    EXPECT_DOUBLE_EQ(picker.saturation(), 0);
}

TEST(ColourPicker, OpensOnItsColourWithTheFieldFocusedAndOnePreview)
{
    OpenPicker o(0xE5484D);
    EXPECT_EQ(o.picker.text(), "E5484D");
    EXPECT_EQ(o.picker.focusPart(), ColourPicker::Part::field);
    EXPECT_TRUE(QTest::qWaitFor([&] { return o.picker.field()->hasFocus(); }, 2000));
    EXPECT_EQ(o.record.typing, QList<bool>{true});
    EXPECT_EQ(o.record.previews, QList<quint32>{0xE5484D});
    // The knob sits at saturation × 188 across and (1 - brightness) × 96 down: 0.6856 × 188 =
    // 128.9 and 0.102 × 96 = 9.8. The hue knob is at 358.09 / 360 × 188 = 187.0.
    EXPECT_NEAR(o.picker.squareKnob().x(), 128.9, 0.05);
    EXPECT_NEAR(o.picker.squareKnob().y(), 9.8, 0.05);
    EXPECT_NEAR(o.picker.hueKnobX(), 187.0, 0.05);
    EXPECT_EQ(o.picker.squareValue(), "69 %, 90 %");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(o.picker.square())->text(QAccessible::Value), "69 %, 90 %");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(o.picker.hueBar())->text(QAccessible::Value), "358 degrees");
    EXPECT_EQ(o.picker.square()->accessibleName(), "Saturation and brightness");
    EXPECT_EQ(o.picker.hueBar()->accessibleName(), "Hue");
    EXPECT_EQ(o.picker.field()->accessibleName(), "Hex colour");
    EXPECT_EQ(o.picker.samplerButton()->toolTip(), "Pick a colour from the screen");

    // A picker opened on a grey has no earlier hue to keep, so it starts at 0.
    for (const quint32 grey : {0xFFFFFFu, 0x808080u, 0x000000u}) {
        Recorder r;
        ColourPicker p(grey, r.actions());
        p.show();
        EXPECT_EQ(p.hue(), 0);
        EXPECT_EQ(p.saturation(), 0);
    }
}

TEST(ColourPicker, TextReactionPreviewsCompleteColoursOnly)
{
    OpenPicker o(0xE5484D);
    o.record.previews.clear();
    o.picker.field()->clear();
    // The field drops the "#" and turns letters into capitals. "F" and "F0" are incomplete and
    // send nothing; "F0A" is the short form of FF00AA and sends the single preview.
    QTest::keyClicks(o.picker.field(), "#f0a");
    EXPECT_EQ(o.picker.text(), "F0A");
    EXPECT_EQ(o.record.previews, QList<quint32>{0xFF00AA});
    EXPECT_EQ(o.picker.colour(), 0xFF00AAu);
    EXPECT_NEAR(o.picker.squareKnob().x(), 188, 1e-9);
    EXPECT_TRUE(o.picker.addButton()->isEnabled());

    // Four digits are no colour, so the last preview stands and adding is disabled. Five are none
    // either; the sixth completes F0A1B2.
    QTest::keyClicks(o.picker.field(), "1");
    EXPECT_EQ(o.record.previews.size(), 1);
    EXPECT_FALSE(o.picker.addButton()->isEnabled());
    QTest::keyClicks(o.picker.field(), "B2");
    EXPECT_EQ(o.record.previews, (QList<quint32>{0xFF00AA, 0xF0A1B2}));

    o.picker.field()->setText("ZZ");
    // Return on an incomplete text marks the field invalid and adds nothing.
    QTest::keyClick(o.picker.field(), Qt::Key_Return);
    EXPECT_TRUE(o.picker.isInvalid());
    EXPECT_TRUE(o.record.adds.isEmpty());
    // The picture is read in pixels, which match points at a device ratio of 1. Columns 1 and 3
    // having the same colour shows that the border ends after column 0.
    const QImage frame = o.picker.hexField()->grab().toImage();
    EXPECT_EQ(frame.pixelColor(0, 12), QColor("#FF6961")) << "a 1-point border in the danger colour";
    EXPECT_EQ(frame.pixelColor(1, 12).name(), frame.pixelColor(3, 12).name()) << "only 1 point wide";
    // Typing again removes the invalid mark, even though "A" has not made the text a complete
    // colour.
    QTest::keyClicks(o.picker.field(), "A");
    EXPECT_FALSE(o.picker.isInvalid());

    o.picker.field()->setText("123456");
    QTest::keyClick(o.picker.field(), Qt::Key_Return);
    EXPECT_EQ(o.record.adds, QList<quint32>{0x123456});
    QTest::keyClick(o.picker.field(), Qt::Key_Escape);
    EXPECT_EQ(o.record.cancels, 1);
}

TEST(ColourPicker, KeysAndThePointerMoveTheKnobs)
{
    OpenPicker o(0xE5484D);
    o.picker.setHue(200);
    o.picker.setSaturationBrightness(0.95, 0.8);
    // Shift takes a larger step than the 0.01 of a plain arrow key, and the result stops at 1.
    QTest::keyClick(o.picker.square(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(o.picker.saturation(), 1);

    o.picker.setSaturationBrightness(0.5, 0.8);
    QTest::keyClick(o.picker.square(), Qt::Key_Right);
    EXPECT_NEAR(o.picker.saturation(), 0.51, 0.005);
    EXPECT_NEAR(o.picker.brightness(), 0.8, 0.005);

    o.picker.setHue(5);
    // The hue stops at 0 when stepping down and does not wrap round to 360.
    QTest::keyClick(o.picker.hueBar(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(o.picker.hue(), 0);
    o.picker.setHue(200);

    QWidget *square = o.picker.square();
    o.mouse(QEvent::MouseButtonPress, square, {50, 50});
    const double hue = o.picker.hue();
    // The drag ends at y 300, far below the square, and is clamped to its lower edge at 96, where
    // brightness is 0.
    o.mouse(QEvent::MouseMove, square, {50, 300});
    o.mouse(QEvent::MouseButtonRelease, square, {50, 300});
    EXPECT_EQ(o.picker.text(), "000000");
    // The knob goes to x 0 although the pointer is at 50, because black reads back with saturation
    // 0.
    EXPECT_EQ(o.picker.squareKnob(), QPointF(0, 96));
    EXPECT_EQ(o.picker.hue(), hue) << "black keeps the hue";

    // The middle of the square: 94 / 188 gives saturation 0.5 and 1 - 48 / 96 gives brightness
    // 0.5.
    o.mouse(QEvent::MouseButtonPress, square, {94, 48});
    o.mouse(QEvent::MouseButtonRelease, square, {94, 48});
    EXPECT_NEAR(o.picker.saturation(), 0.5, 0.01);
    EXPECT_NEAR(o.picker.brightness(), 0.5, 0.01);

    o.mouse(QEvent::MouseButtonPress, o.picker.hueBar(), {400, 5});
    // The field's text has no "#", so the first character of the hex string is cut off before
    // comparing.
    EXPECT_EQ(o.picker.text(), MarkColor::hexString(rgbFromHSB(0, o.picker.saturation(), o.picker.brightness())).mid(1))
        << "past the bar's end is 360, the same colour as 0";
}

// Assistive technology reads the square and the bar as one adjustable value
// each; its steps go through the same colour change as the pointer.
TEST(ColourPicker, AccessibilityStepsTheSquareAndTheBar)
{
    struct Case
    {
        const char *name;
        quint32 initial;
        ColourPicker::Part part;
        bool increase;
        double hue, brightness;
        QString value;
    };
    const QString up = QAccessibleActionInterface::increaseAction();
    const QString down = QAccessibleActionInterface::decreaseAction();
    // CC0000 has brightness 0.8, and a step is 0.05, giving 0.85 or 0.75 with saturation
    // unchanged. The square's step changes brightness alone. The bar moves by 10 degrees. Values
    // at an end stay there: brightness at 1 and hue at 0.
    for (const Case &c : {Case{"brighter", 0xCC0000, ColourPicker::Part::square, true, 0, 0.85, "100 %, 85 %"},
                          Case{"darker", 0xCC0000, ColourPicker::Part::square, false, 0, 0.75, "100 %, 75 %"},
                          Case{"brightest", 0xFF0000, ColourPicker::Part::square, true, 0, 1, "100 %, 100 %"},
                          Case{"hue up", 0xCC0000, ColourPicker::Part::hue, true, 10, 0.8, "10 degrees"},
                          Case{"hue floor", 0xCC0000, ColourPicker::Part::hue, false, 0, 0.8, "0 degrees"}}) {
        Recorder r;
        ColourPicker picker(c.initial, r.actions());
        picker.show();
        QWidget *part = c.part == ColourPicker::Part::square ? picker.square() : picker.hueBar();
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(part);
        // Ends the test when an interface is missing, since the lines below use these pointers
        // without checking them again.
        ASSERT_TRUE(a && a->actionInterface() && a->valueInterface()) << c.name;
        EXPECT_EQ(a->childCount(), 0);
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(up));
        // Counted before the action because opening has already sent a preview. A new one is
        // expected even where the value is at its limit and the colour stays the same.
        const qsizetype previews = r.previews.size();
        a->actionInterface()->doAction(c.increase ? up : down);
        EXPECT_NEAR(picker.hue(), c.hue, 0.5) << c.name;
        EXPECT_NEAR(picker.brightness(), c.brightness, 0.005) << c.name;
        EXPECT_EQ(a->text(QAccessible::Value), c.value) << c.name;
        EXPECT_GT(r.previews.size(), previews) << c.name << ": previewed";
        EXPECT_EQ(r.previews.last(), picker.colour());
    }
}
