// Copying captures from the tray: files in a fresh clipboard folder, the
// clipboard left alone until every file is made, and one copy or save after
// another.
#include "exportfixture.h"

#include "support/refusingclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

using namespace exportfixture;
using namespace std::chrono_literals;

namespace {

QStringList copiedFiles()
{
    // Gives the local paths in the order the clipboard lists them, and an empty list when it holds
    // no data.
    QStringList out;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return out;
    for (const QUrl &url : data->urls())
        out.append(url.toLocalFile());
    return out;
}

class Copy : public ExportTest
{
protected:
    // The clipboard is shared by the whole process, so each test starts by putting a known text
    // there. clipboardUntouched() later looks for that same text.
    Copy() { QGuiApplication::clipboard()->setText(QStringLiteral("held before")); }

    [[nodiscard]] QString clipboardRoot() const { return cache() + QStringLiteral("/tobrinel/clipboard"); }
    [[nodiscard]] static bool clipboardUntouched()
    {
        return QGuiApplication::clipboard()->text() == QStringLiteral("held before");
    }
};

} // namespace

TEST_F(Copy, OneCaptureIsOneItemWithItsFileAndItsPng)
{
    const QUuid id = file();
    TrayController &t = tray();
    EXPECT_TRUE(testsupport::waitFor(t.copy({id})));

    const QStringList files = copiedFiles();
    ASSERT_EQ(files.size(), 1);
    const QFileInfo copied(files.first());
    EXPECT_EQ(copied.fileName(), kName + QStringLiteral(".png"));
    // The path is climbed twice: the file lies in a folder of the copy's own, and that folder lies
    // directly under the clipboard root.
    EXPECT_EQ(QFileInfo(copied.path()).path(), clipboardRoot());
    EXPECT_EQ(QImage(copied.filePath()).size(), QSize(40, 30));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The same clipboard data offers the file's URL and the image itself, so a program can paste
    // either.
    EXPECT_TRUE(data->hasFormat(QStringLiteral("image/png")));

    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->text, QStringLiteral("1 capture copied"));
    EXPECT_FALSE(t.feedback()->icon);
    EXPECT_FALSE(t.feedback()->actionTitle);
    // The toast stands for 3 s: it is still there at 2.9 s and gone after the last 0.1 s.
    advance(2900ms);
    EXPECT_TRUE(t.feedback());
    advance(100ms);
    EXPECT_FALSE(t.feedback());
}

TEST_F(Copy, EqualNamesAreNumberedAmongTheCopysOwnFiles)
{
    const QUuid a = file();
    const QUuid b = file();
    TrayController &t = tray();
    EXPECT_TRUE(testsupport::waitFor(t.copy({a, b})));

    QStringList names;
    for (const QString &f : copiedFiles())
        names.append(QFileInfo(f).fileName());
    // The first file keeps the bare name and the second gets " (2)" before its extension. The
    // files stay in the order the ids were given.
    EXPECT_EQ(names, QStringList({kName + QStringLiteral(".png"), kName + QStringLiteral(" (2).png")}));
    EXPECT_EQ(t.feedback()->text, QStringLiteral("2 captures copied"));
}

TEST_F(Copy, WithJpegTheFileIsJpegAndTheImageIsStillPng)
{
    model.settings().setFormat(ImageFormat::jpeg);
    const QUuid id = file();
    EXPECT_TRUE(testsupport::waitFor(tray().copy({id})));

    const QStringList files = copiedFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().endsWith(QStringLiteral(".jpg")));
    QFile f(files.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The leading bytes are read as well, since a ".jpg" ending alone would not prove how the file
    // is encoded.
    EXPECT_TRUE(f.read(2) == QByteArray("\xff\xd8", 2)) << "a JPEG file";
    // The image on the clipboard does not follow the format setting: it is PNG data of the full 40
    // by 30 pixels.
    const QByteArray png = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(40, 30));
}

TEST_F(Copy, AFailingCaptureLeavesTheClipboardAsItWasAndSaysWhichFile)
{
    const QUuid a = file();
    const QUuid b = file();
    // The first capture can still be made into a file but the second cannot. The copy must fail as
    // a whole, not leave the first one on the clipboard.
    QFile::remove(model.store().imageURL(b));
    TrayController &t = tray();

    EXPECT_FALSE(testsupport::waitFor(t.copy({a, b})));

    EXPECT_TRUE(clipboardUntouched());
    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->text,
              QStringLiteral("Not copied: The file “original.png” couldn’t be opened because there is no such file."));
    EXPECT_EQ(t.feedback()->icon, TrayFeedback::Icon::warning);
    EXPECT_FALSE(t.feedback()->actionTitle);
    // A warning stays for 10 s, where the toast of a successful copy stays for 3 s.
    advance(9900ms);
    EXPECT_TRUE(t.feedback());
    advance(100ms);
    EXPECT_FALSE(t.feedback());
}

TEST_F(Copy, NothingToCopyDoesNothingAndSaysNothing)
{
    TrayController &t = tray();
    // An empty list and a list of ids the tray does not know are treated alike: the task answers
    // true, since nothing failed, and no toast appears.
    for (const QList<QUuid> &ids : {QList<QUuid>{}, QList<QUuid>{uuid(77), uuid(78)}}) {
        EXPECT_TRUE(testsupport::waitFor(t.copy(ids)));
        EXPECT_FALSE(t.feedback());
        EXPECT_TRUE(clipboardUntouched());
    }
}

TEST_F(Copy, ACopyAndASaveAskedTogetherRunOneAfterTheOther)
{
    const QUuid a = file();
    TrayController &t = tray();
    QStringList toasts;
    QObject listening; // the tray outlives this body
    QObject::connect(&t, &TrayController::feedbackChanged, &listening, [&] {
        // The signal also comes when a toast goes away, so only the toasts that are present are
        // recorded.
        if (t.feedback())
            toasts.append(t.feedback()->text);
    });

    // All three are started before any is awaited, and the save is awaited first. The toasts must
    // still follow the order of asking: copy, then save. The last copy names an unknown id and
    // adds no toast.
    QCoro::Task<bool> copying = t.copy({a});
    QCoro::Task<bool> saving = t.save({a});
    QCoro::Task<bool> copyingAgain = t.copy({uuid(77)});
    EXPECT_TRUE(testsupport::waitFor(std::move(saving)));
    EXPECT_TRUE(testsupport::waitFor(std::move(copying)));
    EXPECT_TRUE(testsupport::waitFor(std::move(copyingAgain)));
    EXPECT_EQ(toasts, QStringList({QStringLiteral("1 capture copied"), QStringLiteral("1 saved to Shots")}));
}

TEST_F(Copy, ACopyWaitingWhenTheTrayGoesAwayEndsWithoutATurn)
{
    const QUuid a = file();
    // This test uses a controller of its own because it must be destroyed while its copies are
    // still running.
    auto gone = std::make_unique<TrayController>(model, hotKeys);
    QCoro::Task<bool> first = gone->copy({a});
    QCoro::Task<bool> second = gone->copy({a});
    // Both tasks outlive the controller. They must still finish, and with false, or waitFor below
    // would have nothing to return.
    gone.reset();
    EXPECT_FALSE(testsupport::waitFor(std::move(second)));
    EXPECT_FALSE(testsupport::waitFor(std::move(first)));
}

// The clipboard stayed another program's after the second try: no "copied".
TEST_F(Copy, AClipboardThatStaysAnotherProgramsIsReportedAsNotCopied)
{
    const QUuid one = file();
    const QUuid two = file();
    TrayController &t = tray();
    for (const QList<QUuid> &ids : {QList<QUuid>{one}, QList<QUuid>{one, two}}) {
        // Made inside the loop, so the one-capture and the two-capture copy each meet a new
        // refusing clipboard, which goes at the end of the round.
        testsupport::RefusingClipboard refusing(2);
        EXPECT_FALSE(testsupport::waitFor(t.copy(ids)));
        ASSERT_TRUE(t.feedback());
        EXPECT_EQ(t.feedback()->text,
                  QStringLiteral("Not copied: The clipboard could not be taken from the program that holds it."));
        EXPECT_EQ(t.feedback()->icon, TrayFeedback::Icon::warning);
        EXPECT_TRUE(clipboardUntouched());
    }
}
