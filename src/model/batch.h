#pragma once

#include "model/json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class QLocale;
class QTimeZone;

// Capture identifier → time taken, built from the capture records. Operations
// that order captures by time take it; a capture it does not know sorts first.
using CaptureDates = QHash<QUuid, QDateTime>;

// One group of captures in the tray.
struct Batch
{
    QUuid id;
    // Normalised: never empty, no white space at either end.
    std::optional<QString> name;
    QDateTime startedAt;
    bool startedByUser = false;
    // Only user-started batches are ever ended.
    std::optional<QDateTime> endedAt;
    // In the order the tray shows them.
    QList<QUuid> captureIDs;
    std::optional<QDateTime> lastCaptureAt;

    Batch() = default;
    Batch(const QUuid &id, std::optional<QString> name, const QDateTime &startedAt, bool startedByUser)
        : id(id), name(std::move(name)), startedAt(startedAt), startedByUser(startedByUser)
    {}

    [[nodiscard]] bool isOpen() const { return !endedAt.has_value(); }
    // The last capture's time, or the start while there is none.
    [[nodiscard]] QDateTime lastActivity() const { return lastCaptureAt.value_or(startedAt); }
    // What headers, tiles, sheets, toasts and folders call the batch: its
    // name, else its start time in the short time style, preceded by the
    // day and abbreviated month ("30 Jan 14:05") unless it started on the
    // day of `now` in `zone`.
    [[nodiscard]] QString title(const QDateTime &now, const QLocale &locale, const QTimeZone &zone) const;

    [[nodiscard]] static json::R<Batch> fromJson(const QJsonObject &o);
    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const Batch &, const Batch &) = default;
};

// A capture confirmed as a quick shot; it stays outside the batches until it expires.
struct QuickShot
{
    QUuid id;
    QDateTime takenAt;

    [[nodiscard]] static json::R<QuickShot> fromJson(const QJsonObject &o);
    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const QuickShot &, const QuickShot &) = default;
};
