/*
 * Looks for broken invariants in TrayIndex by running long random sequences of its operations, 300
 * seeds of 80 steps. step() changes the index and broken() then inspects it from outside, so a
 * fault shows up right after the operation that caused it. Beside the index the driver keeps
 * m_dates, which serves both as the dates that merges, moves and splits ask for and as the record
 * of captures expected to exist. Merge, move and insert leave their undo record in one shared
 * slot, which a later step may use.
 */
#include "model/trayindex.h"
#include "trayfixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <variant>

using namespace trayfixtures;

namespace {

// Drives an index through random sequences of every operation, the way the
// tray uses them: only the latest merge or move can be undone, and any other
// change may happen between an operation and its undo.
class RandomTray
{
public:
    // A seed replays the same sequence only with the same compiler and standard library: the
    // standard fixes neither the algorithm of uniform_int_distribution nor the order in which the
    // pick() calls inside one argument list run.
    explicit RandomTray(unsigned seed) : m_rng(seed) {}

    // Runs one operation; returns its name for the failure message.
    std::string step()
    {
        // Time moves by 0 to 400 s, so gaps fall on both sides of the 60 and 300 used below, and
        // two operations may share one instant.
        m_now += pick(0, 400);
        // Eighteen equally likely values: filing takes three of them (0 to 2), undo two (16 and
        // 17, through default), and the other operations one each.
        switch (pick(0, 17)) {
        case 0:
        case 1:
        case 2: {
            // Numbers are not reused, even after a deletion, so a capture that wrongly comes back
            // cannot be mistaken for a new one.
            const int n = ++m_nextCapture;
            // The batch has to be asked for first, because appendCapture() files the capture under
            // the identifier returned here.
            const QUuid b = m_index.batchForNewCapture(at(m_now), pick(0, 2) ? 300 : 60, pick(0, 5) == 0,
                                                       pick(0, 6) == 0);
            m_index.appendCapture(uuid(n), at(m_now), b);
            m_dates.insert(uuid(n), at(m_now));
            return "file";
        }
        case 3: {
            const int n = ++m_nextCapture;
            m_index.quickShots.append(QuickShot{uuid(n), at(m_now)});
            m_dates.insert(uuid(n), at(m_now));
            return "quick shot";
        }
        case 4: {
            // A set, because anyCapture() may draw the same capture twice; three draws can end in
            // a single deletion.
            QSet<QUuid> gone;
            for (int i = pick(1, 3); i > 0; --i) {
                if (auto c = anyCapture())
                    gone.insert(*c);
            }
            // The index and m_dates must lose the same captures, or broken() would report a
            // difference at the end of this step.
            m_index.removeCaptures(gone);
            for (const QUuid &c : std::as_const(gone))
                m_dates.remove(c);
            return "delete";
        }
        case 5:
            m_index.startBatch(pick(0, 1) ? std::optional<QString>(QStringLiteral(" New ")) : std::nullopt,
                               at(m_now));
            return "start";
        case 6:
            m_index.endCurrentBatch(at(m_now));
            return "end";
        case 7:
            m_index.renameBatch(anyBatch(), pick(0, 1) ? QStringLiteral("  ") : QStringLiteral("Name"));
            return "rename";
        case 8:
            m_index.continueBatch(anyBatch(), at(m_now));
            return "continue";
        case 9:
            m_index.restoreCurrentBatch(anyBatch());
            return "restore";
        case 10: {
            // anyBatch() may return an identifier that names nothing, hence the null check. An
            // empty batch is passed over as well, since pick(0, -1) is not a valid range.
            const QUuid b = anyBatch();
            const Batch *batch = m_index.batch(b);
            if (batch && !batch->captureIDs.isEmpty())
                m_index.splitBatch(b, batch->captureIDs.at(pick(0, int(batch->captureIDs.size()) - 1)), m_dates);
            return "split";
        }
        case 11: {
            // The identifiers are collected before the call, so that the loop does not walk
            // quickShots while the operation changes it.
            QList<QUuid> shots;
            for (const QuickShot &s : std::as_const(m_index.quickShots)) {
                if (pick(0, 1))
                    shots.append(s.id);
            }
            m_index.moveQuickShotsToCurrentBatch(shots, at(m_now));
            return "quick shots to current";
        }
        case 12: {
            m_index.removeCaptures(toSet(m_index.expiredQuickShots(at(m_now))));
            return "expire";
        }
        case 13:
            // The slot is overwritten only on success. A refused merge leaves the earlier record
            // in place, and a later undo may still use it.
            if (auto r = m_index.mergeBatch(anyBatch(), anyBatch(), m_dates))
                m_undo = *r;
            return "merge";
        case 14:
            if (auto r = m_index.moveCaptures(someCaptures(), anyBatch(), m_dates))
                m_undo = *r;
            return "move";
        case 15: {
            std::optional<QUuid> before;
            // Three times in four a capture is named as the insertion point, which may itself be
            // among those being inserted; otherwise there is none.
            if (pick(0, 3))
                before = anyCapture();
            if (auto r = m_index.insertCaptures(someCaptures(), anyBatch(), before, m_dates))
                m_undo = *r;
            return "insert";
        }
        default:
            // With an empty slot neither branch runs and the step does nothing. Operations made
            // since the record was taken are not rolled back first, so the undo meets an index
            // that may have changed.
            if (auto *merge = std::get_if<MergeRecord>(&m_undo))
                m_index.undoMerge(*merge);
            else if (auto *move = std::get_if<MoveRecord>(&m_undo))
                m_index.undoMove(*move, m_dates);
            // Clearing the slot keeps a record from being undone twice.
            m_undo = std::monostate{};
            return "undo";
        }
    }

    // Empty when every invariant holds.
    [[nodiscard]] std::string broken() const
    {
        // All faults are gathered into one text instead of stopping at the first, since one bad
        // operation often breaks several rules.
        std::ostringstream out;
        const QList<QUuid> all = m_index.allCaptureIDs();
        const QSet<QUuid> unique = toSet(all);
        if (unique.size() != all.size())
            out << "a capture stands in two places; ";
        QSet<QUuid> alive;
        for (auto it = m_dates.cbegin(); it != m_dates.cend(); ++it)
            alive.insert(it.key());
        // Compares the sets themselves, because one capture lost and another invented would leave
        // the counts equal. The counts are printed only as a hint.
        if (unique != alive)
            out << "captures lost or invented (" << unique.size() << " vs " << alive.size() << "); ";
        QSet<QUuid> ids;
        for (const Batch &b : m_index.batches) {
            if (ids.contains(b.id))
                out << "batch identifier twice; ";
            ids.insert(b.id);
            const bool isCurrent = m_index.currentBatchID == b.id;
            // Only batches the user started may carry an end date.
            if (b.endedAt && !b.startedByUser)
                out << "automatic batch ended; ";
            // An empty batch may stay only while it is both current and user-started, so
            // operations that take out the last capture have to remove other batches.
            if (b.captureIDs.isEmpty() && !(isCurrent && b.startedByUser))
                out << "empty batch that is not the user-started current one; ";
        }
        if (m_index.currentBatchID && !ids.contains(*m_index.currentBatchID))
            out << "current batch names no batch; ";
        return out.str();
    }

private:
    static QSet<QUuid> toSet(const QList<QUuid> &l) { return QSet<QUuid>(l.cbegin(), l.cend()); }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    // Sometimes an identifier that names nothing, as the operations must allow.
    QUuid anyBatch()
    {
        // About one call in 13 gives an unknown identifier, and so does an index without batches.
        // 999'999 is out of reach of the capture counter, which grows by at most one per step.
        if (m_index.batches.isEmpty() || pick(0, 12) == 0)
            return uuid(999'999);
        return m_index.batches.at(pick(0, int(m_index.batches.size()) - 1)).id;
    }

    std::optional<QUuid> anyCapture()
    {
        const QList<QUuid> all = m_index.allCaptureIDs();
        if (all.isEmpty())
            return std::nullopt;
        return all.at(pick(0, int(all.size()) - 1));
    }

    // Returns one to four distinct captures in random order, fewer when draws repeat and none when
    // the index is empty. One time in nine an identifier that names nothing is added.
    QList<QUuid> someCaptures()
    {
        QList<QUuid> out;
        for (int i = pick(1, 4); i > 0; --i) {
            if (auto c = anyCapture(); c && !out.contains(*c))
                out.append(*c);
        }
        if (pick(0, 8) == 0)
            out.append(uuid(888'888));
        return out;
    }

    std::mt19937 m_rng;
    TrayIndex m_index;
    CaptureDates m_dates;
    std::variant<std::monostate, MergeRecord, MoveRecord> m_undo;
    // Seconds, passed to at() to make the date of an operation.
    double m_now = 0;
    int m_nextCapture = 0;
};

} // namespace

TEST(TrayIndexRandom, InvariantsHoldThroughMergesMovesSplitsAndUndos)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        RandomTray tray(seed);
        std::string trail;
        for (int i = 0; i < 80; ++i) {
            trail += tray.step() + ", ";
            const std::string broken = tray.broken();
            // Stops at the first fault, so the last name in the trail is the operation that broke
            // the index.
            ASSERT_TRUE(broken.empty()) << "seed " << seed << " step " << i << ": " << broken << "\nafter "
                                        << trail;
        }
    }
}
