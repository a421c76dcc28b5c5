#include "tray/controller/traycontent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A set of capture ids for walks over the whole tray: open addressing in one
// flat table. Ids are random UUIDs, so mixing their two halves hashes well;
// this is several times quicker than QSet, whose lookups dominate the walks.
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
    }
    void insert(const QUuid &id)
    {
        for (std::size_t i = hash(id) & m_mask;; i = (i + 1) & m_mask) {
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
        for (std::size_t i = hash(id) & m_mask;; i = (i + 1) & m_mask) {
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
};

} // namespace

bool TrayContent::isCurrent(const QUuid &batch) const
{
    return m_tray.index.currentBatchID && *m_tray.index.currentBatchID == batch;
}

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

QList<Batch> TrayContent::shownBatches() const
{
    const QList<Batch> &batches = m_tray.index.batches;
    // Sorting places, not batches: a batch is costly to move and its
    // activity time costly to work out at every comparison.
    struct Entry
    {
        qint64 activity;
        qsizetype place;
    };
    std::vector<Entry> entries;
    entries.reserve(batches.size());
    std::optional<qsizetype> current;
    for (qsizetype i = 0; i < batches.size(); ++i) {
        const Batch &b = batches[i];
        if (!isShown(b))
            continue;
        if (!current && isCurrent(b.id)) {
            current = i;
            continue;
        }
        entries.push_back({b.lastActivity().toMSecsSinceEpoch(), i});
    }
    // Most recent first; between equal times the later place first, which is
    // the stable ascending order reversed.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.activity != b.activity ? a.activity > b.activity : a.place > b.place;
    });
    QList<Batch> shown;
    shown.reserve(qsizetype(entries.size()) + 1);
    if (current)
        shown.append(batches[*current]);
    for (const Entry &e : entries)
        shown.append(batches[e.place]);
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
    QList<QUuid> order;
    qsizetype n = quick.size();
    for (const Batch &b : batches)
        n += b.captureIDs.size();
    order.reserve(n);
    for (const Batch &b : batches) {
        if (isCurrent(b.id)) {
            appendNewestFirst(order, b);
            break;
        }
    }
    order.append(quick);
    for (const Batch &b : batches) {
        if (!isCurrent(b.id))
            appendNewestFirst(order, b);
    }
    return order;
}

QList<QUuid> TrayContent::selectedInOrder(const QSet<QUuid> &selection) const
{
    QList<QUuid> selected;
    if (selection.isEmpty())
        return selected;
    // Walks the display order without making it: the tray may be far larger
    // than the selection.
    selected.reserve(selection.size());
    IdTable wanted(selection.size());
    for (const QUuid &id : selection) {
        if (!m_pending.contains(id))
            wanted.insert(id);
    }
    const auto take = [&](const QUuid &id) {
        if (wanted.contains(id))
            selected.append(id);
    };
    const QList<Batch> batches = shownBatches();
    const auto takeBatch = [&](const Batch &b) {
        for (auto it = b.captureIDs.crbegin(); it != b.captureIDs.crend(); ++it)
            take(*it);
    };
    if (!batches.isEmpty() && isCurrent(batches.first().id))
        takeBatch(batches.first());
    for (const QuickShot &q : m_tray.index.quickShots)
        take(q.id);
    for (const Batch &b : batches) {
        if (!isCurrent(b.id))
            takeBatch(b);
    }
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
