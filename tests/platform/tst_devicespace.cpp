// The X server's pixels in Qt's global coordinates: two 2560 × 1440 monitors
// side by side, at one scale for both (QT_SCALE_FACTOR) and at a scale each
// (QT_SCREEN_SCALE_FACTORS). Qt keeps each screen's top-left corner where it
// lies in device pixels and divides only its size; the frames, the pointer,
// window frames and areas turned back into device pixels go by that.

#include "platform/x11/devicespace.h"

#include <gtest/gtest.h>

using x11::DevicePlace;
using x11::DeviceSpace;

namespace {

// Equal but for the last bits a division and a multiplication may leave.
void expectNear(QPointF a, QPointF b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-6);
    EXPECT_NEAR(a.y(), b.y(), 1e-6);
}
void expectNear(const QRectF &a, const QRectF &b)
{
    expectNear(a.topLeft(), b.topLeft());
    expectNear(a.bottomRight(), b.bottomRight());
}

const QRect kLeft(0, 0, 2560, 1440);
const QRect kRight(2560, 0, 2560, 1440);

struct SpaceCase
{
    const char *name;
    double left;
    double right;
    // Qt's QScreen::geometry() of each, as a Qt program prints it.
    Rect leftFrame;
    Rect rightFrame;
    // A point 440 × 100 device pixels into the right monitor, in logical pixels.
    Point onRight;
};

void PrintTo(const SpaceCase &c, std::ostream *os) { *os << c.name; }

class TwoMonitors : public testing::TestWithParam<SpaceCase>
{
protected:
    [[nodiscard]] DeviceSpace space() const
    {
        return DeviceSpace({DevicePlace{kLeft, GetParam().left}, DevicePlace{kRight, GetParam().right}});
    }
};

TEST_P(TwoMonitors, FramesAreQtsScreens)
{
    EXPECT_EQ(DeviceSpace::frameOf({kLeft, GetParam().left}), GetParam().leftFrame);
    EXPECT_EQ(DeviceSpace::frameOf({kRight, GetParam().right}), GetParam().rightFrame);
}

TEST_P(TwoMonitors, PointsGoByTheirMonitorsCorner)
{
    const DeviceSpace s = space();
    expectNear(s.toLogical(QPointF(3000, 100)).toQt(), GetParam().onRight.toQt());
    expectNear(s.toDevice(GetParam().onRight), QPointF(3000, 100));
    // On the left monitor from the origin alike.
    const double l = GetParam().left;
    expectNear(s.toLogical(QPointF(600, 400)).toQt(), QPointF(600 / l, 400 / l));
    expectNear(s.toDevice(Point{600 / l, 400 / l}), QPointF(600, 400));
    // The right monitor's far corner.
    expectNear(s.toDevice(GetParam().rightFrame.origin + Point{GetParam().rightFrame.width() - 1e-9, 0}),
               QPointF(5120, 0));
}

TEST_P(TwoMonitors, RectanglesTakeTheScaleOfTheMonitorThatHoldsThem)
{
    const DeviceSpace s = space();
    const double r = GetParam().right;
    // A window of 600 × 400 device pixels 100 right of the right monitor's corner.
    const QRectF window(2660, 200, 600, 400);
    const Rect logical = s.toLogical(window);
    expectNear(logical.toQt(), QRectF(2560 + 100 / r, 200 / r, 600 / r, 400 / r));
    expectNear(s.toDevice(logical), window);
    EXPECT_EQ(s.scaleOf(window), r);
    EXPECT_EQ(s.scaleOf(logical), r);
    const std::optional<DevicePlace> place = s.placeOf(logical);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->pixels, kRight);
    // The whole right monitor is its frame.
    expectNear(s.toLogical(QRectF(kRight)).toQt(), GetParam().rightFrame.toQt());
    expectNear(s.toDevice(GetParam().rightFrame), QRectF(kRight));
}

INSTANTIATE_TEST_SUITE_P(
    Scales, TwoMonitors,
    testing::Values(SpaceCase{"scale_1", 1, 1, Rect(0, 0, 2560, 1440), Rect(2560, 0, 2560, 1440), Point{3000, 100}},
                    SpaceCase{"scale_2", 2, 2, Rect(0, 0, 1280, 720), Rect(2560, 0, 1280, 720), Point{2780, 50}},
                    SpaceCase{"left_2_right_1", 2, 1, Rect(0, 0, 1280, 720), Rect(2560, 0, 2560, 1440),
                              Point{3000, 100}},
                    SpaceCase{"left_1_right_2", 1, 2, Rect(0, 0, 2560, 1440), Rect(2560, 0, 1280, 720),
                              Point{2780, 50}},
                    SpaceCase{"scale_1_5", 1.5, 1.5, Rect(0, 0, 2560 / 1.5, 960), Rect(2560, 0, 2560 / 1.5, 960),
                              Point{2560 + 440 / 1.5, 100 / 1.5}}),
    [](const testing::TestParamInfo<SpaceCase> &info) { return std::string(info.param.name); });

// Where no monitor lies in logical pixels (between the left one's shrunk
// frame and the right one's corner) a point goes by the nearest monitor.
TEST(DeviceSpaceBetweenMonitors, APointOffEveryFrameGoesByTheNearest)
{
    const DeviceSpace s({DevicePlace{kLeft, 2}, DevicePlace{kRight, 2}});
    EXPECT_EQ(s.toDevice(Point{1300, 100}), QPointF(2600, 200));
    EXPECT_EQ(s.toDevice(Point{2500, 100}), QPointF(2500 + (2500 - 2560), 200));
}

TEST(DeviceSpaceWithoutMonitors, DevicePixelsAreLogicalOnes)
{
    const DeviceSpace s;
    EXPECT_EQ(s.toLogical(QPointF(30, 40)), (Point{30, 40}));
    EXPECT_EQ(s.toDevice(Rect(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
    EXPECT_EQ(s.scaleOf(Rect(1, 2, 3, 4)), 1);
    EXPECT_FALSE(s.placeOf(Rect(1, 2, 3, 4)));
}

} // namespace
