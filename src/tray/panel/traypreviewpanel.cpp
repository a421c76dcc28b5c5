/*
 * Places, masks and paints a click-through window that holds one capture's preview. show() works
 * out the card's frame in global points and keeps it with the capture; the window's geometry, the
 * mask and later paints all follow from that state. Painting asks the controller for the record
 * and the thumbnail again, naming this panel as the holder, and hiding or destroying the panel
 * releases them.
 */
#include "tray/panel/traypreviewpanel.h"

#include "app/appmodel.h"
#include "menubar/copiedmessage.h"
#include "platform/displays.h"
#include "platform/platform.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/clickthrough.h"
#include "tray/views/traypreview.h"
#include "ui/mainthread.h"
#include "ui/material.h"

#include <QPainter>
#include <QRegion>

#include <cmath>

TrayPreviewPanel::TrayPreviewPanel(TrayController &controller)
    : QWidget(nullptr, kClickThroughWindowFlags)
    , m_controller(&controller)
{
    UI_ASSERT_MAIN_THREAD();
    setUpClickThroughWindow(this, QStringLiteral("Preview"));
    setFocusPolicy(Qt::NoFocus);
    // The thumbnail may be made after the preview shows.
    connect(&controller, &TrayController::thumbnailsChanged, this, [this] {
        if (isVisible())
            update();
    });
}

TrayPreviewPanel::~TrayPreviewPanel()
{
    // The controller may go first; the QPointer is then null and the release is skipped.
    if (m_controller)
        m_controller->releaseThumbnails(this);
}

void TrayPreviewPanel::show(const QUuid &capture, const QRectF &anchor, const QRectF &card)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_controller)
        return;
    m_capture = capture;
    const std::optional<CaptureRecord> record = m_controller->record(capture);
    const QSizeF size = TrayPreview::size(record);
    const QMarginsF insets = TrayPreview::shadowInsets();

    const Displays &displays = m_controller->model().platform().displays();
    const QRectF visible = TrayPreview::visibleArea(displays.displays(), displays.mainDisplay(), card);
    m_preview = QRectF(TrayPreview::place(size, anchor, card, visible), size);

    // The window is whole points; the card keeps its place inside it.
    const QRectF window = m_preview.marginsAdded(insets);
    // Both edges are rounded outward, not just the width: a span from 10.6 to 50.5 becomes 10 to
    // 51, 41 wide, where its width rounded up to 40 would end at 50 and cut the edge.
    const QRect frame(int(std::floor(window.left())), int(std::floor(window.top())),
                      int(std::ceil(window.right()) - std::floor(window.left())),
                      int(std::ceil(window.bottom()) - std::floor(window.top())));
    setGeometry(frame);

    m_shadow = CopiedMessageController::compositing();
    if (!m_shadow) {
        // Without a compositor the see-through room would show black.
        const QRectF local = m_preview.translated(-QPointF(frame.topLeft()));
        const MaterialBackground shape{ThemeMaterial::preview(), TrayPreview::cornerRadius, false};
        setMask(QRegion(shape.shape(local).toFillPolygon().toPolygon()));
    } else if (!mask().isEmpty()) {
        // A mask stays on the widget from one show to the next, so one set without a compositor
        // has to go or it would cut off the shadow.
        clearMask();
    }
    if (!isVisible())
        QWidget::show();
    raise();
    // With the window already up and its frame unchanged, a new capture would otherwise cause no
    // repaint.
    update();
}

void TrayPreviewPanel::paintEvent(QPaintEvent *)
{
    if (!m_controller)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const std::optional<CaptureRecord> record = m_controller->record(m_capture);
    // Each paint draws the one thumbnail: it is all the preview holds.
    m_controller->beginThumbnailPass(this);
    const CaptureThumb::Use use{QSizeF(TrayPreview::imageWidth, TrayPreview::imageHeight(record)), false,
                                devicePixelRatioF()};
    const std::optional<QImage> thumbnail = m_controller->thumbnail(m_capture, use, this);
    m_controller->endThumbnailPass(this);
    const QRectF local = m_preview.translated(-QPointF(geometry().topLeft()));
    // Null stands for a thumbnail not made yet; thumbnailsChanged brings another paint later.
    TrayPreview::paint(p, local, record, thumbnail ? &*thumbnail : nullptr, m_shadow);
}

void TrayPreviewPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_controller)
        m_controller->releaseThumbnails(this);
}
