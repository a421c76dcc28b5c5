#pragma once

#include "model/capturerecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class TrayController;

// Where the full card's list puts each row, from the sections alone (a
// cell's height from its record): the list builds elements only for the rows
// that show. Tops are from the content's top, its 10-point padding included.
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
    struct Section
    {
        QString id; // "batch-…" or "quick-shots"
        std::optional<QUuid> batch;
        bool open = false;
        bool dragged = false; // the whole batch is being dragged out
        qreal top = 0;
        qreal bottom = 0; // before the gap after it
        int firstRow = 0;
        friend bool operator==(const Section &, const Section &) = default;
    };

    // The cells of the batches laid out before, kept from one layout to the
    // next by its owner: while the records, the captures waiting for discard
    // and the cell width stay the same (the same shared data, so the check
    // costs nothing), a batch whose list of captures is the one seen before
    // takes its cells from here instead of looking up every record again.
    struct Cache
    {
        struct Cells
        {
            QList<QUuid> captureIDs; // held: the same data means the same list
            std::vector<std::pair<QUuid, qreal>> cells; // newest first, with heights
        };
        QHash<QUuid, Cells> batches;
        QHash<QUuid, CaptureRecord> records;
        QSet<QUuid> pending;
        qreal cellWidth = -1;
    };

    std::vector<Row> rows;
    std::vector<Section> sections;
    qreal height = 0; // the content's whole height

    // `cache`: none lays out every cell afresh.
    [[nodiscard]] static TrayListLayout make(TrayController &controller, qreal columnWidth, Cache *cache = nullptr);
    // Indices of the rows meeting [from, to).
    [[nodiscard]] std::pair<int, int> rowsIn(qreal from, qreal to) const;
    [[nodiscard]] const Row *cell(const QUuid &capture) const;
    [[nodiscard]] const Section *section(const QString &id) const;
};
