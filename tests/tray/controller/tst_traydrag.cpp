// Dragging captures and batches out of the tray: the drag folder and its
// files, the picture, and the drag source's choice between a batch's files
// and its folder.
#include "exportfixture.h"

#include "app/animations.h"
#include "menubar/pointerwatcher.h"
#include "platform/virtual/virtualclock.h"
#include "support/capturelog.h"
#include "tray/controller/traydragsource.h"
#include "tray/panel/traypanel.h"
#include "tray/views/dragstack.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <QSignalSpy>

using namespace exportfixture;
using namespace std::chrono_literals;

namespace {

// Builds one entry of the scripted window list. A window of another program gets 4000 plus its
// number as its process, so window 2 belongs to 4002, a number that the activation cases below
// compare with. Our own windows carry the real process ID of the test.
PlatformWindow window(std::uint32_t number, const QString &appClass, Rect frame, bool ordinary = true,
                      bool own = false)
{
    PlatformWindow w;
    w.number = number;
    w.appName = appClass;
    w.frame = frame;
    w.isOrdinary = ordinary;
    w.isOwn = own;
    w.pid = own ? QCoreApplication::applicationPid() : 4000 + number;
    return w;
}

// A URL that is not a local file becomes an empty string instead of being left out, so the result
// has as many entries as the input.
QStringList localFiles(const QList<QUrl> &urls)
{
    QStringList out;
    for (const QUrl &u : urls)
        out.append(u.toLocalFile());
    return out;
}

class Drag : public ExportTest
{
protected:
    Drag()
    {
        // The drags here are scripted: the script runs while the drag would.
        tray().setDragRunner([this](std::unique_ptr<QMimeData> data) {
            ++runs;
            auto *tdata = qobject_cast<TrayDragData *>(data.get());
            EXPECT_TRUE(tdata);
            // EXPECT_TRUE reports the failure but goes on, and an ASSERT cannot be used in a
            // lambda that returns a value. The explicit return keeps the null pointer from being
            // used below.
            if (!tdata)
                return Qt::IgnoreAction;
            offered = data->formats();
            // Noted while the drag runs, since the controller has cleared its drag by the time
            // beginDrag() returns.
            dragDuring = tray().drag();
            if (script)
                script(*tdata);
            // Read after the script has moved the pointer, so this is the form on offer at the
            // drop. It is copied because the data belongs to this lambda and is destroyed when it
            // returns.
            urlsAtEnd = tdata->currentUrls();
            return dropAction;
        });
        // Replaces the drawing with a blank picture and records what was asked for. The picture
        // has 10 × 10 points at any scale: at a scale of 2 it has 20 × 20 pixels and a device
        // pixel ratio of 2.
        tray().dragStackRender = [this](const DragStack &c, double scale) {
            rendered.append(c);
            QImage image(QSize(10, 10) * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::white);
            return image;
        };
    }

    [[nodiscard]] QString dragRoot() const { return cache() + QStringLiteral("/tobrinel/drag"); }

    // After `rest`, the pointer moves to `p` and is read.
    void moveTo(Point p, Duration rest = 0ms)
    {
        // The rest passes with the pointer still at its old place, and only then does it move.
        // Tests give 120 ms where the next window check must be a fresh one, as the window list is
        // read at most ten times a second.
        advance(rest);
        platform->virtualInput().setPointerPosition(p);
        advance(PointerWatcher::interval);
    }

    // The ASSERT leaves this helper and not the test that called it, so a failed rename is
    // reported but the caller carries on.
    void rename(const QUuid &batch, const QString &name)
    {
        const auto edit = testsupport::waitFor(model.renameBatch(batch, name));
        ASSERT_TRUE(edit.ok);
    }

    // The capture has to be in a batch already; the result is used without a check.
    [[nodiscard]] QUuid batchOf(const QUuid &capture) { return tray().batchContaining(capture)->id; }

    int runs = 0;
    QStringList offered;
    std::optional<TrayDrag> dragDuring;
    QList<QUrl> urlsAtEnd;
    QList<DragStack> rendered;
    std::function<void(TrayDragData &)> script;
    Qt::DropAction dropAction = Qt::CopyAction; // what the scripted drop takes
};

TEST_F(Drag, TwoEqualNamesGetANumberAndThePreviousDragFolderStays)
{
    const QUuid a = file();
    const QUuid b = file();
    TrayController &t = tray();
    const QString old = dragRoot() + QStringLiteral("/OLD");
    ASSERT_TRUE(QDir().mkpath(old));

    QSignalSpy dragChanges(&t, &TrayController::dragChanged);
    // Leftovers of a hover, set before the drag so that the checks at the end can show that
    // finishing a drag clears the merge target, the drop kind and the slot.
    t.setDrop(b, TrayDropKind::move, true);
    t.setDropSlot(TrayDropSlot{a, true});
    t.beginDrag(TrayDrag::ofCaptures({a, b}), {100, 100});

    EXPECT_EQ(runs, 1);
    EXPECT_EQ(offered, QStringList{QStringLiteral("text/uri-list")});
    ASSERT_TRUE(dragDuring);
    EXPECT_EQ(*dragDuring, TrayDrag::ofCaptures({a, b}));
    const QStringList files = localFiles(urlsAtEnd);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(QFileInfo(files[0]).fileName(), kName + QStringLiteral(".png"));
    EXPECT_EQ(QFileInfo(files[1]).fileName(), kName + QStringLiteral(" (2).png"));
    const QString folder = QFileInfo(files[0]).path();
    EXPECT_EQ(QFileInfo(folder).path(), dragRoot());
    // fromString() gives a null UUID for text that is not one, so this proves that the folder has
    // a UUID as its name. The layout is the drag root, then one such folder for the drag, then the
    // files.
    EXPECT_FALSE(QUuid::fromString(QFileInfo(folder).fileName()).isNull());
    EXPECT_EQ(QImage(files[1]).size(), QSize(40, 30));
    // An earlier drag's folder: its files may still be read by whoever took them.
    EXPECT_TRUE(QFileInfo::exists(old));

    EXPECT_FALSE(t.drag());
    // One signal when the drag is set and one when it is cleared.
    EXPECT_EQ(dragChanges.count(), 2);
    EXPECT_FALSE(t.mergeTarget());
    EXPECT_FALSE(t.dropKind());
    EXPECT_FALSE(t.dropSlot());
}

TEST_F(Drag, UniqueNamesStayInsideTheirFolder)
{
    QSet<QString> taken;
    ExportJob job;
    for (const char *name : {"../../evil", "a/b", "..", "../../evil"}) {
        job.baseName = QString::fromUtf8(name);
        // uniqueDragJob() adds the name it chose to taken, which is how the next call learns of
        // it. Slashes turn into hyphens first: "../../evil" gives "..-..-evil.png", and the second
        // time, with that name taken, "..-..-evil (2).png".
        const ExportJob unique = TrayController::uniqueDragJob(job, taken);
        EXPECT_FALSE(unique.fileName().contains(u'/')) << name;
        EXPECT_NE(unique.fileName(), QStringLiteral("..")) << name;
    }
    EXPECT_EQ(taken.size(), 4);
    EXPECT_TRUE(taken.contains(QStringLiteral("..-..-evil (2).png")));
}

struct FolderCase
{
    const char *title;
    const char *folder;
};

class DragFolderName : public testing::TestWithParam<FolderCase>
{
};

TEST_P(DragFolderName, FollowsTheTitle)
{
    EXPECT_EQ(TrayController::dragFolderName(QString::fromUtf8(GetParam().title)),
              QString::fromUtf8(GetParam().folder));
}

// In "Q3/report: draft." the slash and the colon become hyphens and the last dot goes. "../../x"
// turns into "..-..-x" and then loses its leading dots, leaving "-..-x", while dots inside a name
// stay. Where nothing is left, as with "..." or blanks, the name falls back to "Batch".
INSTANTIATE_TEST_SUITE_P(All, DragFolderName,
                         testing::Values(FolderCase{"Q3/report: draft.", "Q3-report- draft"},
                                         FolderCase{"...", "Batch"}, FolderCase{"   ", "Batch"},
                                         FolderCase{"\n. Trip .\n", "Trip"}, FolderCase{"../../x", "-..-x"},
                                         FolderCase{"14:05", "14-05"}));

TEST(DragFolderNames, AnUnnamedBatchOfTodayIsNamedByItsTime)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime started(QDate(2025, 1, 31), QTime(14, 5), zone);
    Batch batch(storefixtures::uuid(1), std::nullopt, started.toUTC(), false);
    // The title is asked for at 15:05 on the same day, so it is the bare time, "14:05". The locale
    // is fixed and the zone is the one the start was given in, so the machine's own settings do
    // not change the result; the colon then becomes a hyphen.
    const QString title = batch.title(started.addSecs(3600), QLocale(QStringLiteral("en_GB")), zone);
    EXPECT_EQ(TrayController::dragFolderName(title), QStringLiteral("14-05"));
}

TEST(DragFolderNames, ANulOrAnOverlongNameIsOneComponentAFolderCanBeMadeOf)
{
    testsupport::TempDir dir;
    // The last title is the reason for counting bytes: 200 letters are within 255, but each of
    // them takes two bytes in UTF-8, which makes 400. Cutting by characters would let it through,
    // and mkdir() would refuse the name.
    for (const QString &title : {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), QString(400, u'x'),
                                 QString(200, QChar(0x00e9))}) {
        const QString name = TrayController::dragFolderName(title);
        EXPECT_FALSE(name.contains(QChar(u'\0')));
        EXPECT_FALSE(name.contains(u'/'));
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_TRUE(QDir(dir.path()).mkdir(name)) << name.toStdString();
    }
}

// A program that took a drag's files (a web page reads a dropped file only
// when it sends the form) finds them after two more drags; a day on, the
// next drag removes them, the latest drag's before it staying.
TEST_F(Drag, ADragsFilesStayADayAfterMoreDrags)
{
    const QUuid a = file();
    TrayController &t = tray();
    VirtualClock &clock = platform->virtualClock();
    // The drag folders are made on the real disk and get their times from the real clock, so the
    // virtual wall clock has to start from the same moment for their ages to make sense.
    clock.setWallTime(QDateTime::currentDateTimeUtc());
    QStringList dragged;
    for (int drag = 0; drag < 3; ++drag) {
        t.beginDrag(TrayDrag::ofCaptures({a}), {100, 100});
        ASSERT_EQ(urlsAtEnd.size(), 1);
        dragged.append(urlsAtEnd.first().toLocalFile());
        clock.advance(std::chrono::minutes(10));
    }
    for (const QString &file : dragged)
        EXPECT_EQ(QImage(file).size(), QSize(40, 30)) << file.toStdString();

    // The three drags began at 0, 10 and 20 minutes and the clock stands at 30. After 25 hours
    // more they are 25:30, 25:20 and 25:10 old, all past a day. The third still stays because it
    // was the latest drag before the one that starts now.
    clock.advance(std::chrono::hours(25));
    t.beginDrag(TrayDrag::ofCaptures({a}), {100, 100});
    EXPECT_FALSE(QFileInfo::exists(dragged[0]));
    EXPECT_FALSE(QFileInfo::exists(dragged[1]));
    EXPECT_TRUE(QFileInfo::exists(dragged[2]));
    EXPECT_TRUE(QFileInfo::exists(urlsAtEnd.first().toLocalFile()));
}

TEST_F(Drag, WhenEveryExportFailsItBeepsOnceAndNoDragStarts)
{
    const QUuid a = file();
    const QUuid b = file();
    TrayController &t = tray();
    const QString old = dragRoot() + QStringLiteral("/OLD");
    ASSERT_TRUE(QDir().mkpath(old));
    // A preview and a half-typed name are left open so that the test can show what beginDrag()
    // settles before it exports: the preview closes and the name is saved, even though no drag
    // comes of it.
    t.setPreviewID(a);
    t.setEditingBatchID(batchOf(a));
    t.setEditingName(QStringLiteral("Typed"));
    // The captures stay in the index but lose their image files, so the tray accepts the drag and
    // then each export fails. Both failures together give a single beep.
    for (const QUuid &id : {a, b})
        ASSERT_TRUE(QFile::remove(model.store().imageURL(id)));

    QSignalSpy dragChanges(&t, &TrayController::dragChanged);
    t.beginDrag(TrayDrag::ofCaptures({a, b}), {100, 100});

    EXPECT_EQ(platform->virtualWorkspace().beepCount(), 1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(dragChanges.count(), 0);
    EXPECT_FALSE(t.previewID());
    EXPECT_FALSE(t.editingBatchID());
    EXPECT_TRUE(QFileInfo::exists(old));
    // The rename is saved in the background, so the name is waited for and not read straight away.
    EXPECT_TRUE(eventually([&] { return t.batchByID(batchOf(a))->name == QStringLiteral("Typed"); }));
}

TEST_F(Drag, NothingToDragDoesNothing)
{
    TrayController &t = tray();
    // Serves as a marker. A real drag closes the preview, so finding it still set shows that
    // beginDrag() turned back before touching any state, for an empty list as well as for an
    // unknown batch.
    t.setPreviewID(QUuid::createUuid());
    t.beginDrag(TrayDrag::ofCaptures({}), {0, 0});
    t.beginDrag(TrayDrag::ofBatch(QUuid::createUuid()), {0, 0});
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(platform->virtualWorkspace().beepCount(), 0);
    EXPECT_TRUE(t.previewID());
}

TEST_F(Drag, FiveCapturesShowOnePictureCountingFive)
{
    QList<QUuid> ids;
    for (int i = 0; i < 5; ++i)
        ids.append(file());
    tray().beginDrag(TrayDrag::ofCaptures(ids), {100, 100});
    ASSERT_EQ(rendered.size(), 1);
    EXPECT_EQ(rendered[0].count, 5);
    // A label and a folder mode belong to batch drags. For captures both stay empty, which is not
    // the same as a folder mode of false: that stands for a batch given as files.
    EXPECT_FALSE(rendered[0].label);
    EXPECT_FALSE(rendered[0].folderMode);
    EXPECT_EQ(urlsAtEnd.size(), 5);
}

TEST_F(Drag, TheRenderedPictureIsAtTheMainDisplaysScale)
{
    const QImage image = tray().dragImage({}, 3, QStringLiteral("Trip"), true);
    EXPECT_EQ(image.devicePixelRatio(), 1.0);
    // A renderer that returns a null image must not leave the drag without a picture, so a picture
    // of 1 × 1 takes its place.
    tray().dragStackRender = [](const DragStack &, double) { return QImage(); };
    const QImage none = tray().dragImage({}, 3, std::nullopt, std::nullopt);
    EXPECT_EQ(none.size(), QSize(1, 1));
    tray().dragStackRender = TrayController::drawnDragStack();
    EXPECT_FALSE(tray().dragImage({}, 3, QStringLiteral("Trip"), false).isNull());
}

// A batch drag with the "folder" setting over a scripted desktop: a file
// manager at the left, an editor at the right, a dock along the bottom.
class BatchDrag : public Drag
{
protected:
    BatchDrag()
    {
        model.settings().setBatchIntoFinder(BatchDrop::folder);
        // The order is front to back. The file manager covers x 0 to 600 and the editor 700 to
        // 1300, both down to y 800; the dock covers y 850 to 900 and is not an ordinary window.
        // Every other point of the display is bare desktop, and the tests pick their points by
        // these numbers.
        platform->virtualWindowList().setWindows({
            window(3, QStringLiteral("Doc"), {0, 850, 1440, 50}, false),
            window(1, QStringLiteral("org.gnome.Nautilus"), {0, 0, 600, 800}),
            window(2, QStringLiteral("Gimp"), {700, 0, 600, 800}),
        });
        platform->virtualWorkspace().setExistingWindows({1, 2, 3, 50});
        first = file();
        second = file();
        batch = batchOf(first);
        rename(batch, QStringLiteral("Trip"));
    }

    [[nodiscard]] QString batchFolder() const { return QFileInfo(localFiles(urlsAtEnd).value(0)).path(); }

    QUuid first;
    QUuid second;
    QUuid batch;
};

TEST_F(BatchDrag, AFileManagerGetsTheFolderAnotherProgramTheFiles)
{
    QList<QList<QUrl>> seen;
    script = [&](TrayDragData &data) {
        moveTo({800, 100}); // another program
        seen.append(data.currentUrls());
        moveTo({100, 100}, 120ms); // the file manager
        seen.append(data.currentUrls());
        moveTo({800, 100}, 120ms); // another program
        seen.append(data.currentUrls());
        // A y of 870 is on the dock, which is passed over because it is not ordinary, and below
        // the file manager, which ends at 800. What is left is the desktop, and that takes the
        // folder as a file manager does.
        moveTo({300, 870}, 120ms); // the dock, the file manager behind
        seen.append(data.currentUrls());
    };
    tray().beginDrag(TrayDrag::ofBatch(batch), {100, 100});

    ASSERT_EQ(seen.size(), 4);
    ASSERT_EQ(seen[0].size(), 2);
    const QString folder = QFileInfo(seen[0][0].toLocalFile()).path();
    EXPECT_EQ(QFileInfo(folder).fileName(), QStringLiteral("Trip"));
    EXPECT_EQ(seen[1], QList<QUrl>{QUrl::fromLocalFile(folder + u'/')});
    EXPECT_EQ(seen[2], seen[0]);
    // The dock is passed over; below it lies the bare desktop inside the display.
    EXPECT_EQ(seen[3], seen[1]);
    // The URLs changed three times, but the picture was drawn once: it shows the mode chosen by
    // the setting and Alt, not the form for the window under the pointer.
    ASSERT_EQ(rendered.size(), 1);
    EXPECT_EQ(rendered[0].label, QStringLiteral("Trip"));
    EXPECT_EQ(rendered[0].folderMode, true);
    EXPECT_EQ(rendered[0].count, 2);
}

TEST_F(BatchDrag, AltGivesTheOtherFormAndFlipsThePictureOnce)
{
    QList<QList<QUrl>> seen;
    script = [&](TrayDragData &data) {
        platform->virtualInput().setModifiers(Qt::AltModifier);
        moveTo({800, 100}); // away from the file manager
        seen.append(data.currentUrls());
        moveTo({810, 100});
        moveTo({100, 100}, 120ms);
        seen.append(data.currentUrls());
    };
    tray().beginDrag(TrayDrag::ofBatch(batch), {100, 100});
    // One picture at the start and one when Alt was noticed. The moves after that find the mode
    // unchanged and draw nothing.
    ASSERT_EQ(rendered.size(), 2);
    EXPECT_EQ(rendered[1].folderMode, false);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].size(), 2);
    EXPECT_EQ(seen[1].size(), 2); // files over the file manager too
}

TEST_F(BatchDrag, AFileManagerBehindAnotherWindowDoesNotCount)
{
    // Here the editor lies in front of the file manager and covers 50 to 250 both ways. At 100,
    // 100 it wins although the file manager is there too, at 400, 100 the file manager is in
    // front, and at 1000, 100 there is no window at all.
    platform->virtualWindowList().setWindows({
        window(2, QStringLiteral("Gimp"), {50, 50, 200, 200}),
        window(1, QStringLiteral("Thunar"), {0, 0, 600, 800}),
    });
    TrayDragSource &source = tray().dragSource();
    EXPECT_FALSE(source.isFileManager({100, 100}));
    EXPECT_TRUE(source.isFileManager({400, 100}));
    EXPECT_TRUE(source.isFileManager({1000, 100})); // the desktop
    EXPECT_FALSE(source.isFileManager({3000, 100})); // off every display
}

// pcmanfm asks for the data as the pointer comes over it, before the
// pointer's watch has read it there, and drops what it got then.
TEST_F(BatchDrag, TheDataAskedForIsTheFormForWhereThePointerIsThen)
{
    QList<QList<QUrl>> seen;
    script = [&](TrayDragData &data) {
        moveTo({800, 100}, 120ms); // another program
        seen.append(data.currentUrls());
        platform->virtualInput().setPointerPosition({100, 100}); // the file manager, not read yet
        // No time has passed since the pointer was set, so the pointer's watch still has the old
        // place. The data must look up the position itself when it is asked, or it would hand over
        // the two files.
        seen.append(data.currentUrls());
    };
    tray().beginDrag(TrayDrag::ofBatch(batch), {100, 100});
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].size(), 2);
    ASSERT_EQ(seen[1].size(), 1);
    EXPECT_TRUE(seen[1][0].toLocalFile().endsWith(QStringLiteral("/Trip/")));
}

// A drop within a check of the pointer coming over the file manager.
TEST_F(BatchDrag, TheDataKeptAfterTheDragIsTheFormForWhereItEnded)
{
    QPointer<TrayDragData> kept;
    tray().setDragRunner([&](std::unique_ptr<QMimeData> data) {
        // Takes the data out of the unique_ptr so that it outlives the drag, as it does when a
        // receiver reads it late. The test then owns it and deletes it at the end; the QPointer
        // turns null if something else deletes it first.
        kept = qobject_cast<TrayDragData *>(data.release());
        moveTo({800, 100}, 120ms);
        // Comes without a rest, so the drop falls less than a tenth of a second after the last
        // window check. The final form must not be the one left over from that check.
        moveTo({100, 100});
        return Qt::CopyAction;
    });
    tray().beginDrag(TrayDrag::ofBatch(batch), {100, 100});
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->uriList().endsWith("/Trip/\r\n")) << kept->uriList().constData();
    delete kept.data();
}

TEST_F(BatchDrag, TheWindowListIsReadAtMostTenTimesASecond)
{
    script = [&](TrayDragData &) {
        const int before = platform->virtualWindowList().readCount();
        // One read for each move would make sixty. The upper bound proves the limit, and the lower
        // one that the list is still read again during the drag and not just at its start. The x
        // runs from 100 to 159, so the pointer stays over the file manager throughout.
        for (int i = 0; i < 60; ++i)
            moveTo({100.0 + i, 100});
        EXPECT_LE(platform->virtualWindowList().readCount() - before, 10);
        EXPECT_GE(platform->virtualWindowList().readCount() - before, 8);
    };
    tray().beginDrag(TrayDrag::ofBatch(batch), {100, 100});
    EXPECT_EQ(rendered.size(), 1);
}

TEST_F(BatchDrag, LooseFilesWithAltAtTheStartShowsFolderMode)
{
    model.settings().setBatchIntoFinder(BatchDrop::looseFiles);
    // Held before the drag begins, so the very first picture has to take it into account. Alt
    // turns the setting round in both directions: with loose files it gives the folder, with the
    // folder it gives files.
    platform->virtualInput().setModifiers(Qt::AltModifier);
    tray().beginDrag(TrayDrag::ofBatch(batch), {100, 100});
    ASSERT_GE(rendered.size(), 1);
    EXPECT_EQ(rendered[0].folderMode, true);
}

TEST_F(BatchDrag, ACapturesDragNeverChanges)
{
    QList<QList<QUrl>> seen;
    script = [&](TrayDragData &data) {
        seen.append(data.currentUrls());
        platform->virtualInput().setModifiers(Qt::AltModifier);
        // Alt is down and the pointer crosses the file manager and then the editor, the two things
        // that change a batch drag. Captures have no folder form, so the URLs and the picture stay
        // as they were.
        moveTo({100, 100}, 120ms);
        moveTo({800, 100}, 120ms);
        seen.append(data.currentUrls());
    };
    tray().beginDrag(TrayDrag::ofCaptures({first, second}), {100, 100});
    EXPECT_EQ(rendered.size(), 1);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0].size(), 2);
}

TEST_F(BatchDrag, TheDataKeepsTheFormOfTheDropAfterTheDragEnds)
{
    QPointer<TrayDragData> kept;
    tray().setDragRunner([&](std::unique_ptr<QMimeData> data) {
        kept = qobject_cast<TrayDragData *>(data.release());
        moveTo({100, 100});
        return Qt::CopyAction;
    });
    tray().beginDrag(TrayDrag::ofBatch(batch), {100, 100});
    ASSERT_TRUE(kept);
    // Asked for after beginDrag() has returned, when the data can no longer follow a running drag.
    // It has to answer with the form settled at the drop: the one folder, with the slash at its
    // end.
    EXPECT_EQ(kept->urls().size(), 1);
    EXPECT_TRUE(kept->uriList().endsWith("/Trip/\r\n"));
    delete kept.data();
}

// Where the drop ends: the keyboard is given up and the window under the
// point is brought forward; nothing is ever started.
class DropEnd : public BatchDrag
{
protected:
    void dropAt(Point p)
    {
        // The point is captured by value because script is a member and outlives this call, while
        // the parameter does not.
        script = [&, p](TrayDragData &) { moveTo(p); };
        tray().beginDrag(TrayDrag::ofBatch(batch), {100, 100});
    }
};

TEST_F(DropEnd, OverAnotherProgramItsWindowIsActivated)
{
    dropAt({800, 100});
    EXPECT_EQ(platform->virtualWorkspace().activations(), QList<std::uint32_t>{2});
    EXPECT_TRUE(platform->virtualWorkspace().openedUrls().isEmpty());
}

// The window under the drop is brought forward while it is the program's
// the list named, told by their processes only where both are known: a
// window of a program on another computer (ssh -X) is listed without one
// and may name its own computer's process.
TEST_F(DropEnd, OverAnotherProgramItsWindowWhileItIsThatProgramsAsFarAsKnown)
{
    struct Case
    {
        const char *name;
        std::int64_t listed; // as the window list gives it
        std::optional<std::int64_t> names; // the window's own, when it names one
        bool activated;
    };
    // Processes are compared only where both sides give one, and a listed 0 counts as unknown. So
    // 0 against 31337 still activates the window, while 4002 against 5151 does not: there the ID
    // has passed to a window of another program.
    const Case cases[] = {
        {"the same process", 4002, 4002, true},
        {"from another computer, naming a process there", 0, 31337, true},
        {"naming no process", 4002, std::nullopt, true},
        {"neither known", 0, std::nullopt, true},
        {"its id given to another program's window", 4002, 5151, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlatformWindow listed = window(2, QStringLiteral("Gimp"), {700, 0, 600, 800});
        listed.pid = c.listed;
        platform->virtualWindowList().setWindows({listed});
        VirtualWorkspace &workspace = platform->virtualWorkspace();
        // Empties what the round before left behind, so that a window known from there does not
        // lend its process to this case.
        workspace.setExistingWindows({});
        if (c.names)
            workspace.openWindow(ActiveWindow{2, *c.names});
        else
            workspace.setExistingWindows({2});
        // The list of activations grows over the rounds, so each case is judged by how much it
        // added and not by the total.
        const qsizetype before = workspace.activations().size();
        dropAt({800, 100});
        EXPECT_EQ(workspace.activations().size(), before + (c.activated ? 1 : 0));
    }
}

// Each drag's end is logged: a refused (or cancelled) drag apart from one
// taken, with its action and what it carried there, so that a log tells a
// spot that refuses drops from a drop that went astray.
TEST_F(DropEnd, EachDragsOutcomeIsLogged)
{
    struct Case
    {
        const char *name;
        Qt::DropAction action;
        Point at;
        const char *line;
    };
    const Case cases[] = {
        {"refused", Qt::IgnoreAction, {800, 100}, "drag not taken: refused where it was let go, or cancelled"},
        {"into another program", Qt::CopyAction, {800, 100}, "drag dropped: copy of 2 files"},
        {"into a file manager", Qt::CopyAction, {100, 100}, "drag dropped: copy of 1 folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that its lines hold the outcome of this one drag and the
        // comparison can ask for exactly one line.
        testsupport::CaptureLog log("tobrinel.tray");
        dropAction = c.action;
        dropAt(c.at);
        EXPECT_EQ(log.lines(), QStringList{QString::fromLatin1(c.line)});
        // A refused drag's picture slides back before it goes.
        EXPECT_TRUE(eventually([&] {
            // An object given to deleteLater() goes when an event loop gets to its deferred delete
            // event. The test has no such loop running at its top level, so it sends these events
            // by hand; otherwise the picture might be finished and still be there.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !tray().dragPicture();
        })) << "the picture stayed";
    }
}

TEST_F(DropEnd, OverOurOwnReviewWindowThatWindow)
{
    // Both windows contain the point and ours is in front. A window of our own is not passed over
    // in the search, so the program behind it stays where it is.
    platform->virtualWindowList().setWindows({
        window(50, QStringLiteral("tobrinel-zuroz"), {700, 0, 400, 400}, true, true),
        window(2, QStringLiteral("Gimp"), {700, 0, 600, 800}),
    });
    dropAt({800, 100});
    EXPECT_EQ(platform->virtualWorkspace().activations(), QList<std::uint32_t>{50});
}

TEST_F(DropEnd, OnTheDesktopNothingIsActivated)
{
    // The point is on the dock, which does not count, and outside both programs: x 1400 is past
    // the editor's right edge at 1300, and y 880 is below both windows.
    dropAt({1400, 880});
    EXPECT_TRUE(platform->virtualWorkspace().activations().isEmpty());
}

TEST_F(DropEnd, InsideTheCardNothingHappens)
{
    TrayController &t = tray();
    t.show();
    ASSERT_TRUE(t.existingPanel() && t.existingPanel()->isVisible());
    const TrayPanel &panel = *t.existingPanel();
    const Point inCard = panel.cardInWindow().center() + Point{double(panel.x()), double(panel.y())};
    // The editor fills the whole display, so any drop outside the card would activate it. An empty
    // list of activations can then only mean that the card was recognised.
    platform->virtualWindowList().setWindows({window(2, QStringLiteral("Gimp"), {0, 0, 1440, 900})});
    dropAt(inCard);
    EXPECT_TRUE(platform->virtualWorkspace().activations().isEmpty());
    EXPECT_FALSE(t.drag());
}

} // namespace

// A drag that was cancelled or refused: its picture slides back to where it
// came from before it goes; a drop taken, or no motion, ends it at once.
struct EndCase
{
    const char *name;
    Qt::DropAction action;
    bool motion;
    bool slides;
};

class DragEnd : public Drag, public testing::WithParamInterface<EndCase>
{};

// Calls back when the widget is hidden.
class HideWatch : public QObject
{
public:
    HideWatch(QWidget *w, std::function<void()> hidden) : m_hidden(std::move(hidden)) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The hide event arrives while the widget still exists, so the callback can read its last
        // position. Looking after the slide might find the widget deleted already.
        if (e->type() == QEvent::Hide)
            m_hidden();
        // False passes the event on, so watching does not change how the widget behaves.
        return false;
    }

private:
    std::function<void()> m_hidden;
};

TEST_P(DragEnd, ThePictureSlidesBackOnlyWhenNothingTookTheDrop)
{
    const QUuid id = file();
    setAnimationsEnabled(GetParam().motion);
    dropAction = GetParam().action;
    QPoint home, atDrop;
    QPointer<QWidget> picture;
    script = [&](TrayDragData &) {
        picture = tray().dragPicture();
        ASSERT_TRUE(picture);
        // Noted before the first move, as this is the place where the picture has to end its way
        // back.
        home = picture->pos();
        moveTo({600, 500});
        atDrop = picture->pos();
    };
    tray().beginDrag(TrayDrag::ofCaptures({id}), {100, 100});
    // Turned on again before the assertions that can leave the test early, so that no failure here
    // takes the animations away from later tests.
    setAnimationsEnabled(true);
    ASSERT_NE(home, atDrop) << "the picture followed the pointer";
    if (!GetParam().slides) {
        // Either answer will do: the picture may be deleted already, or hidden and waiting for its
        // deletion.
        EXPECT_TRUE(!picture || !picture->isVisible());
        return;
    }
    ASSERT_TRUE(picture);
    // Still where the drop was: it moves back over time, not at once.
    EXPECT_TRUE(picture->isVisible());
    // No events have run since the drag ended, so a slide that has only been started cannot have
    // moved the picture yet. A position at home would mean that it had jumped.
    EXPECT_EQ(picture->pos(), atDrop);
    std::optional<QPoint> hiddenAt;
    HideWatch watch(picture, [&] { hiddenAt = picture->pos(); });
    ASSERT_TRUE(eventually([&] { return hiddenAt.has_value(); }));
    EXPECT_EQ(*hiddenAt, home) << "it ends where it came from";
}

// The slide needs both a drop that nothing took and motion switched on, so the two other rows each
// take one of these away.
INSTANTIATE_TEST_SUITE_P(All, DragEnd,
                         testing::Values(EndCase{"cancelled", Qt::IgnoreAction, true, true},
                                         EndCase{"taken", Qt::CopyAction, true, false},
                                         EndCase{"cancelledWithoutMotion", Qt::IgnoreAction, false, false}),
                         [](const testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });
