#include "tray/panel/trayhostingview.h"

#include "tray/controller/traycontroller.h"
#include "tray/panel/traypanel.h"
#include "ui/material.h"
#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QPainter>

TrayHostingView::TrayHostingView(TrayController &controller, TrayPanel &panel)
    : QWidget(&panel), m_controller(&controller), m_panel(panel)
{
    connect(&controller, &TrayController::cardSizeChanged, this, &TrayHostingView::cardChanged);
}

TrayController &TrayHostingView::controller() const
{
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
        content->setParent(this);
        content->show();
    }
    cardChanged();
}

void TrayHostingView::cardChanged()
{
    // The tray's view fills this view from its top-left corner and draws
    // the card itself where its layout puts it.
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
    if (card.isEmpty() || m_content)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MaterialBackground background{ThemeMaterial::tray(), cardRadius, true};
    background.paint(p, card);
}
