/*
 * Probes for a tray host at once and, failing that, a second time from a clock callback whose
 * answer is final.
 */
#include "menubar/trayhostwatch.h"

#include <QPointer>

TrayHostWatch::TrayHostWatch(Clock &clock, Probe isAvailable, QObject *parent)
    : QObject(parent), m_clock(clock), m_isAvailable(std::move(isAvailable))
{
}

TrayHostWatch::~TrayHostWatch() { m_check.cancel(); }

void TrayHostWatch::start()
{
    // A repeated start drops the earlier wait, leaving at most one check pending.
    m_check.cancel();
    if (m_isAvailable()) {
        emit settled(true);
        return;
    }
    QPointer<TrayHostWatch> self(this);
    m_check = m_clock.schedule(grace, [self] {
        if (self)
            emit self->settled(self->m_isAvailable());
    });
}
