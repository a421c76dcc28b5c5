#pragma once

#include "exportfixture.h"

#include <QFile>

namespace dropfixture {

using namespace exportfixture;

// A tray of real captures with spots reported by hand, as a right-docked
// card lists them: the older batch A (a1, a2) folded, its header at the top
// and a tile beside it; the current batch B (b1, b2, b3 filed in that order)
// open below its header, newest first; quick shot q under them, a trash
// button of q's alone and the handle at the bottom.
class DropTest : public ExportTest
{
protected:
    DropTest()
    {
        a1 = file();
        a2 = file();
        b1 = file(1, CaptureDestination::batch(true));
        b2 = file();
        b3 = file();
        q = file(1, CaptureDestination::quickShot());
        batchA = tray().batchContaining(a1)->id;
        batchB = tray().batchContaining(b1)->id;
        reportSpots();
    }

    void reportSpots()
    {
        TrayController &t = tray();
        t.reportSpot(TraySpot::header(batchA), kOwner, Rect(0, 0, 200, 30));
        t.reportSpot(TraySpot::headerName(batchA), kOwner, Rect(0, 0, 100, 30));
        t.reportSpot(TraySpot::batchTile(batchA), kOwner, Rect(210, 0, 40, 40));
        t.reportSpot(TraySpot::header(batchB), kOwner, Rect(0, 40, 200, 30));
        t.reportSpot(TraySpot::batch(batchB), kOwner, Rect(0, 40, 200, 240));
        for (const QUuid &c : {b3, b2, b1})
            t.reportSpot(TraySpot::capture(c), kOwner, cell(c));
        t.reportSpot(TraySpot::capture(q), kOwner, Rect(20, 300, 100, 60));
        t.reportSpot(TraySpot::trash(q), kOwner, Rect(150, 300, 16, 16));
        t.reportSpot(TraySpot::handle(), kOwner, Rect(80, 400, 40, 8));
    }

    // The cells of B, newest first, 70 points apart from y 80; 60 high.
    [[nodiscard]] Rect cell(const QUuid &c) const
    {
        const int row = c == b3 ? 0 : c == b2 ? 1 : 2;
        return Rect(20, 80 + 70.0 * row, 100, 60);
    }
    [[nodiscard]] Point upperHalf(const QUuid &c) const { return {cell(c).midX(), cell(c).minY() + 10}; }
    [[nodiscard]] Point lowerHalf(const QUuid &c) const { return {cell(c).midX(), cell(c).maxY() - 10}; }

    // The batch's captures as stored in "tray.json" on disk.
    [[nodiscard]] QList<QUuid> stored(const QUuid &batch) const
    {
        QFile f(root() + QStringLiteral("/tray.json"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const auto index = TrayIndex::decode(f.readAll());
        if (!index.ok())
            return {};
        const Batch *b = index->batch(batch);
        return b ? b->captureIDs : QList<QUuid>{};
    }

    [[nodiscard]] bool storedEventually(const QUuid &batch, const QList<QUuid> &order)
    {
        return eventually([&] { return stored(batch) == order; });
    }

    static inline const QUuid kOwner = QUuid::createUuid();
    QUuid a1, a2, b1, b2, b3, q;
    QUuid batchA, batchB;
};

} // namespace dropfixture
