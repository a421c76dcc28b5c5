/*
 * Checks the capture preview step by step: the image's height gives the card its size, the caption
 * line is shared out among its parts, the card gets a place beside the tray's card, and the panel
 * turns that place into a window. Up to the panel the tests pass plain values to TrayPreview's
 * functions and compare the results, mostly from tables of named cases. The drawing test instead
 * renders a preview into an image and compares its pixels with whole texts, using the same caption
 * layout to know where to look. Only the panel's test loads a tray, since it shows a real window
 * for a capture.
 */
#include "scenefixture.h"

#include "tray/panel/traypreviewpanel.h"
#include "tray/views/traypreview.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <vector>

using namespace trayfixture;

// Image height ----------------------------------------------------------------------------

struct HeightCase
{
    const char *name;
    // Width, then height. Without a value the test passes no record at all, which is a different
    // input from a record with a width of 0.
    std::optional<std::pair<qint64, qint64>> pixels;
    qreal height;
};

class PreviewImageHeight : public testing::TestWithParam<HeightCase>
{};

// The height is 250 × height / width, in whole points and at most 250: 3000 × 1000 gives 83.3 and
// so 83, while 1000 × 2000 gives 500 and is capped. A width of 0 cannot be divided by, so it gets
// the same 156 as a missing record.
TEST_P(PreviewImageHeight, FollowsTheAspectAt250WideCappedAt250)
{
    std::optional<CaptureRecord> record;
    if (GetParam().pixels) {
        record = storefixtures::record(0, 0);
        record->pixelWidth = GetParam().pixels->first;
        record->pixelHeight = GetParam().pixels->second;
    }
    EXPECT_EQ(TrayPreview::imageHeight(record), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(
    All, PreviewImageHeight,
    testing::Values(HeightCase{"Wide", std::pair<qint64, qint64>{3000, 1000}, 83},
                    HeightCase{"Tall", std::pair<qint64, qint64>{1000, 2000}, 250},
                    HeightCase{"OnePixel", std::pair<qint64, qint64>{1, 1}, 250},
                    HeightCase{"NoWidth", std::pair<qint64, qint64>{0, 500}, 156},
                    HeightCase{"NoRecord", std::nullopt, 156}),
    [](const testing::TestParamInfo<HeightCase> &info) { return std::string(info.param.name); });

// The card is the 250 wide image with 3 on either side. Its height adds up the same 3 at top and
// bottom, the image, a gap of 6 and the caption; the caption's height is asked for because it is
// not a fixed number here. The shadow's room is kept apart from this size, and is larger below
// than above.
TEST(PreviewCard, Is256WideWithTheShadowsRoomAroundIt)
{
    EXPECT_EQ(TrayPreview::size(std::nullopt).width(), 256);
    EXPECT_EQ(TrayPreview::size(std::nullopt).height(), 3 + 156 + 6 + TrayPreview::captionHeight() + 3);
    EXPECT_EQ(TrayPreview::shadowInsets(), QMarginsF(40, 26, 40, 54));
}

TEST(PreviewCard, CaptionHasTheSourceAndTimeOnlyWithARecordAndEndsWithTheReviewHint)
{
    EXPECT_TRUE(TrayPreview::caption(std::nullopt).source.isEmpty());
    EXPECT_TRUE(TrayPreview::caption(std::nullopt).time.isEmpty());
    CaptureRecord r = storefixtures::record(0, 0);
    r.sourceApp = QStringLiteral("Editor");
    EXPECT_EQ(TrayPreview::caption(r).source, "Editor");
    // Only checked for being there, as the text of the time is not fixed by this test.
    EXPECT_FALSE(TrayPreview::caption(r).time.isEmpty());
    EXPECT_EQ(TrayPreview::keyText(), "space");
    EXPECT_EQ(TrayPreview::reviewHint(), "opens in review");
}

// The caption line where it is short of room: "opens in review" gives way
// first, then the key cap, then the source is shortened; the time stays
// whole until it alone does not fit. Nothing overlaps and nothing leaves the
// line. The widths are the parts' own, measured, plus what each case takes off.
struct CaptionFitCase
{
    const char *name;
    int base;    // the parts whose width the line is measured on (as `parts`; 0: the time alone)
    // Negative slack makes the line that much too narrow. One point is enough to drop the hint or
    // the key cap, since neither is shortened.
    qreal slack; // the line's width beyond (or short of) that
    int parts;   // shown: 4 all; 3 no hint; 2 no key either, the source whole; 1 the source cut
    bool timeCut;
};

class PreviewCaptionFit : public testing::TestWithParam<CaptionFitCase>
{};

// Each line is measured from the parts' real widths and then widened or narrowed by the slack, so
// the cases hold whichever font the machine has. With base 3 and slack −1 the line is one point
// short of source, time and key cap, so the key cap must go while the source stays whole.
TEST_P(PreviewCaptionFit, GivesWayHintKeySourceThenTime)
{
    const CaptionFitCase &c = GetParam();
    const TrayPreview::Caption caption{QStringLiteral("XTerm"), QStringLiteral("16:32:07")};
    const QFontMetricsF medium(Theme::font(12, QFont::Medium));
    const QFontMetricsF regular(Theme::font(12));
    // Rounded up to whole points before adding, so that a line of the exact width is not short by
    // a fraction.
    const qreal source = std::ceil(medium.horizontalAdvance(caption.source));
    const qreal time = std::ceil(regular.horizontalAdvance(caption.time));
    const qreal hint = std::ceil(regular.horizontalAdvance(TrayPreview::reviewHint()));
    // Wide enough for everything: learn the key cap's width and the gaps from it.
    const TrayPreview::CaptionLayout all = TrayPreview::captionLayout(caption, QRectF(0, 0, 1000, 16));
    // If the key cap were missing even at 1000 wide, the widths learned from it below would mean
    // nothing, so the test stops here.
    ASSERT_FALSE(all.key.isEmpty());
    const qreal cap = all.key.width();
    const qreal between = all.time.left() - all.source.right(); // source to time
    const qreal leading = source + between + time;
    qreal width = 0;
    switch (c.base) {
    // The 8 is the least gap between the time and the key cap. It is written out rather than read
    // from the wide layout, unlike the gap between key cap and hint.
    case 4: width = leading + 8 + cap + (all.hint.left() - all.key.right()) + hint; break;
    case 3: width = leading + 8 + cap; break;
    case 2: width = leading; break;
    default: width = time; break;
    }
    // Starts at 10 and not at 0, so that a layout that ignores the line's left edge fails the
    // bounds check below.
    const QRectF line(10, 0, width + c.slack, 16);
    const TrayPreview::CaptionLayout l = TrayPreview::captionLayout(caption, line);

    EXPECT_EQ(!l.hint.isEmpty(), c.parts >= 4);
    EXPECT_EQ(!l.key.isEmpty(), c.parts >= 3);
    // When the time alone no longer fits there is no room for the source either, so a cut time
    // rules out a whole source.
    EXPECT_EQ(l.shownSource == caption.source, c.parts >= 2 && !c.timeCut);
    EXPECT_EQ(l.shownTime == caption.time, !c.timeCut) << l.shownTime.toStdString();
    // Even 6 points short of its own width the time is shortened, not dropped.
    EXPECT_FALSE(l.shownTime.isEmpty());
    std::vector<QRectF> shown;
    // Listed in their order from left to right. The loop below wants each rectangle to end before
    // every later one begins, so it checks the order along with the overlap.
    for (const QRectF &r : {l.source, l.time, l.key, l.hint})
        if (!r.isEmpty())
            shown.push_back(r);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_GE(shown[i].left(), line.left() - 0.01);
        EXPECT_LE(shown[i].right(), line.right() + 0.01);
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_LE(shown[i].right(), shown[j].left() + 0.01) << i << " overlaps " << j;
    }
    // What is drawn whole fits its rectangle.
    if (l.shownTime == caption.time) {
        EXPECT_GE(l.time.width() + 0.5, regular.horizontalAdvance(caption.time));
    }
}

INSTANTIATE_TEST_SUITE_P(All, PreviewCaptionFit,
                         testing::Values(CaptionFitCase{"Roomy", 4, 40, 4, false},
                                         CaptionFitCase{"Exact", 4, 0, 4, false},
                                         CaptionFitCase{"HintGoes", 4, -1, 3, false},
                                         CaptionFitCase{"KeyAlone", 3, 0, 3, false},
                                         CaptionFitCase{"KeyGoes", 3, -1, 2, false},
                                         CaptionFitCase{"LeadingExact", 2, 0, 2, false},
                                         CaptionFitCase{"SourceCut", 2, -3, 1, false},
                                         CaptionFitCase{"TimeCut", 0, -6, 0, true}),
                         [](const testing::TestParamInfo<CaptionFitCase> &info) { return std::string(info.param.name); });

// At the preview's own width the usual caption is whole: the source, the
// time with its seconds, the key cap and the hint.
TEST(PreviewCard, TheUsualCaptionIsWholeAtThePreviewsWidth)
{
    const TrayPreview::Caption caption{QStringLiteral("XTerm"), QStringLiteral("16:32:07")};
    // The card's width less 3 of padding and 6 of caption margin on both sides: 256 − 6 − 12 =
    // 238.
    const QRectF line(6, 0, TrayPreview::size(std::nullopt).width() - 2 * 3 - 2 * 6, 16);
    const TrayPreview::CaptionLayout l = TrayPreview::captionLayout(caption, line);
    EXPECT_EQ(l.shownSource, caption.source);
    EXPECT_EQ(l.shownTime, caption.time);
    EXPECT_FALSE(l.key.isEmpty());
}

// The preview as drawn: where the source and the time stand, the pixels are
// those of the whole texts drawn on the caption's background, not a cut
// "16:32…".
TEST(PreviewCard, TheCaptionDrawnHoldsTheWholeSourceAndTime)
{
    CaptureRecord record = storefixtures::record(0, 0);
    record.sourceApp = QStringLiteral("XTerm");
    // A wide image, 83 high on the card, so the caption's line must be found from the record's own
    // image height and not from the 156 used without one.
    record.pixelWidth = 3000;
    record.pixelHeight = 1000;
    const TrayPreview::Caption caption = TrayPreview::caption(record);
    ASSERT_FALSE(caption.time.isEmpty());
    const QSizeF size = TrayPreview::size(record);
    // Over an opaque backdrop, so that the caption's background is one colour.
    QImage drawn(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::black);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&drawn);
        TrayPreview::paint(p, QRectF(QPointF(0, 0), size), record, nullptr, false);
    }
    // The caption's line, as the preview lays it out under the image.
    const qreal pad = TrayPreview::padding;
    const QRectF line(pad + 6, pad + TrayPreview::imageHeight(record) + TrayPreview::spacing, size.width() - 2 * pad - 12,
                      TrayPreview::captionHeight() - 4);
    const TrayPreview::CaptionLayout l = TrayPreview::captionLayout(caption, line);
    // The pixels are compared with whole texts only if the layout meant to show them whole;
    // otherwise a mismatch below would say nothing about the drawing.
    ASSERT_EQ(l.shownSource, caption.source);
    ASSERT_EQ(l.shownTime, caption.time);

    const auto drawnWhole = [&](const QRectF &at, const QString &words, const QFont &font, const QColor &colour) {
        return scenefixture::pixelsUnlikeWholeText(drawn, at, words, font, colour);
    };
    EXPECT_EQ(drawnWhole(l.time, caption.time, Theme::font(12), Theme::tertiary()), 0) << "the time is not drawn whole";
    EXPECT_EQ(drawnWhole(l.source, caption.source, Theme::font(12, QFont::Medium), Theme::foreground()), 0)
        << "the source is not drawn whole";
    // And the check sees a cut: the time cut by one character is not the whole.
    const QString cut = QFontMetricsF(Theme::font(12)).elidedText(caption.time, Qt::ElideRight,
                                                                  QFontMetricsF(Theme::font(12)).horizontalAdvance(caption.time) - 4);
    // Without this a comparison that finds no difference between any two texts would pass the two
    // checks for 0 above.
    EXPECT_GT(drawnWhole(l.time, cut, Theme::font(12), Theme::tertiary()), 0);
}

// Placement -----------------------------------------------------------------------------

namespace {

constexpr qreal kP = 300; // the preview's height
const QSizeF kSize(256, kP);
// The top is at 27, as under a bar, so that keeping to the area differs from keeping to y = 0. The
// bottom is at 1080.
const QRectF kVisible(0, 27, 1920, 1053);

struct PlaceCase
{
    const char *name;
    QRectF card;
    QRectF anchor;
    QRectF visible;
    // An edge left without a value is not checked, so a case names only what it is about. For the
    // height either the top or the bottom is given, whichever lies next to the card or the area's
    // edge.
    std::optional<qreal> x;
    std::optional<qreal> top;
    std::optional<qreal> bottom;
};

} // namespace

class PreviewPlacement : public testing::TestWithParam<PlaceCase>
{};

// A tall card has the preview at its side, 12 away and centred on the anchor: 1620 − 12 − 256 =
// 1352. A wide one has it above or below, 12 away: 892 − 12 = 880 for its bottom.
TEST_P(PreviewPlacement, BesideTheCardInsideTheVisibleArea)
{
    const PlaceCase &c = GetParam();
    const QPointF at = TrayPreview::place(kSize, c.anchor, c.card, c.visible);
    if (c.x) {
        EXPECT_EQ(at.x(), *c.x);
    }
    if (c.top) {
        EXPECT_EQ(at.y(), *c.top);
    }
    if (c.bottom) {
        EXPECT_EQ(at.y() + kP, *c.bottom);
    }
}

// Cases that do not fit show which edge wins. Near the top, 40 − 150 = −110 is moved down to 27.
// In an area only 200 high the preview still starts at 27 and runs out below. In one 200 wide it
// keeps to the right edge and starts at 200 − 256 = −56.
INSTANTIATE_TEST_SUITE_P(
    All, PreviewPlacement,
    testing::Values(
        PlaceCase{"RightCard", QRectF(1620, 39, 288, 1029), QRectF(1640, 500, 32, 24), kVisible, 1352, 512 - kP / 2, {}},
        PlaceCase{"BottomStripOpensAbove", QRectF(12, 892, 1896, 176), QRectF(500, 900, 44, 30), kVisible, 522 - 128,
                  {}, 880},
        // 503.5 − 27 above, 1080 − 603.5 below: equal.
        PlaceCase{"WideCardEqualRoomOpensBelow", QRectF(600, 503.5, 700, 100), QRectF(700, 520, 44, 30), kVisible, {},
                  615.5, {}},
        PlaceCase{"LeftCardNearTheTop", QRectF(12, 39, 288, 1029), QRectF(20, 28, 32, 24), kVisible, 312, 27, {}},
        PlaceCase{"ShortVisibleFrame", QRectF(1620, 39, 288, 1029), QRectF(1640, 500, 32, 24),
                  QRectF(0, 27, 1920, 200), 1352, 27, {}},
        PlaceCase{"WiderThanTheArea", QRectF(0, 39, 100, 1029), QRectF(10, 500, 32, 24), QRectF(0, 27, 200, 1053),
                  200 - 256, {}, {}}),
    [](const testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

TEST(PreviewPlacementDisplay, FirstDisplayTheCardMeetsElseTheMainElseTheCard)
{
    PlatformDisplay a;
    a.id = 1;
    a.frame = Rect(0, 0, 1920, 1080);
    a.workArea = Rect(0, 27, 1920, 1053);
    a.isMain = true;
    PlatformDisplay b;
    b.id = 2;
    b.frame = Rect(1920, 0, 1280, 1024);
    b.workArea = Rect(1920, 0, 1280, 1000);
    // Covers 120 of the first display's width and 168 of the second's. The order of the list
    // decides, not the larger share or which display is the main one, so the two calls below
    // differ only in that order.
    const QRectF straddling(1800, 100, 288, 600);
    EXPECT_EQ(TrayPreview::visibleArea({a, b}, a, straddling), QRectF(0, 27, 1920, 1053));
    EXPECT_EQ(TrayPreview::visibleArea({b, a}, a, straddling), QRectF(1920, 0, 1280, 1000));
    const QRectF away(5000, 0, 100, 100);
    EXPECT_EQ(TrayPreview::visibleArea({a, b}, a, away), QRectF(0, 27, 1920, 1053));
    EXPECT_EQ(TrayPreview::visibleArea({}, std::nullopt, away), away);
}

// The panel -----------------------------------------------------------------------------

class PreviewPanel : public TrayTest
{};

TEST_F(PreviewPanel, ShowPlacesTheCardAndTheWindowIsItGrownByTheInsets)
{
    TrayIndex index;
    index.batches = {batch(1, {1})};
    index.currentBatchID = uuid(1001);
    load(index);
    TrayPreviewPanel panel(tray());
    // The preview appears beside the card without taking the focus, lets the pointer through to
    // what lies under it, and keeps the place it is given because the window manager does not
    // handle it.
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(panel.windowFlags() & Qt::X11BypassWindowManagerHint);

    // The virtual desktop is 1440 × 900; a card on its right edge.
    const QRectF card(1140, 12, 288, 876);
    panel.show(uuid(1), QRectF(1150, 400, 32, 24), card);
    ASSERT_TRUE(panel.isVisible());
    const QRectF preview = panel.previewFrame();
    EXPECT_EQ(preview.right(), card.left() - 12);
    EXPECT_EQ(preview.center().y(), 412);
    // The window is larger than the card by the shadow's insets, so its left edge is at 872 − 40 =
    // 832 while the card's is at 872.
    EXPECT_EQ(QRectF(panel.geometry()), preview.marginsAdded(TrayPreview::shadowInsets()));
    EXPECT_EQ(panel.capture(), uuid(1));

    const WId window = panel.winId();
    // Only the anchor has moved, by 200, so the same window must move by 200 too.
    panel.show(uuid(1), QRectF(1150, 600, 32, 24), card);
    EXPECT_EQ(panel.winId(), window) << "made once, kept";
    EXPECT_EQ(panel.previewFrame().center().y(), 612);
}
