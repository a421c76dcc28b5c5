/*
 * Converts batches and quick shots to and from JSON and makes the title a batch is shown by.
 * Reading stops at the first member that fails and returns that error, so no half-filled value
 * gets out. Writing leaves absent optional members out of the object.
 */
#include "model/batch.h"

#include "model/shorttime.h"

#include <QJsonArray>
#include <QLocale>
#include <QTimeZone>

json::R<Batch> Batch::fromJson(const QJsonObject &o)
{
    Batch b;
    JSON_TRY(ids, json::array(o, u"captureIDs"));
    b.captureIDs.reserve(ids.size());
    for (const QJsonValue &v : ids) {
        // A single bad identifier fails the whole batch; the others keep their stored order, which
        // is the order the tray shows.
        JSON_TRY(id, json::toUuid(v, u"captureIDs"));
        b.captureIDs.append(id);
    }
    JSON_TRY(endedAt, json::optDate(o, u"endedAt"));
    JSON_TRY(id, json::uuid(o, u"id"));
    JSON_TRY(lastCaptureAt, json::optDate(o, u"lastCaptureAt"));
    JSON_TRY(name, json::optString(o, u"name"));
    JSON_TRY(startedAt, json::date(o, u"startedAt"));
    JSON_TRY(startedByUser, json::boolean(o, u"startedByUser"));
    b.id = id;
    b.name = std::move(name);
    b.startedAt = startedAt;
    b.startedByUser = startedByUser;
    b.endedAt = endedAt;
    b.lastCaptureAt = lastCaptureAt;
    return b;
}

QJsonObject Batch::toJson() const
{
    QJsonArray ids;
    for (const QUuid &c : captureIDs)
        ids.append(json::uuidText(c));
    QJsonObject o{
        {QStringLiteral("captureIDs"), ids},
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("startedAt"), json::dateText(startedAt)},
        {QStringLiteral("startedByUser"), startedByUser},
    };
    // Left out when absent, so an open batch has no "endedAt" member and isOpen() holds again
    // after reading.
    if (endedAt)
        o.insert(QStringLiteral("endedAt"), json::dateText(*endedAt));
    if (lastCaptureAt)
        o.insert(QStringLiteral("lastCaptureAt"), json::dateText(*lastCaptureAt));
    if (name)
        o.insert(QStringLiteral("name"), *name);
    return o;
}

json::R<QuickShot> QuickShot::fromJson(const QJsonObject &o)
{
    JSON_TRY(id, json::uuid(o, u"id"));
    JSON_TRY(takenAt, json::date(o, u"takenAt"));
    return QuickShot{id, takenAt};
}

QJsonObject QuickShot::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("takenAt"), json::dateText(takenAt)},
    };
}

QString Batch::title(const QDateTime &now, const QLocale &locale, const QTimeZone &zone) const
{
    if (name)
        return *name;
    // Start and now are both moved to the same zone before their dates are compared. A start at
    // 23:30 UTC on 30 January falls on the 31st in a zone one hour ahead, and comparing
    // unconverted dates could show or hide the day wrongly.
    const QDateTime start = startedAt.toTimeZone(zone);
    const QString time = ShortTime::text(start.time(), locale);
    if (start.date() == now.toTimeZone(zone).date())
        return time;
    return QStringLiteral("%1 %2 %3")
        .arg(locale.toString(start.date().day()), locale.monthName(start.date().month(), QLocale::ShortFormat), time);
}
