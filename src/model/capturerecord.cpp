/*
 * Converts capture records to and from JSON bytes, along with the mode and status names. Decoding
 * parses the bytes and then builds the record from the resulting value, failing on the first
 * member that does not read. Encoding checks the date and the integers, serialises the record, and
 * then runs the decoder over its own output before handing the bytes out. A member added to the
 * record therefore has to be handled in both the reader and the writer.
 */
#include "model/capturerecord.h"

#include "model/markjson.h"

#include <array>
#include <utility>

namespace {
// Each table serves both directions, so a name given by rawValue() is one that fromRawValue()
// knows. Changing an entry makes names written before unreadable.
constexpr std::array<const char16_t *, 3> kModeNames = {u"area", u"window", u"screen"};
constexpr std::array<const char16_t *, 4> kStatusNames = {u"new", u"annotated", u"saved", u"changed"};
} // namespace

QString CaptureMode::rawValue() const { return modelenum::name(*this, kModeNames); }
std::optional<CaptureMode> CaptureMode::fromRawValue(QStringView raw)
{
    return modelenum::fromName<CaptureMode>(raw, kModeNames);
}

QString CaptureStatus::rawValue() const { return modelenum::name(*this, kStatusNames); }
std::optional<CaptureStatus> CaptureStatus::fromRawValue(QStringView raw)
{
    return modelenum::fromName<CaptureStatus>(raw, kStatusNames);
}

// Annotations, saved name and version are not parameters: they keep the defaults of a new record.
CaptureRecord CaptureRecord::make(const QUuid &id, const QDateTime &takenAt, CaptureMode mode,
                                  qint64 pixelWidth, qint64 pixelHeight, double scale,
                                  std::optional<QString> sourceApp, CaptureStatus status)
{
    CaptureRecord r;
    r.id = id;
    r.takenAt = takenAt;
    r.mode = mode;
    r.pixelWidth = pixelWidth;
    r.pixelHeight = pixelHeight;
    r.scale = scale;
    r.sourceApp = std::move(sourceApp);
    r.status = status;
    return r;
}

namespace json {

R<CaptureRecord> toCaptureRecord(const QJsonValue &v, QStringView key)
{
    JSON_TRY(o, toObject(v, key));
    CaptureRecord r;
    JSON_TRY(version, integer(o, u"version"));
    JSON_TRY(id, uuid(o, u"id"));
    JSON_TRY(takenAt, date(o, u"takenAt"));
    // Mode and status are required: a missing or unknown name fails the record instead of falling
    // back to a default.
    JSON_TRY(mode, required<CaptureMode>(o, u"mode", toEnum<CaptureMode>));
    JSON_TRY(pixelWidth, integer(o, u"pixelWidth"));
    JSON_TRY(pixelHeight, integer(o, u"pixelHeight"));
    JSON_TRY(scale, number(o, u"scale"));
    JSON_TRY(sourceApp, optString(o, u"sourceApp"));
    JSON_TRY(status, required<CaptureStatus>(o, u"status", toEnum<CaptureStatus>));
    // Annotations may be absent, but ones that are present and malformed fail the whole record, so
    // damaged edits are not silently dropped.
    JSON_TRY(annotations, optional<Annotations>(o, u"annotations", toAnnotations));
    JSON_TRY(savedName, optString(o, u"savedName"));
    // The version is carried over as read; it is not compared with any supported number here.
    r.version = version;
    r.id = id;
    r.takenAt = takenAt;
    r.mode = mode;
    r.pixelWidth = pixelWidth;
    r.pixelHeight = pixelHeight;
    r.scale = scale;
    r.sourceApp = std::move(sourceApp);
    r.status = status;
    r.annotations = std::move(annotations);
    r.savedName = std::move(savedName);
    return r;
}

QJsonObject fromCaptureRecord(const CaptureRecord &r)
{
    QJsonObject o{{QStringLiteral("version"), r.version},
                  {QStringLiteral("id"), uuidText(r.id)},
                  {QStringLiteral("takenAt"), dateText(r.takenAt)},
                  {QStringLiteral("mode"), fromEnum(r.mode)},
                  {QStringLiteral("pixelWidth"), r.pixelWidth},
                  {QStringLiteral("pixelHeight"), r.pixelHeight},
                  {QStringLiteral("scale"), r.scale},
                  {QStringLiteral("status"), fromEnum(r.status)}};
    if (r.sourceApp)
        o.insert(QStringLiteral("sourceApp"), *r.sourceApp);
    // Depends on presence, not content: annotations that are set but empty are still written, and
    // so read back as set.
    if (r.annotations)
        o.insert(QStringLiteral("annotations"), fromAnnotations(*r.annotations));
    if (r.savedName)
        o.insert(QStringLiteral("savedName"), *r.savedName);
    return o;
}

R<QByteArray> encodeCaptureRecord(const CaptureRecord &record)
{
    // Never write what reading refuses: the record would be lost at the next load.
    if (!isStorableDate(record.takenAt))
        return Failure{badValue(u"takenAt", u"not a storable date")};
    // The first value out of range ends the encoding, and its key goes into the error so that the
    // caller can tell which one it was.
    for (const auto &[key, value] : {std::pair{u"version", record.version}, std::pair{u"pixelWidth", record.pixelWidth},
                                     std::pair{u"pixelHeight", record.pixelHeight}}) {
        if (!isStorableInteger(value))
            return Failure{badValue(key, u"out of range")};
    }
    // Scale, texts and annotations have no check of their own above and rely on the decoding
    // below. That tests only whether the bytes read back, not whether the result equals the
    // record.
    JSON_TRY(bytes, encode(fromCaptureRecord(record), Style::Pretty));
    // As the tray index is: what would not read back is not written.
    if (const auto back = decodeCaptureRecord(bytes); !back)
        return Failure{Error{QStringLiteral("it would not read back: ") + back.error().message}};
    // The very bytes that were just decoded, not a second serialisation.
    return bytes;
}

R<CaptureRecord> decodeCaptureRecord(const QByteArray &bytes)
{
    // Bytes that do not parse fail here, before any member is looked at.
    JSON_TRY(v, decode(bytes));
    return toCaptureRecord(v, u"capture");
}

} // namespace json
