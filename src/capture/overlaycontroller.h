#pragma once

#include "capture/captureerror.h"
#include "capture/overlayhighlight.h"
#include "capture/overlayresult.h"
#include "capture/overlaysession.h"
#include "model/result.h"
#include "platform/clock.h"
#include "platform/workspace.h"
#include "ui/keyboardreturn.h"

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace QCoro {
template<typename T>
class Task;
}

class OverlayPanel;
class PendingFreeze;
class Platform;
class ScreenCapturer;

Q_DECLARE_LOGGING_CATEGORY(lcOverlay)

// The dynamic property that lets one of our top-level widgets appear in
// captures (set to true); every other window of ours is left out.
inline constexpr char capturableProperty[] = "tobrinel.capturable";

// Runs the capture overlay: one run per capture, from begin to a confirmed
// result or a cancel. One controller lives as long as the application; it
// keeps one session and one panel per display from run to run.
class OverlayController : public QObject
{
    Q_OBJECT
public:
    // How long the panels wait for slow displays, and the confirmation for a still.
    static constexpr Duration showDeadline = std::chrono::milliseconds(140);
    static constexpr Duration stillWait = std::chrono::seconds(2);
    static constexpr Duration noticeTime = std::chrono::seconds(4);
    // What is kept between runs for speed (the panels' drawing buffers, the
    // grabber's buffers) is given back after this long without a run.
    static constexpr Duration defaultQuietPeriod = std::chrono::minutes(1);
    // How long after the first run since a release the capturer's kept
    // memory is made again: past the run's own writing and the tray's
    // showing its capture, while the user looks at it.
    static constexpr Duration warmAgainAfter = std::chrono::seconds(2);

    OverlayController(Platform &platform, ScreenCapturer &capturer, QObject *parent = nullptr);
    ~OverlayController() override;

    // Set once by the application.
    std::function<void(const OverlayResult &)> onConfirm;
    std::function<void()> onCancel;
    std::function<QSet<std::uint32_t>()> openMenuWindows = [] { return QSet<std::uint32_t>(); };
    std::function<void()> closeMenu = [] {};

    // Starts a run; nothing while one is active.
    void begin(CaptureMode mode, std::optional<QString> batchName, std::optional<QString> staleBatchHint,
               const OverlayOptions &options);
    // A tiny capture of the display so that the first real one is fast; logged.
    [[nodiscard]] QCoro::Task<void> warmUp(std::uint32_t display);
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] bool panelsShown() const { return m_panelsShown; }
    [[nodiscard]] bool cursorHidden() const { return m_cursorHidden; }

    [[nodiscard]] OverlaySession &session() { return m_session; }
    [[nodiscard]] const OverlaySession &session() const { return m_session; }
    [[nodiscard]] const QList<OverlayPanel *> &panels() const { return m_panels; }
    [[nodiscard]] OverlayPanel *panelFor(std::uint32_t display) const;
    [[nodiscard]] Platform &platform() const { return m_platform; }
    [[nodiscard]] Duration quietPeriod() const { return m_quietPeriod; }
    // For tests that cannot wait a minute; from the next run's end.
    void setQuietPeriod(Duration d) { m_quietPeriod = d; }

    // Ends the run (then the caller calls its hook).
    void teardown();
    // Escape: ends the run and tells the application.
    void cancel();
    // Recomputes what every panel shows, and the cursor.
    void refresh();
    void updateCursor();
    // The cursor for the state; none: hidden (the overlay draws a crosshair).
    [[nodiscard]] std::optional<Qt::CursorShape> cursorForState() const;
    [[nodiscard]] static Qt::CursorShape resizeCursor(SelectionEdges edges);
    void pickWindowUnderPointer();
    // Gives the keyboard to the panel under the point.
    void focusPanel(Point global);
    [[nodiscard]] std::optional<DisplayInfo> displayOfWindow(const WindowInfo &w) const;

    // Actions of the overlay's input.
    [[nodiscard]] std::optional<DisplayInfo> displayAt(Point p) const;
    [[nodiscard]] Rect displaysBounds() const;
    [[nodiscard]] Rect alignToPixels(const Rect &r) const;
    void pressArea(Point global);
    void dragArea(Point global);
    void releaseArea();
    void enterAdjust(Point t, bool useDragPoint);
    void nudgeSelection(int dx, int dy, bool large);
    void movePointer(int dx, int dy, bool large);
    void repeatLastArea();
    void selectRatio(int n);
    void cycleWindow(bool backward);
    void showNotice(std::optional<OverlayNotice> notice);
    void clearNotice();

    // Confirmation: captures what the session holds; nothing when there is
    // nothing to capture or a confirmation runs. Uses the session's modifiers
    // as the one reading of the keys held.
    void confirm();
    [[nodiscard]] static QString failureText(const CaptureFailure &f);

    struct AreaShot
    {
        QImage image;
        double scale = 1;
        QDateTime takenAt;
    };
    [[nodiscard]] QCoro::Task<Result<AreaShot, CaptureFailure>> captureArea(Rect area);

Q_SIGNALS:
    // The panels were made anew (the displays changed).
    void panelsRebuilt();
    // A run ended (confirmed or cancelled), after the panels went away.
    void runEnded();
    // The quiet period ended: what the overlay keeps for speed is given back
    // now. Others give back theirs while this is told, before the heap is
    // trimmed.
    void quietPeriodEnded();
    // The warm-up's own jobs are done ("warm-up finished" in the log).
    void warmUpFinished();

protected:
    // Starts the quiet period again when one of our windows hides: a window
    // on screen through the release kept its buffer, which goes at the end
    // of this one.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ConfirmPlan;
    void rebuildPanels();
    void startFreezes();
    void settle(std::uint32_t display, const std::shared_ptr<PendingFreeze> &freeze);
    void showPanels();
    void checkFocus(int delayMs, std::uint64_t run);
    void displaysChanged();
    // Starts the quiet period anew; at its end the kept memory goes.
    void startQuietPeriod();
    void releaseMemory();
    // The warm-up's own jobs after its grab: the capturer's kept memory and
    // the panels' buffers; "warm-up finished" once both are done.
    void startWarmJobs(Instant started);
    void primePanelsLater(std::uint64_t warming);
    void warmJobDone(std::uint64_t warming);
    [[nodiscard]] QSet<std::uint32_t> capturableWindows() const;
    [[nodiscard]] OverlayHighlight::Highlight highlightFor(const OverlayPanel &panel,
                                                           std::optional<std::uint32_t> pointerDisplay) const;
    QCoro::Task<void> runConfirm(ConfirmPlan plan);

    Platform &m_platform;
    ScreenCapturer &m_capturer;
    OverlaySession m_session;
    QList<OverlayPanel *> m_panels;
    bool m_active = false;
    std::map<std::uint32_t, std::shared_ptr<PendingFreeze>> m_freezes;
    bool m_panelsShown = false;
    bool m_cursorHidden = false;
    Delay m_noticeDelay;
    Delay m_quietDelay;
    Delay m_warmAgainDelay;
    Duration m_quietPeriod = defaultQuietPeriod;
    // What had the keyboard before the run: another program's window, or
    // one of ours (the open review), which gets it back at the end.
    KeyboardReturn m_keyboardReturn;
    std::uint64_t m_run = 0; // counts runs, so that timers of an ended run do nothing
    std::uint64_t m_warming = 0; // counts warm-ups, likewise
    int m_warmJobs = 0;
    Instant m_warmStarted{};
    bool m_inBegin = false;
    QList<std::pair<std::uint32_t, std::shared_ptr<PendingFreeze>>> m_settleLater;
};
