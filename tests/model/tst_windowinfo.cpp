#include "model/windowinfo.h"

#include <gtest/gtest.h>

namespace {

WindowInfo window(const char *app, const Rect &frame, quint32 id = 1)
{
    return WindowInfo{QString::fromLatin1(app), frame, id};
}

// The captured rect (0, 0, 240, 240) on a grid of 24 has its sample points at
// 5, 15, …, 235 on each axis: one point per 10 × 10 cell.
const Rect kArea(0, 0, 240, 240);

TEST(SourceAppResolver, NeedsAnAreaAndAGrid)
{
    const QList<WindowInfo> all = {window("Editor", Rect(-1000, -1000, 5000, 5000))};
    EXPECT_FALSE(SourceAppResolver::resolve(all, 24, Rect(0, 0, 0, 10)));
    EXPECT_FALSE(SourceAppResolver::resolve(all, 24, Rect(0, 0, 10, -1)));
    EXPECT_FALSE(SourceAppResolver::resolve(all, 0, kArea));
    EXPECT_FALSE(SourceAppResolver::resolve({}, 24, kArea));
    EXPECT_EQ(SourceAppResolver::resolve(all, 24, kArea), "Editor");
}

TEST(SourceAppResolver, ShareThreshold)
{
    // 19 full rows (456 points) plus n points of row 19, from two windows of one application.
    const auto share = [](int extra) {
        const QList<WindowInfo> windows = {window("Editor", Rect(0, 0, 240, 190)),
                                           window("Editor", Rect(0, 190, 10.0 * extra, 10), 2),
                                           window("Term", Rect(0, 0, 1000, 1000), 3)};
        return SourceAppResolver::resolve(windows, 24, kArea);
    };
    EXPECT_FALSE(share(4)); // 460 of 576
    EXPECT_EQ(share(5), "Editor"); // 461 of 576
}

TEST(SourceAppResolver, HalvesAndOverlaps)
{
    const Rect left(0, 0, 120, 240), right(120, 0, 120, 240);
    EXPECT_FALSE(SourceAppResolver::resolve({window("A", left), window("B", right)}, 24, kArea));
    EXPECT_EQ(SourceAppResolver::resolve({window("A", left), window("A", right, 2)}, 24, kArea), "A");
    // The front window takes every point of the overlap.
    EXPECT_EQ(SourceAppResolver::resolve({window("A", kArea), window("B", kArea, 2)}, 24, kArea), "A");
    EXPECT_EQ(SourceAppResolver::resolve({window("B", kArea, 2), window("A", kArea)}, 24, kArea), "B");
}

TEST(SourceAppResolver, MaxEdgesAreOutside)
{
    // 19 full rows (456) plus row 19 up to x 45: the points at x 5…35 lie inside,
    // the one at x 45 lies on the maximum edge and outside: 460 in all.
    QList<WindowInfo> windows = {window("A", Rect(0, 0, 240, 190)), window("A", Rect(0, 190, 45, 10), 2)};
    EXPECT_FALSE(SourceAppResolver::resolve(windows, 24, kArea));
    // A window whose minimum corner is exactly the point (45, 195) takes it: 461.
    windows.append(window("A", Rect(45, 195, 1, 1), 3));
    EXPECT_EQ(SourceAppResolver::resolve(windows, 24, kArea), "A");
}

TEST(WindowInfo, Equality)
{
    EXPECT_EQ(window("A", kArea, 4), window("A", kArea, 4));
    EXPECT_NE(window("A", kArea, 4), window("a", kArea, 4));
    EXPECT_NE(window("A", kArea, 4), window("A", kArea, 5));
}

} // namespace
