/*
 * Shows the crop buttons and the zoom button, and sends their clicks back to the controller. The
 * controller's signals lead to the two refresh() methods: the zoom button takes its new label and
 * size first, then the panel sizes itself from its children's size hints. That resize in turn runs
 * resizeEvent(), which places the children. sizeHint() and resizeEvent() have to count the same
 * widths in the same way.
 */
#include "review/window/reviewactions.h"

#include "review/chrome/reviewpalette.h"
#include "review/chrome/rvbutton.h"
#include "review/editor/reviewcontroller.h"
#include "ui/materialwidget.h"
#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Measuring, painting and painting ahead all take the font from here, so that widths and prepared
// letters fit what is drawn.
QFont zoomFont()
{
    return Theme::font(12);
}

} // namespace

QList<PopupMenu::Item> ZoomMenu::items(ReviewController &controller)
{
    // The actions run later, from an open menu, when the controller may be gone; each one checks
    // this guard first.
    QPointer<ReviewController> c(&controller);
    // Wraps a controller method without arguments as a menu action; the guard and the method
    // pointer are copied into it, so it outlives this call.
    const auto run = [c](void (ReviewController::*op)()) {
        return [c, op] {
            if (c)
                (c.data()->*op)();
        };
    };
    return {PopupMenu::Item::action(QStringLiteral("Fit"), run(&ReviewController::zoomToFit), true, false,
                                    QStringLiteral("0"), Qt::ControlModifier),
            PopupMenu::Item::action(
                QStringLiteral("Actual size (100 %)"),
                [c] {
                    // A plain assignment: the view centre stays, and zoom 1 already tells nobody.
                    if (c)
                        c->setZoom(1.0);
                },
                true, false, QStringLiteral("1"), Qt::ControlModifier),
            PopupMenu::Item::separator(),
            PopupMenu::Item::action(QStringLiteral("Zoom in"), run(&ReviewController::zoomIn), true, false,
                                    QStringLiteral("+"), Qt::ControlModifier),
            PopupMenu::Item::action(QStringLiteral("Zoom out"), run(&ReviewController::zoomOut), true, false,
                                    QStringLiteral("-"), Qt::ControlModifier)};
}

QPointer<QMenu> ZoomMenu::show(ReviewController &controller, const QRect &button)
{
    // QRect::bottom() is the last row inside, hence the + 1. A button at top 100 and 30 high has
    // bottom() 129, and the menu opens at 134.
    return PopupMenu::show(items(controller), QPoint(button.left(), button.bottom() + 1 + 4));
}

ZoomButton::ZoomButton(ReviewController &controller, QWidget *parent)
    : QAbstractButton(parent), m_controller(controller)
{
    // A click on the button leaves the keyboard where it is, for instance with the canvas.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Zoom"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_menu = ZoomMenu::show(m_controller, QRect(mapToGlobal(QPoint(0, 0)), size()));
    });
    connect(&controller, &ReviewController::zoomChanged, this, &ZoomButton::refresh);
    connect(&controller, &ReviewController::fitZoomChanged, this, &ZoomButton::refresh);
    refresh();
}

void ZoomButton::refresh()
{
    // The text comes first: the accessible name and sizeHint() both read it back.
    setText(m_controller.zoomLabel());
    setAccessibleName(QStringLiteral("Zoom, ") + text());
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize ZoomButton::sizeHint() const
{
    // Rounded up, so a label 60.3 wide gives 80.3 and a button of 81, never one narrower than its
    // text.
    return {int(std::ceil(MonoDigits::width(text(), zoomFont()) + 2 * padding)), buttonHeight};
}

// Clicks in the cut-off corners do not count. The radius of 8 must stay that of the shape in
// paintEvent().
bool ZoomButton::hitButton(const QPoint &pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    return shape.contains(pos);
}

void ZoomButton::paintLabelsAhead(double devicePixelRatio)
{
    const QFont font = zoomFont();
    const QString label = QStringLiteral("Fit (0123456789 %)");
    const QFontMetricsF m(font);
    // The size is in device pixels, with one more each way against rounding down: 100 by 15 at
    // ratio 1.5 becomes 151 by 24.
    QImage scratch((QSizeF(MonoDigits::width(label, font), m.height()) * devicePixelRatio).toSize() + QSize(1, 1),
                   QImage::Format_ARGB32_Premultiplied);
    // Without an image only the preparation is skipped; paintEvent() does not depend on it.
    if (scratch.isNull())
        return;
    // From here the painter works in logical units, as it does on the widget.
    scratch.setDevicePixelRatio(devicePixelRatio);
    scratch.fill(Qt::transparent);
    QPainter p(&scratch);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(reviewPrimary());
    MonoDigits::draw(p, QPointF(0, m.ascent()), label, font);
}

void ZoomButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, reviewFill());
    const QFont font = zoomFont();
    const QFontMetricsF m(font);
    p.setPen(reviewPrimary());
    // The y is the baseline: height 30, ascent 12 and descent 4 give 19, so the text spans 7 to
    // 23, centred in the button.
    MonoDigits::draw(p, QPointF(padding, (height() + m.ascent() - m.descent()) / 2.0), text(), font);
}

ReviewActions::ReviewActions(ReviewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    m_panel = new MaterialWidget(MaterialBackground{ThemeMaterial::panel(), 14, true}, this);
    m_cancel = new RVButton(QStringLiteral("Cancel"), RVButtonStyle{false, false}, m_panel);
    m_cancel->setHint(QStringLiteral("esc"), reviewTertiary());
    m_crop = new RVButton(QStringLiteral("Crop"), RVButtonStyle{true, false}, m_panel);
    m_crop->setHint(QStringLiteral("↩"), reviewHint());
    // Made before this widget connects to the same zoom signals: Qt calls slots in the order of
    // connection, so the button already has its new label when refresh() measures it.
    m_zoom = new ZoomButton(controller, m_panel);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_controller.finishCrop(false); });
    connect(m_crop, &QAbstractButton::clicked, this, [this] { m_controller.finishCrop(true); });
    connect(&controller, &ReviewController::toolChanged, this, &ReviewActions::refresh);
    connect(&controller, &ReviewController::zoomChanged, this, &ReviewActions::refresh);
    connect(&controller, &ReviewController::fitZoomChanged, this, &ReviewActions::refresh);
    refresh();
}

QRectF ReviewActions::surface() const
{
    return QRectF(rect()).marginsRemoved(m_panel->background().shadowInsets());
}

QSize ReviewActions::sizeHint() const
{
    const QMarginsF room = m_panel->background().shadowInsets();
    // A zoom button 80 wide gives 6 + 80 + 6 = 92. While cropping, buttons of 70 and 60 add 70 + 6
    // + 60 + 6, giving 234, before the shadow's room.
    int w = padding + m_zoom->sizeHint().width() + padding;
    if (m_controller.tool() == ReviewTool::crop)
        w += m_cancel->sizeHint().width() + spacing + m_crop->sizeHint().width() + spacing;
    return {int(std::ceil(w + room.left() + room.right())), int(std::ceil(panelHeight + room.top() + room.bottom()))};
}

void ReviewActions::refresh()
{
    const bool cropping = m_controller.tool() == ReviewTool::crop;
    m_cancel->setVisible(cropping);
    m_crop->setVisible(cropping);
    updateGeometry();
    // A changed size brings resizeEvent(), which places the buttons. sizeChanged is emitted below
    // even when the size stays the same.
    resize(sizeHint());
    emit sizeChanged();
}

void ReviewActions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panel gets its geometry first, because its surface is read next. It fills this widget
    // from (0, 0), so positions are the same in both.
    m_panel->setGeometry(rect());
    const QRectF s = m_panel->surface();
    int x = int(s.left()) + padding;
    // Puts a widget at x, centred in the panel's height (a 30 high button sits 7 below the
    // surface's top), and moves x on past it.
    const auto place = [&](QWidget *w) {
        const QSize size = w->sizeHint();
        w->setGeometry(x, int(s.top() + (panelHeight - size.height()) / 2.0), size.width(), size.height());
        x += size.width() + spacing;
    };
    // Asks the tool, as sizeHint() does, and not isVisible(), which is false for the buttons while
    // the panel itself is hidden.
    if (m_controller.tool() == ReviewTool::crop) {
        place(m_cancel);
        place(m_crop);
    }
    place(m_zoom);
}
