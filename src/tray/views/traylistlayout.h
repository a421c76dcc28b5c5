#pragma once

#include "model/capturerecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TrayController;

// Where the full card's list puts each row, from the sections alone (a
// cell's height from its record): the list builds elements only for the rows
// that show. Tops are from the content's top, its 10-point padding included.
//
// Rows are not kept one by one: a section holds its header's height and, when
// open, its batch's cells with their offsets (shared with the cache), so a
// layout costs one step per section and a row is worked out when asked for.
// Row indices run over the whole list, section after section.
struct TrayListLayout
{
    static constexpr qreal topPadding = 10;
    static constexpr qreal cellGap = 14; // above each cell and the empty slot
    static constexpr qreal sectionGap = 12; // after each section

    struct Row
    {
        enum class Kind { block, emptySlot, cell, quickShots };
        Kind kind = Kind::block;
        QUuid id; // the batch of a block or slot; the capture of a cell
        qreal top = 0;
        qreal height = 0;
        int section = 0;
        friend bool operator==(const Row &, const Row &) = default;
    };

    // An open batch's cells, newest first; tops from where the cells start
    // (each below its gap), so they hold wherever the section lies.
    struct Cells
    {
        QList<QUuid> captureIDs; // the batch's list they come from, held: the same data means the same list
        std::vector<QUuid> ids;
        std::vector<qreal> tops;
        std::vector<qreal> heights;
        qreal extent = 0; // the last cell's bottom
        friend bool operator==(const Cells &a, const Cells &b)
        {
            return a.ids == b.ids && a.tops == b.tops && a.heights == b.heights && a.extent == b.extent;
        }
    };

    struct Section
    {
        QString id; // "batch-…" or "quick-shots"
        std::optional<QUuid> batch;
        bool open = false;
        bool dragged = false; // the whole batch is being dragged out
        qreal top = 0;
        qreal bottom = 0; // before the gap after it
        int firstRow = 0;
        int rowCount = 0;
        Row::Kind head = Row::Kind::block; // its first row: the batch's block or the quick shots group
        qreal headHeight = 0;
        bool emptySlot = false; // the empty slot follows the head
        qreal cellsTop = 0;
        std::shared_ptr<const Cells> cells; // open batches only
        // Cells compared by what they hold.
        friend bool operator==(const Section &a, const Section &b);
    };

    // Kept from one layout to the next by its owner: while the records, the
    // captures waiting for discard and the cell width stay the same (the same
    // shared data, so the check costs nothing), a batch whose list of
    // captures is the one seen before takes its cells from here instead of
    // looking up every record again.
    struct Cache
    {
        struct Batch
        {
            QString sectionID;
            std::shared_ptr<const Cells> cells; // none while folded
            quint64 pass = 0; // the last layout that showed the batch
        };
        // Kept in place from one layout to the next (rebuilding the hash would
        // cost more than the rest of a layout); batches no longer shown go.
        QHash<QUuid, Batch> batches;
        quint64 pass = 0;
        QHash<QUuid, CaptureRecord> records;
        QSet<QUuid> pending;
        qreal cellWidth = -1;
    };

    std::vector<Section> sections;
    qreal height = 0; // the content's whole height
    qreal cellWidth = 0; // the width the cells' heights were worked out for
    int shownCount = 0; // the captures the tray shows, folded or not
    QList<QUuid> openQuickShots; // the quick shots shown while their group is open

    // `cache`: none lays out every cell afresh.
    [[nodiscard]] static TrayListLayout make(TrayController &controller, Cache *cache = nullptr);
    [[nodiscard]] int rowCount() const { return sections.empty() ? 0 : sections.back().firstRow + sections.back().rowCount; }
    [[nodiscard]] Row row(int index) const;
    // Every row, in order (for checks: the list itself asks only for a range).
    [[nodiscard]] std::vector<Row> rows() const;
    // Indices of the rows meeting [from, to).
    [[nodiscard]] std::pair<int, int> rowsIn(qreal from, qreal to) const;
    [[nodiscard]] std::optional<Row> cell(const QUuid &capture) const;
    [[nodiscard]] const Section *section(const QString &id) const;
    // The section whose rows reach across `y` (from its top to its bottom).
    [[nodiscard]] const Section *sectionAcross(qreal y) const;
    // The captures the list shows unfolded, in order: the controller's
    // `visibleCaptures` when the layout was made.
    [[nodiscard]] QList<QUuid> visibleCaptures() const;
    // Whether the two layouts show the same captures unfolded in the same
    // order; cells shared between them are not walked again.
    [[nodiscard]] static bool sameVisibleCaptures(const TrayListLayout &a, const TrayListLayout &b);

private:
    [[nodiscard]] Row rowOf(int section, int local) const;
    // The first row ending after `y` (`bottoms`), or starting at or after it.
    [[nodiscard]] int firstPast(qreal y, bool bottoms) const;
};
