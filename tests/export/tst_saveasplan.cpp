/*
 * Checks how a typed base name, a list of retina flags and the names already in a folder become a
 * list of numbered file names to save. Tables of cases run the whole planning step and the
 * cleaning of the base, while single tests pin the separator, the highest number in use and the
 * width of the digits. Nearly all of it works on sets of names in memory. The last test writes
 * real files and feeds the folder's listing back into a second plan, so both plans must cut and
 * clean the base alike.
 */
#include "export/saveasplan.h"

#include "export/filenamer.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Keeps the plan's order, so comparing the result checks the sequence of numbers as well as the
// names.
QStringList names(const SaveAsPlan &p)
{
    QStringList out;
    for (const auto &f : p.files)
        out.append(f.name);
    return out;
}

QList<bool> standard(int n)
{
    // The parentheses matter: they ask for n copies of false, while braces would be read as a list
    // of two elements.
    return QList<bool>(n, false);
}

} // namespace

struct PlanCase
{
    // Becomes part of the generated test's name, so it must be unique in the table and free of
    // spaces and punctuation.
    const char *label;
    const char *base;
    // One entry per file to save; true puts "@2x" after that file's number.
    QList<bool> retina;
    QSet<QString> existing;
    SaveAsConflictChoice choice;
    QStringList expected;
    // Counts the clashes of plain numbering from 1, whatever the choice. In "Continue" it stays 2
    // although the planned names, 03 to 05, replace nothing.
    qint64 existingCount;
    const char *title;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlanCase; otherwise failures would show the raw bytes of the struct.
void PrintTo(const PlanCase &c, std::ostream *os) { *os << c.label; }

class SaveAsPlanMake : public testing::TestWithParam<PlanCase>
{};

TEST_P(SaveAsPlanMake, PlansTheFiles)
{
    const PlanCase &c = GetParam();
    const SaveAsPlan plan = SaveAsPlan::make(QString::fromUtf8(c.base), c.retina, "png", c.existing, c.choice);
    EXPECT_EQ(names(plan), c.expected);
    EXPECT_EQ(plan.existingCount, c.existingCount);
    EXPECT_EQ(plan.choice, c.choice);
    EXPECT_EQ(plan.buttonTitle(), QString::fromUtf8(c.title));
    for (const auto &f : plan.files) {
        // When numbering continues past the clashes this expects false for each file, even with
        // existingCount above 0.
        EXPECT_EQ(f.replaces, c.existing.contains(f.name));
        EXPECT_EQ(f.stem + ".png", f.name);
    }
}

using C = SaveAsConflictChoice;

// Continuing starts one past the highest number found, not in the first gap: with 01 and 99 taken,
// two files get 100 and 101. It applies only if plain numbering clashes, so a lone 07 leaves 01 as
// the first name. A base that cleans to nothing plans no files, even when two were asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAsPlanMake,
    testing::Values(
        PlanCase{"EmptyFolder", "Shot", standard(3), {}, C::replace, {"Shot-01.png", "Shot-02.png", "Shot-03.png"}, 0,
                 "Save 3"},
        PlanCase{"Retina", "Shot", {true, false}, {}, C::replace, {"Shot-01@2x.png", "Shot-02.png"}, 0, "Save 2"},
        PlanCase{"ReplaceSome", "Shot", standard(3), {"Shot-01.png", "Shot-02.png"}, C::replace,
                 {"Shot-01.png", "Shot-02.png", "Shot-03.png"}, 2, "Replace 2, save 1"},
        PlanCase{"ReplaceAll", "Shot", standard(3), {"Shot-01.png", "Shot-02.png", "Shot-03.png"}, C::replace,
                 {"Shot-01.png", "Shot-02.png", "Shot-03.png"}, 3, "Replace 3"},
        PlanCase{"Continue", "Shot", standard(3), {"Shot-01.png", "Shot-02.png"}, C::continueNumbering,
                 {"Shot-03.png", "Shot-04.png", "Shot-05.png"}, 2, "Save 3"},
        PlanCase{"ContinueWithoutConflictKeepsPlainNumbers", "Shot", standard(1), {"Shot-07.png"}, C::continueNumbering,
                 {"Shot-01.png"}, 0, "Save 1"},
        PlanCase{"ContinuePastNinetyNine", "Shot", standard(2), {"Shot-01.png", "Shot-99.png"}, C::continueNumbering,
                 {"Shot-100.png", "Shot-101.png"}, 1, "Save 2"},
        PlanCase{"OnlyBlanksAndHyphens", "  --  ", standard(2), {}, C::replace, {}, 0, "Save 0"},
        PlanCase{"NoFiles", "Shot", {}, {}, C::replace, {}, 0, "Save 0"},
        PlanCase{"SpaceSeparator", "My shot", standard(1), {}, C::replace, {"My shot 01.png"}, 0, "Save 1"},
        PlanCase{"UnderscoreSeparator", "my_shot", standard(1), {}, C::replace, {"my_shot_01.png"}, 0, "Save 1"},
        PlanCase{"Cleaned", "a/b:c", standard(1), {}, C::replace, {"a-b.c-01.png"}, 0, "Save 1"}),
    [](const testing::TestParamInfo<PlanCase> &i) { return std::string(i.param.label); });

TEST(SaveAsPlan, StemsKeepTheRetinaSuffix)
{
    const SaveAsPlan plan = SaveAsPlan::make("Shot", {true, false}, "png", {}, C::replace);
    ASSERT_EQ(plan.files.size(), 2);
    EXPECT_EQ(plan.files[0].stem, "Shot-01@2x");
    EXPECT_EQ(plan.files[1].stem, "Shot-02");
}

TEST(SaveAsPlan, DigitsGrowWithTheNumberOfFiles)
{
    // Two digits are the minimum and the count sets the width: 12 files still start at 01, but 100
    // files start at 001, so the names sort in order.
    const SaveAsPlan twelve = SaveAsPlan::make("Shot", standard(12), "png", {}, C::replace);
    EXPECT_EQ(twelve.files.first().name, "Shot-01.png");
    EXPECT_EQ(twelve.files.last().name, "Shot-12.png");
    const SaveAsPlan hundred = SaveAsPlan::make("Shot", standard(100), "png", {}, C::replace);
    EXPECT_EQ(hundred.files.first().name, "Shot-001.png");
    EXPECT_EQ(hundred.files.last().name, "Shot-100.png");
}

struct CleanCase
{
    const char *text;
    const char *expected;
};

// The quotes make leading and trailing blanks visible in a failure message.
void PrintTo(const CleanCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class SaveAsCleanBase : public testing::TestWithParam<CleanCase>
{};

TEST_P(SaveAsCleanBase, Cleans)
{
    EXPECT_EQ(SaveAsPlan::cleanBase(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveAsCleanBase,
                         testing::Values(CleanCase{"Sprint review: day 2 -", "Sprint review. day 2"},
                                         CleanCase{"  --  ", ""}, CleanCase{"a/b:c", "a-b.c"},
                                         CleanCase{"shot_- _", "shot"}, CleanCase{"\n line\nfeed \n", "line feed"}),
                         [](const testing::TestParamInfo<CleanCase> &i) { return "Case" + std::to_string(i.index); });

TEST(SaveAsPlan, NumberSeparator)
{
    EXPECT_EQ(SaveAsPlan::numberSeparator("my-shot"), "-");
    EXPECT_EQ(SaveAsPlan::numberSeparator("my_shot"), "_");
    EXPECT_EQ(SaveAsPlan::numberSeparator("My shot"), " ");
    EXPECT_EQ(SaveAsPlan::numberSeparator("Shot"), "-");
    // With both a space and an underscore in the base, the underscore wins.
    EXPECT_EQ(SaveAsPlan::numberSeparator("a b_c"), "_");
}

TEST(SaveAsPlan, HighestNumber)
{
    // The extension and "@2x" are ignored and leading zeros dropped, so 9 and 010 give 10.
    // "Shotgun-50" doesn't count because the separator must follow the base directly.
    EXPECT_EQ(SaveAsPlan::highestNumber("Shot", {"Shot-9@2x.png", "Shot-010.jpg", "Shot-x.png", "Shotgun-50.png"}), 10);
    EXPECT_EQ(SaveAsPlan::highestNumber("Shot", {}), 0);
    // Only plain digits count as a number: an empty one, a trailing letter or a sign leaves the
    // result at 0.
    EXPECT_EQ(SaveAsPlan::highestNumber("Shot", {"Shot-.png", "Shot-1a.png", "Shot--3.png", "Shot-+4.png"}), 0);
    // Twenty nines don't fit in 64 bits, so that name is skipped rather than wrapped or clamped;
    // "Shot-5" counts without an extension.
    EXPECT_EQ(SaveAsPlan::highestNumber("Shot", {"Shot-99999999999999999999.png", "Shot-5"}), 5);
    EXPECT_EQ(SaveAsPlan::highestNumber("Shot", {"Shot-007.png", "Shot-007@2x.png"}), 7);
}

TEST(SaveAsPlan, ContinueNumberingNeverOverwritesWhenNumbersRunOut)
{
    // The second name holds the largest signed 64-bit number, so there is no next one. The plan
    // comes back empty instead of wrapping round or falling back to 01, and the clash with 01 is
    // still counted.
    const QSet<QString> existing{"Shot-01.png", "Shot-9223372036854775807.png"};
    const SaveAsPlan plan = SaveAsPlan::make("Shot", standard(2), "png", existing, C::continueNumbering);
    EXPECT_TRUE(plan.isEmpty());
    EXPECT_EQ(plan.existingCount, 1);
}

TEST(SaveAsConflictChoice, RawValues)
{
    EXPECT_EQ(rawValue(C::continueNumbering), "continueNumbering");
    EXPECT_EQ(fromRawValue<C>(u"replace"), C::replace);
    // Matching is case-sensitive, and an unknown value gives no choice rather than a default.
    EXPECT_EQ(fromRawValue<C>(u"Replace"), std::nullopt);
    EXPECT_EQ(allCases<C>(), (QList<C>{C::replace, C::continueNumbering}));
}

// A long typed name is cut once so that every planned name, with its number,
// "@2x" and extension, is a file the folder accepts; numbering continues over
// those cut names.
TEST(SaveAsPlan, LongBaseGivesWritableNamesAndContinuesOverThem)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = QString::fromUtf8("\xC3\xA9").repeated(200) + "-x"; // 402 bytes
    const SaveAsPlan first = SaveAsPlan::make(base, {true, false}, "jpg", {}, C::replace);
    ASSERT_EQ(first.files.size(), 2);
    for (const auto &f : first.files) {
        // The limit is in UTF-8 bytes, not characters: uncut, the name would have only 212
        // characters and pass a character count, yet take 412 bytes.
        EXPECT_LE(f.name.toUtf8().size(), 255);
        QFile file(dir.file(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(f.name);
    }
    const QStringList list = QDir(dir.path()).entryList(QDir::Files);
    const QSet<QString> existing(list.cbegin(), list.cend());
    // Finds 2 only if cleanBase cuts the name exactly where make did; a different cut would match
    // none of the files and give 0.
    EXPECT_EQ(SaveAsPlan::highestNumber(SaveAsPlan::cleanBase(base), existing), 2);
    // Plain numbering would give 01 with "@2x", which the first plan already wrote. That one clash
    // moves the start to 2 + 1 = 3.
    const SaveAsPlan again = SaveAsPlan::make(base, {true}, "jpg", existing, C::continueNumbering);
    ASSERT_EQ(again.files.size(), 1);
    EXPECT_EQ(again.existingCount, 1);
    EXPECT_TRUE(again.files[0].name.endsWith("-03@2x.jpg")) << qPrintable(again.files[0].name);
}
