/*
 * Checks where a dragged token would be dropped, which dragged texts count as tokens, and how a
 * row of children wraps. A TokenDrop speaks either for one chip or, with index -1, for the whole
 * row; updated() and exited() take the current slot and return the next one. The slot also names
 * who set it, which lets chips and row share it without undoing each other's work. FlowRow is
 * tested first by its size and placement functions alone, then as the layout of real widgets.
 */
#include "windows/flowrow.h"
#include "windows/tokendrop.h"

#include <gtest/gtest.h>

#include <QWidget>

TEST(TokenDrop, AChipSplitsAtItsMiddle)
{
    const TokenDrop chip{2, QStringLiteral("tobrinel-name-token:"), 60, 0};
    // Chip 2 is 60 wide, so its middle is 30: left of that the drop goes before it, into slot 2,
    // and from 30 on after it, into slot 3.
    EXPECT_EQ(chip.slotAt(29.9), 2);
    EXPECT_EQ(chip.slotAt(30), 3);
    EXPECT_EQ(chip.updated(std::nullopt, 10), (TokenDrop::Slot{2, 2}));
    // A chip replaces the row's proposal: 45 is past the middle, so slot 3, set by chip 2.
    EXPECT_EQ(chip.updated(TokenDrop::Slot{4, -1}, 45), (TokenDrop::Slot{3, 2}));
}

TEST(TokenDrop, TheRowKeepsAChipsSlotAndOtherwiseProposesItsEnd)
{
    const TokenDrop row{-1, QStringLiteral("p:"), 0, 4};
    // Slot 1 was set by chip 0, so the row leaves it alone. With no slot, or one of its own, it
    // proposes its end, slot 4, whatever the position.
    EXPECT_EQ(row.updated(TokenDrop::Slot{1, 0}, 500), (TokenDrop::Slot{1, 0}));
    EXPECT_EQ(row.updated(std::nullopt, 500), (TokenDrop::Slot{4, -1}));
    EXPECT_EQ(row.updated(TokenDrop::Slot{2, -1}, 0), (TokenDrop::Slot{4, -1}));
}

TEST(TokenDrop, OnlyTheDelegateThatSetTheSlotClearsItOnExit)
{
    const TokenDrop chip{1, QStringLiteral("p:"), 60, 0};
    const TokenDrop row{-1, QStringLiteral("p:"), 0, 3};
    EXPECT_EQ(chip.exited(TokenDrop::Slot{2, 1}), std::nullopt);
    // Chip 0 has already set the slot when chip 1 reports its exit; clearing it here would lose
    // the newer proposal.
    EXPECT_EQ(chip.exited(TokenDrop::Slot{2, 0}), (TokenDrop::Slot{2, 0}));
    EXPECT_EQ(row.exited(TokenDrop::Slot{2, 1}), (TokenDrop::Slot{2, 1}));
    EXPECT_EQ(row.exited(TokenDrop::Slot{3, -1}), std::nullopt);
    EXPECT_EQ(chip.exited(std::nullopt), std::nullopt);
}

struct PayloadCase
{
    const char *name;
    const char *text;
    std::optional<qint64> expected;
};

class Payload : public testing::TestWithParam<PayloadCase> {};

TEST_P(Payload, NamesAnIndexOnlyAfterThePrefix)
{
    EXPECT_EQ(TokenDrop::payloadIndex(QString::fromUtf8(GetParam().text), u"tobrinel-name-token:"),
              GetParam().expected);
}

// After the prefix only an optional sign and ASCII digits up to the end are accepted. The largest
// case is the qint64 maximum; a number beyond it gives nullopt and is not clipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Payload,
    testing::Values(PayloadCase{"index", "tobrinel-name-token:1", 1},
                    PayloadCase{"plusSign", "tobrinel-name-token:+3", 3},
                    PayloadCase{"negative", "tobrinel-name-token:-2", -2},
                    PayloadCase{"largest", "tobrinel-name-token:9223372036854775807", 9223372036854775807LL},
                    PayloadCase{"tooLarge", "tobrinel-name-token:99999999999999999999", std::nullopt},
                    PayloadCase{"nothingAfter", "tobrinel-name-token:", std::nullopt},
                    PayloadCase{"signOnly", "tobrinel-name-token:-", std::nullopt},
                    PayloadCase{"letters", "tobrinel-name-token:abc", std::nullopt},
                    PayloadCase{"trailing", "tobrinel-name-token:1x", std::nullopt},
                    PayloadCase{"space", "tobrinel-name-token: 1", std::nullopt},
                    PayloadCase{"otherDigits", "tobrinel-name-token:\u0661", std::nullopt},
                    PayloadCase{"otherPrefix", "tobrinel-ratio:1", std::nullopt},
                    PayloadCase{"plainText", "hello", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FlowRow, WrapsAtTheDefaultLimit)
{
    const QList<QSizeF> ten(10, QSizeF(100, 20));
    // Three children fit in a row: 3 * 100 + 2 * 4 = 308, while a fourth needs 412. Ten make four
    // rows: 4 * 20 + 3 * 4 = 92.
    EXPECT_EQ(FlowRow::fit(ten, std::nullopt, 4), QSizeF(308, 92));
    EXPECT_EQ(FlowRow::fit(ten, std::numeric_limits<qreal>::infinity(), 4), QSizeF(308, 92));
    const QList<QRectF> placed = FlowRow::place(ten, QRectF(0, 0, 406, 92), 4);
    EXPECT_EQ(placed[2], QRectF(208, 0, 100, 20));
    EXPECT_EQ(placed[3], QRectF(0, 24, 100, 20));
    EXPECT_EQ(placed[9], QRectF(0, 72, 100, 20));
    EXPECT_EQ(FlowRow::fit({}, std::nullopt, 4), QSizeF(0, 0));
}

TEST(FlowRow, AChildWiderThanTheLimitStandsAlone)
{
    const QList<QSizeF> children{{50, 20}, {300, 30}, {50, 20}};
    EXPECT_EQ(FlowRow::fit(children, 200, 4), QSizeF(300, 20 + 4 + 30 + 4 + 20));
    // Positions start at the rectangle's corner: 5 + 20 + 4 = 29, then 29 + 30 + 4 = 63. The wide
    // child keeps its 300 and runs past the 200.
    const QList<QRectF> placed = FlowRow::place(children, QRectF(10, 5, 200, 100), 4);
    EXPECT_EQ(placed[0], QRectF(10, 5, 50, 20));
    EXPECT_EQ(placed[1], QRectF(10, 29, 300, 30));
    EXPECT_EQ(placed[2], QRectF(10, 63, 50, 20));
    // Children of one row share their top edge.
    EXPECT_EQ(FlowRow::place({{50, 10}, {50, 30}}, QRectF(0, 0, 200, 40), 4)[1].top(), 0);
}

TEST(FlowRow, LaysOutWidgets)
{
    QWidget host;
    auto *flow = new FlowRow(4, &host);
    QList<QWidget *> children;
    for (int i = 0; i < 10; ++i) {
        auto *child = new QWidget(&host);
        child->setFixedSize(100, 20);
        flow->addWidget(child);
        children << child;
    }
    EXPECT_EQ(flow->sizeHint(), QSize(308, 92));
    // At 640 six fit, 6 * 100 + 5 * 4 = 620, so ten need two rows: 2 * 20 + 4 = 44. Child 5 ends
    // the first row at x = 5 * 104 = 520.
    EXPECT_EQ(flow->heightForWidth(640), 44);
    host.resize(640, 44);
    flow->setGeometry(QRect(0, 0, 640, 44));
    EXPECT_EQ(children[6]->geometry(), QRect(0, 24, 100, 20));
    EXPECT_EQ(children[5]->geometry(), QRect(520, 0, 100, 20));
}
