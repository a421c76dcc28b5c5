#pragma once

#include "model/json.h"

#include <QByteArray>
#include <QSet>
#include <QUuid>

// "deleting.json" in the tray folder: the captures a delete has taken out of
// the index whose folders may still stand. It is written before the index
// lets them go and read by the next load before anything is adopted back, so
// a discarded capture never returns: {"captureIDs": [UUID, ...], "version": 1}.
namespace pendingdeletions {

[[nodiscard]] json::R<QByteArray> encode(const QSet<QUuid> &ids);
// Entries that are not identifiers are skipped.
[[nodiscard]] json::R<QSet<QUuid>> decode(const QByteArray &bytes);

} // namespace pendingdeletions
