#pragma once

#include "support/xclient.h"
#include "support/xsession.h"

#include <QString>

#include <memory>

namespace testsupport {

// A 1024 × 768 X session with a window manager and no tray host, where a
// window of another program titled "Editor" holds the focus: for tests of
// what our windows do with the focus.
struct EditorDesk
{
    // Null, with the reason in `error`, when the session did not start or
    // the editor did not take the focus.
    [[nodiscard]] static std::unique_ptr<EditorDesk> start(QString *error);

    std::unique_ptr<XSession> session;
    std::unique_ptr<OtherWindow> editor;
};

} // namespace testsupport
