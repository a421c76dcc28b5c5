/*
 * Checks the JSON helpers in both directions: readers that turn values into checked types, and
 * writers that turn them back into text. Readers and the encoder return a result that carries
 * either a value or an error and is asked with ok(). An integer that a double cannot hold exactly
 * is refused rather than rounded. Dates run as a table through one parameterised test; the other
 * cases stand alone and share no state.
 */
#include "model/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Json, NonFiniteNumberFailsTheWholeWrite)
{
    // The NaN sits in a nested array beside a valid member: one bad number must fail the whole
    // document, not drop out or turn into null.
    const QJsonObject o{{"a", 1}, {"b", QJsonArray{std::numeric_limits<double>::quiet_NaN()}}};
    EXPECT_FALSE(json::encode(o).ok());
    const QJsonObject inf{{"x", std::numeric_limits<double>::infinity()}};
    EXPECT_FALSE(json::encode(inf).ok());
}

TEST(Json, PrettyOutputSortsKeysAndWritesIntegersPlainly)
{
    // Members are listed as b, a, c so that the expected a, b, c shows the sorting. The pretty
    // form ends in a newline, the compact form does not.
    const QJsonObject o{{"b", 2.5}, {"a", QJsonArray{10, 20}}, {"c", QJsonObject{}}};
    const auto bytes = json::encode(o);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, QByteArray("{\n  \"a\" : [\n    10,\n    20\n  ],\n  \"b\" : 2.5,\n  \"c\" : {}\n}\n"));
    const auto compact = json::encode(o, json::Style::Compact);
    EXPECT_EQ(*compact, QByteArray(R"({"a":[10,20],"b":2.5,"c":{}})"));
}

TEST(Json, OneCaseRule)
{
    // Two of the listed names are present, so the choice is ambiguous. Having none of them fails
    // as well, while an unlisted key, such as extra below, does not count.
    const auto two = json::oneCase(QJsonObject{{"arrow", QJsonObject{}}, {"line", QJsonObject{}}},
                                   {u"arrow", u"line"});
    ASSERT_FALSE(two.ok());
    EXPECT_EQ(two.error().message, "Invalid number of keys found, expected one.");
    EXPECT_FALSE(json::oneCase(QJsonObject{{"other", 1}}, {u"arrow", u"line"}).ok());
    const auto one = json::oneCase(QJsonObject{{"line", 3}, {"extra", 1}}, {u"arrow", u"line"});
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one->name, "line");
}

struct DateCase
{
    const char *text;
    const char *written; // nullptr: fails to read
};

void PrintTo(const DateCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class JsonDate : public testing::TestWithParam<DateCase>
{};

TEST_P(JsonDate, ReadsAnyIsoFormAndWritesWholeSecondUtc)
{
    const auto r = json::toDate(QJsonValue(QString::fromUtf8(GetParam().text)), u"d");
    // A row without expected text stops here, since there is no value to write.
    if (!GetParam().written) {
        EXPECT_FALSE(r.ok());
        return;
    }
    ASSERT_TRUE(r.ok()) << GetParam().text;
    EXPECT_EQ(json::dateText(*r), QString::fromUtf8(GetParam().written));
}

// An offset is converted, so 16:05:09 at +02:00 is 14:05:09 UTC. A text without a zone counts as
// UTC, and the fraction .7 is cut off, not rounded up to second 10.
INSTANTIATE_TEST_SUITE_P(
    All, JsonDate,
    testing::Values(DateCase{"2025-01-31T14:05:09Z", "2025-01-31T14:05:09Z"},
                    DateCase{"2025-01-31T14:05:09.7Z", "2025-01-31T14:05:09Z"},
                    DateCase{"2025-01-31T16:05:09+02:00", "2025-01-31T14:05:09Z"},
                    DateCase{"2025-01-31T14:05:09", "2025-01-31T14:05:09Z"},
                    DateCase{"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
                    DateCase{"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
                    // Years 10000 and 0 in UTC: the written form could not be read back.
                    DateCase{"9999-12-31T23:59:59-01:00", nullptr},
                    DateCase{"0001-01-01T00:00:00+01:00", nullptr},
                    DateCase{"yesterday", nullptr}, DateCase{"", nullptr}),
    [](const testing::TestParamInfo<DateCase> &info) { return std::to_string(info.index); });

TEST(Json, ScalarsAreStrict)
{
    EXPECT_FALSE(json::toInteger(QJsonValue(1.5), u"k").ok());
    EXPECT_EQ(*json::toInteger(QJsonValue(7), u"k"), 7);
    // 4294967296 is 2^32, one more than a quint32 holds; 4294967295 below is the largest that
    // reads.
    EXPECT_FALSE(json::toUInt32(QJsonValue(4294967296.0), u"k").ok());
    EXPECT_FALSE(json::toUInt32(QJsonValue(-1), u"k").ok());
    EXPECT_EQ(*json::toUInt32(QJsonValue(4294967295.0), u"k"), 4294967295u);
    EXPECT_FALSE(json::toBool(QJsonValue(1), u"k").ok());
}

TEST(Json, IntegersBeyondTwoToTheFiftyThirdAreRefused)
{
    // The parser keeps integers exactly; the writer can only give back doubles.
    for (const char *text : {"9007199254740993", "-9007199254740993", "9223372036854775807", "1e19"}) {
        // 9007199254740993 is 2^53 + 1, which would become 9007199254740992 as a double, and 1e19
        // lies beyond a signed 64-bit integer.
        const auto v = json::decode(QByteArray("[") + text + "]");
        ASSERT_TRUE(v.ok()) << text;
        EXPECT_FALSE(json::toInteger(v->toArray().at(0), u"k").ok()) << text;
    }
    // 2^53 itself is exact as a double, so it is read and comes back digit for digit.
    for (const char *text : {"9007199254740992", "-9007199254740992"}) {
        const auto v = json::decode(QByteArray("[") + text + "]");
        const auto i = json::toInteger(v->toArray().at(0), u"k");
        ASSERT_TRUE(i.ok()) << text;
        EXPECT_EQ(*json::encode(QJsonArray{*i}, json::Style::Compact), QByteArray("[") + text + "]");
    }
}

TEST(Json, UuidsReadInEitherCaseAndWriteUpperCase)
{
    const auto lower = json::toUuid(QJsonValue("0f8fad5b-d9cb-469f-a165-70867728950e"), u"id");
    ASSERT_TRUE(lower.ok());
    EXPECT_EQ(json::uuidText(*lower), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    // Braces are refused, though QUuid's own parser accepts them.
    EXPECT_FALSE(json::toUuid(QJsonValue("{0f8fad5b-d9cb-469f-a165-70867728950e}"), u"id").ok());
    EXPECT_FALSE(json::toUuid(QJsonValue("nope"), u"id").ok());
}

TEST(Json, NullReadsAsAbsentAndRequiredNullFails)
{
    const QJsonObject o{{"a", QJsonValue::Null}};
    // For the optional reader null is a success without a value, so ok() and has_value() are
    // checked apart.
    const auto opt = json::optNumber(o, u"a");
    ASSERT_TRUE(opt.ok());
    EXPECT_FALSE(opt->has_value());
    EXPECT_FALSE(json::number(o, u"a").ok());
}

TEST(Json, GeometryForms)
{
    const Rect r(1, 2, 3, 4);
    const auto back = json::toRect(json::fromRect(r), u"r");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, r);
    EXPECT_FALSE(json::toPoint(QJsonArray{1}, u"p").ok());
}
