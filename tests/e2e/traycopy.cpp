// Copying captures from the tray on a real X server: the clipboard as other
// programs read it (xclip).
//
// The tray runs in a child process of this test program that draws on the
// session's display (so that a real X client serves the clipboard) over a
// virtual platform, whose clock the child moves to see the toast go.

#include "app/appmodel.h"
#include "export/imageencoder.h"
#include "platform/virtual/virtualhotkeys.h"
#include "support/coro.h"
#include "support/e2echildren.h"
#include "support/tempdir.h"
#include "support/virtualdesktop.h"
#include "support/xdotool.h"
#include "support/xsession.h"
#include "tray/controller/traycontroller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

using namespace std::chrono_literals;
using testsupport::report;

namespace {

const char kTraycopyChild[] = "TOBRINEL_TRAYCOPY_E2E_CHILD";

} // namespace

// The child: files two captures with equal names, copies as its variable
// says ("one", "two" or "jpeg"), reports the toast and how long it stays,
// then serves the clipboard until its standard input closes.
TEST(TrayCopyOnX11Child, CopiesAndServes)
{
    const QByteArray mode = qgetenv(kTraycopyChild);
    if (mode.isEmpty())
        GTEST_SKIP() << "started by TrayCopyOnX11 in its own process";
    auto platform = testsupport::makeVirtualPlatform({{{0, 0, 1024, 768}}});
    VirtualHotKeys hotKeys;
    testsupport::LoadedModel loaded(*platform);
    AppModel &model = loaded.model();
    if (mode == "jpeg")
        model.settings().setFormat(ImageFormat::jpeg);
    const QList<QUuid> ids = testsupport::fileSameNamedCaptures(model, {Qt::red, Qt::blue},
                                                                 QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC));
    ASSERT_EQ(ids.size(), 2);
    TrayController tray(model, hotKeys);

    const bool copied = testsupport::waitFor(tray.copy(mode == "two" ? ids : ids.mid(0, 1)));
    report("COPIED " + QByteArray(copied ? "1" : "0"));
    report("TOAST " + (tray.feedback() ? tray.feedback()->text.toUtf8() : QByteArray("none")));
    platform->virtualClock().advance(2900ms);
    const bool before = bool(tray.feedback());
    platform->virtualClock().advance(100ms);
    report("STAYS " + QByteArray(before && !tray.feedback() ? "3s" : "other"));
    testsupport::serveUntilInputCloses();
}

class TrayCopyOnX11 : public testsupport::SmallSessionTest
{
protected:
    TrayCopyOnX11() : SmallSessionTest(kTraycopyChild) {}

    // Starts the child copying in `mode` and waits for its toast.
    void copy(const QByteArray &mode, QByteArray *toast)
    {
        QProcessEnvironment env = testsupport::childWithoutLeakChecks(*session, kTraycopyChild, mode);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
        ASSERT_TRUE(child.startTestProgram(env, QStringLiteral("TrayCopyOnX11Child.*")));
        QByteArray line;
        ASSERT_TRUE(child.waitForLine("COPIED", &line, 20000)) << child.output().toStdString();
        EXPECT_EQ(line, "COPIED 1");
        ASSERT_TRUE(child.waitForLine("TOAST", toast)) << child.output().toStdString();
        ASSERT_TRUE(child.waitForLine("STAYS", &line)) << child.output().toStdString();
        EXPECT_EQ(line, "STAYS 3s");
    }

    [[nodiscard]] QByteArray clipboardBytes(const char *target) const
    {
        QByteArray out;
        EXPECT_TRUE(testsupport::readClipboard(*session, QString::fromLatin1(target), &out));
        return out;
    }

    [[nodiscard]] QList<QByteArray> clipboard(const char *target) const { return clipboardBytes(target).split('\n'); }

    // The copied files, from the clipboard's URI list.
    [[nodiscard]] QList<QFileInfo> files() const
    {
        QList<QFileInfo> out;
        for (const QByteArray &line : clipboard("text/uri-list")) {
            if (!line.trimmed().isEmpty())
                out.append(QFileInfo(QUrl(QString::fromUtf8(line.trimmed())).toLocalFile()));
        }
        return out;
    }

    testsupport::ChildProcess child;
};

const QString kName = QStringLiteral("tobrinel 2025-01-31 at 14.05.09 Editor");

TEST_F(TrayCopyOnX11, OneCaptureIsOneItemWithItsFileAndItsPng)
{
    QByteArray toast;
    copy("one", &toast);
    EXPECT_EQ(toast, "TOAST 1 capture copied");

    const QList<QByteArray> targets = clipboard("TARGETS");
    EXPECT_TRUE(targets.contains("text/uri-list"));
    EXPECT_TRUE(targets.contains("image/png"));
    const QList<QFileInfo> copied = files();
    ASSERT_EQ(copied.size(), 1);
    EXPECT_TRUE(copied.first().isFile());
    EXPECT_TRUE(copied.first().fileName().endsWith(QStringLiteral(".png")));
    // In the copy's own fresh folder under the clipboard folder.
    EXPECT_EQ(QFileInfo(copied.first().absolutePath()).absolutePath(), cache.path() + QStringLiteral("/tobrinel/clipboard"));
    EXPECT_EQ(copied.first().dir().dirName().size(), 36);
    QImage back;
    ASSERT_TRUE(back.loadFromData(clipboardBytes("image/png"), "PNG"));
    EXPECT_EQ(back.size(), QSize(64, 48));
    child.closeWriteChannel();
}

TEST_F(TrayCopyOnX11, EqualNamesAreCopiedAsTheNameAndTheNameNumberedTwo)
{
    QByteArray toast;
    copy("two", &toast);
    EXPECT_EQ(toast, "TOAST 2 captures copied");
    const QList<QFileInfo> copied = files();
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied.at(0).fileName(), kName + QStringLiteral(".png"));
    EXPECT_EQ(copied.at(1).fileName(), kName + QStringLiteral(" (2).png"));
    EXPECT_EQ(QImage(copied.at(0).filePath()).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(QImage(copied.at(1).filePath()).pixelColor(5, 5), QColor(Qt::blue));
    child.closeWriteChannel();
}

TEST_F(TrayCopyOnX11, WithJpegTheFileIsJpegAndTheImageReadBackIsPng)
{
    QByteArray toast;
    copy("jpeg", &toast);
    EXPECT_EQ(toast, "TOAST 1 capture copied");
    const QList<QFileInfo> copied = files();
    ASSERT_EQ(copied.size(), 1);
    EXPECT_TRUE(copied.first().fileName().endsWith(QStringLiteral(".jpg")));
    QFile f(copied.first().filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(3) == QByteArray("\xff\xd8\xff", 3));
    const QByteArray png = clipboardBytes("image/png");
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    EXPECT_EQ(back.size(), QSize(64, 48));
    child.closeWriteChannel();
}
