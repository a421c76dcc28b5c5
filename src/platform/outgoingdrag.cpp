/*
 * Keeps three values in function-local statics, made on first use: the latest drag's data, its
 * listener and the target probe; one function replaces each, and the others read it or call
 * through it.
 */
#include "platform/outgoingdrag.h"

#include <QMimeData>
#include <QPointer>

namespace OutgoingDrag {

namespace {

// The QPointer turns null by itself when the data is deleted, so nothing has to clear it after a
// drag.
QPointer<const QMimeData> &latest()
{
    static QPointer<const QMimeData> data;
    return data;
}

Listener &listener()
{
    static Listener current;
    return current;
}

TargetProbe &probe()
{
    static TargetProbe current;
    return current;
}

} // namespace

void begin(const QMimeData *data)
{
    latest() = data;
}

const QMimeData *data()
{
    return latest().data();
}

void listen(Listener l)
{
    listener() = std::move(l);
}

void noteAsked()
{
    // Works on a copy, so a callback that calls listen() does not destroy the function it runs in.
    if (const auto asked = listener().asked)
        asked();
}

void noteAnswered(bool taken)
{
    if (const auto answered = listener().answered)
        answered(taken);
}

void noteEvent()
{
    if (const auto event = listener().event)
        event();
}

void setTargetProbe(TargetProbe p)
{
    probe() = std::move(p);
}

bool takesDropsAt(QPoint global)
{
    return probe() && probe()(global);
}

} // namespace OutgoingDrag
