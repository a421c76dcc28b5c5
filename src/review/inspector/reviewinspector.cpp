#include "review/inspector/reviewinspector.h"

#include "app/appmodel.h"
#include "app/appsettings.h"
#include "review/editor/reviewcontroller.h"
#include "review/inspector/inspectorpanel.h"
#include "ui/mainthread.h"
#include "ui/materialwidget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The heads-up panel material with a fill dense enough that the rows read
// over busy content behind them.
MaterialBackground panelMaterial()
{
    ThemeMaterial material = ThemeMaterial::panel();
    material.fill.setAlphaF(0.96f);
    return MaterialBackground{material, 14, true};
}

// The drawn panel: its enter and leave are the inspector's hover.
class HoverFrame : public QWidget
{
public:
    HoverFrame(ReviewController &controller, QWidget *parent) : QWidget(parent), m_controller(controller) {}

protected:
    void enterEvent(QEnterEvent *) override { m_controller.hoverInspector(true); }
    void leaveEvent(QEvent *) override { m_controller.hoverInspector(false); }

private:
    ReviewController &m_controller;
};

} // namespace

ReviewInspector::ReviewInspector(ReviewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    UI_ASSERT_MAIN_THREAD();
    setAttribute(Qt::WA_TranslucentBackground);
    m_effect = new PanelEffect(panelMaterial(), this);
    setGraphicsEffect(m_effect);
    // The shadow is the effect's, drawn outside the widget.
    MaterialBackground surface = panelMaterial();
    surface.drawsShadow = false;
    m_material = new MaterialWidget(surface, this);
    m_frame = new HoverFrame(controller, m_material);
    auto *fill = new QVBoxLayout(m_frame);
    fill->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_frame);
    // A click on a control must leave the keyboard where it is (a text typed
    // in place keeps it); a scroll area takes it on a click by default.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    fill->addWidget(m_scroll);
    m_panel = new InspectorPanel(controller, m_scroll);
    m_scroll->setWidget(m_panel);
    // After setWidget, which fills the widget's background: the material is
    // the panel's fill, and nothing in it may count as opaque to the view
    // behind (which would leave its own backdrop unpainted there).
    m_panel->setAutoFillBackground(false);
    m_panel->installEventFilter(this);
    m_panel->rebuilt = [this] { measure(); };

    connect(&controller, &ReviewController::inspectorAnchorChanged, this, &ReviewInspector::place);
    connect(&controller, &ReviewController::inspectorMotionChanged, this, &ReviewInspector::place);
    connect(&controller.model().settings(), &AppSettings::reviewToolBarChanged, this, &ReviewInspector::place);
    measure();
    resize(sizeHint());
}

ReviewInspector::~ReviewInspector()
{
    disconnect(&m_controller, nullptr, this, nullptr);
    disconnect(&m_controller.model().settings(), nullptr, this, nullptr);
    m_panel->removeEventFilter(this);
    m_panel->rebuilt = nullptr;
}

void ReviewInspector::setMaxHeight(qreal maxHeight)
{
    m_maxHeight = maxHeight;
    updateGeometry();
    place();
}

void ReviewInspector::setBarTop(qreal barTop)
{
    m_barTop = barTop;
    place();
}

void ReviewInspector::setColumnOrigin(QPointF origin)
{
    if (origin == m_columnOrigin)
        return;
    m_columnOrigin = origin;
    place();
}

void ReviewInspector::setOpacity(qreal opacity) { m_effect->setOpacity(opacity); }

qreal ReviewInspector::opacity() const { return m_effect->opacity(); }

void ReviewInspector::setContentHeight(qreal height)
{
    if (height == m_contentHeight)
        return;
    m_contentHeight = height;
    place();
}

void ReviewInspector::measure() { setContentHeight(m_panel->contentHeight()); }

InspectorPlacement::Frame ReviewInspector::frame() const
{
    const QList<ReviewTool> bar = m_controller.barTools();
    qreal offset = InspectorPlacement::anchorOffset(m_controller.inspectorAnchor(), bar);
    if (const std::optional<ReviewTool> &from = m_controller.inspectorAnchorFrom())
        offset = InspectorPlacement::slidOffset(InspectorPlacement::anchorOffset(from, bar), offset,
                                                m_controller.inspectorMotion());
    return InspectorPlacement::frame(m_maxHeight, m_barTop, m_contentHeight, offset);
}

bool ReviewInspector::holdsKeyboard() const
{
    const QWidget *focus = window()->focusWidget();
    return focus && focus->isVisible() && m_panel->isAncestorOf(focus);
}

QMargins ReviewInspector::outsets()
{
    const QMarginsF m = panelMaterial().shadowInsets();
    return {int(std::ceil(m.left())), int(std::ceil(m.top())), int(std::ceil(m.right())), int(std::ceil(m.bottom()))};
}

QSize ReviewInspector::sizeHint() const
{
    return {int(InspectorPlacement::width), int(std::round(frame().height))};
}

bool ReviewInspector::eventFilter(QObject *watched, QEvent *event)
{
    // Height for width, after each change of the content's layout.
    if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        measure();
    return QWidget::eventFilter(watched, event);
}

void ReviewInspector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ReviewInspector::mousePressEvent(QMouseEvent *event)
{
    // A press between the controls is still on the panel, not on what lies
    // behind it (the review's backdrop closes the review).
    event->accept();
}

void ReviewInspector::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

void ReviewInspector::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

void ReviewInspector::place()
{
    const InspectorPlacement::Frame f = frame();
    const QRect panel(QPointF(m_columnOrigin.x(), m_columnOrigin.y() + f.topPadding).toPoint(),
                      QSize(int(InspectorPlacement::width), int(std::round(f.height))));
    if (geometry() != panel)
        setGeometry(panel);
    m_material->setGeometry(rect());
    m_frame->setGeometry(rect());
    m_scroll->setVerticalScrollBarPolicy(frame().scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!frame().scrolls)
        m_scroll->verticalScrollBar()->setValue(0);
}
