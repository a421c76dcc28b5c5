#include "review/window/reviewview.h"

#include "review/chrome/reviewtoolbar.h"
#include "review/editor/reviewcontroller.h"
#include "review/editor/traylink.h"
#include "review/inspector/reviewinspector.h"
#include "review/window/reviewactions.h"
#include "review/window/reviewcanvas.h"
#include "review/window/reviewlayout.h"
#include "review/window/reviewnavigation.h"
#include "review/window/reviewtoast.h"
#include "ui/mainthread.h"
#include "ui/motion.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QVariantAnimation>
#include <QPainter>

#include <algorithm>

ReviewView::ReviewView(ReviewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    UI_ASSERT_MAIN_THREAD();
    m_canvas = ReviewCanvas::make(controller, this);
    // The inspector's controls keep the keyboard they hold: a hex colour
    // being typed previews at every digit.
    ReviewCanvas::follow(controller, m_canvas, [this] { return m_inspector && m_inspector->holdsKeyboard(); });
    // The tool bar under the inspector: its shadow's room reaches over the
    // panel's edge, and a click there is the panel's.
    m_toolBar = new ReviewToolBar(controller, this);
    connect(m_toolBar, &ReviewToolBar::barHeightChanged, this, &ReviewView::relayout);
    m_inspector = new ReviewInspector(controller, this);
    // Fading it is clear, shifted toward the tool bar and lets the pointer
    // through; once the fade has ended it is hidden, so that it takes no
    // part in painting the backdrop behind it.
    m_inspectorFade = new QVariantAnimation(this);
    m_inspectorFade->setDuration(140);
    m_inspectorFade->setEasingCurve(TimingCurve{{0, 0}, {0.58, 1}, 0}.easing());
    connect(m_inspectorFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_inspectorShown = v.toDouble();
        placeInspector();
    });
    m_inspectorShown = controller.inspectorShown() ? 1 : 0;
    placeInspector();
    m_navigation = new ReviewNavigation(controller, this);
    connect(m_navigation, &ReviewNavigation::sizeChanged, this, &ReviewView::relayout);
    m_actions = new ReviewActions(controller, this);
    connect(m_actions, &ReviewActions::sizeChanged, this, &ReviewView::relayout);
    m_toast = new ReviewToast(controller, this);
    connect(m_toast, &ReviewToast::sizeChanged, this, &ReviewView::relayout);
    connect(&controller, &ReviewController::inspectorShownChanged, this, [this] {
        m_inspectorFade->stop();
        m_inspectorFade->setStartValue(m_inspectorShown);
        m_inspectorFade->setEndValue(m_controller.inspectorShown() ? 1.0 : 0.0);
        Motion::run(m_inspectorFade);
    });
}

void ReviewView::setBackdrop(const QImage &picture)
{
    m_backdrop = picture;
    m_backdropFrame.reset();
    update();
}

void ReviewView::setBackdrop(const QImage &picture, const QRectF &frame)
{
    m_backdrop = picture;
    m_backdropFrame = frame;
    // The window moves as a whole: its children hear nothing of it.
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
    update();
}

bool ReviewView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Move) {
        if (m_backdropFrame)
            update();
        // The panels' rows it covers may differ where it stands now.
        if (coveredBelow() != m_coveredBelow)
            relayout();
    }
    return QWidget::eventFilter(watched, event);
}

double ReviewView::coveredBelow() const
{
    const std::optional<TrayScreen> screen = m_controller.tray().trayScreen();
    if (!screen)
        return 0;
    const double bottom = mapToGlobal(QPoint(0, height())).y();
    return std::max(0.0, bottom - screen->visibleFrame.maxY());
}

QRect ReviewView::contentArea() const
{
    const TrayLink &tray = m_controller.tray();
    const Rect area = ReviewLayout::contentArea(Size{double(width()), double(height())}, tray.reviewHoldEdge(),
                                                tray.layoutEdgeIsHorizontal(), tray.cardExtent());
    return area.toQt().toRect();
}

void ReviewView::relayout()
{
    const TrayLink &tray = m_controller.tray();
    // Heard of as the window moves (it moves as a whole: its children hear
    // nothing of it).
    if (window() != this && !m_watchesWindow) {
        m_watchesWindow = true;
        window()->installEventFilter(this);
    }
    m_coveredBelow = coveredBelow();
    const ReviewLayout::Controls at = ReviewLayout::controls(
        {Size{double(width()), double(height())}, tray.reviewHoldEdge(), tray.layoutEdgeIsHorizontal(),
         tray.cardExtent(), double(m_toolBar->barHeight()), m_coveredBelow});
    if (m_canvas)
        m_canvas->setGeometry(at.content.toQt().toRect());
    // The bar's widget leaves room for its shadow around the surface.
    m_toolBar->resize(m_toolBar->sizeHint());
    const QPointF surface = m_toolBar->surface().topLeft();
    m_toolBar->move((at.toolBar.origin.toQt() - surface).toPoint());
    // The inspector stands in its column as its content and anchor say.
    m_inspector->setMaxHeight(at.inspectorMaxHeight);
    m_inspector->setBarTop(at.barTop);
    m_inspectorPlace = at.inspectorOrigin.toQt();
    m_inspectorShift = at.inspectorHiddenShift;
    placeInspector();
    // The navigation's surface starts (tray right) or ends (tray left) at its edge, 12 from the top;
    // its file name is cut only where the row has no room for it beside the actions.
    m_navigation->setRoom(ReviewLayout::navigationRoom(at, m_actions->surface().width()));
    const QRectF nav = m_navigation->surface();
    const double navX = at.navigationStartsAtEdge ? at.navigationEdge - nav.left()
                                                  : at.navigationEdge - nav.right();
    m_navigation->move(QPointF(navX, at.content.minY() + ReviewLayout::Controls::rowTop - nav.top()).toPoint());
    // The actions end (tray right) or start (tray left) at the tray's side of the row.
    const QRectF acts = m_actions->surface();
    const double actsX = at.actionsEndAtEdge ? at.actionsEdge - acts.right() : at.actionsEdge - acts.left();
    m_actions->move(QPointF(actsX, at.content.minY() + ReviewLayout::Controls::rowTop - acts.top()).toPoint());
    const QRectF card = m_toast->card();
    m_toast->move(QPointF(at.toastCentreX - card.center().x(),
                          at.content.minY() + ReviewLayout::Controls::toastTop - card.top())
                      .toPoint());
}

void ReviewView::paintControlsAhead()
{
    const double dpr = devicePixelRatioF();
    for (QWidget *control : {static_cast<QWidget *>(m_toolBar), static_cast<QWidget *>(m_navigation),
                             static_cast<QWidget *>(m_actions)}) {
        if (control->size().isEmpty())
            continue;
        QImage scratch(control->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        if (scratch.isNull())
            continue;
        scratch.setDevicePixelRatio(dpr);
        scratch.fill(Qt::transparent);
        control->render(&scratch);
    }
    // Laid out only once shown, the zoom button showed nothing above.
    ZoomButton::paintLabelsAhead(dpr);
}

void ReviewView::placeInspector()
{
    m_inspector->setOpacity(m_inspectorShown);
    m_inspector->setColumnOrigin(m_inspectorPlace + QPointF(m_inspectorShift * (1 - m_inspectorShown), 0));
    m_inspector->setAttribute(Qt::WA_TransparentForMouseEvents, m_inspectorShown < 1);
    m_inspector->setVisible(m_inspectorShown > 0);
}

void ReviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ReviewView::paintEvent(QPaintEvent *event)
{
    // Under the picture the canvas paints over all of it (a key typed at a
    // high zoom repaints there alone).
    QRegion region = event->region();
    if (m_canvas && m_canvas->isVisible())
        region -= ReviewCanvas::coveredArea(m_canvas).translated(m_canvas->mapTo(this, QPoint(0, 0)));
    if (region.isEmpty())
        return;
    QPainter p(this);
    p.setClipRegion(region);
    const bool translucent = window()->testAttribute(Qt::WA_TranslucentBackground);
    if (!m_backdrop.isNull() && m_backdropFrame) {
        // Where the window really is: nothing of the display beyond the
        // picture shows.
        const QRectF at = m_backdropFrame->translated(-QPointF(mapToGlobal(QPoint(0, 0))));
        if (!at.contains(QRectF(rect())))
            p.fillRect(rect(), Qt::black);
        p.drawImage(at, m_backdrop);
    } else if (!m_backdrop.isNull()) {
        p.drawImage(rect(), m_backdrop);
    } else if (!translucent) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, backdropOpacity));
}

void ReviewView::mousePressEvent(QMouseEvent *event)
{
    // A press the canvas left over its picture is still the canvas's.
    const bool onPicture =
        m_canvas && ReviewCanvas::isOnPicture(m_canvas, m_canvas->mapFrom(this, event->position()));
    if (event->button() != Qt::LeftButton || onPicture) {
        event->ignore();
        return;
    }
    event->accept();
    m_controller.close();
}
