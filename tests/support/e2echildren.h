#pragma once

// What end-to-end tests with children of their own share: the small session
// they draw on, the children's environment, a window of "another program"
// that reports its keys, and filing a capture in a child's tray.

#include "support/e2eprocess.h"
#include "support/tempdir.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDateTime>
#include <QUuid>
#include <QWidget>

#include <memory>

class AppModel;
class Platform;
class X11Platform;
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

// Files a 64 × 48 PNG capture of one colour, taken at `taken` (now when
// null) in "Editor", and publishes the tray; a null id when the store
// refused it.
QUuid fileCapture(AppModel &model, const QColor &color, const CaptureDestination &destination,
                  const QDateTime &taken = {});

// Files one such capture of each colour, all taken at `taken`, so that
// their file names are equal; fewer ids when the store refused one.
QList<QUuid> fileSameNamedCaptures(AppModel &model, const QList<QColor> &colors, const QDateTime &taken);

// The child's side: the real X11 platform on the session's display; null,
// with a failure of the running test, when it did not open.
[[nodiscard]] std::unique_ptr<X11Platform> openX11Platform();

// What a child's tray or review stands on: a tray folder below a fresh
// folder over `platform`, loaded, with its settings in memory.
class LoadedModel
{
public:
    explicit LoadedModel(Platform &platform);
    ~LoadedModel();
    LoadedModel(const LoadedModel &) = delete;
    LoadedModel &operator=(const LoadedModel &) = delete;

    [[nodiscard]] AppModel &model() { return *m_model; }

private:
    TempDir m_dir;
    std::unique_ptr<AppModel> m_model;
};

// The parent's side of tests whose program runs again as children on a
// small session (startSmallSession, started by SetUp). `childVariable`
// makes the program a child; a child skips the parent's tests.
class SmallSessionTest : public testing::Test
{
protected:
    explicit SmallSessionTest(const char *childVariable) : m_childVariable(childVariable) {}
    void SetUp() override;

    // Starts `child` as `role` (the variable's value) running the tests
    // `filter` names, its cache below `cache`, and waits `ms` for its line
    // "READY", given in `ready`.
    void startChild(ChildProcess &child, const QByteArray &role, const QString &filter, QByteArray *ready = nullptr,
                    int ms = 30000);

    std::unique_ptr<XSession> session;
    TempDir cache;

private:
    const char *m_childVariable;
};

} // namespace testsupport
