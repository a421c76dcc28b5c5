#include "ui/keyboardreturn.h"

#include "platform/platform.h"
#include "platform/windowcapture.h"
#include "ui/ownwindows.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace {

QWidget *ownWindow(std::uint32_t number)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->internalWinId() && std::uint32_t(w->internalWinId()) == number)
            return w;
    return nullptr;
}

// Notes at the program's show and gives back at its hide.
class KeyboardReturnWatch : public QObject
{
public:
    KeyboardReturnWatch(QWidget *window, Platform &platform) : QObject(window), m_return(platform)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Sent before the window maps and after it unmapped.
        if (event->type() == QEvent::Show && !event->spontaneous())
            m_return.note();
        else if (event->type() == QEvent::Hide && !event->spontaneous())
            m_return.giveBack();
        return false;
    }

private:
    KeyboardReturn m_return;
};

} // namespace

KeyboardReturn::KeyboardReturn(Platform &platform) : m_platform(platform)
{
    Workspace &workspace = platform.workspace();
    m_activeWatch = QObject::connect(&workspace, &Workspace::activeWindowChanged, [this, &workspace] {
        // Another program's window has the keyboard now: the one given it
        // before no longer stands for where the user works (and may close,
        // its id going to another program's window).
        const std::optional<ActiveWindow> active = workspace.activeWindow();
        if (m_givenBack && active && *active != *m_givenBack && !isOurWindow(*active))
            m_givenBack.reset();
    });
}

KeyboardReturn::~KeyboardReturn()
{
    QObject::disconnect(m_activeWatch);
}

void KeyboardReturn::note()
{
    if (m_noted)
        return;
    m_noted = m_platform.workspace().activeWindow();
    // Named active while it refuses the keyboard, our window does not have
    // it: the keys go to the window of ours that has the input focus (the
    // review beside the held tray that i3 focused to raise it).
    const auto *refusing = m_noted ? dynamic_cast<KeyboardTaker *>(ownWindow(m_noted->number)) : nullptr;
    if (!refusing || !refusing->refusesKeyboard())
        return;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->internalWinId())
            continue;
        const auto number = std::uint32_t(w->internalWinId());
        if (m_platform.windowCapture().hasKeyboard(number)) {
            m_noted = ActiveWindow{number, QCoreApplication::applicationPid()};
            return;
        }
    }
}

void KeyboardReturn::set(const std::optional<ActiveWindow> &window)
{
    m_noted = window;
}

std::optional<ActiveWindow> KeyboardReturn::otherProgram() const
{
    return m_noted && !isOurWindow(*m_noted) ? m_noted : std::nullopt;
}

void KeyboardReturn::giveBack()
{
    // Forgotten first: what the activation sets off may note afresh.
    const std::optional<ActiveWindow> noted = std::exchange(m_noted, std::nullopt);
    if (!noted)
        return;
    if (!isOurWindow(*noted)) {
        // Nothing when it has gone, also when its id went to another
        // program's window since.
        if (m_platform.workspace().activateWindow(*noted))
            m_givenBack = noted;
        else
            m_givenBack.reset();
        return;
    }
    QWidget *own = ownWindow(noted->number);
    if (!own || !own->isVisible())
        return;
    if (auto *taker = dynamic_cast<KeyboardTaker *>(own))
        taker->takeKeyboardBack();
    else
        m_platform.windowCapture().activate(noted->number);
}

void KeyboardReturn::follow(QWidget *window, Platform &platform)
{
    new KeyboardReturnWatch(window, platform);
}
