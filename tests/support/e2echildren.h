#pragma once

// What end-to-end tests with children of their own share: the small session
// they draw on, the children's environment, a window of "another program"
// that reports its keys, and filing a capture in a child's tray.

#include "support/e2eprocess.h"
#include "support/xsession.h"

#include <QColor>
#include <QUuid>
#include <QWidget>

#include <memory>

class AppModel;
struct CaptureDestination;

namespace testsupport {

// A 1024 × 768 session with a window manager and no tray host; null, with
// the reason in `error`, when it did not start.
[[nodiscard]] std::unique_ptr<XSession> startSmallSession(QString *error);

// A child's environment (ChildProcess::childEnvironment) without leak
// checks: the xcb platform's D-Bus setup keeps allocations for the life of
// the process; our own leaks are the unit tests' business.
[[nodiscard]] QProcessEnvironment childWithoutLeakChecks(const XSession &session, const char *variable,
                                                         const QByteArray &value);

// Another program's window: reports "KEY <Qt key>" for every key pressed
// in it but the modifiers themselves, with " ctrl" while Ctrl is held.
class KeysWindow : public QWidget
{
protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// Files a 64 × 48 PNG capture of one colour, taken now, and publishes the
// tray; a null id when the store refused it.
QUuid fileCapture(AppModel &model, const QColor &color, const CaptureDestination &destination);

} // namespace testsupport
