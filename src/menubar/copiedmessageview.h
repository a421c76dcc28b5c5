#pragma once

#include "menubar/copiedmessagelayout.h"

#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

// The "Copied" card: a thumbnail of what was copied, a check mark, "Copied"
// and a hint, and optionally a "Review" button. The thumbnail can be dragged
// out as the copied file. It paints its state and reports hover, drags and
// the button; the controller decides what follows.
class CopiedMessageView : public QWidget
{
    Q_OBJECT
public:
    // Runs a drag of `data` showing `image` held at `hotSpot` (points), and
    // returns once it has ended. The default one is QDrag's, which runs its
    // own event loop until the drop, as every Qt drag does.
    using DragRunner = std::function<void(QMimeData *data, const QPixmap &image, QPoint hotSpot)>;

    CopiedMessageView(QImage image, double scale, QUrl fileUrl, bool showsReview, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] bool showsReview() const { return m_showsReview; }
    [[nodiscard]] bool isHovered() const { return m_isHovered; }
    [[nodiscard]] bool isDragging() const { return m_isDragging; }
    [[nodiscard]] bool pictureHovered() const { return m_pictureHovered; }
    [[nodiscard]] bool reviewPressed() const { return m_reviewPressed; }
    [[nodiscard]] QString hint() const;
    [[nodiscard]] CopiedMessageLayout::Geometry geometryNow() const;

    // Whether the window behind can show through (a compositor runs): then
    // the card casts its own shadow, else only the card is drawn.
    void setTranslucent(bool translucent) { m_translucent = translucent; }
    // Repaints, and without translucency cuts the window to the card as it
    // is now (the card narrows while a drag runs).
    void stateChanged();

    // The pointer is at `p` (view points; outside the view means gone).
    void updateHover(QPointF p);

    // The drag image for this capture, drawn at `dpr` device pixels per point.
    [[nodiscard]] QPixmap dragImage(qreal dpr) const;
    void setDragRunner(DragRunner runner) { m_runDrag = std::move(runner); }

    std::function<void()> onReview;
    std::function<void()> onHoverChange;
    std::function<void()> onDragEnded;
    std::function<void()> onPointerLeft;
    // Where the pointer is now, in view points; asked after a drag ends.
    std::function<std::optional<QPointF>()> pointerNow;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void beginDrag();
    void drawThumbnail(QPainter &p, const CopiedMessageLayout::Geometry &g) const;

    const QImage m_image;
    const double m_scale;
    const QUrl m_fileUrl;
    const bool m_showsReview;
    bool m_isHovered = false;
    bool m_isDragging = false;
    bool m_pictureHovered = false;
    bool m_reviewPressed = false;
    bool m_translucent = true;
    std::optional<QPointF> m_downPoint;
    DragRunner m_runDrag;
};
