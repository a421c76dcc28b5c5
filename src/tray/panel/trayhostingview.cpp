/*
 * Hosts the tray's content widget inside the panel, keeps it as large as the view, and links its
 * scene's taps and hovers to the controller. The card's position comes from the panel, and is used
 * to lay out the content, to paint a bare card when there is no content, and to find the resize
 * band under the pointer. Entering the view renews the controller's dock keys, and leaving it may
 * release them. Controller and content are held by guarded pointers, since either can be destroyed
 * before this view.
 */
#include "tray/panel/trayhostingview.h"

#include "tray/controller/traycontroller.h"
#include "tray/panel/traypanel.h"
#include "tray/views/trayscene.h"
#include "tray/views/trayview.h"
#include "ui/material.h"
#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QPainter>

TrayHostingView::TrayHostingView(TrayController &controller, TrayPanel &panel)
    : QWidget(&panel), m_controller(&controller), m_panel(panel)
{
    // Qt delivers drag and drop events only to widgets that accept drops.
    setAcceptDrops(true);
    connect(&controller, &TrayController::cardSizeChanged, this, &TrayHostingView::cardChanged);
}

TrayController &TrayHostingView::controller() const
{
    // Callers may use this only while the controller lives; there is no reference to return after
    // that.
    return *m_controller;
}

QRectF TrayHostingView::cardRect() const
{
    const Rect card = m_panel.cardInWindow();
    return QRectF(card.minX(), card.minY(), card.width(), card.height());
}

void TrayHostingView::setContent(QWidget *content)
{
    m_content = content;
    if (content) {
        // Reparenting makes this view the owner and hides the widget, so it has to be shown again.
        content->setParent(this);
        content->show();
        // A header's own tap reaches the controller, which ignores the tap of
        // a click the panel has already handled.
        auto *scene = qobject_cast<TrayScene *>(content);
        if (!scene)
            scene = content->findChild<TrayScene *>();
        if (scene && m_controller) {
            // The unique connection keeps one tap from being delivered twice when the same content
            // is set again.
            connect(scene, &TrayScene::headerTapped, m_controller.data(), &TrayController::headerClicked,
                    Qt::UniqueConnection);
            connect(scene, &TrayScene::thumbHovered, m_controller.data(), &TrayController::hoverChanged,
                    Qt::UniqueConnection);
        }
    }
    // Runs for null content too, so that the bare card is painted in its place.
    cardChanged();
}

TrayScene *TrayHostingView::scene() const
{
    auto *scene = qobject_cast<TrayScene *>(m_content.data());
    if (!scene && m_content)
        scene = m_content->findChild<TrayScene *>();
    return scene;
}

void TrayHostingView::cardChanged()
{
    // The tray's view fills this view from its top-left corner and draws
    // the card itself where its layout puts it, inside the window's room.
    if (auto *view = qobject_cast<TrayView *>(m_content.data()))
        view->setRoomAroundCard(m_panel.roomAroundCard());
    if (m_content)
        m_content->setGeometry(rect());
    update();
}

void TrayHostingView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (m_content)
        m_content->setGeometry(rect());
}

void TrayHostingView::paintEvent(QPaintEvent *)
{
    UI_ASSERT_MAIN_THREAD();
    const QRectF card = cardRect();
    // Content draws the card itself; painting here as well would put a second translucent surface
    // under it.
    if (card.isEmpty() || m_content)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MaterialBackground background{ThemeMaterial::tray(), cardRadius, true};
    background.paint(p, card);
}

std::optional<TrayEdge> TrayHostingView::resizeEdge(Point p) const
{
    if (!m_controller)
        return std::nullopt;
    const TrayController &c = *m_controller;
    const TrayLayout layout = c.layout();
    // These states have no resize band, so the pointer gets no resize cursor in them.
    if (layout.edge == TrayEdge::top || c.sheet() || c.editingBatchID())
        return std::nullopt;
    // The view fills the panel: window and view coordinates are the same.
    const Rect card = m_panel.cardInWindow();
    const double inside = layout.mini ? miniBandInside : bandInside;
    const double outside = layout.mini ? miniBandOutside : bandOutside;
    const auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
    switch (layout.edge) {
    case TrayEdge::right:
        // The band lies on the edge facing away from the docked side. With the card's left edge at
        // 100, a full card's band runs from 96 to 106, a minimised one's from 94 to 109.
        if (within(p.y, card.minY(), card.maxY()) && within(p.x, card.minX() - outside, card.minX() + inside))
            return TrayEdge::right;
        break;
    case TrayEdge::left:
        // Mirrored for the left dock: the inside width now counts back from the card's right edge.
        if (within(p.y, card.minY(), card.maxY()) && within(p.x, card.maxX() - inside, card.maxX() + outside))
            return TrayEdge::left;
        break;
    case TrayEdge::bottom:
        if (within(p.x, card.minX(), card.maxX()) && within(p.y, card.minY() - outside, card.minY() + inside))
            return TrayEdge::bottom;
        break;
    case TrayEdge::top:
        break;
    }
    return std::nullopt;
}

bool TrayHostingView::updateResizeCursor(Point p)
{
    const std::optional<TrayEdge> edge = resizeEdge(p);
    if (edge) {
        setCursor(*edge == TrayEdge::bottom ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        m_resizeCursorShown = true;
        return true;
    }
    // The arrow is set only to undo a resize cursor shown earlier, so moves off the band leave the
    // cursor alone otherwise.
    if (m_resizeCursorShown) {
        setCursor(Qt::ArrowCursor);
        m_resizeCursorShown = false;
    }
    return false;
}

void TrayHostingView::pointerLeft(bool buttonHeld)
{
    if (m_controller) {
        TrayController &c = *m_controller;
        // The keys stay registered while docking by key is under way or summon keys are pending,
        // even with the pointer outside.
        if (!c.keyDocking() && !c.summonKeysPending())
            c.dockKeys().unregisterAll();
    }
    // During a resize drag the pointer can run off the view; with a button held the cursor and its
    // flag are kept, so a later call can still undo them.
    if (m_resizeCursorShown && !buttonHeld) {
        setCursor(Qt::ArrowCursor);
        m_resizeCursorShown = false;
    }
}

void TrayHostingView::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    // The dock keys act while the pointer is over the tray.
    if (m_controller)
        m_controller->renewDockKeys();
}

void TrayHostingView::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    // The leave event carries no button state, so it is asked from the application.
    pointerLeft(QGuiApplication::mouseButtons() != Qt::NoButton);
}
