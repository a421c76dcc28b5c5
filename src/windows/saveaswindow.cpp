/*
 * Builds the window around one SaveAsView and changes its height, at once or by animation. A new
 * height enters through fitHeight, which records the target and leaves the resizing to
 * applyHeight, called once or for each animation step. Key presses and background presses that
 * reach the window become calls on the controller or a system move.
 */
#include "windows/saveaswindow.h"

#include "capture/overlaycontroller.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "windows/saveascontroller.h"
#include "windows/saveasview.h"

#include <QKeyEvent>
#include <qcoro/qcorotask.h>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

SaveAsWindow::SaveAsWindow(SaveAsController &controller, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint)
    , m_controller(controller)
{
    setWindowTitle(QStringLiteral("Save as"));
    setProperty(capturableProperty, true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::window());
    setPalette(palette);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SaveAsView(controller, this);
    layout->addWidget(m_view);
    const int height = SaveAsController::windowHeight(1, false);
    m_targetHeight = height;
    setFixedSize(SaveAsController::windowWidth, height);
}

SaveAsWindow::~SaveAsWindow() = default;

void SaveAsWindow::fitHeight(int height)
{
    // A running animation would go on writing its own heights over the new one, so it stops first.
    // The QPointer is null once an animation has deleted itself.
    if (m_animation)
        m_animation->stop();
    m_targetHeight = height;
    if (!isVisible() || !Motion::isAllowed()) {
        applyHeight(height);
        return;
    }
    auto *animation = new MotionAnimation(this);
    animation->setCurve(Motion::place());
    // Starts from the height on screen, not from the old target: stopped at 240 on its way to 300,
    // a call for 200 runs from 240 to 200.
    animation->setStartValue(this->height());
    animation->setEndValue(height);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyHeight(value.toInt()); });
    m_animation = animation;
    animation->run(QAbstractAnimation::DeleteWhenStopped);
}

void SaveAsWindow::applyHeight(int height)
{
    const QPoint topLeft = geometry().topLeft();
    setFixedSize(SaveAsController::windowWidth, height);
    setGeometry(QRect(topLeft, QSize(SaveAsController::windowWidth, height)));
}

void SaveAsWindow::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter carries KeypadModifier, which must not count as a held key.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && !held) {
        m_controller.close();
        return;
    }
    // A QWidget window has no default button: Return presses Save here (the
    // name field leaves Return to its window).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !held) {
        // Return is consumed even with nothing planned, so it does not travel on to a parent.
        if (!m_controller.plan().isEmpty())
            (void)m_controller.save();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SaveAsWindow::mousePressEvent(QMouseEvent *event)
{
    // Dragged by its background as well as by its title bar.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
