// The picture a drag out of the tray shows.
#include "tray/views/dragstack.h"

#include "support/virtualdesktop.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// A flat colour lets the pixel checks below tell which thumbnail they have hit.
QImage thumb(const QColor &color) { return testsupport::solidImage(QSize(268, 176), color); }

// One row of the layout table: the first four values after the name go into a DragStack, the rest
// are what layout() must return. `thumbnails` may differ from `count`, because the badge and the
// file count follow `count` even when fewer pictures, or none, are at hand.
struct StackCase
{
    const char *name;
    int thumbnails;
    int count;
    std::optional<QString> label;
    std::optional<bool> folderMode;
    QSizeF size;
    QList<qreal> angles; // back to front
    // Empty when no badge may appear: in the table that is a count of 1 without a label. A
    // labelled batch of one still expects "1".
    std::optional<QString> badge;
    bool badgeTrailing; // else at 124 points from the box's leading edge
    QStringList modeLine; // the parts' texts, "glyph" for the folder glyph
};

// Only the first thumbnail is red. It is the front one: thumbnails are given front first, while
// the layout lists them back to front.
DragStack stackOf(const StackCase &c)
{
    DragStack s;
    for (int i = 0; i < c.thumbnails; ++i)
        s.thumbnails.append(thumb(i == 0 ? Qt::red : Qt::green));
    s.count = c.count;
    s.label = c.label;
    s.folderMode = c.folderMode;
    return s;
}

// Flattens the mode line to plain strings, so one comparison checks both the order of its parts
// and their texts. An empty list stands for no mode line.
QStringList modeTexts(const DragStack::Layout &l)
{
    QStringList out;
    for (const DragStack::ModePart &p : l.modeParts)
        out.append(p.kind == DragStack::ModePart::Kind::folderGlyph ? QStringLiteral("glyph") : p.text);
    return out;
}

class DragStackLayout : public testing::TestWithParam<StackCase>
{};

} // namespace

TEST_P(DragStackLayout, PlacesThumbnailsBadgeLabelAndModeLine)
{
    const StackCase &c = GetParam();
    const DragStack stack = stackOf(c);
    const DragStack::Layout l = stack.layout();
    EXPECT_EQ(l.size, c.size);
    QList<qreal> angles;
    for (const DragStack::Thumb &t : l.thumbs)
        angles.append(t.degrees);
    EXPECT_EQ(angles, c.angles);
    // Stops the test on a mismatch, since the lines below dereference the layout's badge.
    ASSERT_EQ(l.badge.has_value(), c.badge.has_value());
    if (c.badge) {
        EXPECT_EQ(l.badgeText, *c.badge);
        // The badge rises 8 points into the padding above the thumbnails.
        EXPECT_EQ(l.badge->top(), DragStack::padding - 8);
        // Without a label the badge ends flush with the box's right edge. With one it stays 124
        // points in, whether the box is 156 or 200 points wide.
        if (c.badgeTrailing)
            EXPECT_DOUBLE_EQ(l.badge->right(), c.size.width() - DragStack::padding);
        else
            EXPECT_DOUBLE_EQ(l.badge->left(), DragStack::padding + 124);
    }
    EXPECT_EQ(l.labelChip.has_value(), c.label.has_value());
    if (c.label) {
        EXPECT_EQ(l.labelText, *c.label);
        EXPECT_EQ(l.labelChip->top(), DragStack::padding + 98);
    }
    EXPECT_EQ(modeTexts(l), c.modeLine);
    if (c.folderMode) {
        EXPECT_EQ(l.modeLine->top(), DragStack::padding + 124);
        // "Alt" keeps the line inside the 200-point box.
        EXPECT_LE(l.modeLine->right(), DragStack::padding + 200);
    }

    // Scale 2 doubles the pixels.
    EXPECT_EQ(stack.render(1).size(), c.size.toSize());
    const QImage twice = stack.render(2);
    // size() counts pixels, so 220 × 166 points become 440 × 332. The ratio of 2 tells Qt to show
    // them at the old size again.
    EXPECT_EQ(twice.size(), c.size.toSize() * 2);
    EXPECT_EQ(twice.devicePixelRatio(), 2);
}

// The size follows from the label and the mode alone: the rows without thumbnails keep the 170 ×
// 124 and 220 × 166 of those that have them. At most two thumbnails are laid out, so five captures
// still give the angles 4 and -3, and a single one takes the front angle, -3.
INSTANTIATE_TEST_SUITE_P(
    All, DragStackLayout,
    testing::Values(
        StackCase{"OneCapture", 1, 1, std::nullopt, std::nullopt, {170, 124}, {-3}, std::nullopt, true, {}},
        StackCase{"FiveCaptures", 5, 5, std::nullopt, std::nullopt, {170, 124}, {4, -3}, QStringLiteral("5"), true, {}},
        StackCase{"BatchOfOneAsLooseFiles", 1, 1, QStringLiteral("Trip"), false, {220, 166}, {-3}, QStringLiteral("1"),
                  false, {"1 file", "Alt", "glyph", "one folder"}},
        StackCase{"BatchAsOneFolder", 2, 3, QStringLiteral("Trip"), true, {220, 166}, {4, -3}, QStringLiteral("3"), false,
                  {"glyph", "one folder", "Alt", "3 files"}},
        StackCase{"LabelWithoutMode", 2, 2, QStringLiteral("Trip"), std::nullopt, {176, 144}, {4, -3},
                  QStringLiteral("2"), false, {}},
        StackCase{"NoThumbnailsYet", 0, 4, QStringLiteral("Trip"), true, {220, 166}, {}, QStringLiteral("4"), false,
                  {"glyph", "one folder", "Alt", "4 files"}},
        StackCase{"NoThumbnailsOfCaptures", 0, 1, std::nullopt, std::nullopt, {170, 124}, {}, std::nullopt, true, {}}),
    [](const testing::TestParamInfo<StackCase> &info) { return std::string(info.param.name); });

TEST(DragStack, TheChosenFormComesFirstAndDimsTheOther)
{
    DragStack s;
    s.count = 1;
    s.label = QStringLiteral("Trip");
    s.folderMode = true;
    const DragStack::Layout folder = s.layout();
    // With the folder chosen the parts run glyph, "one folder", "Alt", "1 file", so index 1 is the
    // chosen form and index 3 the other.
    EXPECT_TRUE(folder.modeParts[1].semibold);
    EXPECT_FALSE(folder.modeParts[3].semibold);
    EXPECT_NE(folder.modeParts[1].color, folder.modeParts[3].color);
    // Every piece of the line lies left to right, centred on the line.
    for (int i = 1; i < folder.modeParts.size(); ++i) {
        EXPECT_GT(folder.modeParts[i].frame.left(), folder.modeParts[i - 1].frame.right());
        EXPECT_NEAR(folder.modeParts[i].frame.center().y(), folder.modeLine->center().y(), 1e-9);
    }
}

// Renders the same stack in both modes and compares the pictures above and below the top of the
// mode line.
TEST(DragStack, FlippingTheFolderModeChangesOnlyTheModeLine)
{
    DragStack s;
    s.thumbnails = {thumb(Qt::red), thumb(Qt::green)};
    s.count = 2;
    s.label = QStringLiteral("Trip to the coast");
    s.folderMode = false;
    const QImage files = s.render(2);
    s.folderMode = true;
    const QImage folder = s.render(2);
    // Both crops use the same bounds, so pictures of different sizes would make the comparison
    // meaningless.
    ASSERT_EQ(files.size(), folder.size());
    // The mode line starts at padding + 124. The padding is 10, as the 200-point box makes a
    // 220-point picture, which gives 134 points, doubled for scale 2.
    const int line = 134 * 2;
    EXPECT_EQ(files.copy(0, 0, files.width(), line), folder.copy(0, 0, folder.width(), line));
    EXPECT_NE(files.copy(0, line, files.width(), files.height() - line),
              folder.copy(0, line, folder.width(), folder.height() - line));
}

// The opacity must apply to the finished picture, not to each piece: the badge and the thumbnail
// lying over another one come out with the same alpha.
TEST(DragStack, TheWholePictureIsSlightlyTranslucent)
{
    struct Row
    {
        std::optional<QString> label;
        int alpha;
    };
    // With a label the alpha is 0.94 × 255 = 239.7, rounded to 240; without one it is 0.92 × 255 =
    // 234.6, rounded to 235. The checks allow 1 either way for rounding while painting.
    for (const Row &row : {Row{QStringLiteral("Trip"), qRound(0.94 * 255)}, Row{std::nullopt, qRound(0.92 * 255)}}) {
        DragStack s;
        s.thumbnails = {thumb(Qt::red), thumb(Qt::green)};
        s.count = 5;
        s.label = row.label;
        const DragStack::Layout l = s.layout();
        const QImage image = s.render(1);
        // The badge's fill, left of its digit.
        const QPoint fill(int(l.badge->left() + 4), int(l.badge->center().y()));
        EXPECT_NEAR(qAlpha(image.pixel(fill)), row.alpha, 1) << row.alpha;
        // The front thumbnail's middle: red, as opaque as the badge.
        const QPointF middle = l.thumbs.last().frame.center();
        const QRgb red = image.pixel(middle.toPoint());
        EXPECT_NEAR(qAlpha(red), row.alpha, 1);
        // pixel() returns the colour with the alpha divided out, so the red stays near 255
        // although the picture is translucent.
        EXPECT_GT(qRed(red), 200);
        EXPECT_LT(qGreen(red), 20);
        // Around the box nothing is drawn.
        EXPECT_EQ(qAlpha(image.pixel(1, image.height() - 2)), 0);
    }
}
