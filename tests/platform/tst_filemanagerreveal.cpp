// Showing files where no file manager's service answers: the desktop's
// opener is run on the folder without waiting for it, and its failure, even
// after it started, is told.
#include "platform/x11/filemanagerreveal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

// A connection that reaches no bus.
QString noBus()
{
    const QString name = QStringLiteral("reveal-test-no-bus");
    QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/reveal-test-bus"), name);
    return name;
}

// An opener script with `body` after the line that notes its argument.
QString opener(const QTemporaryDir &dir, const QByteArray &body)
{
    const QString path = dir.filePath(QStringLiteral("opener"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho \"$1\" > \"" + dir.filePath(QStringLiteral("asked")).toUtf8() + "\"\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// This process's standard output and error, where its log goes, sent to
// `path` for the lifetime of the object.
class CapturedOutput
{
public:
    explicit CapturedOutput(const QString &path)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_out = ::dup(1);
        m_err = ::dup(2);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_out, 1);
        ::dup2(m_err, 2);
        ::close(m_out);
        ::close(m_err);
    }
    CapturedOutput(const CapturedOutput &) = delete;
    CapturedOutput &operator=(const CapturedOutput &) = delete;

private:
    int m_out = -1;
    int m_err = -1;
};

// Runs the reveal of two files in `folder` until it is told; none when it
// never is.
std::optional<bool> revealed(x11::FileManagerReveal &reveal, const QString &folder, int *tellings = nullptr)
{
    std::optional<bool> told;
    reveal.reveal({folder + QStringLiteral("/a.png"), folder + QStringLiteral("/b.png")}, [&, tellings](bool shown) {
        told = shown;
        if (tellings)
            ++*tellings;
    });
    const QDeadlineTimer deadline(20000);
    while (!told && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return told;
}

} // namespace

// What the opener (and a file manager it runs) prints stays out of the
// application's log, whether it shows the folder or fails.
TEST(FileManagerReveal, TheOpenersOutputStaysOutOfTheLog)
{
    const QString bus = noBus();
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "shows");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        x11::FileManagerReveal reveal;
        reveal.setBusName(bus);
        reveal.setOpener(opener(dir, "echo opener-says-out; echo; echo opener-says-error >&2\nexit "
                                         + QByteArray(fails ? "3" : "0")));
        const QString log = dir.filePath(QStringLiteral("log"));
        std::optional<bool> told;
        {
            const CapturedOutput captured(log);
            told = revealed(reveal, dir.filePath(QStringLiteral("Shots")));
        }
        ASSERT_TRUE(told) << "never told";
        EXPECT_EQ(*told, !fails);
        QFile written(log);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray logged = written.readAll();
        EXPECT_FALSE(logged.contains("opener-says")) << logged.constData();
        EXPECT_FALSE(logged.contains("\n\n")) << "blank lines";
    }
}

TEST(FileManagerReveal, WithoutAServiceTheOpenerSaysWhetherItShowedTheFolder)
{
    struct Case
    {
        const char *name;
        QByteArray body; // empty: no such program
        bool shown;
    };
    const Case cases[] = {
        {"opens and ends", "exit 0", true},
        {"fails after starting", "sleep 0.3; exit 4", false},
        {"runs the file manager in the foreground", "exec sleep 30", true},
        {"missing", {}, false},
    };
    const QString bus = noBus();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        x11::FileManagerReveal reveal;
        reveal.setBusName(bus);
        reveal.setOpener(c.body.isEmpty() ? dir.filePath(QStringLiteral("absent")) : opener(dir, c.body));
        const QString folder = dir.filePath(QStringLiteral("Shots"));
        std::optional<bool> told;
        int tellings = 0;
        reveal.reveal({folder + QStringLiteral("/a.png"), folder + QStringLiteral("/b.png")}, [&](bool shown) {
            told = shown;
            ++tellings;
        });
        const QDeadlineTimer deadline(20000);
        while (!told && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(told) << "never told";
        EXPECT_EQ(*told, c.shown);
        if (!c.body.isEmpty()) {
            QFile asked(dir.filePath(QStringLiteral("asked")));
            ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
            EXPECT_EQ(asked.readAll().trimmed(), folder.toUtf8()) << "the folder holding the first file";
        }
        // Told once, whatever the opener does after.
        const QDeadlineTimer after(500);
        while (!after.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(tellings, 1);
    }
}
