/*
 * Checks how file names are built from a pattern of tokens, a style and a time zone. Tokens give
 * words, which are cleaned, put in the chosen letter case and joined, with a fixed fallback word
 * when none are left. A further step adds the extension, keeps the name clear of those already
 * taken and holds it to a length a file system accepts. The JSON forms of tokens and styles and
 * the raw values of image formats are covered too. Many cases are table rows run by one shared
 * test body, so a new row is a new test.
 */
#include "export/filenamer.h"

#include "support/tempdir.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The single-digit minutes and seconds show the zero padding (14.05.09). The zone matches the one
// in utcNamer(), so results don't depend on the machine's own zone.
const QDateTime kTaken(QDate(2025, 1, 31), QTime(14, 5, 9), QTimeZone::utc());

FileNamer utcNamer(QList<NameToken> pattern = FileNamer::defaultPattern(), NameStyle style = {})
{
    return FileNamer{std::move(pattern), style, QTimeZone::utc()};
}

// Malformed text gives an empty object, not an error, so the literals passed in must be valid JSON
// for a test to mean what it says.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

struct NameCase
{
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits or underscores.
    const char *label;
    QList<NameToken> pattern;
    NameStyle style;
    // Without a value the token adds no word; if that leaves nothing at all, the fallback word is
    // the name.
    std::optional<QString> sourceApp;
    std::optional<QString> batchName;
    qint64 sequence;
    const char *expected;
};

// GoogleTest finds this through the argument's type, so it must stay in the same namespace as
// NameCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.label; }

class FileNamerName : public testing::TestWithParam<NameCase>
{};

TEST_P(FileNamerName, BuildsTheName)
{
    const NameCase &c = GetParam();
    const FileNamer namer = utcNamer(c.pattern, c.style);
    // The last argument is the least number of digits for the sequence: 7 becomes 07, while 123 is
    // kept whole.
    EXPECT_EQ(namer.name(kTaken, c.sourceApp, c.batchName, c.sequence, 2), QString::fromUtf8(c.expected));
}

using K = NameStyle::Case;
using J = NameStyle::Join;
const QList<NameToken> kDefault = FileNamer::defaultPattern();

// In "Foo: Bar/Baz" the colon becomes a full stop and the slash a hyphen, and the space separates
// two words, so an underscore join gives Foo._Bar-Baz. Text made of spaces gives no word, hence no
// stray hyphen before the date. Capitalising works on the first whole grapheme, so an e with a
// combining accent stays together and a surrogate pair isn't halved. Changing case can also
// lengthen a word: straße becomes STRASSE.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNamerName,
    testing::Values(
        NameCase{"Defaults", kDefault, {}, "Safari", {}, 1, "tobrinel 2025-01-31 at 14.05.09 Safari"},
        NameCase{"LowerHyphen", kDefault, {K::lowercase, J::hyphen}, "Safari", {}, 1,
                 "tobrinel-2025-01-31-at-14.05.09-safari"},
        NameCase{"JoinNone", kDefault, {K::asTyped, J::none}, "Safari", {}, 1, "tobrinel2025-01-31at14.05.09Safari"},
        NameCase{"EmptyPattern", {}, {}, "Safari", {}, 1, "tobrinel"},
        NameCase{"OnlyMissingSourceApp", {NameToken::sourceApp()}, {}, std::nullopt, {}, 1, "tobrinel"},
        NameCase{"SpacesOnlyTextDropped", {NameToken::text("   "), NameToken::date()}, {K::asTyped, J::hyphen}, {}, {}, 1,
                 "2025-01-31"},
        NameCase{"TextWithSpaceIsTwoWords", {NameToken::text("a b")}, {K::asTyped, J::underscore}, {}, {}, 1, "a_b"},
        NameCase{"AppCleanedIntoTwoWords", {NameToken::sourceApp()}, {K::asTyped, J::underscore}, "Foo: Bar/Baz", {},
                 1, "Foo._Bar-Baz"},
        NameCase{"LineFeedIsSpaceCarriageReturnStays", {NameToken::sourceApp()}, {K::asTyped, J::underscore},
                 "a\nb\rc", {}, 1, "a_b\rc"},
        NameCase{"TabsTrimmedButKeptInside", {NameToken::sourceApp()}, {K::asTyped, J::hyphen}, "\t a\tb \t", {}, 1,
                 "a\tb"},
        NameCase{"SequencePadded", {NameToken::sequence()}, {}, {}, {}, 7, "07"},
        NameCase{"SequenceLongerThanDigits", {NameToken::sequence()}, {}, {}, {}, 123, "123"},
        NameCase{"BatchName", {NameToken::batchName(), NameToken::sequence()}, {K::capitalised, J::hyphen}, {},
                 "sprint REVIEW", 3, "Sprint-Review-03"},
        NameCase{"CapitalisedKeepsDigits", {NameToken::text("iPhone"), NameToken::time()}, {K::capitalised, J::space},
                 {}, {}, 1, "Iphone 14.05.09"},
        NameCase{"FullUnicodeUpperCase", {NameToken::text("straße")}, {K::uppercase, J::space}, {}, {}, 1, "STRASSE"},
        NameCase{"CapitalisedTakesWholeGrapheme", {NameToken::text("e\u0301TÉ")}, {K::capitalised, J::space}, {}, {}, 1,
                 "E\u0301té"},
        NameCase{"CapitalisedSurrogatePair", {NameToken::text("\U00010428\U00010429")}, {K::capitalised, J::space}, {},
                 {}, 1, "\U00010400\U00010429"}),
    [](const testing::TestParamInfo<NameCase> &i) { return std::string(i.param.label); });

TEST(FileNamer, DateAndTimeAreReadInTheNamersTimeZone)
{
    FileNamer namer = utcNamer({NameToken::date(), NameToken::time()});
    // Tokyo is nine hours ahead of UTC, so 20:00:01 on 31 January becomes 05:00:01 on 1 February.
    // The date has to be converted along with the time.
    namer.timeZone = QTimeZone(QByteArrayLiteral("Asia/Tokyo"));
    // Stops here if the system has no data for this zone, which would otherwise look like a naming
    // error.
    ASSERT_TRUE(namer.timeZone.isValid());
    EXPECT_EQ(namer.name(QDateTime(QDate(2025, 1, 31), QTime(20, 0, 1), QTimeZone::utc()), {}, {}, 1, 2),
              "2025-02-01 05.00.01");
}

TEST(FileNamer, ExportNamePrefersTheSavedName)
{
    const FileNamer namer = utcNamer(kDefault, {K::lowercase, J::hyphen});
    // A saved name is cleaned but not styled: the colon becomes a full stop, while the capital Q
    // and the space survive a style of lowercase and hyphens.
    EXPECT_EQ(namer.exportName(kTaken, "Safari", "Q3: results", {}, 1), (FileNamer::ExportName{"Q3. results", true}));
    // An empty saved name counts as none, so the pattern supplies the name and the flag is false.
    EXPECT_EQ(namer.exportName(kTaken, "Safari", "", {}, 1),
              (FileNamer::ExportName{"tobrinel-2025-01-31-at-14.05.09-safari", false}));
    EXPECT_EQ(namer.exportName(kTaken, "Safari", std::nullopt, {}, 1).fromSavedName, false);
}

TEST(FileNamer, ReadsAnyRecordWithTheNamedFields)
{
    // A local type with no base class shows that the namer reads a record through its field names
    // alone. Renaming one of these fields in a record type would stop it compiling.
    struct Record
    {
        QDateTime takenAt;
        std::optional<QString> sourceApp;
        std::optional<QString> savedName;
    } r{kTaken, QStringLiteral("Mail"), std::nullopt};
    const FileNamer namer = utcNamer();
    EXPECT_EQ(namer.name(r, std::nullopt, 1, 2), "tobrinel 2025-01-31 at 14.05.09 Mail");
    EXPECT_EQ(namer.exportName(r, std::nullopt, 1).name, "tobrinel 2025-01-31 at 14.05.09 Mail");
}

struct UniqueCase
{
    const char *label;
    const char *stem;
    // Whole file names with their extension, since that is what a candidate is compared with.
    QSet<QString> taken;
    const char *expected;
};

void PrintTo(const UniqueCase &c, std::ostream *os) { *os << c.label; }

class FileNamerUnique : public testing::TestWithParam<UniqueCase>
{};

TEST_P(FileNamerUnique, PicksTheFirstFreeName)
{
    // The first candidate has no number; after that the count starts at 2 and goes between stem
    // and extension, so with shot.png and shot (2).png taken the answer is shot (3).png. Case
    // matters in the comparison: Shot.png doesn't block shot.png.
    EXPECT_EQ(FileNamer::uniqueName(QString::fromUtf8(GetParam().stem), "png", GetParam().taken),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNamerUnique,
                         testing::Values(UniqueCase{"Free", "shot", {}, "shot.png"},
                                         UniqueCase{"Third", "shot", {"shot.png", "shot (2).png"}, "shot (3).png"},
                                         UniqueCase{"CaseSensitive", "shot", {"Shot.png"}, "shot.png"},
                                         UniqueCase{"Retina", "shot@2x", {"shot@2x.png"}, "shot@2x (2).png"},
                                         UniqueCase{"Slash", "a/b", {}, "a-b.png"}),
                         [](const testing::TestParamInfo<UniqueCase> &i) { return std::string(i.param.label); });

struct StyledCase
{
    const char *label;
    const char *text;
    NameStyle style;
    const char *expected;
};

void PrintTo(const StyledCase &c, std::ostream *os) { *os << c.label; }

class StyledText : public testing::TestWithParam<StyledCase>
{};

TEST_P(StyledText, StylesFreeText)
{
    EXPECT_EQ(NameStyle::styledText(QString::fromUtf8(GetParam().text), GetParam().style),
              QString::fromUtf8(GetParam().expected));
}

// An empty style means lowercase with hyphens here, although in name() it leaves case and spaces
// alone. Hyphens and underscores separate words just as spaces do. That explains a:b/c: cleaning
// gives a.b-c, the hyphen then splits it, and joining with nothing gives a.bc. Text made only of
// separators gives an empty string, with no fallback word.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyledText,
    testing::Values(StyledCase{"DefaultStandsForLowerHyphen", "Q3 report_final", {}, "q3-report-final"},
                    StyledCase{"LowerHyphen", "Q3 report_final", {K::lowercase, J::hyphen}, "q3-report-final"},
                    StyledCase{"CapitalisedUnderscore", "Q3 report_final", {K::capitalised, J::underscore},
                               "Q3_Report_Final"},
                    StyledCase{"AsTypedUnderscoreKeepsCase", "Q3 Report-final", {K::asTyped, J::underscore},
                               "Q3_Report_final"},
                    StyledCase{"TwoHyphensGiveNothing", "--", {}, ""},
                    StyledCase{"Cleaned", "a:b/c", {K::asTyped, J::none}, "a.bc"}),
    [](const testing::TestParamInfo<StyledCase> &i) { return std::string(i.param.label); });

TEST(NameStyle, StyledTextDefaultArgumentIsLowerHyphen)
{
    EXPECT_EQ(NameStyle::styledText("Hello World"), "hello-world");
}

TEST(NameToken, JsonRoundTripsEveryCase)
{
    const QList<NameToken> all = {NameToken::text("at"), NameToken::date(), NameToken::time(),
                                  NameToken::sourceApp(), NameToken::sequence(), NameToken::batchName()};
    const QJsonArray a = NameToken::patternToJson(all);
    // A token's text sits under the key _0, while a token without a value holds an empty object.
    // Changing either shape would make patterns already stored as JSON unreadable.
    EXPECT_EQ(a.at(0).toObject(), obj(R"({"text":{"_0":"at"}})"));
    EXPECT_EQ(a.at(1).toObject(), obj(R"({"date":{}})"));
    const auto back = NameToken::patternFromJson(a);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, all);
}

struct BadTokenCase
{
    const char *json;
    const char *message; // nullptr: any failure
};

void PrintTo(const BadTokenCase &c, std::ostream *os) { *os << c.json; }

class NameTokenBad : public testing::TestWithParam<BadTokenCase>
{};

TEST_P(NameTokenBad, FailsToRead)
{
    const auto r = NameToken::fromJson(obj(GetParam().json));
    ASSERT_FALSE(r.ok());
    if (GetParam().message) {
        EXPECT_EQ(r.error().message, QString::fromUtf8(GetParam().message));
    }
}

// Only known token names are counted: "other" counts as zero keys and gives the same message as an
// empty object, while date beside time counts as two. One known name with a wrong payload also
// fails, with the wording left open. JSON text can't serve as a test name, so the row's index is
// used.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameTokenBad,
    testing::Values(BadTokenCase{"{}", "Invalid number of keys found, expected one."},
                    BadTokenCase{R"({"date":{},"time":{}})", "Invalid number of keys found, expected one."},
                    BadTokenCase{R"({"other":{}})", "Invalid number of keys found, expected one."},
                    BadTokenCase{R"({"text":{}})", nullptr}, BadTokenCase{R"({"text":{"_0":5}})", nullptr},
                    BadTokenCase{R"({"date":5})", nullptr}),
    [](const testing::TestParamInfo<BadTokenCase> &i) { return "Case" + std::to_string(i.index); });

TEST(NameToken, UnknownKeysBesideOneCaseAreIgnored)
{
    // The key "note" is no token name, so it isn't counted and the one known key decides.
    const auto r = NameToken::fromJson(obj(R"({"sequence":{},"note":1})"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, NameToken::sequence());
}

TEST(NameStyle, JsonNeedsBothKeysAndKnownRawValues)
{
    const NameStyle s{K::capitalised, J::underscore};
    EXPECT_EQ(s.toJson(), obj(R"({"letterCase":"capitalised","join":"underscore"})"));
    EXPECT_EQ(*NameStyle::fromJson(s.toJson()), s);
    // A missing key is an error and isn't filled from the style's defaults. Raw values must match
    // exactly, so "Lowercase" with a capital fails too.
    EXPECT_FALSE(NameStyle::fromJson(obj(R"({"letterCase":"lowercase"})")).ok());
    EXPECT_FALSE(NameStyle::fromJson(obj(R"({"join":"space"})")).ok());
    EXPECT_FALSE(NameStyle::fromJson(obj(R"({"letterCase":"Lowercase","join":"space"})")).ok());
    EXPECT_FALSE(NameStyle::fromJson(obj(R"({"letterCase":"lowercase","join":"dash"})")).ok());
}

TEST(ImageFormat, RawValuesAndExtensions)
{
    // For JPEG the raw value and the extension differ, so one can't stand in for the other.
    EXPECT_EQ(rawValue(ImageFormat::jpeg), "jpeg");
    EXPECT_EQ(fileExtension(ImageFormat::jpeg), "jpg");
    EXPECT_EQ(fileExtension(ImageFormat::png), "png");
    EXPECT_EQ(fromRawValue<ImageFormat>(u"JPEG"), std::nullopt);
    EXPECT_EQ(allCases<ImageFormat>(), (QList<ImageFormat>{ImageFormat::png, ImageFormat::jpeg}));
}

// Names built from another program's text must still be names a file can be
// written under.
struct HostileCase
{
    const char *label;
    QString sourceApp;
};

void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.label; }

class FileNamerHostile : public testing::TestWithParam<HostileCase>
{};

TEST_P(FileNamerHostile, GivesAWritableFileName)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const FileNamer namer = utcNamer();
    const QString base = namer.name(kTaken, GetParam().sourceApp, {}, 1, 2);
    // The 2x mark is handed over as part of the stem, yet it has to survive when a long stem is
    // shortened; the check on the ending below proves that it does.
    for (const char *stemSuffix : {"", "@2x"}) {
        const QString first = FileNamer::uniqueName(base + stemSuffix, "jpg", {});
        // Passing the first name as taken forces the numbered form, whose four extra characters
        // must fit within the limit as well.
        const QString second = FileNamer::uniqueName(base + stemSuffix, "jpg", {first});
        for (const QString &fileName : {first, second}) {
            // Common Linux file systems limit a name to 255 bytes, not characters, so the length
            // is measured in UTF-8: 200 letters é already take 400 bytes.
            EXPECT_LE(fileName.toUtf8().size(), 255);
            EXPECT_FALSE(fileName.contains(u'/'));
            EXPECT_FALSE(fileName.contains(QChar(u'\0')));
            EXPECT_TRUE(fileName.endsWith(QString::fromLatin1(stemSuffix) + (fileName == first ? ".jpg" : " (2).jpg")))
                << qPrintable(fileName);
            // Creating the file puts the name to the file system itself, which could still refuse
            // one that passes the checks above.
            QFile f(dir.file(fileName));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(f.errorString());
            EXPECT_EQ(f.write("x"), 1);
        }
        EXPECT_NE(first, second);
    }
}

// The explicit length of 8 keeps the NUL inside the string: Evil, the NUL and App are 4 + 1 + 3
// units, and a length found by looking for the terminator would stop after Evil. The long rows are
// over the limit in UTF-8 before any cut: 120 emoji of 4 bytes make 480, and 150 accented letters
// of 3 bytes make 450.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNamerHostile,
    testing::Values(HostileCase{"Nul", QString::fromUtf16(u"Evil\0App", 8)}, HostileCase{"Newline", "Two\nLines"},
                    HostileCase{"Ascii400", QString(400, u'a')}, HostileCase{"Multibyte400", QString(200, QChar(0x00E9))},
                    HostileCase{"Emoji", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(120)},
                    HostileCase{"Combining", QString::fromUtf8("e\xCC\x81").repeated(150)},
                    HostileCase{"Slashes", QString(300, u'/')}),
    [](const testing::TestParamInfo<HostileCase> &i) { return std::string(i.param.label); });

TEST(FileNamer, CutNeverSplitsAGrapheme)
{
    const QString accented = QString::fromUtf8("e\xCC\x81").repeated(200); // 3 bytes per grapheme
    // 33 graphemes of 3 bytes make 99 and a 34th would reach 102, so the last byte of the limit
    // stays unused.
    const QString cut = FileNamer::cutToBytes(accented, 100);
    EXPECT_EQ(cut.toUtf8().size(), 99);
    EXPECT_TRUE(cut.endsWith(QString::fromUtf8("\xCC\x81")));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(10); // surrogate pairs
    // Here size() counts UTF-16 units, not bytes: two emoji fill 8 of the 10 bytes and take 2
    // units each, which gives 4.
    EXPECT_EQ(FileNamer::cutToBytes(emoji, 10).size(), 4);
}

TEST(FileNamer, FitComponentRefusesDotNames)
{
    // A single or double dot names a folder, not a file, and an empty name can't be created, so
    // these three give way to the fallback word.
    EXPECT_EQ(FileNamer::fitComponent("."), "tobrinel");
    EXPECT_EQ(FileNamer::fitComponent(".."), "tobrinel");
    EXPECT_EQ(FileNamer::fitComponent(""), "tobrinel");
    // With a suffix the whole is judged: two dots followed by .png is an ordinary file name, so
    // the stem is kept.
    EXPECT_EQ(FileNamer::fitComponent("..", ".png"), "...png");
}
