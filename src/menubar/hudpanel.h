#pragma once

#include "platform/clock.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace QCoro {
template<typename T>
class Task;
}

class CopiedMessageController;

// The application's transient heads-up notices: the ready message's panel
// with its pending hide, and the "Copied" message on screen. One for the life
// of the application, made empty.
class HUDPanel : public QObject
{
    Q_OBJECT
public:
    explicit HUDPanel(Clock &clock, QObject *parent = nullptr);
    ~HUDPanel() override;

    // The ready message's panel now on screen (none when hidden).
    [[nodiscard]] QWidget *panel() const { return m_panel; }
    // Shows `panel` (taking it over) in place of the one on screen, which goes
    // at once together with its pending hide.
    void setPanel(QWidget *panel);
    // Shows the ready message with the area shortcut's key symbols in place
    // of the one on screen, and takes it off after `after`.
    void showReady(const QStringList &shortcut, Duration after);
    // The pending hide of the panel, if any.
    [[nodiscard]] const Delay &hideTask() const { return m_hideTask; }

    // Sleeps `after` on the continuous clock and then, unless a newer hide or
    // panel replaced this one meanwhile, takes the panel off the screen.
    QCoro::Task<void> hide(Duration after);

    // The "Copied" message on screen.
    [[nodiscard]] CopiedMessageController *copied() const { return m_copied; }
    // Closes the message on screen at once, then shows `message` (taking it
    // over) and keeps it until it closes.
    void showCopied(CopiedMessageController *message);
    // The close hook of a message kept in `copied`: forgets it when it is
    // still the one kept; a newer one stays.
    [[nodiscard]] std::function<void()> forgetCopied(CopiedMessageController *message);

private:
    void orderOutPanel();

    Clock &m_clock;
    QPointer<QWidget> m_panel;
    Delay m_hideTask;
    QPointer<CopiedMessageController> m_copied;
};
