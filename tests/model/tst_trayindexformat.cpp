/*
 * Pins down the JSON text of a TrayIndex in both directions. Some tests build an index and compare
 * the exact bytes or refusals of encode(). Others feed hand-written text to decode() and then
 * encode the result again to see what survives. roundTrip() joins the two, and parse() looks into
 * written text without depending on decode(). The refusal tests form a pair: what decode() rejects
 * in a file, such as a year past 9999 in UTC, encode() must refuse to write.
 */
#include "model/trayindex.h"
#include "trayfixtures.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace trayfixtures;

namespace {

// Text that is not a JSON object comes back as an empty object, not as a failure.
QJsonObject parse(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Uses EXPECT because gtest's ASSERT macros return without a value, which does not compile in a
// function that returns an index. A failed decode is reported here with its message, and the
// caller gets an empty index.
TrayIndex roundTrip(const TrayIndex &index)
{
    const auto bytes = index.encode();
    EXPECT_TRUE(bytes.ok());
    const auto back = TrayIndex::decode(*bytes);
    EXPECT_TRUE(back.ok()) << (back.ok() ? "" : back.error().message.toStdString());
    return back.ok() ? *back : TrayIndex{};
}

} // namespace

TEST(TrayIndexFormat, EmptyIndexWritesEmptyListsVersionOneAndNoCurrentBatch)
{
    const auto bytes = TrayIndex{}.encode();
    ASSERT_TRUE(bytes.ok());
    // A byte-for-byte comparison, so the layout counts too: two-space indent, a space before each
    // colon, empty lists on one line and a closing newline.
    EXPECT_EQ(*bytes, QByteArray("{\n  \"batches\" : [],\n  \"quickShots\" : [],\n  \"version\" : 1\n}\n"));
}

TEST(TrayIndexFormat, FullIndexWritesSortedKeysUpperCaseIdsAndWholeSecondDates)
{
    TrayIndex index;
    // The identifier is given in lower case on purpose. QUuid keeps the value and not the
    // spelling, so the capitals expected below must come from the writer.
    Batch b(QUuid::fromString(QStringLiteral("a1b2c3d4-0000-4000-8000-00000000abcd")), QStringLiteral("Q3"),
            at(0.4), true);
    b.captureIDs = uuids({1, 2});
    // 90.9 s is written as 10:01:30, so fractions are cut off; rounding would give 10:01:31. The
    // 10.7 s of the quick shot likewise becomes 10:00:10.
    b.endedAt = at(90.9);
    b.lastCaptureAt = at(60);
    index.batches.append(b);
    index.currentBatchID = b.id;
    index.quickShots.append(QuickShot{uuid(3), at(10.7)});

    const auto bytes = index.encode();
    ASSERT_TRUE(bytes.ok());
    const QByteArray expected = R"({
  "batches" : [
    {
      "captureIDs" : [
        "00000000-0000-0000-0000-000000000001",
        "00000000-0000-0000-0000-000000000002"
      ],
      "endedAt" : "2024-03-01T10:01:30Z",
      "id" : "A1B2C3D4-0000-4000-8000-00000000ABCD",
      "lastCaptureAt" : "2024-03-01T10:01:00Z",
      "name" : "Q3",
      "startedAt" : "2024-03-01T10:00:00Z",
      "startedByUser" : true
    }
  ],
  "currentBatchID" : "A1B2C3D4-0000-4000-8000-00000000ABCD",
  "quickShots" : [
    {
      "id" : "00000000-0000-0000-0000-000000000003",
      "takenAt" : "2024-03-01T10:00:10Z"
    }
  ],
  "version" : 1
}
)";
    EXPECT_EQ(*bytes, expected);

    // Read back, the dates lose their fraction and nothing else changes.
    const TrayIndex back = roundTrip(index);
    // The batch started at 0.4 s and the shot was taken at 10.7 s, so whole seconds 0 and 10
    // return. An index with fractional dates therefore does not equal its own round trip.
    EXPECT_EQ(back.batches.at(0).startedAt, at(0));
    EXPECT_EQ(back.quickShots.at(0).takenAt, at(10));
    EXPECT_EQ(back.batches.at(0).name, std::optional<QString>(QStringLiteral("Q3")));
    EXPECT_EQ(back.currentBatchID, index.currentBatchID);
    EXPECT_EQ(back.batches.at(0).captureIDs, index.batches.at(0).captureIDs);
}

TEST(TrayIndexFormat, OptionalKeysMissingOrNullReadAsAbsentAndStayUnwritten)
{
    // Covers both forms of absence: name, endedAt and currentBatchID are null, while lastCaptureAt
    // is missing altogether.
    const QByteArray file = R"({"batches": [{"captureIDs": [], "id": "00000000-0000-0000-0000-000000000009",
        "startedAt": "2024-03-01T10:00:00Z", "startedByUser": false, "name": null, "endedAt": null}],
        "currentBatchID": null, "quickShots": [], "version": 1})";
    const auto index = TrayIndex::decode(file);
    ASSERT_TRUE(index.ok());
    EXPECT_FALSE(index->currentBatchID);
    const Batch &b = index->batches.at(0);
    EXPECT_FALSE(b.name);
    EXPECT_FALSE(b.endedAt);
    EXPECT_FALSE(b.lastCaptureAt);
    // The nulls must not be written back as nulls: absent values leave no key at all.
    const QJsonObject written = parse(*index->encode());
    EXPECT_FALSE(written.contains("currentBatchID"));
    const QJsonObject wb = written.value("batches").toArray().at(0).toObject();
    EXPECT_FALSE(wb.contains("name"));
    EXPECT_FALSE(wb.contains("endedAt"));
    EXPECT_FALSE(wb.contains("lastCaptureAt"));
}

TEST(TrayIndexFormat, VersionSurvivesAndUnknownKeysAreDropped)
{
    // Puts an unknown key at each of three levels: colour in a batch, pinned in a quick shot and
    // extra at the top. Version 2 is not refused, and it is written back as 2 rather than reset to
    // the 1 of a new index.
    const QByteArray file = R"({"batches": [{"captureIDs": ["00000000-0000-0000-0000-000000000001"],
        "id": "00000000-0000-0000-0000-000000000009", "startedAt": "2024-03-01T10:00:00Z",
        "startedByUser": true, "colour": "red"}], "quickShots": [{"id": "00000000-0000-0000-0000-000000000002",
        "takenAt": "2024-03-01T10:00:00Z", "pinned": true}], "version": 2, "extra": {"a": 1}})";
    const auto index = TrayIndex::decode(file);
    ASSERT_TRUE(index.ok());
    EXPECT_EQ(index->version, 2);
    const QJsonObject written = parse(*index->encode());
    EXPECT_EQ(written.value("version").toInt(), 2);
    EXPECT_FALSE(written.contains("extra"));
    EXPECT_FALSE(written.value("batches").toArray().at(0).toObject().contains("colour"));
    EXPECT_FALSE(written.value("quickShots").toArray().at(0).toObject().contains("pinned"));
}

TEST(TrayIndexFormat, CurrentBatchNamingNoBatchIsReadAsItStands)
{
    const QByteArray file = R"({"batches": [], "currentBatchID": "00000000-0000-0000-0000-000000000005",
        "quickShots": [], "version": 1})";
    const auto index = TrayIndex::decode(file);
    ASSERT_TRUE(index.ok());
    // decode() does not check that the identifier names a batch. The raw value stays in
    // currentBatchID, while the lookup through currentBatch() finds nothing, so callers have to
    // allow for the two disagreeing.
    EXPECT_EQ(index->currentBatchID, uuid(5));
    EXPECT_FALSE(index->currentBatch());
}

struct BadFile
{
    const char *name;
    const char *json;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of BadFile.
// Without it, failure messages would show the raw bytes of the struct.
void PrintTo(const BadFile &c, std::ostream *os) { *os << c.name; }

class TrayIndexBadFile : public testing::TestWithParam<BadFile>
{};

// One bad value deep in a list must fail the entire decode, not just drop its entry. The message
// is read only after a failure, since a successful result has no error to show.
TEST_P(TrayIndexBadFile, FailsAsAWhole)
{
    const auto r = TrayIndex::decode(QByteArray(GetParam().json));
    EXPECT_FALSE(r.ok());
    if (!r.ok()) {
        EXPECT_FALSE(r.error().message.isEmpty());
    }
}


// The two year cases are valid as local times and leave the range only in UTC:
// 9999-12-31T23:59:59-01:00 is 00:59:59 on 1 January 10000, and 0001-01-01T00:00:00+01:00 is 23:00
// on the last day of the year before year 1. 9007199254740993 is 2^53 + 1, which a double cannot
// hold; it would silently become 9007199254740992. The names become part of the test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    All, TrayIndexBadFile,
    testing::Values(
        BadFile{"NoQuickShots", R"({"batches": [], "version": 1})"},
        BadFile{"NoBatches", R"({"quickShots": [], "version": 1})"},
        BadFile{"NoVersion", R"({"batches": [], "quickShots": []})"},
        BadFile{"FractionalVersion", R"({"batches": [], "quickShots": [], "version": 1.5})"},
        BadFile{"BatchWithoutStartedByUser",
                R"({"batches": [{"captureIDs": [], "id": "00000000-0000-0000-0000-000000000009",
                    "startedAt": "2024-03-01T10:00:00Z"}], "quickShots": [], "version": 1})"},
        BadFile{"CaptureIdNotAUuid",
                R"({"batches": [{"captureIDs": ["capture-1"], "id": "00000000-0000-0000-0000-000000000009",
                    "startedAt": "2024-03-01T10:00:00Z", "startedByUser": false}], "quickShots": [], "version": 1})"},
        BadFile{"CurrentBatchIdNotAUuid", R"({"batches": [], "currentBatchID": 5, "quickShots": [], "version": 1})"},
        BadFile{"StartedByUserAsString",
                R"({"batches": [{"captureIDs": [], "id": "00000000-0000-0000-0000-000000000009",
                    "startedAt": "2024-03-01T10:00:00Z", "startedByUser": "yes"}], "quickShots": [], "version": 1})"},
        BadFile{"BadDate",
                R"({"batches": [], "quickShots": [{"id": "00000000-0000-0000-0000-000000000002",
                    "takenAt": "yesterday"}], "version": 1})"},
        BadFile{"QuickShotInYear10000InUtc",
                R"({"batches": [], "quickShots": [{"id": "00000000-0000-0000-0000-000000000002",
                    "takenAt": "9999-12-31T23:59:59-01:00"}], "version": 1})"},
        BadFile{"BatchStartedInYear0InUtc",
                R"({"batches": [{"captureIDs": [], "id": "00000000-0000-0000-0000-000000000009",
                    "startedAt": "0001-01-01T00:00:00+01:00", "startedByUser": false}], "quickShots": [], "version": 1})"},
        BadFile{"VersionBeyondExactIntegers", R"({"batches": [], "quickShots": [], "version": 9007199254740993})"},
        BadFile{"NotJson", R"({"batches": [)"},
        BadFile{"TopLevelArray", R"([])"},
        BadFile{"Empty", ""}),
    [](const testing::TestParamInfo<BadFile> &info) { return std::string(info.param.name); });

TEST(TrayIndexFormat, NothingIsWrittenThatCouldNotBeReadBack)
{
    // One hour west of UTC, so this instant is 00:59:59 on 1 January 10000 in UTC, where the year
    // needs five digits.
    const QDateTime far(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::OffsetFromUTC, -3600);
    TrayIndex shot;
    shot.quickShots = {QuickShot{uuid(2), far}};
    EXPECT_FALSE(shot.encode().ok());
    TrayIndex ended;
    // The same date in an optional field of a batch, so the check cannot be limited to quick
    // shots.
    ended.batches = {batch(1, {10})};
    ended.batches[0].endedAt = far;
    EXPECT_FALSE(ended.encode().ok());
    TrayIndex version;
    // 2^60 is a power of two and fits a double exactly, so a check for lost digits alone would let
    // it through; it has to be refused for its size.
    version.version = qint64(1) << 60;
    EXPECT_FALSE(version.encode().ok());
}

TEST(TrayIndexFormat, EqualityFollowsListOrder)
{
    TrayIndex a;
    a.batches = {batch(1, {10, 11}), batch(2, {12})};
    TrayIndex b = a;
    EXPECT_EQ(a, b);
    // Same batches, other order. The swap of two captures further down does the same one level
    // deeper, so neither list may be compared as a set.
    std::swap(b.batches[0], b.batches[1]);
    EXPECT_NE(a, b);
    TrayIndex c = a;
    std::swap(c.batches[0].captureIDs[0], c.batches[0].captureIDs[1]);
    EXPECT_NE(a, c);
    TrayIndex d = a;
    d.batches[1].lastCaptureAt = at(5);
    EXPECT_NE(a, d);
}
