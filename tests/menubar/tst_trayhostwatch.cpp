#include "menubar/trayhostwatch.h"

#include "platform/virtual/virtualclock.h"

#include <gtest/gtest.h>

#include <QList>

#include <optional>

using namespace std::chrono_literals;

namespace {

struct Case
{
    const char *name;
    std::optional<Duration> hostAt; // when a tray host appears; none: never
    bool found; // what the watch settles on
    Duration settlesAfter;
};

class TrayHostWatchTest : public testing::TestWithParam<Case>
{};

TEST_P(TrayHostWatchTest, SettlesOnceOnWhatItFindsAfterTheGrace)
{
    const Case &c = GetParam();
    VirtualClock clock;
    Duration elapsed = 0s;
    int asked = 0;
    TrayHostWatch watch(clock, [&] {
        ++asked;
        return c.hostAt && elapsed >= *c.hostAt;
    });
    QList<std::pair<bool, Duration>> settled;
    QObject::connect(&watch, &TrayHostWatch::settled, [&](bool found) { settled.append({found, elapsed}); });

    watch.start();
    // A minute in steps of half a second: what a host appearing meanwhile sees.
    for (int step = 0; step < 120; ++step) {
        elapsed += 500ms;
        clock.advance(500ms);
    }
    ASSERT_EQ(settled.size(), 1);
    EXPECT_EQ(settled.at(0).first, c.found);
    EXPECT_EQ(settled.at(0).second, c.settlesAfter);
    EXPECT_FALSE(watch.isWaiting());
    EXPECT_LE(asked, 2); // asked at the start and after the grace, never polled
}

INSTANTIATE_TEST_SUITE_P(
    All, TrayHostWatchTest,
    testing::Values(Case{"ThereAtLaunch", 0s, true, 0s},
                    // Desktops start their panels as they start us.
                    Case{"ComesWithinTheGrace", 2s, true, TrayHostWatch::grace},
                    Case{"ComesJustAtTheGrace", TrayHostWatch::grace, true, TrayHostWatch::grace},
                    Case{"ComesLater", 8s, false, TrayHostWatch::grace},
                    Case{"Never", std::nullopt, false, TrayHostWatch::grace}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(TrayHostWatch, GoneBeforeTheGraceSaysNothing)
{
    VirtualClock clock;
    QList<bool> settled;
    {
        TrayHostWatch watch(clock, [] { return false; });
        QObject::connect(&watch, &TrayHostWatch::settled, [&](bool found) { settled.append(found); });
        watch.start();
        clock.advance(1s);
    }
    clock.advance(10s);
    EXPECT_TRUE(settled.isEmpty());
}

} // namespace
