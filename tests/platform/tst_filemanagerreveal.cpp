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

#include <optional>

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

} // namespace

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
