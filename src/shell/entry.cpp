#include "shell/entry.h"

#include <QApplication>

namespace shell {

int runApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tobrinel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tobrinel Zuroz"));
    // A tray utility: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}

} // namespace shell
