#pragma once

#include "model/geometry.h"
#include "model/settingsenums.h"
#include "platform/displays.h"
#include "platform/workspace.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;

namespace QCoro {
template<typename T>
class Task;
}

// The display the tray stands on, with the part of it that panels leave free.
struct TrayScreen
{
    PlatformDisplay display;
    Rect visibleFrame; // global coordinates, without the desktop's panels

    friend bool operator==(const TrayScreen &, const TrayScreen &) = default;
};

// What the review asks of the tray: where it stands, holding it beside the
// review window, revealing and refreshing captures, and the tray's copy, save
// and discard with its undo. The tray module sits below the review, so the
// application fills this over the tray controller. Main thread only.
class TrayLink
{
public:
    virtual ~TrayLink() = default;

    // The display the tray is on, or none.
    [[nodiscard]] virtual std::optional<TrayScreen> trayScreen() const = 0;
    // Left or right: the edge the tray docks at while the review holds it.
    [[nodiscard]] virtual TrayEdge reviewHoldEdge() const = 0;
    // Whether the tray's current layout lies along the top or bottom edge.
    [[nodiscard]] virtual bool layoutEdgeIsHorizontal() const = 0;
    // The card's width at the left or right edge (its height at the bottom).
    [[nodiscard]] virtual double cardExtent() const = 0;
    // The name an exported file of the capture gets; none without a record.
    [[nodiscard]] virtual std::optional<QString> fileName(const QUuid &capture) const = 0;
    // Runs `changed`, for as long as `context` lives, whenever the hold edge,
    // the layout's edge or the card's extent may have changed (the card
    // resized, a sheet opened or closed over it).
    virtual void watchCard(QObject *context, std::function<void()> changed) = 0;

    // True while the review window is shown: the tray docks at the hold edge
    // as a full card above the review window.
    virtual void setReviewHolds(bool holds) = 0;
    virtual void show() = 0;
    virtual void bringToFront() = 0;
    // Selects the capture alone, unfolds its batch and scrolls to it.
    virtual void reveal(const QUuid &capture) = 0;
    // Draws these captures' thumbnails anew from their stored marks.
    // `decoded`: the stored picture of `decodedCapture` (one of them) as the
    // review already decoded it, or null; the tray then need not read it.
    virtual void refreshThumbnails(const QList<QUuid> &captures, const QUuid &decodedCapture,
                                   const QImage &decoded) = 0;

    // The tray's own copy and save, with its own messages; true when every
    // file was written.
    virtual QCoro::Task<bool> copy(QList<QUuid> captures) = 0;
    virtual QCoro::Task<bool> save(QList<QUuid> captures) = 0;
    // A deferred discard with the tray's undo; the ids are pending at once.
    virtual void discard(const QList<QUuid> &captures, const std::optional<QUuid> &current) = 0;
    // Performs and clears the tray's current undo step.
    virtual void undo() = 0;
    // Captures discarded in the tray and not yet gone.
    [[nodiscard]] virtual QSet<QUuid> pendingDiscard() const = 0;
    // While true the tray's panel refuses the keyboard.
    virtual void setPanelRefusesKey(bool refuses) = 0;
    // The review takes the keyboard: the tray's panel refuses it from now
    // on, even where the user had just turned to it, until its card is
    // pressed again.
    virtual void panelLetsKeyboardGo() = 0;
    // The tray's panel has the keyboard: the user turned to it.
    [[nodiscard]] virtual bool holdsKeyboard() const = 0;
    // When `window` is the tray's panel: the other program's window that
    // had the keyboard before the panel took it (a panel stands beside the
    // program the user works in; the review gives the keyboard back there).
    [[nodiscard]] virtual std::optional<ActiveWindow> keyboardBeforePanel(std::uint32_t window) const = 0;
};
