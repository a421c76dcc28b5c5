#pragma once

#include "review/editor/traylink.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class TrayController;

// The review's link to the tray: every call goes to the tray's controller.
// Main thread only.
class ReviewTrayLink final : public TrayLink
{
public:
    explicit ReviewTrayLink(TrayController &tray) : m_tray(tray) {}

    [[nodiscard]] std::optional<TrayScreen> trayScreen() const override;
    [[nodiscard]] TrayEdge reviewHoldEdge() const override;
    [[nodiscard]] bool layoutEdgeIsHorizontal() const override;
    [[nodiscard]] double cardExtent() const override;
    [[nodiscard]] std::optional<QString> fileName(const QUuid &capture) const override;
    void watchCard(QObject *context, std::function<void()> changed) override;
    void setReviewHolds(bool holds) override;
    void show() override;
    void bringToFront() override;
    void reveal(const QUuid &capture) override;
    void refreshThumbnails(const QList<QUuid> &captures, const QUuid &decodedCapture,
                           const QImage &decoded) override;
    QCoro::Task<bool> copy(QList<QUuid> captures) override;
    QCoro::Task<bool> save(QList<QUuid> captures) override;
    void discard(const QList<QUuid> &captures, const std::optional<QUuid> &current) override;
    void undo() override;
    [[nodiscard]] QSet<QUuid> pendingDiscard() const override;
    void setPanelRefusesKey(bool refuses) override;
    void panelLetsKeyboardGo() override;
    [[nodiscard]] bool holdsKeyboard() const override;
    [[nodiscard]] std::optional<ActiveWindow> keyboardBeforePanel(std::uint32_t window) const override;

    // The review's window, which the held tray stays above; none before it exists.
    std::function<QWidget *()> reviewWindow = [] { return nullptr; };

private:
    // While the review holds the tray, the tray's window is the review's
    // transient: the window manager keeps it above the review however the
    // review is raised (a plain raise of the tray is refused while the
    // review is being activated).
    void keepAboveReview(bool above);

    TrayController &m_tray;
};
