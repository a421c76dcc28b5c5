#pragma once

#include "tray/controller/traytypes.h"
#include "tray/views/trayelement.h"
#include "ui/boardicon.h"

#include <QList>
#include <QString>
#include <QUuid>

struct CaptureRecord;
class TrayController;
class TrayScene;

// The quick shots as one foldable group: a header line (the newest one's
// thumbnail while folded, the count, the time until the oldest expires and a
// chevron) and, unfolded, a sideways row of small cells, oldest first. It
// reads everything from the controller; `quickShotsOpen` folds it.
class QuickShotsGroup
{
public:
    static constexpr qreal headerHeight = 36;
    static constexpr qreal headerRadius = 9;
    static constexpr qreal spacing = 9; // between the header's items
    static constexpr qreal thumbWidth = 40;
    static constexpr qreal thumbHeight = 26;
    static constexpr qreal rowTop = 10;
    static constexpr qreal rowBottom = 4;
    static constexpr qreal rowSide = 10;
    static constexpr qreal cellGap = 12;
    // A left or right card narrower than this leaves out "Gone in".
    static constexpr double expiryExtent = 220;

    static inline const QString key = QStringLiteral("quick-shots");
    static inline const QString rowKey = QStringLiteral("quick-shots/row");

    [[nodiscard]] static QString countText(int count);
    [[nodiscard]] static bool showsExpiry(const TrayLayout &layout, double cardExtent);
    // "Gone in N h"; empty without quick shots or where it does not fit.
    [[nodiscard]] static QString expiryText(const TrayController &controller);
    [[nodiscard]] static QString accessibleHint(bool open);
    [[nodiscard]] static BoardGlyph chevronGlyph(bool open)
    {
        return open ? BoardGlyph::chevronDown : BoardGlyph::chevronRight;
    }
    [[nodiscard]] static qreal height(const TrayController &controller);
    [[nodiscard]] static TrayElement make(TrayScene &scene, QPointF topLeft, qreal width);
};

// One quick shot in the unfolded group: its thumbnail and a line of source
// application and time under it.
class QuickShotCell
{
public:
    static constexpr qreal width = 80;
    static constexpr qreal thumbHeight = 52;
    static constexpr qreal radius = 6;
    static constexpr qreal spacing = 5;

    [[nodiscard]] static qreal height();
    [[nodiscard]] static QString key(const QUuid &capture);
    // The source application and the time, each when known.
    [[nodiscard]] static QString infoText(const CaptureRecord *record);
    // The line as the cell draws it: the info text, or where it is wider
    // than the cell as much of it as fits with "…" after it.
    [[nodiscard]] static QString caption(const CaptureRecord *record);
    // What its menu's "Move to current batch" acts on: the selection in
    // display order when the cell is selected, else the cell alone.
    [[nodiscard]] static QList<QUuid> menuTargets(const TrayController &controller, const QUuid &capture);
    [[nodiscard]] static TrayElement make(TrayScene &scene, const QUuid &capture, QPointF topLeft);
};
