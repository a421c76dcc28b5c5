#include "review/inspector/reviewinspector.h"

#include "app/appmodel.h"
#include "app/appsettings.h"
#include "review/editor/reviewcontroller.h"
#include "review/inspector/inspectorpanel.h"
#include "ui/mainthread.h"
#include "ui/materialwidget.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

MaterialBackground panelMaterial() { return MaterialBackground{ThemeMaterial::panel(), 14, true}; }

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
    m_material = new MaterialWidget(panelMaterial(), this);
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
    m_panel->setAutoFillBackground(false);
    m_scroll->setWidget(m_panel);
    m_panel->installEventFilter(this);
    m_panel->rebuilt = [this] { measure(); };

    connect(&controller, &ReviewController::inspectorAnchorChanged, this, &ReviewInspector::place);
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
    const qreal offset = InspectorPlacement::anchorOffset(m_controller.inspectorAnchor(), m_controller.barTools());
    return InspectorPlacement::frame(m_maxHeight, m_barTop, m_contentHeight, offset);
}

QMargins ReviewInspector::outsets()
{
    const QMarginsF m = panelMaterial().shadowInsets();
    return {int(std::ceil(m.left())), int(std::ceil(m.top())), int(std::ceil(m.right())), int(std::ceil(m.bottom()))};
}

QRect ReviewInspector::panelRect() const
{
    const InspectorPlacement::Frame f = frame();
    const QMargins o = outsets();
    return QRect(o.left(), o.top() + int(std::round(f.topPadding)), int(InspectorPlacement::width),
                 int(std::round(f.height)));
}

QSize ReviewInspector::sizeHint() const
{
    const QMargins o = outsets();
    return {int(InspectorPlacement::width) + o.left() + o.right(),
            int(std::ceil(std::max(m_maxHeight, InspectorPlacement::minimumHeight))) + o.top() + o.bottom()};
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

void ReviewInspector::place()
{
    const QRect panel = panelRect();
    m_material->setGeometry(panel.marginsAdded(outsets()));
    m_frame->setGeometry(QRect(outsets().left(), outsets().top(), panel.width(), panel.height()));
    m_scroll->setVerticalScrollBarPolicy(frame().scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!frame().scrolls)
        m_scroll->verticalScrollBar()->setValue(0);
}
