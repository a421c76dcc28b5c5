#pragma once

#include "platform/displays.h"
#include "platform/inputstate.h"
#include "platform/permission.h"
#include "platform/platform.h"
#include "platform/screengrabber.h"
#include "platform/windowframes.h"
#include "platform/windowlist.h"
#include "platform/workspace.h"
#include "platform/virtual/virtualclock.h"
#include "platform/virtual/virtualwindowcapture.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QUrl>

// In-memory desktop for tests: every service holds what a test puts in it and
// counts what the application asked of it.

class VirtualDisplays final : public Displays
{
    Q_OBJECT
public:
    using Displays::Displays;

    [[nodiscard]] QList<PlatformDisplay> displays() const override;

    // Replaces every display; contents of displays that stay are kept, new ones
    // are black. Tells of a change only when the list differs.
    void setDisplays(const QList<PlatformDisplay> &displays);
    // Adds or replaces one display; empty `contents` means black.
    void addDisplay(const PlatformDisplay &display, const QImage &contents = {});
    void removeDisplay(std::uint32_t id);

    // The display's pixels: device pixels, the frame's size times its scale.
    // A picture of another size is scaled to fit.
    void setContents(std::uint32_t id, const QImage &contents);
    [[nodiscard]] QImage contents(std::uint32_t id) const;

private:
    void setList(QList<PlatformDisplay> list);
    QList<PlatformDisplay> m_displays;
    QHash<std::uint32_t, QImage> m_contents;
};

class VirtualScreenGrabber final : public ScreenGrabber
{
public:
    VirtualScreenGrabber(VirtualClock &clock, VirtualDisplays &displays);

    QCoro::Task<GrabResult> freezeDisplay(std::uint32_t displayId) override;
    QCoro::Task<GrabResult> grabArea(Rect global, double scale) override;
    void releaseMemory() override
    {
        ++m_releaseCount;
        m_cold = true;
    }
    // Cold from a release until warmed again, as the real backend.
    [[nodiscard]] bool isCold() const override { return m_cold; }
    // Made after `warmTime` on the virtual clock (none by default: at the
    // next advance), as the real backend makes them on a thread of its own.
    void warmAgain(std::function<void()> ready) override
    {
        ++m_warmAgainCount;
        m_cold = false;
        m_warm = m_clock.schedule(m_warmTime, std::move(ready));
    }
    void setWarmTime(Duration d) { m_warmTime = d; }
    [[nodiscard]] bool isWarming() const { return m_warm.isPending(); }

    // A freeze of that display takes this long on the virtual clock (0 by default).
    void setFreezeDelay(std::uint32_t displayId, Duration delay);
    // Freezes of that display fail so (none to let them succeed again).
    void setFreezeFailure(std::uint32_t displayId, std::optional<GrabFailure> failure);
    // Every live grab fails so.
    void setGrabFailure(std::optional<GrabFailure> failure) { m_grabFailure = std::move(failure); }

    [[nodiscard]] int freezeCount(std::uint32_t displayId) const { return m_freezeCounts.value(displayId); }
    [[nodiscard]] int grabCount() const { return m_grabCount; }
    // How often the kept memory was given back.
    [[nodiscard]] int releaseCount() const { return m_releaseCount; }
    // How often it was warmed again after a release.
    [[nodiscard]] int warmAgainCount() const { return m_warmAgainCount; }

private:
    VirtualClock &m_clock;
    VirtualDisplays &m_displays;
    QHash<std::uint32_t, Duration> m_freezeDelays;
    QHash<std::uint32_t, GrabFailure> m_freezeFailures;
    std::optional<GrabFailure> m_grabFailure;
    QHash<std::uint32_t, int> m_freezeCounts;
    int m_grabCount = 0;
    int m_releaseCount = 0;
    int m_warmAgainCount = 0;
    bool m_cold = false;
    Duration m_warmTime{0};
    Delay m_warm;
};

class VirtualWindowList final : public WindowList
{
public:
    [[nodiscard]] QList<PlatformWindow> windows() const override
    {
        ++m_reads;
        return m_windows;
    }
    // Front to back.
    void setWindows(const QList<PlatformWindow> &windows) { m_windows = windows; }
    // How often the application read the list.
    [[nodiscard]] int readCount() const { return m_reads; }

private:
    QList<PlatformWindow> m_windows;
    mutable int m_reads = 0;
};

class VirtualInputState final : public InputState
{
public:
    [[nodiscard]] Point pointerPosition() const override { return m_pointer; }
    void movePointer(Point global) override;
    [[nodiscard]] Qt::MouseButtons pressedButtons() const override { return m_buttons; }
    [[nodiscard]] Qt::KeyboardModifiers modifiers() const override { return m_modifiers; }
    [[nodiscard]] std::optional<PointerPicture> pointerPicture() const override { return m_picture; }

    // As the user would: not counted as a move by the application.
    void setPointerPosition(Point global) { m_pointer = global; }
    void setPressedButtons(Qt::MouseButtons b) { m_buttons = b; }
    void setModifiers(Qt::KeyboardModifiers m) { m_modifiers = m; }
    void setPointerPicture(std::optional<PointerPicture> p) { m_picture = std::move(p); }
    // The positions the application moved the pointer to, oldest first.
    [[nodiscard]] const QList<Point> &pointerMoves() const { return m_moves; }

private:
    Point m_pointer;
    Qt::MouseButtons m_buttons;
    Qt::KeyboardModifiers m_modifiers;
    std::optional<PointerPicture> m_picture;
    QList<Point> m_moves;
};

class VirtualPermission final : public Permission
{
public:
    [[nodiscard]] bool isScreenRecordingGranted() const override { return m_granted; }
    void requestScreenRecording() override;

    void setGranted(bool granted) { m_granted = granted; }
    // Whether a request grants it at once (as a user clicking allow would).
    void setGrantsOnRequest(bool grants) { m_grantsOnRequest = grants; }
    [[nodiscard]] int requestCount() const { return m_requests; }

private:
    bool m_granted = true;
    bool m_grantsOnRequest = false;
    int m_requests = 0;
};

class VirtualWorkspace final : public Workspace
{
    Q_OBJECT
public:
    using Workspace::Workspace;

    [[nodiscard]] bool reduceMotion() const override { return m_reduceMotion; }
    void beep() override { ++m_beeps; }
    bool openUrl(const QUrl &url) override;
    [[nodiscard]] std::optional<std::int64_t> freeDiskSpace(const QString &path) const override;

    [[nodiscard]] std::optional<ActiveWindow> activeWindow() const override { return m_active; }
    bool activateWindow(const ActiveWindow &window) override;

    void setReduceMotion(bool on) { m_reduceMotion = on; }
    [[nodiscard]] std::optional<QColor> trayIconColor() const override { return m_trayIconColor; }
    // As a tray host would announce it; absent: none announced.
    void setTrayIconColor(std::optional<QColor> color) { m_trayIconColor = color; }
    // As the user would (not counted as an activation by the application).
    void setActiveWindow(std::optional<ActiveWindow> w);
    // As the end of the session's display server would.
    void loseDisplay() { emit displayLost(); }
    // Windows that activateWindow may activate, of any program; others
    // count as gone.
    void setExistingWindows(const QSet<std::uint32_t> &numbers);
    // A program opens this window (with this id and process), or closes it:
    // the server may give a closed window's id to another program's next.
    void openWindow(const ActiveWindow &window) { m_existing.insert(window.number, window.pid); }
    void closeWindow(std::uint32_t number) { m_existing.remove(number); }
    // The windows the application activated, oldest first.
    [[nodiscard]] const QList<std::uint32_t> &activations() const { return m_activations; }
    [[nodiscard]] int beepCount() const { return m_beeps; }
    [[nodiscard]] const QList<QUrl> &openedUrls() const { return m_opened; }
    // What openUrl answers (true by default).
    void setOpensUrls(bool opens) { m_opens = opens; }
    // Absent: unknown.
    void setFreeDiskSpace(std::optional<std::int64_t> bytes) { m_free = bytes; }
    [[nodiscard]] const QList<QString> &freeSpaceQueries() const { return m_freeQueries; }
    // As the system would after a sleep.
    void wake() { emit didWake(); }

    // Answers as openUrl does (setOpensUrls), at once.
    void revealInFileManager(const QStringList &paths, std::function<void(bool shown)> done) override;
    // Every reveal asked for, oldest first.
    [[nodiscard]] const QList<QStringList> &revealed() const { return m_revealed; }

    // The login item lives in memory unless an entry path is given, where the
    // real autostart entry is then written and read.
    [[nodiscard]] bool isLoginItemEnabled() const override;
    Result<void, QString> registerLoginItem(const QString &executable) override;
    Result<void, QString> unregisterLoginItem() override;
    void setLoginItemEntryPath(const QString &path) { m_loginEntryPath = path; }
    // A reason makes every register and unregister fail with it.
    void setLoginItemRefusal(std::optional<QString> reason) { m_loginRefusal = std::move(reason); }
    // Makes the status read this whatever was registered (none: as registered).
    void setLoginItemStatus(std::optional<bool> status) { m_loginStatus = status; }
    struct LoginItemCall
    {
        bool registers = false;
        QString executable; // empty when unregistering
        friend bool operator==(const LoginItemCall &, const LoginItemCall &) = default;
    };
    [[nodiscard]] const QList<LoginItemCall> &loginItemCalls() const { return m_loginCalls; }

private:
    bool m_reduceMotion = false;
    std::optional<QColor> m_trayIconColor;
    int m_beeps = 0;
    QList<QUrl> m_opened;
    bool m_opens = true;
    std::optional<std::int64_t> m_free = std::int64_t(100) * 1024 * 1024 * 1024;
    mutable QList<QString> m_freeQueries;
    std::optional<ActiveWindow> m_active;
    // Each existing window's process; none: any.
    QHash<std::uint32_t, std::optional<std::int64_t>> m_existing;
    QList<std::uint32_t> m_activations;
    QList<QStringList> m_revealed;
    QString m_loginEntryPath;
    bool m_loginRegistered = false;
    std::optional<QString> m_loginRefusal;
    std::optional<bool> m_loginStatus;
    QList<LoginItemCall> m_loginCalls;
};

// Frames a test announces around the application's windows, as a window
// manager would write them (at any moment, with any values), and what the
// application asked of the window manager.
class VirtualWindowFrames final : public WindowFrames
{
    Q_OBJECT
public:
    using WindowFrames::WindowFrames;

    [[nodiscard]] std::optional<FrameExtents> frameExtents(std::uint32_t number) const override
    {
        const auto it = m_extents.constFind(number);
        return it == m_extents.constEnd() ? std::nullopt : std::optional<FrameExtents>(*it);
    }
    void setTransientFor(std::uint32_t number, std::optional<std::uint32_t> parent) override
    {
        m_transientFor.insert(number, parent);
    }
    void clearOpacity(std::uint32_t number) override { m_opacityCleared.append(number); }
    [[nodiscard]] bool compositorRunning() const override { return m_compositor; }

    // As the window manager writes the frame around a window (none: takes it
    // off), told as it tells it, whether or not anything changed.
    void announceFrame(std::uint32_t number, std::optional<FrameExtents> extents)
    {
        if (extents)
            m_extents.insert(number, *extents);
        else
            m_extents.remove(number);
        Q_EMIT frameExtentsChanged(number);
    }
    void setCompositorRunning(bool running) { m_compositor = running; }
    // The window `number` was last asked to be kept above: absent when never
    // asked, none when let go.
    [[nodiscard]] std::optional<std::optional<std::uint32_t>> transientFor(std::uint32_t number) const
    {
        if (!m_transientFor.contains(number))
            return std::nullopt;
        return m_transientFor.value(number);
    }
    // Windows whose opacity was taken off, in order.
    [[nodiscard]] const QList<std::uint32_t> &opacityCleared() const { return m_opacityCleared; }

private:
    QHash<std::uint32_t, FrameExtents> m_extents;
    QHash<std::uint32_t, std::optional<std::uint32_t>> m_transientFor;
    QList<std::uint32_t> m_opacityCleared;
    bool m_compositor = false;
};

class VirtualPlatform final : public Platform
{
public:
    VirtualPlatform();
    ~VirtualPlatform() override;

    [[nodiscard]] VirtualClock &virtualClock() const;
    [[nodiscard]] VirtualDisplays &virtualDisplays() const;
    [[nodiscard]] VirtualScreenGrabber &virtualScreenGrabber() const;
    [[nodiscard]] VirtualWindowList &virtualWindowList() const;
    [[nodiscard]] VirtualInputState &virtualInput() const;
    [[nodiscard]] VirtualPermission &virtualPermission() const;
    [[nodiscard]] VirtualWorkspace &virtualWorkspace() const;
    [[nodiscard]] VirtualWindowCapture &virtualWindowCapture() const;
    [[nodiscard]] VirtualWindowFrames &virtualWindowFrames() const;
};
