// The quick shots group and its cells over a real tray.
#include "cellfixture.h"

#include "model/shorttime.h"
#include "tray/views/capturecell.h"
#include "tray/views/quickshots.h"
#include "tray/views/trayview.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTimeZone>

#include "ui/monodigits.h"

using namespace cellfixture;

// "Trip" (K, L, M) is current; quick shots A, B, C were taken in that order.
class QuickShots : public CellTest
{
protected:
    // The numbers stand for captures: uuid() and taken() turn each into an id and a time, and a
    // higher number is a later shot, so C is the newest and A the first to expire.
    static constexpr int A = 21, B = 22, C = 23;

    void loadShots(std::initializer_list<int> shots)
    {
        // A fresh index replaces what the tray held, so a test can call this again to bring moved
        // or cleared shots back.
        TrayIndex index;
        Batch trip = named(batch(1, {K, L, M}, true), "Trip");
        index.batches = {trip};
        index.currentBatchID = trip.id;
        for (int n : shots)
            index.quickShots.append(QuickShot{uuid(n), taken(n)});
        loadIndex(index);
    }

    void setEdge(TrayEdge edge, double extent)
    {
        model.settings().setTrayEdge(edge);
        tray().storeCardExtent(extent);
    }

    void buildGroup(qreal width = 264)
    {
        // The group is made from the tray's state at this moment. After a click, a fold or a
        // change of selection it has to be built again before its elements are looked at. Its
        // corner at (12, 10) is the origin of the positions tested below.
        build([this, width](TrayElement &root) { root.children.push_back(QuickShotsGroup::make(*scene, QPointF(12, 10), width)); });
    }

    [[nodiscard]] const TrayElement &header() const { return *scene->element(QuickShotsGroup::key + "/header"); }
    [[nodiscard]] QList<PopupMenu::Item> menuOf(const QString &key) const { return scene->element(key)->menu(); }
    [[nodiscard]] QList<QUuid> tripTiles() { return tray().tiles(batchOf(1)); }
};

TEST_F(QuickShots, TheHeaderCountsThemInWords)
{
    struct Case
    {
        std::initializer_list<int> shots;
        const char *text;
    };
    for (const Case &c : {Case{{A}, "1 quick shot"}, Case{{A, B, C}, "3 quick shots"}}) {
        loadShots(c.shots);
        buildGroup();
        EXPECT_EQ(header().accessibleName, c.text);
        EXPECT_EQ(QuickShotsGroup::countText(int(c.shots.size())), c.text);
    }
}

TEST_F(QuickShots, FoldedTheNewestStandsForTheGroupUnfoldedTheCellsRunOldestFirst)
{
    loadShots({A, B, C});
    buildGroup();
    const TrayElement *thumb = scene->element(QuickShotsGroup::key + "/header/thumb");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->frame.size(), QSizeF(40, 26));
    // The thumbnail carries the newest shot's own spot, so what is done on it concerns C and not
    // the group as a whole.
    EXPECT_EQ(thumb->spot, TraySpot::capture(uuid(C)));
    EXPECT_EQ(thumb->help, "Newest quick shot: drag it, or select and copy");
    EXPECT_EQ(spotsAt(thumb->frame.center()), QList<TraySpot>{TraySpot::capture(uuid(C))});
    EXPECT_FALSE(has(QuickShotsGroup::key + "/header/timer"));
    EXPECT_FALSE(has(QuickShotsGroup::rowKey));
    EXPECT_EQ(QuickShotsGroup::chevronGlyph(false), BoardGlyph::chevronRight);
    EXPECT_EQ(frameOf(QuickShotsGroup::key).height(), QuickShotsGroup::headerHeight);

    tray().setQuickShotsOpen(true);
    buildGroup();
    EXPECT_FALSE(has(QuickShotsGroup::key + "/header/thumb"));
    EXPECT_TRUE(has(QuickShotsGroup::key + "/header/timer"));
    EXPECT_EQ(QuickShotsGroup::chevronGlyph(true), BoardGlyph::chevronDown);
    const QRectF a = frameOf(QuickShotCell::key(uuid(A)));
    const QRectF b = frameOf(QuickShotCell::key(uuid(B)));
    const QRectF c = frameOf(QuickShotCell::key(uuid(C)));
    // The group's corner, then 10 of padding at the left, and the 36-high header with 10 below it
    // at the top: (22, 56). With cells 80 wide and 12 apart, A spans 22 to 102, B starts at 114
    // and C at 206.
    EXPECT_EQ(a.topLeft(), QPointF(12 + 10, 10 + 36 + 10));
    EXPECT_EQ(a.width(), 80);
    EXPECT_EQ(b.left(), a.right() + 12);
    EXPECT_EQ(c.left(), b.right() + 12);
    EXPECT_EQ(frameOf(QuickShotCell::key(uuid(A)) + "/thumb").size(), QSizeF(80, 52));
    EXPECT_EQ(frameOf(QuickShotsGroup::key).height(), 36 + 10 + QuickShotCell::height() + 4);
    EXPECT_EQ(spotsAt(b.center()), QList<TraySpot>{TraySpot::capture(uuid(B))});
}

struct ExpiryCase
{
    const char *name;
    TrayEdge edge;
    double extent;
    bool shown;        // the edge and extent allow it
    // False makes no claim that the texts do not fit; it leaves that to the measuring in the test,
    // as the answer depends on the fonts.
    bool fits = false; // the group is wide enough for the count and it whole
};

class QuickShotsExpiry : public QuickShots, public testing::WithParamInterface<ExpiryCase>
{};

// Where the edge and the card's extent allow it, "Gone in" shows when it
// fits beside the whole count; where it does not (this desktop's fonts are
// wider than the card was drawn for), it gives way and the count stays whole,
// never "1 quick s…".
TEST_P(QuickShotsExpiry, GoneInShowsWhereItFits)
{
    loadShots({A});
    setEdge(GetParam().edge, GetParam().extent);
    // A side card gives the group its extent less 24, so 288 becomes the 264 that buildGroup uses
    // by default. At the bottom edge the width does not come from the extent and is set to 236.
    const qreal width = GetParam().edge == TrayEdge::bottom ? 236 : GetParam().extent - 24;
    buildGroup(width);
    EXPECT_EQ(QuickShotsGroup::expiryText(tray()), GetParam().shown ? "Gone in 24 h" : "");

    const QString expiry = QuickShotsGroup::key + "/header/expiry";
    // Measured with the fonts at hand, so the expected result is worked out on each desktop
    // instead of being fixed in the table.
    const qreal countW = QFontMetricsF(Theme::font(13, QFont::Medium)).horizontalAdvance("1 quick shot");
    const qreal expiryW = QFontMetricsF(Theme::font(12)).horizontalAdvance("Gone in 24 h");
    // Folded: 5, the thumbnail, the count, the expiry and the chevron 9 apart, 10.
    const bool fits = 5 + 40 + 9 + countW + 9 + expiryW + 9 + 14 + 10 <= width + 1;
    // Besides the two texts the header takes 96 (5 + 40 + 9 + 9 + 9 + 14 + 10). At a width of 264,
    // with one point of slack, the texts may be 169 wide together. The check stops a desktop with
    // wider fonts from passing such a case without having shown the expiry.
    if (GetParam().fits) {
        ASSERT_TRUE(fits) << "the case expects room for both at " << width;
    }
    EXPECT_EQ(has(expiry), GetParam().shown && fits);
    const QRectF count = frameOf(QuickShotsGroup::key + "/header/count");
    EXPECT_GE(count.width() + 0.5, countW) << "the count is cut";
    if (has(expiry)) {
        EXPECT_LE(count.left() + countW, frameOf(expiry).left());
    }
}

// On the left edge 219 and 220 lie on either side of the limit: the text is empty below 220. At
// 220 the group is 196 wide, which leaves 101 for both texts, so no fit is promised there.
INSTANTIATE_TEST_SUITE_P(All, QuickShotsExpiry,
                         testing::Values(ExpiryCase{"Left219", TrayEdge::left, 219, false},
                                         ExpiryCase{"Left220", TrayEdge::left, 220, true},
                                         ExpiryCase{"Left288", TrayEdge::left, 288, true, true},
                                         ExpiryCase{"Right219", TrayEdge::right, 219, false},
                                         ExpiryCase{"Right400", TrayEdge::right, 400, true, true},
                                         ExpiryCase{"Bottom", TrayEdge::bottom, 120, true}),
                         [](const testing::TestParamInfo<ExpiryCase> &info) { return std::string(info.param.name); });

TEST_F(QuickShots, TheExpiryFollowsTheOldestAndTheClock)
{
    loadShots({A, B});
    setEdge(TrayEdge::right, 288);
    // A turns 24 hours old 24 h after it was taken; one hour and a minute before that, 2 h remain.
    platform->virtualClock().setWallTime(taken(A).addSecs(86400 - 3660));
    // Hours are rounded up: the 3660 seconds left are 1 h 1 min and read as 2 h. A is the first to
    // expire, so the newer B does not lengthen the answer.
    EXPECT_EQ(QuickShotsGroup::expiryText(tray()), "Gone in 2 h");
}

TEST_F(QuickShots, AClickOnTheHeaderFoldsAndTheHintSaysWhatItWillDo)
{
    loadShots({A, B});
    buildGroup();
    EXPECT_EQ(header().accessibleHint, "Opens the quick shots");
    EXPECT_EQ(header().role, QAccessible::Button);
    // Beside the thumbnail, not on it.
    click(scene.get(), QPointF(frameOf(QuickShotsGroup::key + "/header/count").center()));
    EXPECT_TRUE(tray().quickShotsOpen());
    buildGroup();
    EXPECT_EQ(header().accessibleHint, "Closes the quick shots");
    click(scene.get(), QPointF(frameOf(QuickShotsGroup::key + "/header/chevron").center()));
    EXPECT_FALSE(tray().quickShotsOpen());
}

TEST_F(QuickShots, ACellClicksSelectsWithModifiersAndADoubleClickOpensTheReview)
{
    loadShots({A, B});
    tray().setQuickShotsOpen(true);
    QList<QUuid> opened;
    tray().openReview = [&](const QUuid &id) { opened.append(id); };
    buildGroup();
    // A plain click makes the one cell the selection, and Control adds to it. The group is rebuilt
    // after each of these clicks so that the cells carry the new selection.
    click(scene.get(), frameOf(QuickShotCell::key(uuid(A))).center());
    EXPECT_EQ(tray().selection(), idSet({A}));
    buildGroup();
    click(scene.get(), frameOf(QuickShotCell::key(uuid(B))).center(), Qt::ControlModifier);
    EXPECT_EQ(tray().selection(), idSet({A, B}));
    buildGroup();
    EXPECT_TRUE(scene->element(QuickShotCell::key(uuid(B)))->state.selected);
    doubleClick(scene.get(), frameOf(QuickShotCell::key(uuid(B))).center());
    EXPECT_EQ(opened, ids({B}));
}

TEST_F(QuickShots, TheInfoLineHoldsTheSourceAndTimeEachWhenKnown)
{
    CaptureRecord r = storefixtures::record(0, 0);
    r.takenAt = QDateTime(QDate(2026, 3, 1), QTime(14, 5), QTimeZone::utc());
    r.sourceApp = QStringLiteral("Firefox");
    EXPECT_EQ(QuickShotCell::infoText(&r), "Firefox 14:05");
    r.sourceApp.reset();
    EXPECT_EQ(QuickShotCell::infoText(&r), "14:05");
    EXPECT_EQ(QuickShotCell::infoText(nullptr), "");
}

// The time under a quick shot is hours and minutes in every locale, the
// C locale's seconds left out, and the line is cut with "…" where it is
// wider than the cell, never inside a digit without a sign of it.
namespace {

class DefaultLocale
{
public:
    // m_before is initialised before this body runs, and a default-constructed QLocale is the
    // default of that moment. It therefore holds the locale to go back to, not the one set here.
    explicit DefaultLocale(const QLocale &l) { QLocale::setDefault(l); }
    ~DefaultLocale() { QLocale::setDefault(m_before); }
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    QLocale m_before;
};

// The caption's drawn ink: the rightmost column with any, -1 for none.
int inkRight(const TrayElement &e)
{
    // Two pixels a point, and eight columns beyond the frame, so that ink running past the right
    // edge is found instead of being lost at the image's border.
    const qreal k = 2;
    QImage image((e.frame.size() * k).toSize() + QSize(8, 0), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(k, k);
    e.paint(p, TrayPaintState{QRectF(QPointF(0, 0), e.frame.size())});
    p.end();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                right = std::max(right, x);
    return right;
}

} // namespace

TEST(QuickShotTime, IsHoursAndMinutesInEveryLocale)
{
    // The three parts are told apart by their digits: 13 is neither the hour, 0 or 12, nor the
    // minute, 21, so finding it means the seconds are shown. The system's zone keeps the time at
    // 00:21 wherever the test runs.
    const QDateTime at(QDate(2026, 3, 1), QTime(0, 21, 13), QTimeZone::systemTimeZone());
    {
        const DefaultLocale c(QLocale::c());
        EXPECT_EQ(ShortTime::format(QLocale::c()), "HH:mm");
        EXPECT_EQ(trayShortTime(at), "00:21");
    }
    for (const char *name : {"en_US", "de_DE", "sv_SE", "en_DK", "fi_FI", "ko_KR", "ar_EG"}) {
        SCOPED_TRACE(name);
        const QLocale locale(QString::fromLatin1(name));
        const DefaultLocale set(locale);
        const QString shown = trayShortTime(at);
        // toString writes the number in the locale's own digits, so the search also works where
        // those are not 0 to 9.
        EXPECT_FALSE(shown.contains(locale.toString(13))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(locale.toString(21))) << shown.toStdString();
        // A locale whose short time has no seconds keeps its own.
        if (!locale.timeFormat(QLocale::ShortFormat).contains(u's')) {
            EXPECT_EQ(shown, locale.toString(at.time(), QLocale::ShortFormat));
        }
    }
}

TEST_F(QuickShots, TheCaptionIsCutWithAnEllipsisAndItsTimeHasNoSeconds)
{
    const DefaultLocale c(QLocale::c());
    struct Case
    {
        const char *app;
        QString expected; // empty: cut
    };
    const QDateTime takenAt = QDateTime(QDate(2026, 3, 1), QTime(0, 21, 13), QTimeZone::systemTimeZone());
    for (const Case &k : {Case{"Thunar", QStringLiteral("Thunar 00:21")},
                          Case{"LibreOffice Calc Spreadsheet", QString()}, Case{"Mozilla Thunderbird", QString()}}) {
        SCOPED_TRACE(k.app);
        TrayIndex index;
        index.quickShots.append(QuickShot{uuid(A), takenAt});
        loadIndex(index, [&](CaptureRecord &r) {
            r.takenAt = takenAt;
            r.sourceApp = QString::fromUtf8(k.app);
        });
        tray().setQuickShotsOpen(true);
        buildGroup(264);
        const std::optional<CaptureRecord> record = tray().record(uuid(A));
        ASSERT_TRUE(record);
        const QString caption = QuickShotCell::caption(&*record);
        const QFont font = Theme::font(11);
        EXPECT_LE(MonoDigits::width(caption, font), QuickShotCell::width);
        if (!k.expected.isEmpty()) {
            EXPECT_EQ(caption, k.expected);
        } else {
            // A cut caption without its "…" and trailing space must be the start of the app's
            // name: the cut falls in the name and the time goes with the rest. "Mozilla Th…", for
            // example, leaves "Mozilla Th".
            EXPECT_TRUE(caption.endsWith(QStringLiteral("…"))) << caption.toStdString();
            EXPECT_TRUE(QString::fromUtf8(k.app).startsWith(caption.chopped(1).trimmed())) << caption.toStdString();
            // A bare "…" would pass both checks above, as an empty text is the start of any name.
            EXPECT_GT(caption.size(), 4) << "cut far shorter than the cell";
        }
        // Drawn whole: its ink ends inside the cell instead of at its edge.
        const TrayElement *info = scene->element(QuickShotCell::key(uuid(A)) + QStringLiteral("/info"));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->frame.width(), QuickShotCell::width);
        const int right = inkRight(*info);
        EXPECT_GT(right, 0);
        // The cell is 80 wide, so 160 columns here. The last ink may stand in column 158 at most,
        // which leaves the final one free.
        EXPECT_LT(right, int(QuickShotCell::width * 2) - 1) << "the line runs to the cell's edge";
        // Up to its last glyph's side bearing (a digit sits in the middle of its cell).
        EXPECT_NEAR(right, MonoDigits::width(caption, font) * 2, 8);
    }
}

TEST_F(QuickShots, MoveFromASelectedCellMovesTheSelectionClearAllClearsEveryOne)
{
    loadShots({A, B, C});
    tray().setQuickShotsOpen(true);
    tray().setSelection(idSet({A, B}));
    buildGroup();
    // A is in the selection, so its menu acts for A and B together. The move ends later, hence the
    // wait; C is what remains.
    entry(menuOf(QuickShotCell::key(uuid(A))), "Move to current batch").handler();
    ASSERT_TRUE(eventually([&] { return tray().shownQuickShots() == ids({C}); }));
    EXPECT_TRUE(tripTiles().contains(uuid(A)));
    EXPECT_TRUE(tripTiles().contains(uuid(B)));

    loadShots({A, B, C});
    tray().setSelection(idSet({A}));
    buildGroup();
    // A alone is selected, yet all three go. The shown list is empty as soon as the handler
    // returns, so no wait is needed.
    entry(menuOf(QuickShotCell::key(uuid(A))), "Clear all quick shots").handler();
    EXPECT_TRUE(tray().shownQuickShots().isEmpty());
}

TEST_F(QuickShots, MoveFromAnUnselectedCellMovesItAloneAndKeepsTheSelection)
{
    loadShots({A, B, C});
    tray().setQuickShotsOpen(true);
    // K belongs to the batch and A to the quick shots, while C, whose menu is used, is outside the
    // selection. Moving C must touch neither of them.
    tray().setSelection(idSet({K, A}));
    buildGroup();
    entry(menuOf(QuickShotCell::key(uuid(C))), "Move to current batch").handler();
    ASSERT_TRUE(eventually([&] { return tray().shownQuickShots() == ids({A, B}); }));
    EXPECT_TRUE(tripTiles().contains(uuid(C)));
    EXPECT_TRUE(tray().selection().contains(uuid(K)));
    EXPECT_TRUE(tray().selection().contains(uuid(A)));

    buildGroup();
    entry(menuOf(QuickShotCell::key(uuid(B))), "Clear all quick shots").handler();
    EXPECT_TRUE(tray().shownQuickShots().isEmpty());
}

TEST_F(QuickShots, TheHeadersMenuActsOnEveryShownQuickShot)
{
    loadShots({A, B, C});
    // The selection does not narrow what the header's menu does: A alone is selected, and B and C
    // move with it all the same.
    tray().setSelection(idSet({A}));
    buildGroup();
    entry(menuOf(QuickShotsGroup::key + "/header"), "Move to current batch").handler();
    ASSERT_TRUE(eventually([&] { return tray().shownQuickShots().isEmpty(); }));
    for (int n : {A, B, C})
        EXPECT_TRUE(tripTiles().contains(uuid(n))) << n;
}

TEST_F(QuickShots, TheRowScrollsSidewaysAndReportsOnlyTheCellsThatShow)
{
    loadShots({21, 22, 23, 24, 25});
    tray().setQuickShotsOpen(true);
    buildGroup(264);
    const TrayElement *row = scene->element(QuickShotsGroup::rowKey);
    ASSERT_TRUE(row && row->scroll);
    EXPECT_EQ(row->scroll->axis, Qt::Horizontal);
    EXPECT_FALSE(row->scroll->indicator);
    // 10 + 5 × 80 + 4 × 12 + 10 = 468 of content in 264.
    const QRectF last = frameOf(QuickShotCell::key(uuid(25)));
    // Frames are those of the layout before scrolling. The last cell starts at 12 + 10 + 4 × 92 =
    // 390 and its centre is at 430, past the group's right edge at 276, so it has no spot there.
    EXPECT_TRUE(spotsAt(last.center()).isEmpty());
    scene->setScrollOffset(QuickShotsGroup::rowKey, 1000);
    EXPECT_EQ(scene->scrollOffset(QuickShotsGroup::rowKey), 468 - 264);
    // Scrolled by 204, the cell's centre is drawn at 430 − 204 = 226, inside the group. The frame
    // itself has not changed, so the offset is taken off by hand.
    EXPECT_EQ(spotsAt(last.center() - QPointF(204, 0)), QList<TraySpot>{TraySpot::capture(uuid(25))});
    // Where the first cell stood, the third now shows.
    EXPECT_EQ(spotsAt(frameOf(QuickShotCell::key(uuid(21))).center()), QList<TraySpot>{TraySpot::capture(uuid(23))});
}

TEST_F(QuickShots, TheCardsListGivesTheGroupItsHeight)
{
    loadShots({A, B});
    model.settings().setTrayEdge(TrayEdge::right);
    tray().storeCardExtent(288);
    tray().setCardSize(Size{288, 800});
    TrayView view(tray());
    view.resize(388, 900);
    view.layoutNow();
    const TrayListLayout::Section *s = view.listLayout().section(TrayController::quickShotsSection);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bottom - s->top, QuickShotsGroup::headerHeight);
    ASSERT_TRUE(view.element(QuickShotsGroup::key + "/header/thumb"));

    tray().setQuickShotsOpen(true);
    view.layoutNow();
    // Looked up again, as the first pointer came from the layout that has just been replaced.
    s = view.listLayout().section(TrayController::quickShotsSection);
    EXPECT_EQ(s->bottom - s->top, QuickShotsGroup::height(tray()));
    EXPECT_GT(QuickShotsGroup::height(tray()), QuickShotsGroup::headerHeight);
    EXPECT_TRUE(view.element(QuickShotCell::key(uuid(B))));
}

// A list cuts what it holds at its viewport, the tiles' info lines included
// (they cut themselves to their own frame within that cut, not instead of it).
TEST_F(QuickShots, ATilesInfoLineIsCutByTheListAroundIt)
{
    loadShots({A});
    scene->show();
    struct Tile
    {
        const char *name;
        std::function<TrayElement(QPointF)> make;
    };
    const std::vector<Tile> tiles{
        {"quick shot", [this](QPointF at) { return QuickShotCell::make(*scene, uuid(A), at); }},
        {"cell", [this](QPointF at) { return CaptureCell::make(*scene, uuid(K), at); }},
    };
    for (const Tile &t : tiles) {
        const QRectF frame = t.make(QPointF(12, 10)).frame;
        // The viewport ends above the info line.
        const QRectF viewport(0, 0, 300, frame.bottom() - 20);
        // Both pictures are made with the same list at the same place, so the tile is the one
        // difference between them. Outside the viewport the two must then be equal pixel for
        // pixel.
        const auto render = [&](bool withTile) {
            build([&](TrayElement &root) {
                std::vector<TrayElement> content;
                if (withTile)
                    content.push_back(t.make(QPointF(12, 10)));
                root.children.push_back(scenefixture::scroller("clip", viewport, Qt::Vertical, std::move(content)));
            });
            return scene->grab().toImage();
        };
        const QImage bare = render(false);
        const QImage shown = render(true);
        // Starts a row below the viewport and runs almost four past the tile. The assertion ends
        // the test at the first pixel that differs instead of reporting thousands.
        for (int y = int(viewport.bottom()) + 1; y < int(frame.bottom()) + 4; ++y) {
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(shown.pixel(x, y), bare.pixel(x, y)) << t.name << " at " << x << ", " << y;
        }
        // Inside the viewport the tile does draw.
        EXPECT_NE(shown.pixel(int(frame.center().x()), 20), bare.pixel(int(frame.center().x()), 20)) << t.name;
    }
}
