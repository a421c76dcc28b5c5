#pragma once

#include <QPointer>
#include <QWidget>

class TrayController;
class TrayPanel;

// The tray panel's content: the tray's view, filling it; without a view the
// card's bare surface where placement put the card. Main thread only.
class TrayHostingView : public QWidget
{
    Q_OBJECT
public:
    TrayHostingView(TrayController &controller, TrayPanel &panel);

    [[nodiscard]] TrayController &controller() const;
    // The tray's view, kept over the card; not owned until given.
    void setContent(QWidget *content);
    [[nodiscard]] QWidget *content() const { return m_content.data(); }
    // The card's rectangle in this view.
    [[nodiscard]] QRectF cardRect() const;
    // Follows the card: placement moved or resized it.
    void cardChanged();

    static constexpr qreal cardRadius = 18;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QPointer<TrayController> m_controller;
    TrayPanel &m_panel;
    QPointer<QWidget> m_content;
};
