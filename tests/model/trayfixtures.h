/*
 * Builds ids, times and batches from small numbers, so tests can write expected values by hand and
 * get the same ones on each run. The printers at the end make failed comparisons of these types
 * readable.
 */
#pragma once

#include "model/trayindex.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <ostream>

namespace trayfixtures {

// A fixed moment plus `seconds` (fractions down to the millisecond).
inline QDateTime at(double seconds)
{
    static const QDateTime base(QDate(2024, 3, 1), QTime(10, 0, 0), Qt::UTC);
    return base.addMSecs(static_cast<qint64>(seconds * 1000));
}

// Readable, distinct identifiers: uuid(7) is 00000000-0000-0000-0000-000000000007.
inline QUuid uuid(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline QList<QUuid> uuids(std::initializer_list<int> ns)
{
    QList<QUuid> out;
    for (int n : ns)
        out.append(uuid(n));
    return out;
}

// A batch holding captures `ns`, started at `start` seconds.
inline Batch batch(int id, std::initializer_list<int> ns, double start = 0, bool byUser = false)
{
    Batch b(uuid(id), std::nullopt, at(start), byUser);
    b.captureIDs = uuids(ns);
    return b;
}

} // namespace trayfixtures

// GoogleTest finds these printers by argument-dependent lookup, so they must stand in the
// namespace of the printed types, here the global one, and would not be found inside trayfixtures.
inline void PrintTo(const QUuid &id, std::ostream *os) { *os << id.toString().toStdString(); }
inline void PrintTo(const QDateTime &t, std::ostream *os) { *os << t.toString(Qt::ISODateWithMs).toStdString(); }
inline void PrintTo(const Batch &b, std::ostream *os)
{
    *os << "Batch(" << b.id.toString().toStdString() << ", " << b.captureIDs.size() << " captures"
        << (b.startedByUser ? ", user" : "") << (b.endedAt ? ", ended" : "") << ")";
}
