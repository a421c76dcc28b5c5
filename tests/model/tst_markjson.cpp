/*
 * Checks how marks and annotations turn into JSON and back. Writing first builds objects, and
 * encoding those to bytes is where a non-finite number is refused. Reading is strict: one bad
 * member fails the mark and one bad mark fails the whole set, while unknown keys are passed over.
 * Tables of broken input test the refusals, and a round trip through real bytes runs over the
 * kinds, once with bare marks and once with the optional fields set.
 */
#include "model/markjson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>

namespace {

using K = Mark::Kind;

// Fixed, so that tests can compare the written text; upper case is the form the writer gives.
const QUuid kId = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));

Mark mark(K kind)
{
    return Mark::make(kId, std::move(kind), MarkColor::red, MarkWeight::medium);
}

QJsonObject parse(const char *text)
{
    // Text that does not parse, or is not an object, comes back as an empty object. Rows of bad
    // input therefore need well-formed JSON, or they fail for a missing member instead of the
    // reason in their name.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QStringList sortedKeys(const QJsonObject &o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

TEST(MarkJson, RequiredFieldsOnly)
{
    const Mark m = mark(K::Step{{1, 2}});
    const QJsonObject o = json::fromMark(m);
    // An absent optional field leaves no key at all, not a null.
    EXPECT_EQ(sortedKeys(o), (QStringList{"color", "id", "kind", "weight"}));
    EXPECT_EQ(o["id"].toString(), "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
    EXPECT_EQ(o["color"].toString(), "red");
    EXPECT_EQ(o["weight"].toInteger(), 1);
    const auto back = json::toMark(o, u"mark");
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(*back, m);
}

TEST(MarkJson, KindForms)
{
    const auto compact = [](const K &k) {
        return *json::encode(json::fromMarkKind(k), json::Style::Compact);
    };
    // A kind is an object with one key, the case name, which holds the payload. A payload member
    // without a name of its own is stored as _0, a point as [x, y] and a rectangle as [[x, y],
    // [width, height]].
    EXPECT_EQ(compact(K::Arrow{{10, 20}, {110, 80}}), R"({"arrow":{"from":[10,20],"to":[110,80]}})");
    EXPECT_EQ(compact(K::Rect{Rect(1, 2, 3.5, 4)}), R"({"rect":{"_0":[[1,2],[3.5,4]]}})");
    EXPECT_EQ(compact(K::Step{{1, 2}}), R"({"step":{"center":[1,2]}})");
    // A step spells its key center and a magnifier centre. Both spellings belong to the stored
    // form, and the table of failures below refuses them the other way round.
    EXPECT_EQ(compact(K::Magnifier{{1, 2}, 3, {4, 5}, 6}),
              R"({"magnifier":{"centre":[4,5],"radius":6,"spot":[1,2],"spotRadius":3}})");
    // Colours are stored as plain decimal numbers: 0xE5484D is 229 * 65536 + 72 * 256 + 77 =
    // 15026253.
    EXPECT_EQ(compact(K::Swatch{{0, 0}, {1, 1}, 0xE5484D}),
              R"({"swatch":{"chip":[0,0],"hex":15026253,"pixel":[1,1]}})");
    EXPECT_EQ(compact(K::Path{{{0, 0}, {1, 2}}}), R"({"path":{"_0":[[0,0],[1,2]]}})");
    EXPECT_EQ(compact(K::Hide{Rect(0, 0, 1, 1), HideStyle::wordRedact}),
              R"({"hide":{"_0":[[0,0],[1,1]],"style":"wordRedact"}})");
    EXPECT_EQ(compact(K::Image{Rect(0, 0, 1, 1), "layer-1.png", true}),
              R"({"image":{"_0":[[0,0],[1,1]],"asset":"layer-1.png","behind":true}})");
}

struct BadKind
{
    const char *name;
    const char *json;
    const char *message; // nullptr: any failure
};

void PrintTo(const BadKind &c, std::ostream *os) { *os << c.name; }

class MarkKindJsonFails : public testing::TestWithParam<BadKind>
{};

TEST_P(MarkKindJsonFails, WithReason)
{
    const auto r = json::toMarkKind(parse(GetParam().json), u"kind");
    ASSERT_FALSE(r.ok());
    if (GetParam().message) {
        EXPECT_EQ(r.error().message, QString::fromUtf8(GetParam().message));
    }
}

// Only the rule of one key has its wording checked. Arrow with a capital counts as no known key,
// and 4294967296 is 2^32, one beyond what 32 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkKindJsonFails,
    testing::Values(
        BadKind{"TwoCases", R"({"arrow":{"from":[0,0],"to":[1,1]},"line":{"from":[0,0],"to":[1,1]}})",
                "Invalid number of keys found, expected one."},
        BadKind{"NoCase", R"({"Arrow":{"from":[0,0],"to":[1,1]}})", "Invalid number of keys found, expected one."},
        BadKind{"Empty", R"({})", "Invalid number of keys found, expected one."},
        BadKind{"StepSpelledCentre", R"({"step":{"centre":[1,2]}})", nullptr},
        BadKind{"MagnifierSpelledCenter", R"({"magnifier":{"spot":[0,0],"spotRadius":1,"center":[0,0],"radius":2}})", nullptr},
        BadKind{"UnknownHideStyle", R"({"hide":{"_0":[[0,0],[1,1]],"style":"smudge"}})", nullptr},
        BadKind{"RectNotAnArray", R"({"rect":{"_0":"x"}})", nullptr},
        BadKind{"PointOfThree", R"({"arrow":{"from":[0,0,0],"to":[1,1]}})", nullptr},
        BadKind{"ImageWithoutBehind", R"({"image":{"_0":[[0,0],[1,1]],"asset":"a.png"}})", nullptr},
        BadKind{"SwatchHexOutOfRange", R"({"swatch":{"chip":[0,0],"pixel":[0,0],"hex":4294967296}})", nullptr},
        BadKind{"SwatchHexNegative", R"({"swatch":{"chip":[0,0],"pixel":[0,0],"hex":-1}})", nullptr},
        BadKind{"PayloadNotAnObject", R"({"arrow":[0,0]})", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MarkJson, ExtraKeysBesideOneCaseAreIgnored)
{
    // bend is unknown inside the payload and note is unknown beside the case; neither counts
    // towards the one expected key.
    const auto r = json::toMarkKind(parse(R"({"arrow":{"from":[0,0],"to":[1,1],"bend":3},"note":1})"), u"kind");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, K(K::Arrow{{0, 0}, {1, 1}}));
}

struct BadMark
{
    const char *name;
    const char *json;
};

void PrintTo(const BadMark &c, std::ostream *os) { *os << c.name; }

class MarkJsonFails : public testing::TestWithParam<BadMark>
{};

TEST_P(MarkJsonFails, WholeMarkFails) { EXPECT_FALSE(json::toMark(parse(GetParam().json), u"mark").ok()); }

// These two hold one member each, without a comma at either end. Adjacent literals are joined by
// the compiler, so a row such as WeightThree supplies the braces, the comma between them and the
// one that follows.
#define STEP_KIND R"("kind":{"step":{"center":[1,2]}})"
#define ID R"("id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF")"
// A row departs from a readable mark in one member, so a new row needs its other members valid to
// test what it names. A flag of 0 is not false, colour names are matched by exact case, and
// fractions are refused for weight and fill.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkJsonFails,
    testing::Values(BadMark{"WeightThree", "{" ID "," STEP_KIND R"(,"color":"red","weight":3})"},
                    BadMark{"WeightFraction", "{" ID "," STEP_KIND R"(,"color":"red","weight":1.5})"},
                    BadMark{"ColorCapitalised", "{" ID "," STEP_KIND R"(,"color":"Red","weight":1})"},
                    BadMark{"ColorUnknown", "{" ID "," STEP_KIND R"(,"color":"teal","weight":1})"},
                    BadMark{"NoId", "{" STEP_KIND R"(,"color":"red","weight":1})"},
                    BadMark{"IdNotAUuid", R"({"id":"mark-1",)" STEP_KIND R"(,"color":"red","weight":1})"},
                    BadMark{"NullKind", "{" ID R"(,"kind":null,"color":"red","weight":1})"},
                    BadMark{"HexTooLarge", "{" ID "," STEP_KIND R"(,"color":"red","weight":1,"hex":4294967296})"},
                    BadMark{"FillFraction", "{" ID "," STEP_KIND R"(,"color":"red","weight":1,"fill":50.5})"},
                    BadMark{"FlagAsNumber", "{" ID "," STEP_KIND R"(,"color":"red","weight":1,"dashed":0})"},
                    BadMark{"UnknownHead", "{" ID "," STEP_KIND R"(,"color":"red","weight":1,"head":"arrow"})"},
                    BadMark{"TextWithoutStyle", "{" ID "," STEP_KIND R"(,"color":"red","weight":1,"text":{"string":"a"}})"},
                    BadMark{"StyleWeightFour",
                            "{" ID "," STEP_KIND R"(,"color":"red","weight":1,"text":{"string":"a","style":{"vertical":"top","align":"left","size":4,"ink":"mark"}}})"},
                    BadMark{"LinesNotRects", "{" ID "," STEP_KIND R"(,"color":"red","weight":1,"lines":[[1,2]]})"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MarkJson, ReadingRules)
{
    // One mark gathers what the reader lets through: a lower-case id, a null head, a null outside
    // and an unknown key. A negative sizeStep is kept as -1, although its scale counts as 1.
    const auto r = json::toMark(
        parse("{" R"("id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff",)" STEP_KIND
              R"(,"color":"ink","weight":2,"dashed":false,"sizeStep":-1,"head":null,"extra":{"a":1},)"
              R"("text":{"string":"a","style":{"vertical":"top","align":"centre","size":0,"ink":"white","outside":null}}})"),
        u"mark");
    ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
    EXPECT_EQ(r->id, kId); // lower case reads
    EXPECT_EQ(r->dashed, false);
    EXPECT_FALSE(r->head);
    EXPECT_EQ(r->sizeStep, -1);
    EXPECT_EQ(r->sizeScale(), 1);
    ASSERT_TRUE(r->text);
    EXPECT_FALSE(r->text->style.outside);
    EXPECT_EQ(r->text->style.align, MarkTextStyle::Align::centre);
    // The unknown key is not written back; the false flag is.
    const QJsonObject written = json::fromMark(*r);
    EXPECT_FALSE(written.contains("extra"));
    EXPECT_EQ(written["dashed"], QJsonValue(false));
    EXPECT_FALSE(written.contains("head"));
}
#undef STEP_KIND
#undef ID

TEST(MarkJson, NonFiniteNumberFailsTheWrite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // fromMark() reports no error; the failure shows up in encode(). The three checks place the
    // bad number in the kind, in an optional field and in a mark inside a list.
    EXPECT_FALSE(json::encode(json::fromMark(mark(K::Arrow{{nan, 0}, {1, 1}}))).ok());
    Mark m = mark(K::Step{});
    m.rotation = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(json::encode(json::fromMark(m)).ok());
    Annotations a = Annotations::make({mark(K::Step{})});
    a.marks[0].lineWidth = nan;
    EXPECT_FALSE(json::encode(json::fromAnnotations(a)).ok());
}

Mark fullMark(K kind)
{
    // A field not set here goes through the round trip only as absent, so a new optional field
    // belongs in this list. The flags mix true and false because a writer that dropped false ones
    // would go unnoticed with true alone.
    Mark m = Mark::make(QUuid::createUuid(), std::move(kind), MarkColor::lavender, MarkWeight::large,
                        0.25, QList<Rect>{Rect(1, 2, 3, 4), Rect(-1.5, 0, 2, 2)}, 3, 0xFF00FF,
                        MarkLook::minimal);
    m.head = ArrowHead::triangle;
    m.bothEnds = false;
    m.startHead = ArrowHead::dot;
    m.lineWidth = 2.75;
    m.plain = true;
    m.fill = 40;
    m.dotted = false;
    m.dashed = true;
    m.hairline = false;
    m.fillHex = 0x00FF00;
    // Non-ASCII letters, quotes and a line break test the escaping of text in both directions.
    m.text = MarkText{QStringLiteral("Ünïcode \"quoted\"\n"),
                      MarkTextStyle{MarkTextStyle::Vertical::bottom, MarkTextStyle::Align::right,
                                    MarkWeight::small, MarkTextStyle::Ink::white,
                                    MarkTextStyle::Outside::bottomRight}};
    m.reach = Rect(-10, -20, 300, 400);
    m.hidesConnector = true;
    m.rulerUnits = RulerUnits::pt;
    m.colorFormat = ColorFormat::hsl;
    m.leaderWidth = 1.5;
    return m;
}

class MarkJsonRoundTrip : public testing::TestWithParam<K>
{};

TEST_P(MarkJsonRoundTrip, EveryKindWithEveryField)
{
    // Bare and full marks both run, since a field must survive as absent as well as set.
    for (const Mark &m : {mark(GetParam()), fullMark(GetParam())}) {
        const auto bytes = json::encode(json::fromMark(m));
        ASSERT_TRUE(bytes.ok());
        // Going through bytes, rather than handing the object straight to the reader, brings
        // number formatting and escaping into the test.
        const auto value = json::decode(*bytes);
        ASSERT_TRUE(value.ok());
        const auto back = json::toMark(*value, u"mark");
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        EXPECT_EQ(*back, m) << bytes->toStdString();
    }
}

// The values include numbers that are hard to format, such as 0.1, 1e-7 and 1e12, as well as a
// negative width and a path without points.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MarkJsonRoundTrip,
    testing::Values(K::Arrow{{10, 20}, {110, 80}}, K::CurvedArrow{{0, 0}, {50.5, -30.25}, {100, 0}},
                    K::Rect{Rect(1, 2, -3, 4)}, K::Spotlight{Rect(1, 2, 3, 4)}, K::Ellipse{Rect(0.1, 0.2, 0.3, 0.4)},
                    K::Highlight{Rect(1, 2, 3, 4)}, K::Scribble{Rect(1, 2, 3, 4)},
                    K::Hide{Rect(1, 2, 3, 4), HideStyle::frosted}, K::Step{{7, 8}},
                    K::Text{{7, 8}, QStringLiteral("Hello\tworld")},
                    K::Image{Rect(1, 2, 3, 4), QStringLiteral("pointer.png"), true},
                    K::Line{{1e-7, 1e12}, {-3, 4}}, K::Path{{{0, 0}, {1, 1}, {2, 0}}}, K::Path{},
                    K::Callout{{1, 2}, {3, 4}, QStringLiteral("Note")}, K::Ruler{{0, 0}, {300, 400}},
                    K::Swatch{{1, 2}, {3, 4}, 0xFFFFFF}, K::Magnifier{{1, 2}, 12.5, {100, 100}, 60}),
    [](const testing::TestParamInfo<K> &info) {
        // Path appears twice, so the index keeps the test names unique.
        return K::name(info.param.type()).toStdString() + std::to_string(info.index);
    });

TEST(AnnotationsJson, FormAndRoundTrip)
{
    // 0 for stepRestart is a set value and must be written, unlike an absent one, as the list of
    // keys below shows.
    Annotations a = Annotations::make({mark(K::Step{{1, 2}}), fullMark(K::Rect{Rect(0, 0, 5, 5)})},
                                      Rect(0, 0, 50, 60), 0, Point{40, 0});
    a.canvasBackground = CanvasBackground::transparent;
    const QJsonObject o = json::fromAnnotations(a);
    EXPECT_EQ(sortedKeys(o), (QStringList{"canvasBackground", "crop", "marks", "originalOrigin", "stepRestart"}));
    const auto back = json::toAnnotations(json::decode(*json::encode(o)).value(), u"annotations");
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(*back, a);

    // marks is written even when empty, because the reader requires it.
    EXPECT_EQ(sortedKeys(json::fromAnnotations(Annotations())), QStringList{"marks"});
}

TEST(AnnotationsJson, OneBadMarkFailsTheWhole)
{
    const QJsonObject good = json::fromMark(mark(K::Step{}));
    QJsonObject bad = good;
    // The good mark is read on its own first, so only this change can cause the failure. The
    // message from the inner reader must come out unchanged.
    bad["kind"] = parse(R"({"arrow":{},"line":{}})");
    EXPECT_TRUE(json::toAnnotations(QJsonObject{{"marks", QJsonArray{good}}}, u"a").ok());
    const auto r = json::toAnnotations(QJsonObject{{"marks", QJsonArray{good, bad}}}, u"a");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "Invalid number of keys found, expected one.");
    EXPECT_FALSE(json::toAnnotations(QJsonObject{{"crop", json::fromRect(Rect())}}, u"a").ok()); // no marks
    EXPECT_FALSE(json::toAnnotations(parse(R"({"marks":[],"canvasBackground":"grey"})"), u"a").ok());
    EXPECT_FALSE(json::toAnnotations(parse(R"({"marks":[],"stepRestart":1.5})"), u"a").ok());
}

} // namespace
