#pragma once

#include "model/annotations.h"
#include "model/geometry.h"
#include "model/modelenum.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// How a capture was taken.
class CaptureMode
{
public:
    enum Value : quint8 { area, window, screen };
    MODEL_STRING_ENUM(CaptureMode, 3)
};

// How far the user has worked on a capture.
class CaptureStatus
{
public:
    // `new_`: "new" is a C++ keyword; its raw value is still "new".
    enum Value : quint8 { new_, annotated, saved, changed };
    MODEL_STRING_ENUM(CaptureStatus, 4)
};

// The metadata of one stored capture, kept as "capture.json" in its folder.
// Equal only when all eleven fields are equal: the tray's snapshot compares
// records to decide whether views are told of a change.
struct CaptureRecord
{
    qint64 version = 1; // a record read from a file keeps the file's value
    QUuid id;           // also names the capture's folder
    QDateTime takenAt;
    CaptureMode mode;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    double scale = 1; // pixels per point
    std::optional<QString> sourceApp;
    CaptureStatus status;
    std::optional<Annotations> annotations;
    std::optional<QString> savedName; // base name of the last save, reused by later exports

    friend bool operator==(const CaptureRecord &, const CaptureRecord &) = default;

    // Version 1, no annotations and no saved name.
    [[nodiscard]] static CaptureRecord make(const QUuid &id, const QDateTime &takenAt, CaptureMode mode,
                                            qint64 pixelWidth, qint64 pixelHeight, double scale,
                                            std::optional<QString> sourceApp, CaptureStatus status);

    [[nodiscard]] Size pixelSize() const { return Size{double(pixelWidth), double(pixelHeight)}; }
    // pixelWidth / scale by pixelHeight / scale.
    [[nodiscard]] Size pointSize() const { return Size{pixelWidth / scale, pixelHeight / scale}; }
};

#include "model/json.h"

// The JSON form of "capture.json": keys are the field names; "annotations",
// "savedName" and "sourceApp" only when present. Reading accepts any ISO 8601
// date and keeps whatever "version" the file holds; unknown keys are dropped.
namespace json {

[[nodiscard]] R<CaptureRecord> toCaptureRecord(const QJsonValue &v, QStringView key);
[[nodiscard]] QJsonObject fromCaptureRecord(const CaptureRecord &record);
// Pretty-printed with sorted keys and a whole-second UTC date; fails (and
// gives no bytes) for a non-finite number anywhere or a record without a valid date.
[[nodiscard]] R<QByteArray> encodeCaptureRecord(const CaptureRecord &record);
[[nodiscard]] R<CaptureRecord> decodeCaptureRecord(const QByteArray &bytes);

} // namespace json
