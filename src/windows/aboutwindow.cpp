#include "windows/aboutwindow.h"

#include "capture/overlaycontroller.h"
#include "ui/windowplacement.h"
#include "windows/aboutview.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

AboutWindow::AboutWindow(Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // The title is hidden on the other desktop; here the window manager's
    // title bar shows the name instead of leaving it empty.
    setWindowTitle(AboutView::nameText());
    setProperty(capturableProperty, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new AboutView(clock, this);
    layout->addWidget(m_view);
    setFixedSize(m_view->size());
}

bool AboutWindow::isCloseShortcut(const QKeyEvent &event)
{
    return isCloseWindowShortcut(event);
}

void AboutWindow::center()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = frameMarginsOf(this);
    QRect frame = geometry().marginsAdded(margins);
    frame.moveCenter(area.center());
    setGeometry(frame.marginsRemoved(margins));
}

void AboutWindow::keyPressEvent(QKeyEvent *event)
{
    if (isCloseWindowKey(*event)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AboutWindow::mousePressEvent(QMouseEvent *event)
{
    // The window moves when dragged by its background, not only by its title bar.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AboutWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closing();
}
