#pragma once

#include <QWidget>

class AboutView;
class Clock;
class QKeyEvent;

// The about window: titled and closable, neither resizable nor minimisable,
// sized by its content. Esc and exactly Ctrl+W close it; it is hidden, not
// deleted, when closed.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutWindow(Clock &clock, QWidget *parent = nullptr);

    [[nodiscard]] AboutView *view() const { return m_view; }
    // Whether a key press is the window's close shortcut: Ctrl+W with no other
    // modifier held, Caps Lock included.
    [[nodiscard]] static bool isCloseShortcut(const QKeyEvent &event);
    // Moves the window to the middle of its screen's available area.
    void center();

signals:
    // The window closes, by any means (Esc, Ctrl+W, the close button).
    void closing();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    AboutView *m_view = nullptr;
};
