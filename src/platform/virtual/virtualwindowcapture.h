#pragma once

#include "platform/windowcapture.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

class VirtualWindowList;

// Window pictures a test puts in, and a record of which of the application's
// own windows (the window list's `isOwn` ones) were taken off the screen.
class VirtualWindowCapture final : public WindowCapture
{
public:
    explicit VirtualWindowCapture(const VirtualWindowList &windows);

    QCoro::Task<WindowShotResult> grabWindow(std::uint32_t number, bool includeShadow) override;
    QCoro::Task<QList<std::uint32_t>> hideOwnWindows(const QSet<std::uint32_t> &kept) override;
    void showOwnWindows(const QList<std::uint32_t> &numbers) override;
    void keepNoCopyOf(std::uint32_t number) override { m_noCopy.insert(number); }
    void setInputRegion(std::uint32_t number, const std::optional<QRect> &region) override
    {
        m_inputRegions.insert(number, region);
    }
    bool mapUnseen(std::uint32_t number, const std::function<void()> &place = {}) override
    {
        if (!m_canMapUnseen)
            return false;
        if (place)
            place();
        m_unseenLog.append(QStringLiteral("map %1").arg(number));
        m_mappedUnseen.insert(number);
        if (m_onMapUnseen)
            m_onMapUnseen(number);
        return true;
    }
    void unmapUnseen(std::uint32_t number) override
    {
        if (m_mappedUnseen.remove(number))
            m_unseenLog.append(QStringLiteral("unmap %1").arg(number));
    }
    void focusRoot() override
    {
        ++m_rootFocus;
        m_keyboard.reset();
    }
    void setOnEveryDesktop(std::uint32_t number) override { m_everyDesktop.insert(number); }
    void setKeepAbove(std::uint32_t number, bool above) override { m_keepAbove.insert(number, above); }
    void keepOffTaskbar(std::uint32_t number) override { m_offTaskbar.insert(number); }
    bool activate(std::uint32_t number) override
    {
        m_activated.append(number);
        m_keyboard = number;
        return true;
    }
    [[nodiscard]] bool hasKeyboard(std::uint32_t number) override { return m_keyboard == number; }
    // A window manager that follows a window's own raise: nothing to ask.
    bool raiseFrame(std::uint32_t) override { return false; }
    // Refused, as X refuses it, for a window that is not on the screen: one
    // of the application's windows not exposed yet (or no more).
    bool takeFocus(std::uint32_t number, std::uint32_t inputTime) override;
    // Windows that set the input focus themselves, in order, and the input
    // time each was stamped with; refused requests are left out.
    [[nodiscard]] const QList<std::uint32_t> &focusTaken() const { return m_focusTaken; }
    [[nodiscard]] const QList<std::uint32_t> &focusTimes() const { return m_focusTimes; }
    void keepFocusThroughGrab(bool on) override { m_focusThroughGrab = on; }
    [[nodiscard]] bool keepsFocusThroughGrab() const { return m_focusThroughGrab; }
    // Another window took the keyboard (none: the root).
    void setKeyboard(std::optional<std::uint32_t> number) { m_keyboard = number; }

    // What a grab of that window gives; a window without one is not found.
    void setWindowShot(std::uint32_t number, const QImage &image, double scale = 1);
    // Every window grab fails so (none to let them succeed again).
    void setGrabFailure(std::optional<GrabFailure> failure) { m_failure = std::move(failure); }

    [[nodiscard]] int grabCount() const { return m_grabs; }
    // The include-shadow flag of the last window grab.
    [[nodiscard]] std::optional<bool> lastIncludeShadow() const { return m_lastShadow; }
    // Windows off the screen now.
    [[nodiscard]] QSet<std::uint32_t> hidden() const;
    // "hide 3 4" and "show 3 4" in the order asked, numbers ascending.
    [[nodiscard]] const QStringList &log() const { return m_log; }
    // Windows told to keepNoCopyOf.
    [[nodiscard]] const QSet<std::uint32_t> &keptNoCopy() const { return m_noCopy; }
    // The input region last set on a window: absent when never set, none for
    // the whole window.
    [[nodiscard]] std::optional<std::optional<QRect>> inputRegion(std::uint32_t number) const
    {
        if (!m_inputRegions.contains(number))
            return std::nullopt;
        return m_inputRegions.value(number);
    }
    [[nodiscard]] int rootFocusCount() const { return m_rootFocus; }
    // Whether mapUnseen succeeds (as on a server with Composite and no
    // compositing manager); "map N" and "unmap N" as asked, and the windows
    // mapped so now.
    void setCanMapUnseen(bool can) { m_canMapUnseen = can; }
    // Run as a window is mapped unseen (after it is).
    void setOnMapUnseen(std::function<void(std::uint32_t)> action) { m_onMapUnseen = std::move(action); }
    [[nodiscard]] const QStringList &unseenLog() const { return m_unseenLog; }
    [[nodiscard]] const QSet<std::uint32_t> &mappedUnseen() const { return m_mappedUnseen; }
    // Windows told to stay on every desktop.
    [[nodiscard]] const QSet<std::uint32_t> &onEveryDesktop() const { return m_everyDesktop; }
    // Windows told to keep off task bars.
    [[nodiscard]] const QSet<std::uint32_t> &offTaskbar() const { return m_offTaskbar; }
    // Windows asked to be activated, in order.
    [[nodiscard]] const QList<std::uint32_t> &activated() const { return m_activated; }
    // The keep-above state last asked for a window: absent when never asked.
    [[nodiscard]] std::optional<bool> keepAbove(std::uint32_t number) const
    {
        if (!m_keepAbove.contains(number))
            return std::nullopt;
        return m_keepAbove.value(number);
    }

private:
    const VirtualWindowList &m_windows;
    QHash<std::uint32_t, WindowShot> m_shots;
    std::optional<GrabFailure> m_failure;
    int m_grabs = 0;
    std::optional<bool> m_lastShadow;
    QHash<std::uint32_t, int> m_hidden; // how many grabs hold each one off
    QStringList m_log;
    QSet<std::uint32_t> m_noCopy;
    QHash<std::uint32_t, std::optional<QRect>> m_inputRegions;
    int m_rootFocus = 0;
    bool m_canMapUnseen = true;
    QStringList m_unseenLog;
    QSet<std::uint32_t> m_mappedUnseen;
    std::function<void(std::uint32_t)> m_onMapUnseen;
    QSet<std::uint32_t> m_everyDesktop;
    QHash<std::uint32_t, bool> m_keepAbove;
    QSet<std::uint32_t> m_offTaskbar;
    QList<std::uint32_t> m_activated;
    QList<std::uint32_t> m_focusTaken;
    QList<std::uint32_t> m_focusTimes;
    std::optional<std::uint32_t> m_keyboard;
    bool m_focusThroughGrab = false;
};
