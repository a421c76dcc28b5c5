#include "tray/controller/traycontent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A set of capture ids for walks over the whole tray: open addressing in one
// flat table. Ids are random UUIDs, so mixing their two halves hashes well;
// this is several times quicker than QSet, whose lookups dominate the walks.
// Most ids walked are not in the set: a filter of 16 bits per id (a few KB,
// which stays in the first-level cache where the table would not) answers
// most of those without touching the table.
class IdTable
{
public:
    explicit IdTable(qsizetype count)
    {
        std::size_t size = 16;
        while (size < std::size_t(count) * 2)
            size *= 2;
        m_slots.assign(size, QUuid());
        m_mask = size - 1;
        m_filter.assign(size / 8, 0); // size × 8 bits
        m_filterMask = size * 8 - 1;
    }
    void insert(const QUuid &id)
    {
        const std::size_t h = hash(id);
        const std::size_t bit = (h >> 32) & m_filterMask;
        m_filter[bit / 64] |= std::uint64_t(1) << (bit % 64);
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i] == QUuid()) {
                m_slots[i] = id;
                return;
            }
            if (m_slots[i] == id)
                return;
        }
    }
    [[nodiscard]] bool contains(const QUuid &id) const
    {
        const std::size_t h = hash(id);
        const std::size_t bit = (h >> 32) & m_filterMask;
        if (!(m_filter[bit / 64] & (std::uint64_t(1) << (bit % 64))))
            return false;
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i] == id)
                return id != QUuid();
            if (m_slots[i] == QUuid())
                return false;
        }
    }

private:
    static std::size_t hash(const QUuid &id)
    {
        std::uint64_t a, b;
        static_assert(sizeof(QUuid) == 16);
        std::memcpy(&a, &id, 8);
        std::memcpy(&b, reinterpret_cast<const char *>(&id) + 8, 8);
        const std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        return std::size_t(h ^ (h >> 31));
    }

    std::vector<QUuid> m_slots;
    std::size_t m_mask = 0;
    std::vector<std::uint64_t> m_filter;
    std::size_t m_filterMask = 0;
};

// Batch::lastActivity() as milliseconds, without copying the date.
std::uint64_t activityKey(const Batch &b)
{
    return std::uint64_t((b.lastCaptureAt ? *b.lastCaptureAt : b.startedAt).toMSecsSinceEpoch());
}

} // namespace

bool TrayContent::isEmptyStartedBatch(const Batch &batch) const
{
    return isCurrent(batch.id) && batch.startedByUser && batch.captureIDs.isEmpty();
}

bool TrayContent::isShown(const Batch &batch) const
{
    if (m_pending.isEmpty() && !batch.captureIDs.isEmpty())
        return true;
    for (const QUuid &id : batch.captureIDs) {
        if (!m_pending.contains(id))
            return true;
    }
    return isEmptyStartedBatch(batch);
}

std::vector<qsizetype> TrayContent::shownPlaces() const
{
    const QList<Batch> &batches = m_tray.index.batches;
    struct Entry
    {
        std::uint64_t key; // how long before the latest activity: smallest first
        qsizetype place;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(batches.size()));
    std::optional<qsizetype> current;
    // Later places first, so that a stable sort by time alone keeps the later
    // of two equal times first.
    for (qsizetype i = batches.size() - 1; i >= 0; --i) {
        const Batch &b = batches[i];
        if (!isShown(b))
            continue;
        if (isCurrent(b.id) && (!current || i < *current)) {
            if (current)
                entries.push_back({activityKey(batches[*current]), *current});
            current = i;
            continue;
        }
        entries.push_back({activityKey(b), i});
    }
    // Most recent first by a radix sort (stable, linear in the number of
    // batches) over the distance from the latest time, byte by byte and only
    // over the bytes that distance uses.
    std::uint64_t latest = 0;
    bool any = false;
    for (const Entry &e : entries) {
        const auto t = std::int64_t(e.key);
        if (!any || t > std::int64_t(latest))
            latest = e.key;
        any = true;
    }
    std::uint64_t span = 0;
    for (Entry &e : entries) {
        e.key = std::uint64_t(std::int64_t(latest) - std::int64_t(e.key));
        span |= e.key;
    }
    std::vector<Entry> sorted(entries.size());
    for (int shift = 0; shift < 64 && (span >> shift) != 0; shift += 8) {
        std::size_t counts[257] = {};
        for (const Entry &e : entries)
            ++counts[((e.key >> shift) & 0xFF) + 1];
        for (int d = 0; d < 256; ++d)
            counts[d + 1] += counts[d];
        for (const Entry &e : entries)
            sorted[counts[(e.key >> shift) & 0xFF]++] = e;
        entries.swap(sorted);
    }
    std::vector<qsizetype> places;
    places.reserve(entries.size() + 1);
    if (current)
        places.push_back(*current);
    for (const Entry &e : entries)
        places.push_back(e.place);
    return places;
}

QList<Batch> TrayContent::shownBatches() const
{
    const QList<Batch> &batches = m_tray.index.batches;
    QList<Batch> shown;
    const std::vector<qsizetype> places = shownPlaces();
    shown.reserve(qsizetype(places.size()));
    for (qsizetype place : places)
        shown.append(batches[place]);
    return shown;
}

QList<QUuid> TrayContent::tiles(const Batch &batch) const
{
    if (m_pending.isEmpty())
        return batch.captureIDs;
    QList<QUuid> ids;
    ids.reserve(batch.captureIDs.size());
    for (const QUuid &id : batch.captureIDs) {
        if (!m_pending.contains(id))
            ids.append(id);
    }
    return ids;
}

QList<QUuid> TrayContent::shownQuickShots() const
{
    QList<QUuid> ids;
    ids.reserve(m_tray.index.quickShots.size());
    for (const QuickShot &q : m_tray.index.quickShots) {
        if (!m_pending.contains(q.id))
            ids.append(q.id);
    }
    return ids;
}

void TrayContent::appendNewestFirst(QList<QUuid> &out, const Batch &batch) const
{
    for (auto it = batch.captureIDs.crbegin(); it != batch.captureIDs.crend(); ++it) {
        if (!m_pending.contains(*it))
            out.append(*it);
    }
}

QList<QUuid> TrayContent::displayOrder(const QList<QUuid> &quick, const QList<Batch> &batches) const
{
    std::vector<const Batch *> list;
    list.reserve(std::size_t(batches.size()));
    for (const Batch &b : batches)
        list.push_back(&b);
    return displayOrder(quick, list);
}

QList<QUuid> TrayContent::displayOrder(const QList<QUuid> &quick, const std::vector<const Batch *> &batches) const
{
    QList<QUuid> order;
    qsizetype n = quick.size();
    for (const Batch *b : batches)
        n += b->captureIDs.size();
    order.reserve(n);
    for (const Batch *b : batches) {
        if (isCurrent(b->id)) {
            appendNewestFirst(order, *b);
            break;
        }
    }
    order.append(quick);
    for (const Batch *b : batches) {
        if (!isCurrent(b->id))
            appendNewestFirst(order, *b);
    }
    return order;
}

QList<QUuid> TrayContent::visibleCaptures(const QSet<QUuid> &flipped, bool quickShotsOpen) const
{
    const QList<Batch> &batches = m_tray.index.batches;
    std::vector<const Batch *> open;
    const std::vector<qsizetype> places = shownPlaces();
    open.reserve(places.size());
    for (qsizetype place : places) {
        if (isOpen(batches[place].id, flipped))
            open.push_back(&batches[place]);
    }
    return displayOrder(quickShotsOpen ? shownQuickShots() : QList<QUuid>(), open);
}

QList<QUuid> TrayContent::selectedInOrder(const QSet<QUuid> &selection) const
{
    QList<QUuid> selected;
    if (selection.isEmpty())
        return selected;
    // Walks the tray without making its display order: the tray may be far
    // larger than the selection.
    IdTable wanted(selection.size());
    for (const QUuid &id : selection) {
        if (!m_pending.contains(id))
            wanted.insert(id);
    }
    // The batches are walked in index order, the order their lists lie in
    // memory (display order would jump about the whole tray), each batch's
    // hits kept together newest first; they are copied out in display order
    // afterwards. A batch that does not show has no hits: all it holds waits
    // for discard.
    const QList<Batch> &batches = m_tray.index.batches;
    std::vector<QUuid> hits;
    hits.reserve(std::size_t(selection.size()));
    std::vector<std::uint32_t> start(std::size_t(batches.size()) + 1);
    for (qsizetype p = 0; p < batches.size(); ++p) {
        start[std::size_t(p)] = std::uint32_t(hits.size());
        const QList<QUuid> &ids = batches[p].captureIDs;
        for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
            if (wanted.contains(*it))
                hits.push_back(*it);
        }
    }
    start.back() = std::uint32_t(hits.size());

    selected.reserve(selection.size());
    const auto appendHits = [&](qsizetype place) {
        for (std::uint32_t h = start[std::size_t(place)]; h < start[std::size_t(place) + 1]; ++h)
            selected.append(hits[h]);
    };
    const std::vector<qsizetype> places = shownPlaces();
    auto place = places.cbegin();
    if (place != places.cend() && isCurrent(batches[*place].id))
        appendHits(*place++);
    for (const QuickShot &q : m_tray.index.quickShots) {
        if (wanted.contains(q.id))
            selected.append(q.id);
    }
    for (; place != places.cend(); ++place)
        appendHits(*place);
    return selected;
}

int TrayContent::shownCount() const
{
    qsizetype n = shownQuickShots().size();
    for (const Batch &b : shownBatches())
        n += tiles(b).size();
    return int(n);
}

std::optional<Batch> TrayContent::batchContaining(const QUuid &capture) const
{
    for (const Batch &b : m_tray.index.batches) {
        if (b.captureIDs.contains(capture))
            return b;
    }
    return std::nullopt;
}

std::optional<Batch> TrayContent::batchByID(const QUuid &batch) const
{
    if (const Batch *b = m_tray.index.batch(batch))
        return *b;
    return std::nullopt;
}

bool TrayContent::isQuickShot(const QUuid &capture) const
{
    return std::any_of(m_tray.index.quickShots.cbegin(), m_tray.index.quickShots.cend(),
                       [&](const QuickShot &q) { return q.id == capture; });
}

std::optional<QDateTime> TrayContent::quickShotsExpiry() const
{
    std::optional<QDateTime> earliest;
    for (const QuickShot &q : m_tray.index.quickShots) {
        if (!m_pending.contains(q.id) && (!earliest || q.takenAt < *earliest))
            earliest = q.takenAt;
    }
    if (!earliest)
        return std::nullopt;
    return earliest->addSecs(TrayIndex::quickShotLifetime);
}

QList<QUuid> newestFirst(const QList<QUuid> &ids)
{
    return QList<QUuid>(ids.crbegin(), ids.crend());
}

std::optional<QList<QUuid>> rangeIn(const QList<QUuid> &order, const QUuid &from, const QUuid &to)
{
    const qsizetype a = order.indexOf(from);
    const qsizetype b = order.indexOf(to);
    if (a < 0 || b < 0)
        return std::nullopt;
    return order.mid(std::min(a, b), std::abs(a - b) + 1);
}

std::optional<qsizetype> steppedIndex(const QList<QUuid> &visible, const std::optional<QUuid> &anchor, int step)
{
    if (visible.isEmpty())
        return std::nullopt;
    qsizetype base = anchor ? visible.indexOf(*anchor) : -1;
    if (base < 0)
        base = step > 0 ? -1 : visible.size();
    return std::clamp<qsizetype>(base + step, 0, visible.size() - 1);
}
