// The free area of a monitor where the window manager publishes no work area
// (i3): the docks' struts taken off the monitors they reach.

#include "platform/x11/struts.h"

#include <gtest/gtest.h>

#include <limits>

using x11::freeAreaBeside;
using x11::Strut;
using x11::strutFrom;

namespace {

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
const QSize kRoot(2560, 1440);
const QRect kLeftHalf(0, 0, 1280, 1440);
const QRect kRightHalf(1280, 0, 1280, 1440);
const QRect kWhole(QPoint(0, 0), kRoot);

struct StrutCase
{
    const char *name;
    QList<std::uint32_t> partial; // _NET_WM_STRUT_PARTIAL
    QList<std::uint32_t> plain; // _NET_WM_STRUT
    QRect monitor;
    QRect expected;
};

class DockStruts : public testing::TestWithParam<StrutCase>
{
};

TEST_P(DockStruts, LeaveTheMonitorsFreeArea)
{
    const StrutCase &c = GetParam();
    QList<Strut> struts;
    if (const std::optional<Strut> s = strutFrom(c.partial, c.plain, kRoot))
        struts.append(*s);
    EXPECT_EQ(freeAreaBeside(c.monitor, kRoot, struts), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Docks, DockStruts,
    testing::Values(
        // i3bar at the bottom, as i3 4.22 leaves it: 18 rows along the whole edge.
        StrutCase{"bar_at_the_bottom", {0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 2559}, {}, kWhole, QRect(0, 0, 2560, 1422)},
        StrutCase{"bar_at_the_top", {0, 0, 26, 0, 0, 0, 0, 0, 0, 2559, 0, 0}, {}, kWhole, QRect(0, 26, 2560, 1414)},
        // A bar along the right monitor only leaves the left one whole.
        StrutCase{"bar_on_the_other_monitor", {0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 1280, 2559}, {}, kLeftHalf, kLeftHalf},
        StrutCase{"bar_on_this_monitor", {0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 1280, 2559}, {}, kRightHalf,
                  QRect(1280, 0, 1280, 1422)},
        // The older property spans the whole edge; a left panel reaches the
        // left monitor only.
        StrutCase{"plain_left_panel", {}, {40, 0, 0, 0}, kLeftHalf, QRect(40, 0, 1240, 1440)},
        StrutCase{"plain_left_panel_elsewhere", {}, {40, 0, 0, 0}, kRightHalf, kRightHalf},
        StrutCase{"plain_right_panel", {}, {0, 64, 0, 0}, kRightHalf, QRect(1280, 0, 1216, 1440)},
        // The partial one wins over the plain one.
        StrutCase{"partial_before_plain", {0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 2559}, {0, 0, 0, 300}, kWhole,
                  QRect(0, 0, 2560, 1422)},
        // Values as any client may write them.
        StrutCase{"short_property", {0, 0, 0, 18}, {0, 0}, kWhole, kWhole},
        StrutCase{"strut_over_everything", {kMax, kMax, kMax, kMax, 0, kMax, 0, kMax, 0, kMax, 0, kMax}, {}, kWhole,
                  kWhole},
        StrutCase{"span_past_the_root", {0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, kMax}, {}, kWhole,
                  QRect(0, 0, 2560, 1422)}),
    [](const testing::TestParamInfo<StrutCase> &info) { return std::string(info.param.name); });

// Two docks: each takes its own edge.
TEST(DockStrutsTogether, EachTakesItsEdge)
{
    const QList<Strut> struts{*strutFrom({0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 2559}, {}, kRoot),
                              *strutFrom({}, {0, 0, 30, 0}, kRoot)};
    EXPECT_EQ(freeAreaBeside(kWhole, kRoot, struts), QRect(0, 30, 2560, 1392));
}

} // namespace
