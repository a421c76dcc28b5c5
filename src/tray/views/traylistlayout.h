#pragma once

#include <QList>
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
    };

    std::vector<Row> rows;
    std::vector<Section> sections;
    qreal height = 0; // the content's whole height

    [[nodiscard]] static TrayListLayout make(TrayController &controller, qreal columnWidth);
    // Indices of the rows meeting [from, to).
    [[nodiscard]] std::pair<int, int> rowsIn(qreal from, qreal to) const;
    [[nodiscard]] const Row *cell(const QUuid &capture) const;
    [[nodiscard]] const Section *section(const QString &id) const;
};
