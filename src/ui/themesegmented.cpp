/*
 * Lays out, paints and handles input for a row of text segments. segmentRects is the one source of
 * geometry: the size hint, the painting and the mouse hit test all take it from there, so they
 * agree. Input only emits picked; the highlight moves when the owner answers with
 * setSelectedIndex.
 */
#include "ui/themesegmented.h"

#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
QFont segmentFont()
{
    return Theme::font(12, QFont::Medium);
}
} // namespace

ThemeSegmented::ThemeSegmented(const QStringList &titles, qreal segmentHeight, QWidget *parent)
    : QWidget(parent), m_titles(titles), m_segmentHeight(segmentHeight)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void ThemeSegmented::setSelectedIndex(int index)
{
    // Any index outside the titles becomes -1, so m_selected is either -1 or valid for m_titles.
    if (index < 0 || index >= m_titles.size())
        index = -1;
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

QList<QRectF> ThemeSegmented::segmentRects() const
{
    const QFontMetricsF metrics(segmentFont());
    QList<QRectF> rects;
    qreal x = padding;
    for (const QString &title : m_titles) {
        // Widths follow each title: one 30 wide gives a segment of 50 from x = 2 to 52, and the
        // next starts at 54.
        const qreal width = metrics.horizontalAdvance(title) + 2 * textPadding;
        rects << QRectF(x, padding, width, m_segmentHeight);
        x += width + segmentGap;
    }
    return rects;
}

QSize ThemeSegmented::sizeHint() const
{
    const QList<QRectF> rects = segmentRects();
    // The last segment's right edge already includes the left padding, so only the right one is
    // added; without titles just the two paddings remain.
    const qreal width = (rects.isEmpty() ? padding : rects.last().right()) + padding;
    return QSize(int(std::ceil(width)), int(std::ceil(m_segmentHeight + 2 * padding)));
}

void ThemeSegmented::paintEvent(QPaintEvent *)
{
    UI_ASSERT_MAIN_THREAD();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame takes the hinted size, not the widget's current one, to match segmentRects.
    const QRectF frame(QPointF(0, 0), QSizeF(sizeHint()));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
    p.drawPath(continuousRoundedRect(frame, 8));
    p.setFont(segmentFont());
    const QList<QRectF> rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i) {
        const bool selected = i == m_selected;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::foreground());
            p.drawPath(continuousRoundedRect(rects[i], 6));
        }
        p.setPen(selected ? Theme::ink() : Theme::secondary());
        p.drawText(rects[i], Qt::AlignCenter, m_titles[i]);
    }
    // The border inside the edge, over the segments.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.16f), 0.5));
    // A pen is centred on its path, so insetting by half its width (0.25 for 0.5, 0.75 for the
    // focus ring) keeps the whole stroke inside the frame.
    p.drawPath(continuousRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), 8));
    if (hasFocus()) {
        p.setPen(QPen(Theme::accent(), 1.5));
        p.drawPath(continuousRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), 8));
    }
}

void ThemeSegmented::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QList<QRectF> rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i) {
        // A press in the padding or a gap hits no segment and emits nothing; one on the selected
        // segment is still emitted.
        if (rects[i].contains(event->position())) {
            emit picked(i);
            return;
        }
    }
}

void ThemeSegmented::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return QWidget::keyPressEvent(event);
    // Up and Down are taken too, though they change nothing, so they do not pass on to the parent.
    event->accept();
    // Without a selection there is no neighbour to move to.
    if (m_selected < 0)
        return;
    if (key == Qt::Key_Left && m_selected > 0)
        emit picked(m_selected - 1);
    else if (key == Qt::Key_Right && m_selected < m_titles.size() - 1)
        emit picked(m_selected + 1);
}
