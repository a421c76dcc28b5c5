#pragma once

#include "windows/welcomeview.h"

#include <QWidget>

// The window around the welcome view: titled and closable, dark, sized by
// the view, its title fixed when it is built. It deletes itself once closed
// (the application then builds a new one when asked again). Main thread only.
class WelcomeWindow : public QWidget
{
    Q_OBJECT
public:
    // `offAgain` is the permission monitor's wasRevoked() at this moment.
    WelcomeWindow(PermissionMonitor &permission, bool offAgain, WelcomeActions actions,
                  QWidget *parent = nullptr);

    // "Screen Recording is off" after a revocation, else "Welcome to Tobrinel".
    [[nodiscard]] static QString titleFor(bool offAgain);
    [[nodiscard]] WelcomeView *view() const { return m_view; }

    // Centres the window on its screen the first time, shows it, raises it
    // and asks for activation.
    void present();

signals:
    // The window closes, by any means (the Later button's action, the close
    // button); it is deleted soon after.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    WelcomeView *m_view = nullptr;
    bool m_placed = false;
};
