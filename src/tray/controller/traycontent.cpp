#include "tray/controller/traycontent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A quick "certainly not in the set" for walks over the whole tray, where
// most ids met are not selected: two hash bits of one 64-bit word per id, 32
// bits per id in all (8 KB for 2,000 ids, which stays in the first-level
// cache), so that about one id in 200 that is not in the set passes. Ids are
// random UUIDs, so mixing their two halves hashes well. A table of our own
// holding the ids was slower: filling it costs more than the lookups it saves.
class IdFilter
{
public:
    explicit IdFilter(qsizetype count)
    {
        std::size_t words = 1;
        int log = 0;
        while (words * 64 < std::size_t(count) * 32) {
            words *= 2;
            ++log;
        }
        m_words.assign(words, 0);
        m_shift = 64 - log;
    }
    void insert(const QUuid &id)
    {
        const std::uint64_t h = hash(id);
        m_words[word(h)] |= bits(h);
    }
    [[nodiscard]] bool mayContain(const QUuid &id) const
    {
        const std::uint64_t h = hash(id);
        const std::uint64_t b = bits(h);
        return (m_words[word(h)] & b) == b;
    }

private:
    static std::uint64_t hash(const QUuid &id)
    {
        std::uint64_t a, b;
        static_assert(sizeof(QUuid) == 16);
        std::memcpy(&a, &id, 8);
        std::memcpy(&b, reinterpret_cast<const char *>(&id) + 8, 8);
        const std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 31);
    }
    // The word from the top bits (none for a one-word filter), the two bits
    // from the lowest twelve.
    [[nodiscard]] std::size_t word(std::uint64_t h) const { return m_shift == 64 ? 0 : std::size_t(h >> m_shift); }
    static std::uint64_t bits(std::uint64_t h)
    {
        return (std::uint64_t(1) << (h & 63)) | (std::uint64_t(1) << ((h >> 6) & 63));
    }

    std::vector<std::uint64_t> m_words;
    int m_shift = 64;
};

// Each batch's ids lie in a block of their own, so a walk over the batches
// jumps about the heap where the processor cannot guess the next place; it is
// asked for a later batch's ids while the present one is read.
constexpr std::size_t prefetchAhead = 4;

void prefetch(const QList<QUuid> &ids)
{
    const char *p = reinterpret_cast<const char *>(ids.constData());
    const char *end = reinterpret_cast<const char *>(ids.constData() + ids.size());
    for (; p < end; p += 64)
        __builtin_prefetch(p);
}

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
    if (m_pending.isEmpty()) {
        const qsizetype at = out.size();
        out.resize(at + batch.captureIDs.size());
        std::reverse_copy(batch.captureIDs.cbegin(), batch.captureIDs.cend(), out.begin() + at);
        return;
    }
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
    // Asked in index order, where the batches lie one after another, so that
    // the display order below touches only the open ones.
    std::vector<char> isOpenAt(std::size_t(batches.size()));
    for (qsizetype p = 0; p < batches.size(); ++p)
        isOpenAt[std::size_t(p)] = isOpen(batches[p].id, flipped);
    std::vector<const Batch *> open;
    const std::vector<qsizetype> places = shownPlaces();
    open.reserve(places.size());
    for (qsizetype place : places) {
        if (isOpenAt[std::size_t(place)])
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
    // larger than the selection. The walk keeps, in display order, the ids
    // that pass the filter; only then are those asked about in the sets. Asked
    // during the walk, the sets would share the first-level cache with the
    // stream of ids, and a selection twice as large would take more than
    // twice as long.
    IdFilter filter(selection.size());
    for (const QUuid &id : selection)
        filter.insert(id);
    std::vector<QUuid> passed;
    passed.reserve(std::size_t(selection.size()) + std::size_t(selection.size()) / 8);
    const QList<Batch> &batches = m_tray.index.batches;
    const std::vector<qsizetype> places = shownPlaces();
    const auto walk = [&](std::size_t r) {
        if (r + prefetchAhead < places.size())
            prefetch(batches[places[r + prefetchAhead]].captureIDs);
        const QList<QUuid> &ids = batches[places[r]].captureIDs;
        for (auto it = ids.crbegin(); it != ids.crend(); ++it) { // newest first
            if (filter.mayContain(*it))
                passed.push_back(*it);
        }
    };
    std::size_t r = 0;
    if (!places.empty() && isCurrent(batches[places.front()].id))
        walk(r++);
    for (const QuickShot &q : m_tray.index.quickShots) {
        if (filter.mayContain(q.id))
            passed.push_back(q.id);
    }
    for (; r < places.size(); ++r)
        walk(r);

    selected.reserve(qMin(qsizetype(passed.size()), selection.size()));
    for (const QUuid &id : passed) {
        if (selection.contains(id) && !m_pending.contains(id))
            selected.append(id);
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
