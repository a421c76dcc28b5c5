/*
 * Keeps live instances in construction order, so current() falls back to an earlier one when the
 * newest dies.
 */
#include "platform/windowframes.h"

QList<WindowFrames *> WindowFrames::s_live;

WindowFrames::WindowFrames(Displays &displays) : m_displays(displays)
{
    s_live.append(this);
}

WindowFrames::~WindowFrames()
{
    s_live.removeOne(this);
}

WindowFrames *WindowFrames::current()
{
    return s_live.isEmpty() ? nullptr : s_live.last();
}
