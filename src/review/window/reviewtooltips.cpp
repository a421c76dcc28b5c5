#include "review/window/reviewtooltips.h"

#include "review/chrome/reviewpalette.h"
#include "review/chrome/toolbarbuttons.h"

#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

namespace {

// QToolTip shows its tip this far right of and below the point it is given.
const QPoint tipOffset(2, 16);
// The gap left between a tool button's top and the tip above it.
constexpr int gap = 4;

} // namespace

ReviewToolTips::ReviewToolTips(QWidget *host) : QObject(host), m_host(host)
{
    qApp->installEventFilter(this);
}

ReviewToolTips::~ReviewToolTips()
{
    qApp->removeEventFilter(this);
}

QPalette ReviewToolTips::palette()
{
    QPalette p = QToolTip::palette();
    p.setColor(QPalette::ToolTipBase, reviewToastFill());
    p.setColor(QPalette::ToolTipText, reviewPrimary());
    p.setColor(QPalette::Window, reviewToastFill());
    p.setColor(QPalette::WindowText, reviewPrimary());
    return p;
}

QPoint ReviewToolTips::tipPoint(const QWidget *widget, QPoint pointer, const QString &text)
{
    if (!dynamic_cast<const ToolButton *>(widget))
        return pointer;
    // A tool button's tip stands above the button: the inspector opens
    // beside the button from its top down, its header where a tip below the
    // pointer would fall.
    const int margin = 1 + widget->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, widget);
    const QFontMetrics metrics(QToolTip::font());
    const int lines = int(text.count(u'\n')) + 1;
    const int height = lines * metrics.height() + 2 * margin;
    const QPoint top = widget->mapToGlobal(QPoint(0, 0));
    return QPoint(top.x(), top.y() - gap - height) - tipOffset;
}

bool ReviewToolTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != m_host->window() || widget->toolTip().isEmpty())
        return false;
    const auto *help = static_cast<QHelpEvent *>(event);
    // A new tip takes the palette QToolTip holds at that moment, a shown one
    // that is reused keeps its own; setting QToolTip's palette back for the
    // rest of the application also sets the shown tip's.
    const QPalette desktop = QToolTip::palette();
    const QPalette review = palette();
    QToolTip::setPalette(review);
    QToolTip::showText(tipPoint(widget, help->globalPos(), widget->toolTip()), widget->toolTip(), widget, QRect(),
                       widget->toolTipDuration());
    QToolTip::setPalette(desktop);
    for (QWidget *tip : QApplication::topLevelWidgets())
        if (tip->windowType() == Qt::ToolTip && tip->isVisible())
            tip->setPalette(review);
    return true;
}
