#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class SaveAsController;
class SaveAsView;

// The save-as window: an ordinary framed window titled "Save as", of a fixed
// size that its controller sets, without maximising. Esc closes it through
// the controller (activation goes back) and Return saves while Save is
// enabled; the window manager's close only hides it. Hidden, not deleted,
// when closed.
class SaveAsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SaveAsWindow(SaveAsController &controller, QWidget *parent = nullptr);
    ~SaveAsWindow() override;

    [[nodiscard]] SaveAsView *view() const { return m_view; }
    // The client area's height becomes `height`, its top-left corner staying;
    // animated while the window shows and motion is allowed.
    void fitHeight(int height);
    // The height the window is going to (the current one when at rest).
    [[nodiscard]] int targetHeight() const { return m_targetHeight; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applyHeight(int height);

    SaveAsController &m_controller;
    SaveAsView *m_view = nullptr;
    QPointer<QVariantAnimation> m_animation;
    int m_targetHeight = 0;
};
