/*
 * Checks small values used by the capture overlay: aspect ratios, the last captured area and the
 * crosshair style. Each is tested for its text or JSON form and for the input its reader must
 * refuse. Typed text is held to the range 1 to 99 at once, while a single ratio read from JSON is
 * not, so the range is applied again when a stored list is read. Readers return a result whose
 * ok() tells a refusal from a valid but empty or odd value.
 */
#include "model/aspectratio.h"
#include "model/crosshairstylekind.h"
#include "model/lastarea.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// QJsonDocument reads only an object or an array at the top level, so the text is wrapped in
// brackets and the first element taken. This lets tests pass a bare string or null. Text that does
// not parse gives an undefined value.
QJsonValue parseJson(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

struct RatioParseCase
{
    const char *name;
    const char *text;
    std::optional<AspectRatio> expected;
};

// Kept in the namespace of RatioParseCase, here the global one, because GoogleTest looks it up
// through the argument's type.
void PrintTo(const RatioParseCase &c, std::ostream *os) { *os << c.name; }

class AspectRatioParse : public testing::TestWithParam<RatioParseCase>
{};

TEST_P(AspectRatioParse, ReadsTwoWholeNumbersFromOneToNinetyNine)
{
    EXPECT_EQ(AspectRatio::parse(QString::fromUtf8(GetParam().text)), GetParam().expected)
        << GetParam().text;
}

// The text is split at ':', 'x', '/' or '×' and empty parts are dropped, so "4::3" has two parts
// but "16:" only one. Spaces and tabs around a part are ignored; a line break or a space inside a
// number is not. A plus sign is accepted, unlike in hex colours, and digits must be ASCII.
INSTANTIATE_TEST_SUITE_P(
    Cases, AspectRatioParse,
    testing::Values(RatioParseCase{"colon", "16:9", AspectRatio{16, 9}},
                    RatioParseCase{"spacedX", " 16 x 9 ", AspectRatio{16, 9}},
                    RatioParseCase{"slash", "21/9", AspectRatio{21, 9}},
                    RatioParseCase{"times", "1×1", AspectRatio{1, 1}},
                    RatioParseCase{"tabs", "\t4\t:\t3\t", AspectRatio{4, 3}},
                    RatioParseCase{"doubleColon", "4::3", AspectRatio{4, 3}},
                    RatioParseCase{"plusSign", "+4:3", AspectRatio{4, 3}},
                    RatioParseCase{"ninetyNine", "99:1", AspectRatio{99, 1}},
                    RatioParseCase{"upperX", "16X9", std::nullopt},
                    RatioParseCase{"threeParts", "1:1:1", std::nullopt},
                    RatioParseCase{"zero", "0:5", std::nullopt},
                    RatioParseCase{"zeroHeight", "5:0", std::nullopt},
                    RatioParseCase{"negative", "-4:3", std::nullopt},
                    RatioParseCase{"hundred", "100:1", std::nullopt},
                    RatioParseCase{"fraction", "1.5:1", std::nullopt},
                    RatioParseCase{"onePart", "16:", std::nullopt},
                    RatioParseCase{"empty", "", std::nullopt},
                    RatioParseCase{"newlineNotTrimmed", "4:3\n", std::nullopt},
                    RatioParseCase{"innerSpace", "1 6:9", std::nullopt},
                    RatioParseCase{"huge", "99999999999999999999:1", std::nullopt},
                    RatioParseCase{"arabicDigits", "٤:٣", std::nullopt}),
    [](const testing::TestParamInfo<RatioParseCase> &i) { return std::string(i.param.name); });

TEST(AspectRatio, LabelValueAndShape)
{
    EXPECT_EQ(AspectRatio({4, 3}).label(), "4:3");
    EXPECT_DOUBLE_EQ(AspectRatio({16, 9}).value(), 16.0 / 9.0);
    // Shapes are compared by cross products, without division: 2 * 2 equals 1 * 4, whereas for 4:3
    // it is 2 * 3 against 1 * 4.
    EXPECT_TRUE(AspectRatio({2, 1}).sameShape({4, 2}));
    EXPECT_FALSE(AspectRatio({2, 1}).sameShape({4, 3}));
    // Decoded ratios are not range-checked: the products must not overflow.
    const AspectRatio big{2147483647, 2147483646};
    // With n = 2147483646 the products are (n + 1)(n - 1) = n² - 1 and n². They differ by one near
    // 2^62, so they need 64-bit integers; a double would round the difference away.
    EXPECT_FALSE(big.sameShape({2147483646, 2147483645}));
    EXPECT_TRUE(big.sameShape(big));
    const QList<AspectRatio> expected{{1, 1}, {4, 3}, {3, 2}, {16, 9}};
    EXPECT_EQ(AspectRatio::defaults(), expected);
    // The repeated 1:1 folds into one entry, which needs a hash that agrees with equality.
    QSet<AspectRatio> set{{1, 1}, {1, 1}, {2, 1}};
    EXPECT_EQ(set.size(), 2);
}

TEST(AspectRatio, JsonRoundTripAndStrictReading)
{
    const AspectRatio r{21, 9};
    const QJsonObject o = r.toJson();
    EXPECT_EQ(o, (QJsonObject{{"width", 21}, {"height", 9}}));
    EXPECT_EQ(AspectRatio::fromJson(o).value(), r);
    // Refused in turn: a width that is not whole, a missing height, a text instead of an object,
    // and a number too large for an int.
    EXPECT_FALSE(AspectRatio::fromJson(parseJson(R"({"width": 1.5, "height": 1})")).ok());
    EXPECT_FALSE(AspectRatio::fromJson(parseJson(R"({"width": 1})")).ok());
    EXPECT_FALSE(AspectRatio::fromJson(parseJson(R"("16:9")")).ok());
    EXPECT_FALSE(AspectRatio::fromJson(parseJson(R"({"width": 1e12, "height": 1})")).ok());
    // A single stored ratio is read as stored; the list reading drops it.
    EXPECT_EQ(AspectRatio::fromJson(parseJson(R"({"width": 0, "height": 1})")).value(),
              (AspectRatio{0, 1}));
}

TEST(AspectRatio, StoredListDropsRatiosOutsideOneToNinetyNine)
{
    const auto list = AspectRatio::listFromJson(parseJson(
        R"([{"width": 16, "height": 9}, {"width": 0, "height": 5}, {"width": 100, "height": 1},
            {"width": 3, "height": -2}, {"width": 1, "height": 1}])"));
    ASSERT_TRUE(list.ok());
    // 0:5, 100:1 and 3:-2 are dropped without an error, and the others keep their order.
    EXPECT_EQ(*list, (QList<AspectRatio>{{16, 9}, {1, 1}}));

    // A list with every ratio dropped is still a valid, empty list, not a failure.
    const auto emptied = AspectRatio::listFromJson(parseJson(R"([{"width": 0, "height": 0}])"));
    ASSERT_TRUE(emptied.ok());
    EXPECT_TRUE(emptied->isEmpty());

    // An element that is no ratio at all fails the whole list, unlike one that is merely out of
    // range. A single object is not accepted as a list either.
    EXPECT_FALSE(AspectRatio::listFromJson(parseJson(R"([{"width": 1, "height": 1}, 7])")).ok());
    EXPECT_FALSE(AspectRatio::listFromJson(parseJson(R"({"width": 1, "height": 1})")).ok());

    const auto back = AspectRatio::listFromJson(AspectRatio::listToJson(AspectRatio::defaults()));
    EXPECT_EQ(back.value(), AspectRatio::defaults());
}

TEST(LastArea, JsonUsesTheArrayFormOfARectangle)
{
    const LastArea a{QStringLiteral("37D8832A-2D66-02CA-B9F7-8F30A301B230"), Rect(10, 20.5, 300, 200)};
    const QJsonObject o = a.toJson();
    // The rectangle is stored as two pairs, origin then size, and fractions such as 20.5 are kept.
    EXPECT_EQ(o.value("rect"), parseJson("[[10, 20.5], [300, 200]]"));
    EXPECT_EQ(o.value("displayUUID").toString(), a.displayUUID);
    EXPECT_EQ(LastArea::fromJson(o).value(), a);

    // Both keys are required and the display id must be a text; there are no defaults for missing
    // parts.
    EXPECT_FALSE(LastArea::fromJson(parseJson(R"({"rect": [[0, 0], [1, 1]]})")).ok());
    EXPECT_FALSE(LastArea::fromJson(parseJson(R"({"displayUUID": "A"})")).ok());
    EXPECT_FALSE(LastArea::fromJson(parseJson(R"({"displayUUID": 5, "rect": [[0, 0], [1, 1]]})")).ok());
    EXPECT_FALSE(LastArea::fromJson(parseJson("null")).ok());
    EXPECT_NE(a, (LastArea{a.displayUUID, Rect(10, 20.5, 300, 201)}));
}

TEST(CrosshairStyleKind, RawTextsInCaseOrder)
{
    // One text per kind, in enum order: the loop runs over allCrosshairStyleKinds and uses the
    // same index here, so a new kind needs its text in the same slot.
    const char *raws[] = {"white", "grey", "handle", "cross"};
    for (size_t i = 0; i < allCrosshairStyleKinds.size(); ++i) {
        const CrosshairStyleKind k = allCrosshairStyleKinds[i];
        EXPECT_EQ(int(k), int(i));
        EXPECT_EQ(rawValue(k), raws[i]);
        EXPECT_EQ(crosshairStyleKindFromRaw(QString::fromLatin1(raws[i])), k);
        EXPECT_EQ(crosshairStyleKindFromJson(toJson(k)).value(), k);
    }
    EXPECT_EQ(crosshairStyleKindFromRaw(u"White"), std::nullopt);
    EXPECT_EQ(crosshairStyleKindFromRaw(u"gray"), std::nullopt);
    // The enum's number is not a valid stored form, although 1 is the value of a kind; only the
    // texts are read.
    EXPECT_FALSE(crosshairStyleKindFromJson(QJsonValue(1)).ok());
    EXPECT_FALSE(crosshairStyleKindFromJson(QJsonValue(QStringLiteral("dots"))).ok());
}
