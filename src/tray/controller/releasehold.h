#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <memory>

class QMouseEvent;
class QWindow;

// Keeps the pointer's release of a drag out of the tray from Qt's drag
// until the drag can take it where it was let go.
//
// While the drag's files are written (before the drag begins) the tray's
// windows get neither the pointer's moves nor its release, which is kept.
// Once the drag runs, it is told at once where the pointer is (or where a
// kept release was let go), as a move of the pointer would tell it, so that
// it finds the window there without waiting for the next move. A release
// over another program's window that takes drops waits for that program's
// answer to the drag's latest position: Qt's drag drops only where the
// answer has come, and cancels a release that comes first. A target that
// asked for the drag's data before it answered, and refused, is told the
// position again, once: pcmanfm refuses the first position of every drag,
// as it has not read the files yet, and takes the next. Without an answer
// within a while the release goes on as it is.
class ReleaseHold final : public QObject
{
public:
    ReleaseHold();
    ~ReleaseHold() override;

    ReleaseHold(const ReleaseHold &) = delete;
    ReleaseHold &operator=(const ReleaseHold &) = delete;

    // The drag runs from its next turn of the event loop; `window` gets the
    // move that tells it where the pointer is.
    void dragStarts(QWindow *window);
    // The drag has ended, or will not begin: a release still kept goes to
    // the window it came to.
    void finish();

    // How long a release waits for the target's answer.
    static constexpr int answerWaitMs = 1500;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Phase { writing, dragging, done };

    // Goes before Qt's drag filter and tells the drag where the pointer is.
    void goFirst();
    void announce(QPoint global);
    void answered(bool taken);
    void letGo();
    [[nodiscard]] QPoint spot() const;

    Phase m_phase = Phase::writing;
    QPointer<QWindow> m_window;
    // The release kept, and the window it came to.
    std::unique_ptr<QMouseEvent> m_release;
    QPointer<QObject> m_releaseTo;
    // Events of our own, sent on to Qt's drag.
    const QEvent *m_ownMove = nullptr;
    const QEvent *m_ownRelease = nullptr;
    // A position may have been sent that has no answer yet; the target
    // asked for the data (since the position was last sent again); the
    // position was sent again since the hand's latest move.
    bool m_awaiting = false;
    // This filter goes first; the drag has been told where the pointer is.
    bool m_first = false;
    bool m_announced = false;
    bool m_asked = false;
    bool m_toldAgain = false;
    QTimer m_wait;
};
