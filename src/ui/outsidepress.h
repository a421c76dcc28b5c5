#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Tells when the pointer is pressed in a window somewhere outside one widget,
// so that a control holding a mode (a recorder listening for keys) can end it
// when the user turns to another control, whether that control takes the
// focus or not. Watches the application's events only while armed. Qt on X11
// delivers the second press of a double click as MouseButtonDblClick alone,
// so that counts as a press too.
class OutsidePress : public QObject
{
public:
    OutsidePress(QWidget *inside, std::function<void()> pressed);
    ~OutsidePress() override;

    void setArmed(bool armed);
    [[nodiscard]] bool isArmed() const { return m_armed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_inside;
    std::function<void()> m_pressed;
    bool m_armed = false;
};
