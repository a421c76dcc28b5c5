/*
 * Draws the planned files of a save as rows inside a scrolling box. Both classes read the
 * controller afresh on each paint and keep no copy of names or captures, so after a plan change
 * the frame's refresh has to run: it sets its own height, then has the rows set theirs. The rows
 * are registered with the host as holder of the thumbnails they ask for while painting, and let go
 * of them when hidden or destroyed.
 */
#include "windows/saveasfilelist.h"

#include "ui/buttons.h"
#include "ui/capturethumb.h"
#include "ui/monodigits.h"
#include "ui/theme.h"
#include "windows/saveascontroller.h"
#include "windows/saveashost.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {
constexpr qreal kThumbWidth = 40;
constexpr qreal kThumbHeight = 26;
constexpr qreal kGap = 10;
constexpr qreal kTagPadding = 7;
constexpr qreal kTagHeight = 20;
const QString kTag = QStringLiteral("Replaces");
} // namespace

SaveAsFileRows::SaveAsFileRows(SaveAsController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_host(&controller.host())
{
    // A thumbnail that was not ready at the last paint is picked up by this repaint; qOverload<>
    // selects the update() without arguments.
    connect(&controller.host(), &SaveAsHost::thumbnailsChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

SaveAsFileRows::~SaveAsFileRows()
{
    if (m_host)
        m_host->releaseThumbnails(this);
}

// The next paint after showing again asks the host for the thumbnails anew, so letting go here
// loses nothing but the cached images.
void SaveAsFileRows::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_host)
        m_host->releaseThumbnails(this);
}

qsizetype SaveAsFileRows::rowCount() const
{
    // The shorter list counts, so at(i) in paintEvent stays in range for both even while ids and
    // plan differ in length between two updates.
    return std::min(m_controller.ids().size(), m_controller.plan().files.size());
}

void SaveAsFileRows::refresh()
{
    setFixedHeight(int(2 * verticalPadding + rowHeight * rowCount()));
    update();
}

void SaveAsFileRows::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont nameFont = Theme::font(13);
    const QFont tagFont = Theme::font(11, QFont::Medium);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF tagMetrics(tagFont);
    const qreal left = horizontalPadding;
    const qreal right = width() - horizontalPadding;
    // Only the rows in the part to paint: the list may hold hundreds.
    const QRect dirty = event->rect();
    // Integer division turns pixels into rows: a dirty part from y 100 to 199 gives (100 - 6) / 34
    // = 2 and (199 - 6) / 34 = 5, so rows 2 to 5 are painted. Without rows, last is -1 and the
    // loop does not run.
    const qsizetype first = std::max<qsizetype>(0, (dirty.top() - verticalPadding) / rowHeight);
    const qsizetype last = std::min<qsizetype>(rowCount() - 1, (dirty.bottom() - verticalPadding) / rowHeight);
    for (qsizetype i = first; i <= last; ++i) {
        const SaveAsPlan::File &file = m_controller.plan().files.at(i);
        const qreal top = verticalPadding + rowHeight * qreal(i);
        const qreal mid = top + rowHeight / 2.0;

        const QRectF thumbFrame(left, mid - kThumbHeight / 2, kThumbWidth, kThumbHeight);
        const std::optional<QImage> thumb = m_controller.host().thumbnail(
            m_controller.ids().at(i), CaptureThumb::Use{thumbFrame.size(), true, devicePixelRatioF()}, this);
        CaptureThumb::paint(p, thumbFrame, 4, thumb ? &*thumb : nullptr, true);

        qreal nameRight = right;
        if (file.replaces) {
            const qreal tagWidth = tagMetrics.horizontalAdvance(kTag) + 2 * kTagPadding;
            const QRectF tag(right - tagWidth, mid - kTagHeight / 2, tagWidth, kTagHeight);
            QColor fill = Theme::warning();
            fill.setAlphaF(0.16f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPath(continuousRoundedRect(tag, 5));
            p.setFont(tagFont);
            p.setPen(Theme::tagText());
            p.drawText(tag, Qt::AlignCenter, kTag);
            // The tag takes its room from the name, which now ends 10 points before it.
            nameRight = tag.left() - kGap;
        }

        const qreal nameLeft = left + kThumbWidth + kGap;
        // Shortened in the middle so that the number and extension stay.
        const QString shown = nameMetrics.elidedText(file.name, Qt::ElideMiddle,
                                                     std::max<qreal>(0, nameRight - nameLeft - 4));
        p.setPen(Theme::foreground());
        // This baseline centres the text on the row: ascent above it and descent below it reach
        // equally far from mid.
        MonoDigits::draw(p, QPointF(nameLeft, mid + (nameMetrics.ascent() - nameMetrics.descent()) / 2), shown,
                         nameFont);
    }
}

SaveAsFileList::SaveAsFileList(SaveAsController &controller, QWidget *parent)
    : QScrollArea(parent), m_controller(controller)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // setWidget hands the rows to the viewport. Being resizable they take its width, while their
    // fixed height decides how far the list scrolls.
    m_rows = new SaveAsFileRows(controller, this);
    setWidget(m_rows);
    // QScrollArea fills its widget's background, which makes Qt take the rows
    // as opaque and repaint them alone, over what they showed before. The
    // rows draw no background: the box under them is painted with each
    // repaint, over the window's colour.
    m_rows->setAutoFillBackground(false);
    refresh();
}

int SaveAsFileList::listHeight(qsizetype files)
{
    // No files still get the height of one row, 34 + 12 = 46; three give 114, and six or more stay
    // at 216 and scroll.
    return int(SaveAsFileRows::rowHeight * std::clamp<qsizetype>(files, 1, 6) + 2 * SaveAsFileRows::verticalPadding);
}

void SaveAsFileList::refresh()
{
    setFixedHeight(listHeight(m_controller.plan().files.size()));
    m_rows->refresh();
}

void SaveAsFileList::paintEvent(QPaintEvent *event)
{
    {
        // A scroll area receives its viewport's paint events, so the painter opens on the
        // viewport. The block ends it before the base class handles the event.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(viewport()->rect());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 56)); // black at 22 %
        p.drawPath(continuousRoundedRect(frame, 9));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 20), 0.5)); // white at 8 %
        p.drawPath(continuousRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), 9));
        if (hasFocus())
            paintFocusRing(p, frame, 9);
    }
    QScrollArea::paintEvent(event);
}

void SaveAsFileList::focusInEvent(QFocusEvent *event)
{
    QScrollArea::focusInEvent(event);
    // The focus ring is painted on the viewport, so that is what needs the repaint.
    viewport()->update();
}

void SaveAsFileList::focusOutEvent(QFocusEvent *event)
{
    QScrollArea::focusOutEvent(event);
    viewport()->update();
}
