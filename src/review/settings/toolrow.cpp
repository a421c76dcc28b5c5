/*
 * Builds one draggable row of the tool list and the narrow preview of the resulting bar. A row
 * decides nothing itself: clicks on its box and drags go to the settings page through setTool(),
 * setDragging() and move(), and showState() puts in the state it is given. During a drag the
 * page's dragging() is the shared state: the source row sets it before the drag starts, the rows
 * entered read it, and both the drop and the end of the drag clear it. The painting code places
 * everything by fixed offsets, some of which repeat sums made elsewhere.
 */
#include "review/settings/toolrow.h"

#include "review/chrome/reviewicon.h"
#include "review/settings/reviewsettingsview.h"
#include "ui/boardicon.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

// A small check box of the kit's look; named by the tool for accessibility.
class ToolCheckBox : public QAbstractButton
{
public:
    explicit ToolCheckBox(QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFixedSize(14, 14);
        setCursor(Qt::PointingHandCursor);
        // Reached with Tab only, so a click on the box does not move the keyboard focus.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1 : 0.5);
        // Half the 1-wide pen falls outside the path, so an inset of 0.5 keeps the whole outline
        // inside the 14 by 14 widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(isChecked() ? Qt::NoPen : QPen(Theme::edge(), 1));
        p.setBrush(isChecked() ? Theme::accent() : QColor::fromRgbF(1, 1, 1, 0.06f));
        p.drawPath(continuousRoundedRect(box, 3.5));
        if (isChecked())
            BoardIcon{BoardGlyph::check, 12, 2}.paint(p, QPointF(1, 1), Theme::foreground());
        if (hasFocus()) {
            // On a checked box (the accent colour) the ring is the foreground's.
            p.setOpacity(1);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(isChecked() ? Theme::foreground() : Theme::accent(), 1.5));
            // The inset is half of the 1.5 pen, which puts the ring's outer edge on the widget's
            // edge.
            p.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3.5));
        }
    }
};

} // namespace

// The icon is sized by the box's width alone and starts at its top left; the height is not used,
// so callers pass a square.
void paintToolIcon(QPainter &p, const QRectF &box, ReviewTool tool, const QColor &color)
{
    ReviewIcon(tool.icon(), box.width(), 1.4).paint(p, box.topLeft(), color);
}

ToolRow::ToolRow(ReviewTool tool, ReviewSettingsView &page, QWidget *parent)
    : QWidget(parent), m_tool(tool), m_page(page)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedWidth(220);
    setAcceptDrops(true);
    setAccessibleName(tool.title());
    m_check = new ToolCheckBox(this);
    // Left margin 4, handle 9 and gap 8 give x = 21; y is (22 - 14) / 2 = 4. paintEvent() counts
    // the same widths again to place the icon, so change both together.
    m_check->move(4 + 9 + 8, (height - 14) / 2);
    m_check->setAccessibleName(tool.title());
    m_check->setEnabled(tool != ReviewTool::select);
    // m_page is a reference and cannot tell whether the page still exists; the guard can, and is
    // asked before each use in the click handler.
    QPointer<ReviewSettingsView> pageGuard(&page);
    // Listens to clicked, not toggled: setChecked() in showState() does not emit clicked, so
    // showing a state never calls back into the page.
    connect(m_check, &QAbstractButton::clicked, this, [this, pageGuard](bool checked) {
        if (pageGuard)
            m_page.setTool(m_tool, checked);
    });
}

bool ToolRow::isChecked() const
{
    return m_check->isChecked();
}

void ToolRow::showState(bool checked, bool dragged)
{
    m_check->setChecked(checked);
    m_dragged = dragged;
    // The row paints the title's colour and the drag highlight itself, so it needs a repaint
    // besides the box's own.
    update();
}

QColor ToolRow::titleColor() const
{
    return isChecked() ? Theme::foreground() : Theme::secondary();
}

void ToolRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_dragged) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
        p.drawPath(continuousRoundedRect(box, 5));
    }
    const qreal mid = box.center().y();
    // The drag handle: three short lines.
    p.setPen(QPen(Theme::tertiary(), 1.2, Qt::SolidLine, Qt::RoundCap));
    for (qreal dy : {-3.0, 0.0, 3.0})
        p.drawLine(QPointF(4 + 1, mid + dy), QPointF(4 + 8, mid + dy));
    // Margin, handle, gap, check box and gap: the icon starts at 43, and the title at 43 + 14 + 8
    // = 65.
    qreal x = 4 + 9 + 8 + 14 + 8;
    paintToolIcon(p, QRectF(x, mid - 7, 14, 14), m_tool, Theme::foreground());
    x += 14 + 8;
    p.setFont(Theme::font(13));
    p.setPen(titleColor());
    const QFontMetricsF metrics(p.font());
    // The point given is the baseline. With mid 11, ascent 12 and descent 4 it is 15, so the text
    // spans 3 to 19, centred on 11.
    p.drawText(QPointF(x, mid + (metrics.ascent() - metrics.descent()) / 2), m_tool.title());
    // QRectF::right() is the true edge (220 here, not 219), so the key's box runs from 200 to 216.
    const QRectF key(box.right() - 4 - 16, mid - 8, 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.1f));
    p.drawPath(continuousRoundedRect(key, 4));
    p.setFont(Theme::font(10, QFont::DemiBold));
    p.setPen(Theme::secondary());
    p.drawText(key, Qt::AlignCenter, m_tool.key());
}

void ToolRow::mousePressEvent(QMouseEvent *event)
{
    // The base handler is not called, since it would ignore the press and the row would not get
    // the moves that follow.
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->position().toPoint();
}

void ToolRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // exec() below runs its own event loop, in which the page may be destroyed. After it only this
    // local guard is used, neither m_page nor any other member.
    QPointer<ReviewSettingsView> page(&m_page);
    // Set before exec(), because the rows read it as soon as the drag enters them.
    m_page.setDragging(m_tool);
    // Not deleted here: Qt disposes of the drag object once the drag is over.
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setText(m_tool.rawValue());
    drag->setMimeData(data);
    drag->setPixmap(grab());
    // The picture is of the whole row, so the press position in the row is also the point of the
    // picture to hold under the cursor.
    drag->setHotSpot(m_pressedAt);
    drag->exec(Qt::MoveAction);
    // However the drag ended, no row is being dragged any more.
    if (page)
        page->setDragging(std::nullopt);
}

// The order changes on entry, not on the drop. While dragging() is empty nothing moves; entering
// the dragged row itself is not filtered out, so move() can get the same tool twice.
void ToolRow::dragEnterEvent(QDragEnterEvent *event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (const auto dragged = m_page.dragging())
        m_page.move(*dragged, m_tool);
}

void ToolRow::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// The order is already settled by now, so only the drag state is cleared. The source row clears it
// again when its exec() returns.
void ToolRow::dropEvent(QDropEvent *event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_page.setDragging(std::nullopt);
}

ToolBarPreview::ToolBarPreview(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolBarPreview::setTools(const QList<ReviewTool> &tools)
{
    if (tools == m_tools)
        return;
    m_tools = tools;
    // The height depends on the number of tools, so the layout has to ask sizeHint() again.
    updateGeometry();
    update();
}

namespace {
// Three tools give 8 + 54 + 12 + 8 = 82. With none, max() keeps the count of gaps at 0 rather than
// -1, giving 16.
qreal barHeight(qsizetype count)
{
    return 8 + count * 18 + std::max<qsizetype>(0, count - 1) * 6 + 8;
}
} // namespace

QSize ToolBarPreview::sizeHint() const
{
    const qreal caption = QFontMetricsF(Theme::font(10)).height();
    // Rounded up so that the caption's last fraction of a point is not cut off.
    return QSize(48, int(std::ceil(barHeight(m_tools.size()) + 4 + caption)));
}

void ToolBarPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal centre = width() / 2.0;
    const QRectF bar(centre - 15, 0, 30, barHeight(m_tools.size()));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.06f));
    p.drawPath(continuousRoundedRect(bar, 9));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 0.5));
    p.drawPath(continuousRoundedRect(bar.adjusted(0.25, 0.25, -0.25, -0.25), 9));
    // The start of 8 and the step of 24 must match barHeight(): three icons start at 8, 32 and 56,
    // and the last slot ends at 74, 8 above the bar's end.
    qreal y = 8;
    for (const ReviewTool &tool : m_tools) {
        // The 20 by 18 slot less these margins is 12 by 12, the square paintToolIcon() expects.
        paintToolIcon(p, QRectF(centre - 10, y, 20, 18).adjusted(4, 3, -4, -3), tool, Theme::foreground());
        y += 18 + 6;
    }
    p.setFont(Theme::font(10));
    p.setPen(Theme::tertiary());
    p.drawText(QRectF(0, bar.bottom() + 4, width(), height() - bar.bottom() - 4), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Preview"));
}
