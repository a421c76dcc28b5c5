#include "tray/controller/releasehold.h"

#include "platform/outgoingdrag.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QWindow>

namespace {

Q_LOGGING_CATEGORY(lcReleaseHold, "tobrinel.tray.drag", QtInfoMsg)

} // namespace

ReleaseHold::ReleaseHold()
{
    m_wait.setSingleShot(true);
    m_wait.setInterval(answerWaitMs);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        qCInfo(lcReleaseHold) << "no answer from the drop target; the release goes on";
        letGo();
    });
    QCoreApplication::instance()->installEventFilter(this);
}

ReleaseHold::~ReleaseHold()
{
    finish();
}

void ReleaseHold::dragStarts(QWindow *window)
{
    m_phase = Phase::dragging;
    m_window = window;
    QPointer<ReleaseHold> self(this);
    OutgoingDrag::listen({[self] {
                              if (self)
                                  self->m_asked = true;
                          },
                          [self](bool taken) {
                              if (!self)
                                  return;
                              // Told before Qt reads the answer: acted on after.
                              QMetaObject::invokeMethod(
                                  self.data(),
                                  [self, taken] {
                                      if (self)
                                          self->answered(taken);
                                  },
                                  Qt::QueuedConnection);
                          },
                          [self] {
                              if (self)
                                  self->goFirst();
                          }});
    // Whichever comes first inside the drag's own event loop: the window
    // system's first event there, or this.
    QMetaObject::invokeMethod(this, [this] { goFirst(); }, Qt::QueuedConnection);
}

void ReleaseHold::goFirst()
{
    if (m_phase != Phase::dragging || m_first)
        return;
    m_first = true;
    // Qt's drag filters the application's events from the start of its
    // loop: this filter goes before it from now on.
    QCoreApplication::instance()->removeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
    if (m_window)
        announce(spot());
    else
        m_announced = true;
}

void ReleaseHold::finish()
{
    if (m_phase == Phase::done)
        return;
    m_phase = Phase::done;
    m_wait.stop();
    OutgoingDrag::listen({});
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_release && m_releaseTo)
        QCoreApplication::postEvent(m_releaseTo, m_release.release());
    m_release.reset();
}

QPoint ReleaseHold::spot() const
{
    return m_release ? m_release->globalPosition().toPoint() : QCursor::pos();
}

void ReleaseHold::announce(QPoint global)
{
    if (!m_window)
        return;
    const QPointF local = m_window->mapFromGlobal(QPointF(global));
    auto *move = new QMouseEvent(QEvent::MouseMove, local, local, QPointF(global), Qt::NoButton, Qt::LeftButton,
                                 QGuiApplication::keyboardModifiers());
    m_ownMove = move;
    QCoreApplication::postEvent(m_window, move);
}

void ReleaseHold::answered(bool taken)
{
    if (m_phase != Phase::dragging)
        return;
    m_awaiting = false;
    if (!taken && m_asked && !m_toldAgain) {
        // It decided before it had read the data: it decides again now.
        m_toldAgain = true;
        m_asked = false;
        qCInfo(lcReleaseHold) << "the drop target refused before it read the drag's data; the position goes again";
        announce(spot());
        if (m_release)
            m_wait.start();
        return;
    }
    if (m_release)
        letGo();
}

void ReleaseHold::letGo()
{
    m_wait.stop();
    if (!m_release)
        return;
    QObject *to = m_releaseTo ? m_releaseTo.data() : static_cast<QObject *>(m_window.data());
    if (!to) {
        m_release.reset();
        return;
    }
    m_ownRelease = m_release.get();
    QCoreApplication::postEvent(to, m_release.release());
}

bool ReleaseHold::eventFilter(QObject *watched, QEvent *event)
{
    // Each pointer event comes to a window first, then to its widget.
    if (!watched->isWindowType())
        return false;
    const QEvent::Type type = event->type();
    const bool pointer = type == QEvent::MouseMove || type == QEvent::MouseButtonPress
        || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
    if (!pointer)
        return false;
    if (m_phase == Phase::writing) {
        // The press began the drag: the rest of it belongs to the drag too.
        if (type == QEvent::MouseButtonRelease && !m_release) {
            m_release.reset(static_cast<QMouseEvent *>(event)->clone());
            m_releaseTo = watched;
        }
        return true;
    }
    if (m_phase != Phase::dragging)
        return false;
    if (type == QEvent::MouseMove) {
        const bool own = event == m_ownMove;
        // A move of the hand's may go to another target, which may ask.
        if (!own)
            m_toldAgain = false;
        else
            m_ownMove = nullptr;
        m_awaiting = true;
        if (own && !m_announced) {
            m_announced = true;
            // A release kept until the drag knew where it was let go: Qt
            // takes this move first, then the release.
            if (m_release) {
                if (OutgoingDrag::takesDropsAt(spot()))
                    m_wait.start();
                else
                    letGo();
            }
        }
        return false;
    }
    if (type != QEvent::MouseButtonRelease)
        return false;
    if (event == m_ownRelease) {
        m_ownRelease = nullptr;
        return false;
    }
    if (m_release)
        return true;
    const auto *release = static_cast<QMouseEvent *>(event);
    if (!m_announced) {
        // Before the drag was told where the pointer is: it is told where
        // this release was let go first.
        m_release.reset(release->clone());
        m_releaseTo = watched;
        if (!m_first)
            goFirst();
        else
            announce(spot());
        return true;
    }
    if (!m_awaiting || !OutgoingDrag::takesDropsAt(release->globalPosition().toPoint()))
        return false;
    qCInfo(lcReleaseHold) << "released before the drop target answered; the release waits for the answer";
    m_release.reset(release->clone());
    m_releaseTo = watched;
    m_wait.start();
    return true;
}
