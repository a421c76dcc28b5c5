#include "support/editordesk.h"

#include "support/xdotool.h"

namespace testsupport {

std::unique_ptr<EditorDesk> EditorDesk::start(QString *error)
{
    auto desk = std::make_unique<EditorDesk>();
    XSession::Options options;
    options.screen = QSize(1024, 768);
    options.trayHost = false;
    desk->session = XSession::start(options, error);
    if (!desk->session)
        return nullptr;
    desk->editor = std::make_unique<OtherWindow>(desk->session->displayName(), "Editor");
    if (!xdotool(*desk->session, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                  QStringLiteral("^Editor$")})) {
        *error = QStringLiteral("the editor window did not show");
        return nullptr;
    }
    if (!focusWindow(*desk->session, desk->editor->id())) {
        *error = QStringLiteral("the editor did not take the focus; it is on ")
                 + QString::fromLatin1(focusedWindow(*desk->session));
        return nullptr;
    }
    return desk;
}

} // namespace testsupport
