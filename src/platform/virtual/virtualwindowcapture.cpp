/*
 * Plays window capture from memory: grabs answer with pictures stored by setWindowShot unless a
 * failure is set, and hiding only counts and logs. The window list is held by reference and read
 * anew on each hide, so it must outlive this object. takeFocus, activate, focusRoot and
 * setKeyboard share one remembered keyboard owner.
 */
#include "platform/virtual/virtualwindowcapture.h"

#include "platform/virtual/virtualplatform.h"

#include <QGuiApplication>
#include <QWindow>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace {

QString entry(const char *what, QList<std::uint32_t> numbers)
{
    // Sorts its own copy; the caller's order stays.
    std::sort(numbers.begin(), numbers.end());
    QString s = QString::fromLatin1(what);
    for (std::uint32_t n : numbers)
        s += u' ' + QString::number(n);
    return s;
}

} // namespace

VirtualWindowCapture::VirtualWindowCapture(const VirtualWindowList &windows) : m_windows(windows) {}

bool VirtualWindowCapture::takeFocus(std::uint32_t number, std::uint32_t inputTime)
{
    const QList<QWindow *> windows = QGuiApplication::allWindows();
    // handle() is tested first because winId() would create a missing native window.
    const auto own = std::find_if(windows.begin(), windows.end(),
                                  [number](QWindow *w) { return w->handle() && w->winId() == number; });
    // A number matching no QWindow here is accepted.
    if (own != windows.end() && !(*own)->isExposed())
        return false;
    m_focusTaken.append(number);
    m_focusTimes.append(inputTime);
    m_keyboard = number;
    return true;
}

QCoro::Task<WindowShotResult> VirtualWindowCapture::grabWindow(std::uint32_t number, bool includeShadow)
{
    // Counted before the failure check, so failed grabs count too.
    ++m_grabs;
    m_lastShadow = includeShadow;
    if (m_failure)
        co_return Failure(*m_failure);
    const auto it = m_shots.constFind(number);
    if (it == m_shots.constEnd())
        co_return Failure(GrabFailure{GrabError::Failed, QStringLiteral("no window %1").arg(number)});
    co_return *it;
}

QCoro::Task<QList<std::uint32_t>> VirtualWindowCapture::hideOwnWindows(const QSet<std::uint32_t> &kept)
{
    QList<std::uint32_t> taken;
    for (const PlatformWindow &w : m_windows.windows()) {
        if (w.isOwn && !kept.contains(w.number)) {
            taken.append(w.number);
            // Two overlapping hides make this 2, and the window leaves hidden() only after the
            // second show.
            ++m_hidden[w.number];
        }
    }
    m_log.append(entry("hide", taken));
    co_return taken;
}

void VirtualWindowCapture::showOwnWindows(const QList<std::uint32_t> &numbers)
{
    for (std::uint32_t n : numbers) {
        const auto it = m_hidden.find(n);
        // Numbers not hidden are skipped here, yet still logged below.
        if (it != m_hidden.end() && --*it <= 0)
            m_hidden.erase(it);
    }
    m_log.append(entry("show", numbers));
}

void VirtualWindowCapture::setWindowShot(std::uint32_t number, const QImage &image, double scale)
{
    QImage copy = image;
    // Detaches the copy, so the caller's image keeps its ratio.
    copy.setDevicePixelRatio(scale);
    m_shots.insert(number, WindowShot{copy, scale});
}

QSet<std::uint32_t> VirtualWindowCapture::hidden() const
{
    QSet<std::uint32_t> s;
    for (auto it = m_hidden.begin(); it != m_hidden.end(); ++it)
        s.insert(it.key());
    return s;
}
