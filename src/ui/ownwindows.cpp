#include "ui/ownwindows.h"

#include "platform/workspace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

bool isOurWindow(const ActiveWindow &window)
{
    if (window.pid != 0 && window.pid == QCoreApplication::applicationPid())
        return true;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->internalWinId() && std::uint32_t(w->internalWinId()) == window.number)
            return true;
    return false;
}
