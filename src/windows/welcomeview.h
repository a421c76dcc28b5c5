#pragma once

#include "app/permissionmonitor.h"
#include "windows/welcomeface.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class StatusLabel;
class ThemeButton;
class WelcomeBadge;
class WelcomeStepRow;

// What the welcome view's buttons do; the application supplies them. An empty
// action does nothing.
struct WelcomeActions
{
    std::function<void()> openSettings; // asks for the permission and opens the desktop's settings
    std::function<void()> later;        // closes the welcome window
    std::function<void()> relaunch;     // opens a new instance and quits this one
};

// The welcome window's content, exactly 600 × 432 points: it follows the
// permission monitor's state live and decides nothing itself. Return presses
// the default (second) button.
class WelcomeView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int contentWidth = 600;
    static constexpr int contentHeight = 432;

    // `offAgain`: the permission was on and has been taken away.
    WelcomeView(PermissionMonitor &permission, bool offAgain, WelcomeActions actions,
                QWidget *parent = nullptr);
    ~WelcomeView() override;

    [[nodiscard]] bool offAgain() const { return m_offAgain; }
    // The face shown now.
    [[nodiscard]] const WelcomeFace &face() const { return m_face; }
    [[nodiscard]] ThemeButton *firstButton() const { return m_first; }
    [[nodiscard]] ThemeButton *defaultButton() const { return m_second; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString subtitleText() const;
    [[nodiscard]] QString statusText() const;

signals:
    // The shown face changed with the permission.
    void faceChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void placeBadge();
    void pressFirst();
    void pressSecond();

    QPointer<PermissionMonitor> m_permission;
    const bool m_offAgain;
    WelcomeActions m_actions;
    WelcomeFace m_face;

    QWidget *m_icon = nullptr;
    WelcomeBadge *m_badge = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QList<WelcomeStepRow *> m_steps;
    StatusLabel *m_status = nullptr;
    ThemeButton *m_first = nullptr;
    ThemeButton *m_second = nullptr;
};
