/*
 * Checks the names, centring and drawing of key chips, and the layout of a status label. The
 * centring tests work out the expected offset themselves from font metrics and glyph outlines,
 * then compare it with keySymbolOffset, whose cache is checked through its keys. The drawing tests
 * paint into an image on black and read pixels back, so they depend on the theme's colours and
 * fonts.
 */
#include <gtest/gtest.h>

#include "ui/keychips.h"
#include "ui/statuslabel.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// Both strings are UTF-8. A row with the same text twice says that the name passes through
// unchanged.
struct Name
{
    const char *symbol;
    const char *shown;
};

class KeyNames : public testing::TestWithParam<Name> {};

TEST_P(KeyNames, ShowThisDesktopsNames)
{
    EXPECT_EQ(keyDisplayName(QString::fromUtf8(GetParam().symbol)).toStdString(), GetParam().shown);
}

// Tests are named by index because GoogleTest does not allow symbols such as ⌘ in a test name.
INSTANTIATE_TEST_SUITE_P(All, KeyNames,
                         testing::Values(Name{"⌘", "Ctrl"}, Name{"⌥", "Alt"}, Name{"⌃", "Super"},
                                         Name{"⇧", "Shift"}, Name{"↩", "↩"}, Name{"esc", "esc"},
                                         Name{"⌫", "⌫"}, Name{"4", "4"}, Name{"Ctrl", "Ctrl"}),
                         [](const testing::TestParamInfo<Name> &info) { return std::to_string(info.index); });

// The height of the glyphs' middle above the baseline. The text is laid with its baseline at y 0
// and y grows downwards, so the sign is turned: an outline from -10 to 0 gives 5.
qreal glyphMiddle(const QString &text, const QFont &font)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    return -path.boundingRect().center().y();
}

TEST(KeySymbolOffset, WordsCentreOnHalfTheXHeight)
{
    const QFont font = KeyChips::chipFont();
    const QFontMetricsF m(font);
    for (const char *word : {"Ctrl", "Alt", "esc", "Shift"}) {
        const QPointF offset = keySymbolOffset(QString::fromLatin1(word), font);
        // Text centred by its line box has its baseline (ascent - descent) / 2 below the middle,
        // while a word's visual middle is half the x-height above the baseline. With ascent 12,
        // descent 4 and x-height 6 the offset is 3 - 4 = -1, one unit up.
        EXPECT_NEAR(offset.y(), m.xHeight() / 2 - (m.ascent() - m.descent()) / 2, 1e-9) << word;
    }
}

TEST(KeySymbolOffset, SymbolsAndMixedTextCentreOnTheirGlyphs)
{
    const QFont font = KeyChips::chipFont();
    const QFontMetricsF m(font);
    for (const char *text : {"F12", "A", "4", "↩", "⌫"}) {
        const QString s = QString::fromUtf8(text);
        const QPointF offset = keySymbolOffset(s, font);
        // The same sum as for words, with the middle of the real outline in place of half the
        // x-height.
        EXPECT_NEAR(offset.y(), glyphMiddle(s, font) - (m.ascent() - m.descent()) / 2, 1e-9) << text;
    }
    // A capital stands taller than the x-height: centring on its glyph moves
    // it differently from a word.
    EXPECT_NE(keySymbolOffset(QStringLiteral("A"), font).y(), keySymbolOffset(QStringLiteral("Alt"), font).y());
}

TEST(KeySymbolOffset, HorizontalCentreOfTheGlyphs)
{
    const QFont font = KeyChips::chipFont();
    QPainterPath path;
    path.addText(0, 0, font, QStringLiteral("↩"));
    const qreal width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("↩"));
    // Moves the middle of the outline onto the middle of the advance: an advance of 10 with the
    // outline centred at 6 gives -1.
    EXPECT_NEAR(keySymbolOffset(QStringLiteral("↩"), font).x(), width / 2 - path.boundingRect().center().x(), 1e-9);
}

TEST(KeySymbolOffset, BlankSymbolsAreNotKept)
{
    const QFont font = KeyChips::chipFont();
    for (const QString &blank : {QStringLiteral(" "), QString()}) {
        EXPECT_EQ(keySymbolOffset(blank, font), QPointF(0, 0));
        // Asked a second time, since an entry wrongly kept by the first call would show here.
        EXPECT_EQ(keySymbolOffset(blank, font), QPointF(0, 0));
        EXPECT_FALSE(keySymbolCacheContains(keySymbolCacheKey(blank, font)));
    }
}

TEST(KeySymbolOffset, OneEntryPerTextFontAndSize)
{
    const QFont twelve = Theme::font(12, QFont::DemiBold);
    const QFont fourteen = Theme::font(14, QFont::DemiBold);
    const QFont mono = Theme::monoFont(12);
    const QString text = QStringLiteral("Tab");
    // If two fonts or sizes shared a key, the offset measured for one would be used for the other.
    EXPECT_NE(keySymbolCacheKey(text, twelve), keySymbolCacheKey(text, fourteen));
    EXPECT_NE(keySymbolCacheKey(text, twelve), keySymbolCacheKey(text, mono));
    EXPECT_TRUE(keySymbolCacheKey(text, twelve).endsWith(QStringLiteral("|12.0")));
    for (const QFont &f : {twelve, fourteen, mono}) {
        const QPointF first = keySymbolOffset(text, f);
        EXPECT_TRUE(keySymbolCacheContains(keySymbolCacheKey(text, f)));
        // By now the entry is in the cache, and the answer must equal the one first measured.
        EXPECT_EQ(keySymbolOffset(text, f), first);
    }
}

TEST(KeyChips, EachKeyIsItsOwnChipAndLongNamesWiden)
{
    const QList<QRectF> rects = KeyChips::chipRects({QStringLiteral("⌘"), QStringLiteral("⇧"), QStringLiteral("4")}, 20);
    ASSERT_EQ(rects.size(), 3);
    for (const QRectF &r : rects)
        EXPECT_EQ(r.height(), 20);
    // "Ctrl" and "Shift" need more than 20 points; "4" keeps the minimum.
    EXPECT_GT(rects[0].width(), 20);
    EXPECT_GT(rects[1].width(), rects[0].width());
    EXPECT_EQ(rects[2].width(), 20);
    // QRectF::right() is exactly left plus width, unlike QRect::right(), so the gap equals the
    // spacing with no correction.
    EXPECT_EQ(rects[1].left(), rects[0].right() + KeyChips::spacing);

    KeyChips chips({QStringLiteral("⌥"), QStringLiteral("4")}, false, 20);
    EXPECT_EQ(chips.sizeHint().height(), 20);
    // Rounded up, so that a last chip ending at a fraction is not cut off.
    EXPECT_EQ(chips.sizeHint().width(), int(std::ceil(KeyChips::chipRects(chips.symbols(), 20).last().right())));
}

// The chip's text colour follows `dimmed`.
TEST(KeyChips, DimmedChipsDrawInTheTertiaryColour)
{
    // Gives the highest green value in the image. Pixels at the edges of the letter blend with
    // what lies behind, so the brightest one comes closest to the text colour.
    auto brightest = [](bool dimmed) {
        QImage image(80, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        KeyChips::paintChips(p, QPointF(2, 5), {QStringLiteral("M")}, dimmed, 20);
        p.end();
        int best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, qGreen(image.pixel(x, y)));
        return best;
    };
    // The tolerance leaves room for strokes that cover no pixel completely.
    EXPECT_NEAR(brightest(false), Theme::foreground().green(), 6);
    EXPECT_NEAR(brightest(true), Theme::tertiary().green(), 6);
}

TEST(StatusLabel, DotTextAndGap)
{
    StatusLabel label(QStringLiteral("Screen Recording is on"), Theme::success());
    const qreal text = QFontMetricsF(StatusLabel::labelFont()).horizontalAdvance(label.text());
    // The dot takes 8, the gap 6, and the text its own advance.
    EXPECT_EQ(label.sizeHint().width(), int(std::ceil(8 + 6 + text)));
    QImage image(label.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    label.render(&image);
    // x 4 is the middle of the 8 wide dot, away from its blended edge, so the colour can be
    // compared exactly.
    EXPECT_EQ(QColor(image.pixel(4, image.height() / 2)), Theme::success());
}

} // namespace
