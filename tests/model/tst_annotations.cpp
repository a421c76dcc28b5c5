/*
 * Checks how Annotations derives the canvas from the marks and the image's origin, how rebased()
 * shifts everything so that the canvas starts at zero, which image names are listed, and how
 * StepNumbering counts steps across several captures. The mark helpers give each mark a new id and
 * a fixed colour and weight, as the tests look at geometry, order and numbers instead.
 */
#include "model/annotations.h"

#include <gtest/gtest.h>

namespace {

using K = Mark::Kind;

Mark mark(K kind)
{
    return Mark::make(QUuid::createUuid(), std::move(kind), MarkColor::red, MarkWeight::medium);
}

Mark withReach(K kind, const Rect &reach)
{
    Mark m = mark(std::move(kind));
    m.reach = reach;
    return m;
}

TEST(Annotations, Emptiness)
{
    Annotations a;
    EXPECT_TRUE(a.isEmpty());
    // Neither a restart number nor a background makes the annotations count as present; a crop, an
    // origin or a mark does. The origin counts even at (0, 0), because its being set is what
    // matters.
    a.stepRestart = 4;
    a.canvasBackground = CanvasBackground::black;
    EXPECT_TRUE(a.isEmpty());
    Annotations crop;
    crop.crop = Rect(0, 0, 5, 5);
    EXPECT_FALSE(crop.isEmpty());
    Annotations origin;
    origin.originalOrigin = Point{};
    EXPECT_FALSE(origin.isEmpty());
    EXPECT_FALSE(Annotations::make({mark(K::Step{})}).isEmpty());
}

TEST(Annotations, MakeLeavesBackgroundAbsent)
{
    const Annotations a = Annotations::make({}, Rect(1, 1, 2, 2), 5, Point{3, 4});
    EXPECT_EQ(a.crop, Rect(1, 1, 2, 2));
    EXPECT_EQ(a.stepRestart, 5);
    EXPECT_EQ(a.imageOrigin(), (Point{3, 4}));
    EXPECT_FALSE(a.canvasBackground);
    EXPECT_EQ(Annotations::make({}).imageOrigin(), (Point{0, 0}));
}

struct CanvasCase
{
    const char *name;
    QList<Mark> marks;
    std::optional<Point> origin;
    Rect canvas; // of a 100 × 100 image
};

void PrintTo(const CanvasCase &c, std::ostream *os) { *os << c.name; }

class CanvasRect : public testing::TestWithParam<CanvasCase>
{};

TEST_P(CanvasRect, GrowsByReachAndPictures)
{
    Annotations a = Annotations::make(GetParam().marks);
    a.originalOrigin = GetParam().origin;
    // The canvas is the image's rectangle at its origin joined with each reach that isn't empty,
    // widened to whole pixels. A reach from 90.5 with width 20.2 ends at 110.7, which gives 111;
    // an origin of 0.5 makes the image span 0.5 to 100.5, which gives 0 to 101. An image mark
    // differs: even with zero size at (150, 120) it pulls the canvas out to that point.
    EXPECT_EQ(a.canvasRect(Size{100, 100}), GetParam().canvas);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasRect,
    testing::Values(
        CanvasCase{"NoMarks", {}, std::nullopt, Rect(0, 0, 100, 100)},
        CanvasCase{"HalfPixelOrigin", {}, Point{0.5, 0}, Rect(0, 0, 101, 100)},
        CanvasCase{"ReachLeft", {withReach(K::Arrow{}, Rect(-40, 10, 30, 20))}, std::nullopt,
                   Rect(-40, 0, 140, 100)},
        CanvasCase{"FlippedReach", {withReach(K::Arrow{}, Rect(-10, 10, -30, 20))}, std::nullopt,
                   Rect(-40, 0, 140, 100)},
        CanvasCase{"GeometryWithoutReachCountsNot", {mark(K::Arrow{{-50, -50}, {500, 500}})},
                   std::nullopt, Rect(0, 0, 100, 100)},
        CanvasCase{"EmptyReachCountsNot", {withReach(K::Step{}, Rect(-40, -40, 0, 10))}, std::nullopt,
                   Rect(0, 0, 100, 100)},
        CanvasCase{"NullReachCountsNot", {withReach(K::Step{}, Rect::null())}, std::nullopt,
                   Rect(0, 0, 100, 100)},
        CanvasCase{"PictureAlwaysCounts", {mark(K::Image{Rect(150, 120, 0, 0), "a.png", false})},
                   std::nullopt, Rect(0, 0, 150, 120)},
        CanvasCase{"FractionalReachMadeIntegral", {withReach(K::Rect{}, Rect(90.5, 90.5, 20.2, 0.1))},
                   std::nullopt, Rect(0, 0, 111, 100)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Annotations, CanvasRemovingAMark)
{
    Mark sticking = withReach(K::Arrow{}, Rect(-40, 10, 30, 20));
    Mark twin = withReach(K::Arrow{}, Rect(-20, 10, 30, 20));
    twin.id = sticking.id; // every mark with the id goes
    const Annotations a = Annotations::make({sticking, twin, withReach(K::Arrow{}, Rect(0, 0, 120, 10))});
    // Only the third mark is left, so the left side returns from -40 to 0 and the right side stays
    // at 120. An unknown id removes nothing and gives the full canvas.
    EXPECT_EQ(a.canvasRectRemoving(sticking.id, Size{100, 100}), Rect(0, 0, 120, 100));
    EXPECT_EQ(a.canvasRectRemoving(QUuid::createUuid(), Size{100, 100}), a.canvasRect(Size{100, 100}));
}

TEST(Annotations, RebasedMovesEverythingToTheOrigin)
{
    Mark arrow = withReach(K::Arrow{{-30, 15}, {50, 50}}, Rect(-40, 10, 30, 20));
    arrow.lines = QList<Rect>{Rect(-35, 12, 5, 5)};
    // The canvas starts at x = -40, so everything moves right by 40: the arrow's start from -30 to
    // 10, the step from 10 to 50, the crop from -40 to 0. The image had no origin, which counts as
    // (0, 0), and gets (40, 0).
    Annotations a = Annotations::make({arrow, mark(K::Step{{10, 10}})}, Rect(-40, 0, 100, 100), 3);
    a.canvasBackground = CanvasBackground::white;

    const Annotations r = a.rebased(Size{100, 100});
    EXPECT_EQ(r.marks[0].kind, K(K::Arrow{{10, 15}, {90, 50}}));
    EXPECT_EQ(r.marks[0].reach, Rect(0, 10, 30, 20));
    EXPECT_EQ(r.marks[0].lines, (QList<Rect>{Rect(5, 12, 5, 5)}));
    EXPECT_EQ(r.marks[1].kind, K(K::Step{{50, 10}}));
    EXPECT_EQ(r.crop, Rect(0, 0, 100, 100));
    EXPECT_EQ(r.originalOrigin, (Point{40, 0}));
    EXPECT_EQ(r.canvasBackground, CanvasBackground::white);
    EXPECT_EQ(r.stepRestart, 3);
    EXPECT_EQ(r.canvasRect(Size{100, 100}), Rect(0, 0, 140, 100));
}

TEST(Annotations, RebasedAtTheOriginChangesNothing)
{
    Annotations a = Annotations::make({mark(K::Step{{10, 10}})});
    a.originalOrigin = Point{0, 0}; // present, and stays present
    EXPECT_EQ(a.rebased(Size{100, 100}), a);
}

TEST(Annotations, RebasedDropsAnOriginThatLandsOnZero)
{
    // The image sits at (20, 0) and a reach starts at (20, 0): the canvas
    // starts at (20, 0), so the image moves back to the origin.
    Annotations a = Annotations::make({withReach(K::Arrow{{20, 0}, {200, 0}}, Rect(20, 0, 200, 10))});
    // The origin (20, 0) less the shift of 20 is (0, 0), which is stored as no origin. The test
    // above keeps its zero origin because nothing has to move there.
    a.originalOrigin = Point{20, 0};
    const Annotations r = a.rebased(Size{100, 100});
    EXPECT_FALSE(r.originalOrigin);
    EXPECT_EQ(r.marks[0].kind, K(K::Arrow{{0, 0}, {180, 0}}));
}

TEST(Annotations, ImageAssetsInOrderWithoutUnsafeNames)
{
    const Annotations a = Annotations::make({mark(K::Image{Rect(), "b.png", false}), mark(K::Step{}),
                                             mark(K::Image{Rect(), "a.png", true}),
                                             mark(K::Image{Rect(), "b.png", false}),
                                             mark(K::Image{Rect(), "../../secret", false}),
                                             mark(K::Image{Rect(), "..", false}),
                                             mark(K::Image{Rect(), "", false})});
    // The order follows the marks, and duplicates stay.
    EXPECT_EQ(a.imageAssets(), (QStringList{"b.png", "a.png", "b.png"}));
    EXPECT_FALSE(Annotations::isSafeAssetName(QString(256, u'a')));
    EXPECT_TRUE(Annotations::isSafeAssetName(QString(255, u'a')));
    EXPECT_FALSE(Annotations::isSafeAssetName(QStringLiteral("a") + QChar(0)));
}

class StepNumberingTest : public testing::Test
{
protected:
    // Each step is followed by an arrow, which takes no number, so step k sits at marks[2 * k]. A
    // capture with a restart begins at that number instead of running on.
    static Annotations steps(int n, std::optional<qint64> restart = {})
    {
        QList<Mark> marks;
        for (int i = 0; i < n; ++i) {
            marks.append(mark(K::Step{{double(100 - i * 10), 0}})); // right to left on the image
            marks.append(mark(K::Arrow{}));
        }
        Annotations a = Annotations::make(marks);
        a.stepRestart = restart;
        return a;
    }

    QList<QUuid> ids = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
};

TEST_F(StepNumberingTest, RunsOnAcrossCapturesAndRestarts)
{
    const StepNumbering::AnnotationsById byId = {{ids[0], steps(2)}, {ids[1], steps(0)}, {ids[2], steps(3, 10)}};
    const auto numbers = StepNumbering::numbers(ids, byId);
    const auto numberOf = [&](int capture, int step) {
        return numbers.value(byId[ids[capture]].marks[step * 2].id, -999);
    };
    EXPECT_EQ(numbers.size(), 5);
    EXPECT_EQ(numberOf(0, 0), 1); // mark order, not position on the image
    EXPECT_EQ(numberOf(0, 1), 2);
    EXPECT_EQ(numberOf(2, 0), 10);
    EXPECT_EQ(numberOf(2, 2), 12);
    // firstNumber() gives the number that follows the last step up to and including the given
    // capture: 2 + 1 = 3 after the first two captures, 12 + 1 = 13 after the third. An unknown id
    // runs through the whole list, and an empty list gives 1.
    EXPECT_EQ(StepNumbering::firstNumber(ids[0], ids, byId), 3);
    EXPECT_EQ(StepNumbering::firstNumber(ids[1], ids, byId), 3);
    EXPECT_EQ(StepNumbering::firstNumber(ids[2], ids, byId), 13);
    EXPECT_EQ(StepNumbering::firstNumber(QUuid::createUuid(), ids, byId), 13);
    EXPECT_EQ(StepNumbering::firstNumber(ids[0], {}, byId), 1);
}

TEST_F(StepNumberingTest, MissingAnnotationsAndLowRestarts)
{
    // ids[1] has no entry and is passed over, so counting goes on across it: -2, then -1 and 0.
    // Nothing lifts a low restart to 1.
    const StepNumbering::AnnotationsById byId = {{ids[0], steps(1, -2)}, {ids[2], steps(2)}};
    const auto numbers = StepNumbering::numbers(ids, byId);
    EXPECT_EQ(numbers.value(byId[ids[0]].marks[0].id), -2);
    EXPECT_EQ(numbers.value(byId[ids[2]].marks[0].id), -1);
    EXPECT_EQ(numbers.value(byId[ids[2]].marks[2].id), 0);
    EXPECT_EQ(StepNumbering::firstNumber(ids[1], ids, byId), -1);
}

TEST_F(StepNumberingTest, RestartNearTheLargestNumberDoesNotOverflow)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // Three steps would need max - 1, max and max + 1, and the last doesn't fit in qint64. The
    // count stays at max instead, so numbers can repeat there.
    const StepNumbering::AnnotationsById byId = {{ids[0], steps(3, max - 1)}};
    const auto numbers = StepNumbering::numbers(ids, byId);
    EXPECT_EQ(numbers.value(byId[ids[0]].marks[0].id), max - 1);
    EXPECT_EQ(numbers.value(byId[ids[0]].marks[4].id), max);
    EXPECT_EQ(StepNumbering::firstNumber(ids[0], ids, byId), max);
}

} // namespace
