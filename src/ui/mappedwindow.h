#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

// Calls `onMapped` each time a top-level widget's window comes on the
// screen: the window manager has mapped it (after a show, or after a map
// that went around Qt). Window managers ignore most requests about a window
// they have not taken yet; what must reach them once they manage the window
// goes here. Follows the widget's native window when Qt makes a new one.
class MappedWatch : public QObject
{
public:
    MappedWatch(QWidget *widget, std::function<void()> onMapped);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QWidget *m_widget;
    QPointer<QWindow> m_window;
    std::function<void()> m_onMapped;
    bool m_exposed = false;
};

// Asks the window manager to put a frameless window of ours with its top-left
// corner where its geometry says, by the frame's corner (NorthWest gravity).
// Qt asks for the client's corner (Static gravity), to which some window
// managers (fluxbox) add the offset of a title bar the window does not have,
// or which they refuse for a window that touches the screen's edge. Call it
// after each show and after the window was placed while shown, with the
// corner it was placed at (its geometry follows where the window manager
// really put it).
void holdFramePosition(QWidget *window, QPoint topLeft);
