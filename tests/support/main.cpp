#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/tempdir.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <optional>

#include <pwd.h>
#include <unistd.h>

// Leaks in libraries we do not own that live as long as the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libdbus-1\n"
           "leak:libxcb\n"
           "leak:libX11\n";
}

// The leak check at exit walks each thread's dynamic TLS blocks; with a Qt
// image plugin's blocks already gone it reads freed ranges and the check
// itself dies ("Tracer caught signal 11") in a test that passed. Objects kept
// only in dynamic TLS are not ours to find leaks in anyway.
extern "C" const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Qt tests need one application object for the whole run; unit and widget
// tests draw offscreen unless a test program asks for a real display.
// The outermost test program makes the run's folder and removes it at its end;
// the test programs a test starts (and may kill) keep their folders in it
// (tempdir.h), so nothing outlives the run.
// Whatever a test, or a program it starts, keeps under the home folder or the
// base directories lands in a folder of the run's own, never in the home of
// the account that runs the tests; a test that needs its own sets them again.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the application does: a write to a closed connection fails instead
    // of ending the program.
    ::signal(SIGPIPE, SIG_IGN);
    std::optional<QTemporaryDir> run;
    if (qEnvironmentVariableIsEmpty("TOBRINEL_TEST_RUN")) {
        run.emplace(QStringLiteral("/tmp/tobrinel-run-XXXXXX"));
        if (!run->isValid())
            return 2;
        qputenv("TOBRINEL_TEST_RUN", QFile::encodeName(run->path()));
    }
    // A folder a test (or the test that started this program) chose stays.
    const passwd *account = ::getpwuid(::getuid());
    const QString accountHome = account ? QFile::decodeName(account->pw_dir) : QString();
    const auto inAccountHome = [&](const char *name) {
        const QString value = qEnvironmentVariable(name);
        return value.isEmpty()
            || (!accountHome.isEmpty() && (value == accountHome || value.startsWith(accountHome + u'/')));
    };
    const bool homeInAccount = inAccountHome("HOME");
    const std::array baseFolders{"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
    std::optional<QTemporaryDir> home;
    if (homeInAccount || std::ranges::any_of(baseFolders, inAccountHome)) {
        home.emplace(testsupport::testFolderTemplate(QStringLiteral("home")));
        if (!home->isValid())
            return 2;
    }
    if (homeInAccount)
        qputenv("HOME", QFile::encodeName(home->path()));
    for (const char *place : baseFolders) {
        if (!inAccountHome(place))
            continue;
        const QString folder = home->filePath(QString::fromLatin1(place).toLower());
        QDir().mkpath(folder);
        qputenv(place, QFile::encodeName(folder));
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
