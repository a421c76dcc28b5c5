#pragma once

#include "model/json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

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
