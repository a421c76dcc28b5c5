/*
 * Filters the platform's window list in two ways, keeping its order: a strict choice of windows a
 * user can pick, and a loose record of where other programs' windows stand.
 */
#include "capture/windowlisting.h"

#include "platform/windowlist.h"

QList<WindowInfo> onScreenWindows(const WindowList &list, const QSet<std::uint32_t> &kept)
{
    return onScreenWindows(list.windows(), kept);
}

QList<WindowInfo> onScreenWindows(const QList<PlatformWindow> &windows, const QSet<std::uint32_t> &kept)
{
    QList<WindowInfo> out;
    for (const PlatformWindow &w : windows) {
        if (!w.isOrdinary)
            continue;
        // With `kept` empty, all of this application's own windows drop out.
        if (w.isOwn && !kept.contains(w.number))
            continue;
        if (!(w.opacity > 0))
            continue;
        if (w.appName.isEmpty())
            continue;
        if (w.frame.isNull() || !w.frame.isFinite())
            continue;
        out.append(WindowInfo{w.appName, w.frame, w.number});
    }
    return out;
}

QList<WindowInfo> otherWindowPlaces(const QList<PlatformWindow> &windows)
{
    QList<WindowInfo> out;
    for (const PlatformWindow &w : windows) {
        // Docks and transparent windows stay in, unlike above, and the blank name keeps names out
        // of comparisons.
        if (!w.isOwn)
            out.append(WindowInfo{QString(), w.frame, w.number});
    }
    return out;
}
