// "tray.json": whatever decodes is written, read back and written again to
// the same bytes; the load's repairs and queries run on it.
#include "fuzzsupport.h"
#include "model/trayindex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using fuzzsupport::check;
    const auto index = TrayIndex::decode(fuzzsupport::bytes(data, size));
    if (!index)
        return 0;
    const auto first = index->encode();
    // A decoded index has to be encodable. Past this check first can be dereferenced, because a
    // failed check aborts.
    check(first.ok(), "a decoded index encodes", first ? QByteArray() : first.error().message.toUtf8());
    const auto again = TrayIndex::decode(*first);
    check(again.ok(), "an encoded index decodes", *first);
    const auto second = again->encode();
    check(second.ok() && *second == *first, "encode, decode, encode gives the same bytes", *first);

    // The repair works on a copy of the index that went through a round trip, so again stays as
    // decoded.
    TrayIndex repaired = *again;
    repaired.dropRepeatedListings();
    const QList<QUuid> ids = repaired.allCaptureIDs();
    check(QSet<QUuid>(ids.cbegin(), ids.cend()).size() == ids.size(), "no capture is listed twice", *first);
    TrayIndex twice = repaired;
    // The call answers whether it changed anything and runs before the comparison, so the second
    // pass must both report no change and leave the index equal.
    check(!twice.dropRepeatedListings() && twice == repaired, "the repair changes nothing the second time", *first);
    const QDateTime now(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    // A fixed time keeps replays identical. An expired id found in a batch would mean that expiry
    // reached beyond loose captures.
    for (const QUuid &id : repaired.expiredQuickShots(now)) {
        for (const Batch &b : repaired.batches)
            check(!b.captureIDs.contains(id), "expiry never takes a capture from a batch", *first);
    }
    (void)repaired.batchesByActivity();
    return 0;
}
