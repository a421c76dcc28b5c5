/*
 * Turns a set of capture identifiers into the JSON bytes of the pending-deletion record and back,
 * passing on any error from the JSON helpers.
 */
#include "store/pendingdeletions.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace pendingdeletions {

json::R<QByteArray> encode(const QSet<QUuid> &ids)
{
    // A QSet's iteration order can differ between runs, so the identifiers go through a list that
    // can be sorted.
    QStringList texts;
    texts.reserve(ids.size());
    for (const QUuid &id : ids)
        texts.append(json::uuidText(id));
    std::sort(texts.begin(), texts.end()); // the same set, the same bytes
    QJsonObject o;
    o.insert(QStringLiteral("captureIDs"), QJsonArray::fromStringList(texts));
    o.insert(QStringLiteral("version"), 1);
    return json::encode(o);
}

json::R<QSet<QUuid>> decode(const QByteArray &bytes)
{
    auto value = json::decode(bytes);
    // An error in any of these three steps fails the whole decode; a bad entry further down costs
    // only itself.
    if (!value)
        return Failure{value.error()};
    auto object = json::toObject(*value, u"deleting.json");
    if (!object)
        return Failure{object.error()};
    auto list = json::array(*object, u"captureIDs");
    if (!list)
        return Failure{list.error()};
    QSet<QUuid> ids;
    for (const QJsonValue &v : std::as_const(*list)) {
        if (auto id = json::toUuid(v, u"captureIDs"))
            ids.insert(*id);
    }
    return ids;
}

} // namespace pendingdeletions
