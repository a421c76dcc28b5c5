/*
 * Checks the JSON form of a CaptureRecord in both directions: the exact bytes written, what a
 * reader accepts, and which values are refused. record() gives one valid record, and withKey()
 * changes or drops a single key of its JSON, so a failed decode can be traced to that key.
 * Encoding and decoding return a result that must be tested with ok() before its value is used,
 * while fromCaptureRecord gives the JSON object directly.
 */
#include "model/capturerecord.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>

namespace {

const QUuid kId = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));

// The text carries its own Z or offset, so one instant can be written in several zones.
QDateTime at(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

CaptureRecord record()
{
    return CaptureRecord::make(kId, at("2024-03-01T14:05:09Z"), CaptureMode::area, 2880, 1800, 2,
                               QStringLiteral("Editor"), CaptureStatus::new_);
}

// Undefined and null are different here: undefined removes the key, while null is written into the
// file as a value.
QByteArray withKey(const char *key, const QJsonValue &value)
{
    QJsonObject o = json::fromCaptureRecord(record());
    if (value.isUndefined())
        o.remove(QString::fromLatin1(key));
    else
        o.insert(QString::fromLatin1(key), value);
    return QJsonDocument(o).toJson();
}

TEST(CaptureRecord, NewRecordFile)
{
    const CaptureRecord r = record();
    EXPECT_EQ(r.version, 1);
    EXPECT_FALSE(r.annotations);
    EXPECT_FALSE(r.savedName);
    // Pixels divided by the scale: 2880 / 2 by 1800 / 2.
    EXPECT_EQ(r.pointSize(), (Size{1440, 900}));
    const auto bytes = json::encodeCaptureRecord(r);
    ASSERT_TRUE(bytes.ok());
    // Compares bytes, so layout counts too: sorted keys, two-space indents, a space before each
    // colon and a final line break. QJsonDocument's own indented output would not match. The
    // absent annotations and savedName get no key at all, not a null.
    EXPECT_EQ(*bytes, QByteArray(R"({
  "id" : "0F8FAD5B-D9CB-469F-A165-70867728950E",
  "mode" : "area",
  "pixelHeight" : 1800,
  "pixelWidth" : 2880,
  "scale" : 2,
  "sourceApp" : "Editor",
  "status" : "new",
  "takenAt" : "2024-03-01T14:05:09Z",
  "version" : 1
}
)"));
    const auto back = json::decodeCaptureRecord(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(*back, r);
}

TEST(CaptureRecord, RoundTripWithEverything)
{
    CaptureRecord r = record();
    r.mode = CaptureMode::window;
    r.status = CaptureStatus::changed;
    r.scale = 1.5;
    // The optional fields are the reverse of those in record(): savedName is present and sourceApp
    // absent, so the missing key has to read back as no value.
    r.savedName = QStringLiteral("Screenshot 2024-03-01");
    r.sourceApp.reset();
    Mark step = Mark::make(QUuid::createUuid(), Mark::Kind::Step{{3, 4}}, MarkColor::sky, MarkWeight::small);
    step.reach = Rect(-10, 0, 20, 20);
    r.annotations = Annotations::make({step}, Rect(0, 0, 10, 10), 4);
    const auto bytes = json::encodeCaptureRecord(r);
    ASSERT_TRUE(bytes.ok());
    const auto back = json::decodeCaptureRecord(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(*back, r);
}

// The version read from a file is kept through an edit and written back, not reset to the 1 that a
// new record gets.
TEST(CaptureRecord, KeepsTheFileVersion)
{
    const auto read = json::decodeCaptureRecord(withKey("version", 7));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->version, 7);
    CaptureRecord edited = *read;
    edited.status = CaptureStatus::annotated;
    EXPECT_EQ(json::fromCaptureRecord(edited)["version"].toInteger(), 7);
}

TEST(CaptureRecord, WholeSecondUtcDateAndUpperCaseId)
{
    CaptureRecord r = record();
    // This is 14:05:09.7 in UTC. The fraction is cut off, not rounded up to 14:05:10.
    r.takenAt = at("2024-03-01T16:05:09.7+02:00");
    const QJsonObject o = json::fromCaptureRecord(r);
    EXPECT_EQ(o["takenAt"].toString(), "2024-03-01T14:05:09Z");
    EXPECT_EQ(o["id"].toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    // Any ISO 8601 form reads, fractions and offsets included.
    const auto read = json::decodeCaptureRecord(withKey("takenAt", "2024-03-01T16:05:09.250+02:00"));
    ASSERT_TRUE(read.ok());
    // Reading keeps the 250 milliseconds although writing drops them, so a record with a fraction
    // does not survive a round trip unchanged.
    EXPECT_EQ(read->takenAt, at("2024-03-01T14:05:09.250Z"));
}

// One change to an otherwise valid file that must make it unreadable.
struct BadFile
{
    const char *name;
    const char *key;
    QJsonValue value; // undefined: the key is removed
};

void PrintTo(const BadFile &c, std::ostream *os) { *os << c.name; }

class CaptureRecordFails : public testing::TestWithParam<BadFile>
{};

TEST_P(CaptureRecordFails, ToRead)
{
    EXPECT_FALSE(json::decodeCaptureRecord(withKey(GetParam().key, GetParam().value)).ok());
}

// Raw values are case-sensitive, and required keys may be neither missing nor null. The year is
// checked after conversion to UTC: 23:59:59 on the last day of 9999 at -01:00 is 00:59:59 in the
// year 10000. 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureRecordFails,
    testing::Values(BadFile{"ModeCapitalised", "mode", "Area"}, BadFile{"ModeUnknown", "mode", "region"},
                    BadFile{"StatusUnknown", "status", "New"}, BadFile{"NoPixelWidth", "pixelWidth", QJsonValue::Undefined},
                    BadFile{"PixelWidthFraction", "pixelWidth", 10.5}, BadFile{"ScaleString", "scale", "2"},
                    BadFile{"NoTakenAt", "takenAt", QJsonValue::Undefined}, BadFile{"TakenAtNotADate", "takenAt", "yesterday"},
                    BadFile{"NullId", "id", QJsonValue::Null}, BadFile{"IdBraced", "id", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"},
                    BadFile{"TakenAtYear10000InUtc", "takenAt", "9999-12-31T23:59:59-01:00"},
                    BadFile{"TakenAtYear0InUtc", "takenAt", "0001-01-01T00:00:00+01:00"},
                    BadFile{"NoVersion", "version", QJsonValue::Undefined},
                    BadFile{"VersionBeyondExactIntegers", "version", qint64(9007199254740993)},
                    BadFile{"SourceAppNumber", "sourceApp", 3},
                    BadFile{"BadAnnotations", "annotations", QJsonObject{{"marks", QJsonArray{QJsonObject{}}}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CaptureRecord, NullsAndUnknownKeys)
{
    // For an optional field null reads the same as a missing key, unlike the null id above, which
    // fails.
    const auto nullApp = json::decodeCaptureRecord(withKey("sourceApp", QJsonValue::Null));
    ASSERT_TRUE(nullApp.ok());
    EXPECT_FALSE(nullApp->sourceApp);
    // An unknown key does not stop the read, but it is not carried along, so writing the record
    // again loses it.
    const auto extra = json::decodeCaptureRecord(withKey("thumbnail", "x.png"));
    ASSERT_TRUE(extra.ok());
    EXPECT_FALSE(json::fromCaptureRecord(*extra).contains("thumbnail"));
    EXPECT_FALSE(json::decodeCaptureRecord("{\"id\": ").ok());
    EXPECT_FALSE(json::decodeCaptureRecord("[]").ok());
}

TEST(CaptureRecord, EqualityCoversEveryField)
{
    const CaptureRecord a = record();
    CaptureRecord b = a;
    b.savedName = QStringLiteral("name");
    EXPECT_NE(a, b);
    CaptureRecord c = a;
    c.annotations = Annotations::make({Mark::make(kId, Mark::Kind::Step{}, MarkColor::red, MarkWeight::small)});
    CaptureRecord d = c;
    // Changes only the kind of one nested mark, so equality has to reach through the annotations
    // into each mark.
    d.annotations->marks[0].kind = Mark::Kind::Step{{1, 0}};
    EXPECT_NE(c, d);
    CaptureRecord e = a;
    // The scale is compared exactly; a tolerance would hide this difference.
    e.scale = 2.0000001;
    EXPECT_NE(a, e);
}

// Encoding has to fail rather than write a file that could not be read back; JSON has no NaN or
// infinity. The record is made afresh before each bad value, so the values are tested one at a
// time.
TEST(CaptureRecord, NothingWrittenForBadNumbersOrDates)
{
    CaptureRecord r = record();
    r.scale = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(json::encodeCaptureRecord(r).ok());
    r = record();
    r.annotations = Annotations::make({}, Rect(0, std::numeric_limits<double>::infinity(), 1, 1));
    EXPECT_FALSE(json::encodeCaptureRecord(r).ok());
    r = record();
    r.takenAt = QDateTime();
    EXPECT_FALSE(json::encodeCaptureRecord(r).ok());
    r = record();
    // One hour behind UTC, this instant falls in the year 10000, the same limit that reading
    // applies.
    r.takenAt = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::OffsetFromUTC, -3600);
    EXPECT_FALSE(json::encodeCaptureRecord(r).ok());
    r = record();
    // 2^60 is a power of two and so exact as a double, yet it is refused: the limit is on size,
    // not on whether this one number happens to fit.
    r.pixelWidth = qint64(1) << 60;
    EXPECT_FALSE(json::encodeCaptureRecord(r).ok());
}

TEST(CaptureEnums, RawValues)
{
    EXPECT_EQ(CaptureStatus(CaptureStatus::new_).rawValue(), "new");
    // Matching is exact, and text that names no value gives an empty result, not a default.
    EXPECT_EQ(CaptureStatus::fromRawValue(u"new"), CaptureStatus::new_);
    EXPECT_FALSE(CaptureStatus::fromRawValue(u"New"));
    EXPECT_EQ(CaptureMode::fromRawValue(u"screen"), CaptureMode::screen);
    EXPECT_FALSE(CaptureMode::fromRawValue(u"Screen"));
}

} // namespace
