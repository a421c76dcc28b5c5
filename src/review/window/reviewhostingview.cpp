#include "review/window/reviewhostingview.h"

#include "platform/keytable.h"
#include "review/editor/reviewcontroller.h"
#include "review/inspector/reviewinspector.h"
#include "review/window/reviewtooltips.h"
#include "review/window/reviewview.h"
#include "ui/mainthread.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QWindow>

ReviewHostingView::ReviewHostingView(ReviewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller)
{
    UI_ASSERT_MAIN_THREAD();
    setAcceptDrops(true);
    // Keys reach the review through its window's filter whatever holds the
    // focus. Taking the focus on a click, as this view (the ancestor of the
    // chrome and the inspector) would with a focus policy, would take the
    // keyboard from the canvas or from a text typed in place.
    setFocusPolicy(Qt::NoFocus);
    m_view = new ReviewView(controller, this);
    new ReviewToolTips(this);
}

void ReviewHostingView::watchKeys()
{
    QWindow *native = window()->windowHandle();
    if (native == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = native;
    if (native)
        native->installEventFilter(this);
}

bool ReviewHostingView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_watched || !m_controller)
        return QWidget::eventFilter(watched, event);
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Alt) {
        // Then it goes on to the focused widget as well.
        m_controller->optionKeyChanged(event->type() == QEvent::KeyPress);
        return false;
    }
    if (event->type() != QEvent::KeyPress || KeyTable::isModifierKey(key->key()) || focusedControlTakes(*key))
        return false;
    return m_controller->handleKey(*key);
}

bool ReviewHostingView::focusedControlTakes(const QKeyEvent &key) const
{
    // A control of the inspector that holds the keyboard (the colour
    // picker's square, say) is asked first, as Qt asks a focused widget
    // before a shortcut: it answers for the keys it uses itself.
    ReviewInspector *inspector = m_view->inspector();
    if (!inspector || !inspector->holdsKeyboard())
        return false;
    QWidget *focus = window()->focusWidget();
    QKeyEvent ask(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                  key.nativeModifiers(), key.text(), key.isAutoRepeat(), key.count());
    ask.ignore();
    QCoreApplication::sendEvent(focus, &ask);
    return ask.isAccepted();
}

void ReviewHostingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
}

void ReviewHostingView::layoutNow()
{
    m_view->setGeometry(rect());
    m_view->relayout();
}

QWidget *ReviewHostingView::canvas() const
{
    return m_controller ? m_controller->canvasView() : nullptr;
}

template<typename Event>
void ReviewHostingView::forward(Event *event)
{
    QWidget *target = canvas();
    // A canvas that takes no drops hands them back up to this view.
    if (!target || m_forwarding) {
        event->ignore();
        return;
    }
    const QScopedValueRollback forwarding(m_forwarding, true);
    const QPoint at = target->mapFrom(this, event->position()).toPoint();
    Event passed(at, event->possibleActions(), event->mimeData(), event->buttons(), event->modifiers());
    passed.setDropAction(event->dropAction());
    QCoreApplication::sendEvent(target, &passed);
    event->setDropAction(passed.dropAction());
    event->setAccepted(passed.isAccepted());
}

void ReviewHostingView::dragEnterEvent(QDragEnterEvent *event)
{
    forward(event);
}

void ReviewHostingView::dragMoveEvent(QDragMoveEvent *event)
{
    forward(event);
}

void ReviewHostingView::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (QWidget *target = canvas(); target && !m_forwarding) {
        const QScopedValueRollback forwarding(m_forwarding, true);
        QDragLeaveEvent passed;
        QCoreApplication::sendEvent(target, &passed);
    }
    event->accept();
}

void ReviewHostingView::dropEvent(QDropEvent *event)
{
    forward(event);
}
