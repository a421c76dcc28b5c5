/*
 * Drives a CaptureRoad from the start of a capture to the filed record, on a virtual desktop with
 * two displays, a virtual clock and a temporary folder. The Road fixture builds the overlay, model
 * and panel on that platform and gives the road hooks that note its calls, so a test can read back
 * welcomes, reviews, arrivals and thumbnail refreshes. Many tests skip the overlay: they make an
 * OverlayResult, file it, wait for resultFiled, then compare tray, disk, clipboard and settings.
 * The last test goes the long way, with a drag on an overlay panel wired to the road. Parameter
 * tables cover the idle-batch hint and the held keys; plain tests check the static helpers.
 */
#include "shell/captureroad.h"

#include "app/animations.h"
#include "app/appmodel.h"
#include "capture/overlaycontroller.h"
#include "capture/overlayinput.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "export/filenamer.h"
#include "export/imagecompare.h"
#include "export/imageencoder.h"
#include "menubar/copiedmessage.h"
#include "menubar/hudpanel.h"
#include "model/mark.h"
#include "support/coro.h"
#include "support/tempdir.h"
#include "support/virtualdesktop.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <qcoro/qcorotask.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The fixture sets the virtual wall clock to this moment and results carry it as takenAt, so ages
// and record times can be compared exactly.
const QDateTime kRoadNow = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0), Qt::UTC);

// The main display at the origin, a second one to its left at negative x
// (2×, lower), as the desktop's global space has them.
const Rect kMain{0, 0, 400, 300};
// Its right edge, -300 + 300 = 0, meets the main display's left edge, and it spans y from 40 to
// 240. Tests subtract this origin to get from global points to the display's own points.
const Rect kLeft{-300, 40, 300, 200};

class Road : public testing::Test
{
protected:
    // The initialisers run in the members' declaration order, and each object borrows from ones
    // built before it: the capturer needs the cache, the overlay needs the capturer.
    Road()
        : platform(testsupport::makeVirtualPlatform({{kMain, 1, Qt::red}, {kLeft, 2, Qt::blue}}))
        , cache(std::make_unique<ShareableContentCache>(*platform))
        , capturer(std::make_unique<ScreenCapturer>(*platform, *cache))
        , overlay(std::make_unique<OverlayController>(*platform, *capturer))
        , model(std::make_unique<AppModel>(*platform, SettingsStore::inMemory(),
                                           dir.path() + QStringLiteral("/tobrinel")))
        , hud(std::make_unique<HUDPanel>(platform->clock()))
    {
        // The clock is set before the model loads, so the model does not see another time first.
        platform->virtualClock().setWallTime(kRoadNow);
        // This switch and the compositing override below are shared by the whole process, so the
        // destructor has to put both back for the tests that follow.
        setAnimationsEnabled(false);
        CopiedMessageController::setCompositingOverride(false);
        // Loading is asynchronous; waiting here lets every test of the fixture start from a loaded
        // model.
        testsupport::waitFor(model->load());
        CaptureRoad::Hooks hooks;
        hooks.showWelcome = [this] { ++welcomes; };
        // The hook records the identifier and the handover side by side, so index n in reviewed
        // belongs to index n in handovers.
        hooks.openReview = [this](QUuid id, const CaptureHandover &handover) {
            reviewed.append(id);
            handovers.append(handover);
        };
        // The one hook that answers a question: a test sets reviewOpen before filing to choose
        // what the road is told.
        hooks.isReviewOpen = [this] { return reviewOpen; };
        hooks.captureArrived = [this](QUuid id, bool quiet) { arrived.append({id, quiet}); };
        hooks.refreshThumbnails = [this](QList<QUuid> ids) { refreshed += ids; };
        road = std::make_unique<CaptureRoad>(*platform, *model, *overlay, *hud, hooks);
        // Copies go below the temporary folder, which lets a test count them and block their path.
        road->setClipboardRoot(clipboardRoot());
    }
    ~Road() override
    {
        // The order matters. The overlay is closed first and the clock moved on while road and hud
        // still exist, so that anything falling due in those ten seconds finds them alive. The
        // road goes before the hud because it was built with a reference to it.
        overlay->teardown();
        platform->virtualClock().advance(10s);
        road.reset();
        hud.reset();
        setAnimationsEnabled(true);
        CopiedMessageController::setCompositingOverride(std::nullopt);
    }

    [[nodiscard]] QString clipboardRoot() const { return dir.path() + QStringLiteral("/cache/tobrinel/clipboard"); }

    // Looks the display up by its platform number: 1 is the main display, 2 the left one. An
    // unknown number gives a default DisplayInfo rather than a failure.
    [[nodiscard]] DisplayInfo display(std::uint32_t id) const
    {
        for (const PlatformDisplay &d : platform->displays().displays()) {
            if (d.id == id)
                return DisplayInfo::from(d);
        }
        return {};
    }

    // An area result on the main display: `rect` in its points, filled green.
    [[nodiscard]] OverlayResult result(Qt::KeyboardModifiers keys = {}, Rect rect = {10, 20, 100, 50},
                                       std::uint32_t on = 1) const
    {
        OverlayResult r;
        r.mode = CaptureMode::area;
        r.screen = display(on);
        r.rect = rect;
        r.scale = r.screen.scale;
        // The image has the size in pixels, not points: 100 × 50 pt gives 100 × 50 pixels on the
        // main display, while 100 × 60 pt on the left one gives 200 × 120.
        r.image = testsupport::solidImage(QSize(int(rect.width() * r.scale), int(rect.height() * r.scale)),
                                          Qt::green);
        r.modifiers = keys;
        r.takenAt = kRoadNow;
        r.legendAtTop = false;
        return r;
    }

    // Files the result and answers the new capture's identifier.
    std::optional<QUuid> file(OverlayResult r)
    {
        // The spy is attached before filing starts, so an early signal is not missed. Both a
        // signal count other than one and a null identifier come back as nullopt, which is how the
        // failure tests see that nothing was filed.
        QSignalSpy filed(road.get(), &CaptureRoad::resultFiled);
        testsupport::waitFor(road->fileResult(std::move(r)));
        if (filed.size() != 1)
            return std::nullopt;
        const QUuid id = filed.at(0).at(0).toUuid();
        if (id.isNull())
            return std::nullopt;
        return id;
    }

    // Counts the copies made so far, as every copy gets its own folder. A root that does not exist
    // yet lists as empty, so no setup is needed before the first copy.
    [[nodiscard]] QStringList clipboardFolders() const
    {
        return QDir(clipboardRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    [[nodiscard]] VirtualWorkspace &workspace() const { return platform->virtualWorkspace(); }

    // Declared first and therefore destroyed last: the objects below keep files in this folder and
    // references to one another. Keep the order when adding members.
    testsupport::TempDir dir;
    std::unique_ptr<VirtualPlatform> platform;
    std::unique_ptr<ShareableContentCache> cache;
    std::unique_ptr<ScreenCapturer> capturer;
    std::unique_ptr<OverlayController> overlay;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<HUDPanel> hud;
    std::unique_ptr<CaptureRoad> road;

    int welcomes = 0;
    // An input for the road, unlike its neighbours, which collect what the road reported.
    bool reviewOpen = false;
    QList<QUuid> reviewed;
    QList<CaptureHandover> handovers;
    // Identifier and quiet flag of each arrival, in the order reported.
    QList<std::pair<QUuid, bool>> arrived;
    QList<QUuid> refreshed;
};

// Also false for an identifier the tray does not know, so a false result alone does not prove that
// the capture went to a batch.
bool isQuickShot(const TraySnapshot &tray, const QUuid &id)
{
    return std::any_of(tray.index.quickShots.begin(), tray.index.quickShots.end(),
                       [&](const QuickShot &q) { return q.id == id; });
}

} // namespace

// ---- Starting and cancelling

TEST_F(Road, StartingACaptureBeginsTheOverlayAndSetsCapturing)
{
    road->startCapture(CaptureMode::window);
    EXPECT_TRUE(model->isCapturing());
    EXPECT_TRUE(overlay->isActive());
    EXPECT_EQ(overlay->session().mode, CaptureMode::window);
    EXPECT_EQ(welcomes, 0);

    // The overlay ignores a second start; the cancel ends capturing.
    road->startCapture(ShortcutID::captureArea);
    // The shortcut asked for an area, so a mode still at window shows that the running session was
    // not replaced.
    EXPECT_EQ(overlay->session().mode, CaptureMode::window);
    overlay->cancel();
    // The fixture leaves the overlay's onCancel unset, so the test passes the cancel on by hand;
    // it is this call that clears the capturing flag.
    road->captureCancelled();
    EXPECT_FALSE(model->isCapturing());
    EXPECT_EQ(welcomes, 0);
}

TEST_F(Road, WithoutThePermissionTheWelcomeShowsAndNoOverlayStarts)
{
    platform->virtualPermission().setGranted(false);
    road->startCapture(CaptureMode::area);
    EXPECT_EQ(welcomes, 1);
    EXPECT_FALSE(overlay->isActive());
    EXPECT_FALSE(model->isCapturing());

    // Stands for a capture under way when the permission is missing. Cancelling it must clear the
    // flag and show the welcome again, which brings the count from 1 to 2.
    model->setCapturing(true);
    road->captureCancelled();
    EXPECT_FALSE(model->isCapturing());
    EXPECT_EQ(welcomes, 2);
}

TEST_F(Road, OtherShortcutsOnlyRefreshThePermission)
{
    // startCapture accepts shortcuts that have nothing to do with capturing; such a one must not
    // open the overlay, raise the flag or show the welcome.
    road->startCapture(ShortcutID::showTray);
    EXPECT_FALSE(overlay->isActive());
    EXPECT_FALSE(model->isCapturing());
    EXPECT_EQ(welcomes, 0);
}

// ---- The idle-batch hint

struct HintCase
{
    const char *name;
    // True when the batch is begun through startBatch, false when it is left to the filing of the
    // capture.
    bool byUser;
    bool named;
    qint64 idleSeconds; // since the batch's last capture
    IdleGap gap;
    // Whether a hint is expected. It takes a named batch begun by the user and an idle time longer
    // than a gap that is not never.
    bool shows;
};

class Hint : public Road, public testing::WithParamInterface<HintCase>
{};

// Rebuilds the batch's past by turning the virtual clock back, filing one capture then, and
// returning to kRoadNow. With 7200 idle seconds the batch starts at 07:59, its capture is taken at
// 08:00, and the hint is asked for at 10:00.
TEST_P(Hint, FollowsTheBatchAndTheGap)
{
    const HintCase c = GetParam();
    model->settings().setIdleGap(c.gap);
    const QDateTime last = kRoadNow.addSecs(-c.idleSeconds);
    if (c.byUser) {
        // The batch starts a minute before its capture, well inside the ten- and thirty-minute
        // gaps, so the capture joins this batch instead of opening another.
        platform->virtualClock().setWallTime(last.addSecs(-60));
        testsupport::waitFor(model->startBatch(c.named ? QStringLiteral("Sprint") : QString()));
    } else if (c.named) {
        GTEST_SKIP() << "an automatic batch has no name";
    }
    platform->virtualClock().setWallTime(last);
    // The capture goes straight into the store, past the road, because it needs a time of its own.
    // The gap is handed over as a number, with never as a separate flag.
    const auto filed = testsupport::waitFor(model->store().add(
        *ImageEncoder::encode(testsupport::solidImage({4, 4}, Qt::red), ImageFormat::png, 1, 0.9),
        CaptureRecord::make(QUuid::createUuid(), last, CaptureMode::area, 4, 4, 1, std::nullopt,
                            CaptureStatus::new_),
        CaptureDestination::batch(false), double(rawValue(c.gap)), c.gap == IdleGap::never));
    ASSERT_TRUE(filed.ok());
    // The store was changed behind the model's back; without publishing the new snapshot the road
    // would look for the hint in a tray that lacks this capture.
    model->publish(*filed);
    platform->virtualClock().setWallTime(kRoadNow);

    const std::optional<QString> hint = road->idleBatchHint();
    ASSERT_EQ(hint.has_value(), c.shows) << (hint ? hint->toStdString() : "none");
    road->startCapture(CaptureMode::area);
    // The overlay must be given the very same text, or none when there is none, so this comparison
    // also covers the cases without a hint.
    EXPECT_EQ(overlay->session().staleBatchHint, hint);
    // The checks below dereference the hint, which is empty in these cases.
    if (!c.shows)
        return;
    EXPECT_TRUE(hint->startsWith(QStringLiteral("Sprint: last capture "))) << hint->toStdString();
    EXPECT_TRUE(hint->endsWith(QStringLiteral(". Press N for a new batch."))) << hint->toStdString();
    EXPECT_EQ(overlay->session().batchName, QStringLiteral("Sprint"));
}

// ExactlyTheGap marks the border: 1800 seconds against thirty minutes shows nothing, so the idle
// time must exceed the gap. Automatic is idle for two hours against ten minutes and still shows
// nothing, as its batch has no name and was not begun by the user.
INSTANTIATE_TEST_SUITE_P(
    All, Hint,
    testing::Values(HintCase{"SprintIdleTwoHours", true, true, 7200, IdleGap::thirtyMinutes, true},
                    HintCase{"GapNever", true, true, 7200, IdleGap::never, false},
                    HintCase{"WithinTheGap", true, true, 1500, IdleGap::thirtyMinutes, false},
                    HintCase{"ExactlyTheGap", true, true, 1800, IdleGap::thirtyMinutes, false},
                    HintCase{"Unnamed", true, false, 7200, IdleGap::thirtyMinutes, false},
                    HintCase{"Automatic", false, false, 7200, IdleGap::tenMinutes, false}),
    [](const testing::TestParamInfo<HintCase> &info) { return std::string(info.param.name); });

// The text uses the largest unit that fits at least once: 45 minutes stay minutes, 3600 seconds
// turn into 1 hour, 15 days into 2 weeks. 2 * 3600 + 1799 is one second short of two and a half
// hours and still reads as 2.
TEST(RelativeTime, NamesTheLargestUnit)
{
    struct Case
    {
        // Negative for a moment still to come, which changes the wording to "in …".
        qint64 secondsAgo;
        const char *text;
    };
    const Case cases[] = {
        {2 * 3600, "2 hours ago"},       {2 * 3600 + 1799, "2 hours ago"}, {3600, "1 hour ago"},
        {45 * 60, "45 minutes ago"},     {60, "1 minute ago"},            {5, "5 seconds ago"},
        {3 * 86400, "3 days ago"},       {15 * 86400, "2 weeks ago"},     {-2 * 3600, "in 2 hours"},
        {400 * 86400, "1 year ago"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CaptureRoad::relativeTimeText(kRoadNow.addSecs(-c.secondsAgo), kRoadNow), QString::fromLatin1(c.text))
            << c.secondsAgo;
}

// ---- Filing

TEST_F(Road, AConfirmedAreaIsFiledInTheCurrentBatch)
{
    // The overlay is opened and cancelled without the road being told, and the flag is then set
    // again, so that filing the result is what has to clear it.
    road->startCapture(CaptureMode::area);
    overlay->cancel();
    model->setCapturing(true);
    QSignalSpy published(model.get(), &AppModel::trayChanged);
    OverlayResult r = result();
    // The area travels inside the result; filing is expected to store it in the settings for the
    // next capture.
    r.lastArea = LastArea{QStringLiteral("ABC"), Rect{10, 20, 100, 50}};
    const std::optional<QUuid> id = file(r);
    ASSERT_TRUE(id);
    // A plain filing changes the tray in a single step, so listeners hear of it once.
    EXPECT_EQ(published.size(), 1);
    ASSERT_TRUE(model->tray().captures.contains(*id));
    const CaptureRecord record = model->tray().captures.value(*id);
    EXPECT_EQ(record.pixelWidth, 100);
    EXPECT_EQ(record.pixelHeight, 50);
    EXPECT_EQ(record.takenAt, kRoadNow);
    EXPECT_EQ(record.status, CaptureStatus::new_);
    EXPECT_FALSE(record.annotations);
    ASSERT_TRUE(model->tray().index.currentBatch());
    EXPECT_TRUE(model->tray().index.currentBatch()->captureIDs.contains(*id));
    EXPECT_TRUE(QFile::exists(model->store().imageURL(*id)));
    // The false is the quiet flag: a capture that goes to a batch is announced.
    EXPECT_EQ(arrived, (QList<std::pair<QUuid, bool>>{{*id, false}}));
    EXPECT_EQ(model->settings().lastArea(), r.lastArea);
    EXPECT_FALSE(model->isCapturing());
    EXPECT_FALSE(model->lastError());
    EXPECT_TRUE(clipboardFolders().isEmpty());
    EXPECT_EQ(hud->copied(), nullptr);
}

TEST_F(Road, NPressedStartsANewBatch)
{
    const std::optional<QUuid> first = file(result());
    ASSERT_TRUE(first);
    OverlayResult second = result();
    // Both results carry the same time, so no idle gap lies between them and this flag alone
    // accounts for the second batch.
    second.forceNewBatch = true;
    const std::optional<QUuid> next = file(second);
    ASSERT_TRUE(next);
    EXPECT_EQ(model->tray().index.batches.size(), 2);
    EXPECT_EQ(model->tray().index.currentBatch()->captureIDs, QList<QUuid>{*next});
}

// ---- Keys held at confirmation

struct KeysCase
{
    const char *name;
    Qt::KeyboardModifiers keys;
    // The state before filing; the three fields after it are the expected outcome.
    bool reviewOpen;
    bool quickShot;
    bool copied;
    bool reviewed;
};

class Keys : public Road, public testing::WithParamInterface<KeysCase>
{};

// Files one result with the given keys and checks four outcomes separately: where it went, whether
// it arrived quietly, whether it was copied, and whether a review was asked for.
TEST_P(Keys, DecideTheDestinationCopyAndReview)
{
    const KeysCase c = GetParam();
    reviewOpen = c.reviewOpen;
    OverlayResult r = result(c.keys);
    // A frozen picture of the whole display, larger than the cut-out, so that the handover can be
    // checked for passing it on unchanged.
    r.frozen = FrozenDisplay{r.screen, testsupport::solidImage(QSize(400, 300), Qt::green), {}};
    const std::optional<QUuid> id = file(r);
    ASSERT_TRUE(id);
    EXPECT_EQ(isQuickShot(model->tray(), *id), c.quickShot);
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived[0].second, c.quickShot) << "quick shots arrive quietly";
    EXPECT_EQ(hud->copied() != nullptr, c.copied);
    EXPECT_EQ(clipboardFolders().size(), c.copied ? 1 : 0);
    EXPECT_EQ(reviewed, c.reviewed ? QList<QUuid>{*id} : QList<QUuid>{});
    if (c.reviewed) {
        // The review is handed the picture as filed and the display it was cut from.
        ASSERT_EQ(handovers.size(), 1);
        // Equal cache keys mean that the image shares its data with the one passed in, so it was
        // neither decoded again nor altered on the way. The next check compares it with the file
        // on disk.
        EXPECT_EQ(handovers[0].still.cacheKey(), r.image.cacheKey());
        EXPECT_TRUE(testsupport::samePixels(handovers[0].still, QImage(model->store().imageURL(*id))));
        EXPECT_EQ(handovers[0].display, r.frozen);
    }
    EXPECT_FALSE(model->lastError());
}

// Meta makes a quick shot and Control asks for a review, which an open review also does by itself.
// A quick shot is copied too, except in ReviewAndQuick, where Control sends it to the review
// instead. Shift and Alt have no effect.
INSTANTIATE_TEST_SUITE_P(
    All, Keys,
    testing::Values(KeysCase{"NoneReviewClosed", {}, false, false, false, false},
                    KeysCase{"NoneReviewOpen", {}, true, false, false, true},
                    KeysCase{"Review", Qt::ControlModifier, false, false, false, true},
                    KeysCase{"ReviewAndQuick", Qt::ControlModifier | Qt::MetaModifier, false, true, false, true},
                    KeysCase{"QuickReviewClosed", Qt::MetaModifier, false, true, true, false},
                    KeysCase{"QuickReviewOpen", Qt::MetaModifier, true, true, true, true},
                    KeysCase{"ShiftAndAltChangeNothing", Qt::ShiftModifier | Qt::AltModifier, false, false,
                             false, false}),
    [](const testing::TestParamInfo<KeysCase> &info) { return std::string(info.param.name); });

// Files two quick shots in one fixture, first with the legend at the top and then at the bottom,
// so the second round also shows that the earlier copy's folder survives.
TEST_F(Road, AQuickShotIsCopiedAsAFileAndThePanelShowsWhereTheLegendStood)
{
    for (const bool atTop : {true, false}) {
        OverlayResult r = result(Qt::MetaModifier);
        r.legendAtTop = atTop;
        const std::optional<QUuid> id = file(r);
        ASSERT_TRUE(id);

        // Each copy has a folder of its own; the earlier one stays for
        // whoever took its file.
        ASSERT_EQ(clipboardFolders().size(), atTop ? 1 : 2);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->urls().size(), 1);
        const QString path = data->urls().at(0).toLocalFile();
        FileNamer namer;
        // Built from the filed record with the namer itself, so the test does not fix the wording
        // of file names.
        const QString name = namer.name(model->tray().captures.value(*id), std::nullopt, 1, 2)
            + QStringLiteral(".png");
        EXPECT_EQ(QFileInfo(path).fileName(), name);
        // Two steps up from the file: the first gives the copy's own folder, the second the root
        // that holds the folders.
        EXPECT_EQ(QFileInfo(QFileInfo(path).path()).path(), clipboardRoot());
        QFile copied(path);
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        const QByteArray bytes = copied.readAll();
        // The clipboard offers the picture twice, as a file and as PNG data, and both must be the
        // same bytes.
        EXPECT_EQ(data->data(QStringLiteral("image/png")), bytes);
        const auto decoded = ImageReading::decode(bytes);
        ASSERT_TRUE(decoded.ok());
        EXPECT_TRUE(testsupport::isUniform(*decoded, Qt::green));

        CopiedMessageController *message = hud->copied();
        ASSERT_NE(message, nullptr);
        ASSERT_NE(message->panel(), nullptr);
        // The main display spans y from 0 to 300, so the middle is 150: the panel's centre must
        // lie above it for a legend at the top, otherwise at or below it.
        const double middle = r.screen.frame.midY();
        EXPECT_EQ(message->panel()->geometry().center().y() < middle, atTop);
    }
}

TEST_F(Road, ASecondQuickShotClosesTheFirstMessage)
{
    ASSERT_TRUE(file(result(Qt::MetaModifier)));
    // A guarded pointer, because the first controller may be deleted once the second message
    // appears; a plain pointer could then dangle in the checks below.
    QPointer<CopiedMessageController> first = hud->copied();
    ASSERT_TRUE(first);
    ASSERT_TRUE(file(result(Qt::MetaModifier)));
    EXPECT_TRUE(!first || first->isClosed());
    // If the first controller is gone, data() is null and this line checks that a second message
    // exists at all.
    EXPECT_NE(hud->copied(), first.data());
    // The first copy's file stays for whoever took it.
    EXPECT_EQ(clipboardFolders().size(), 2);
}

// ---- Failures

TEST_F(Road, AFailedEncodeFilesNothing)
{
    model->setCapturing(true);
    QSignalSpy published(model.get(), &AppModel::trayChanged);
    OverlayResult r = result(Qt::MetaModifier);
    // A null image cannot be encoded, so filing stops before anything reaches the store. Meta is
    // held, which makes the missing copy below meaningful.
    r.image = QImage();
    EXPECT_EQ(file(r), std::nullopt);
    ASSERT_TRUE(model->lastError());
    EXPECT_TRUE(model->lastError()->startsWith(QStringLiteral("Saving the capture failed: ")));
    EXPECT_EQ(workspace().beepCount(), 1);
    EXPECT_FALSE(model->isCapturing());
    EXPECT_EQ(published.size(), 0);
    EXPECT_TRUE(arrived.isEmpty());
    EXPECT_TRUE(clipboardFolders().isEmpty());
    EXPECT_TRUE(model->tray().captures.isEmpty());
}

TEST_F(Road, AFailedFilingFilesNothingAndLeavesNoFolder)
{
    // A file where the captures' folder should be: the store cannot make the
    // capture's folder.
    const QString captures = model->trayFolder() + QStringLiteral("/captures");
    QDir(captures).removeRecursively();
    QFile blocker(captures);
    // Opening for writing creates the file, which stays there empty and takes the folder's name.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    model->setCapturing(true);
    QSignalSpy published(model.get(), &AppModel::trayChanged);
    EXPECT_EQ(file(result(Qt::MetaModifier)), std::nullopt);
    ASSERT_TRUE(model->lastError());
    EXPECT_TRUE(model->lastError()->startsWith(QStringLiteral("Saving the capture failed: ")))
        << model->lastError()->toStdString();
    // The message must be longer than its prefix, so a reason has to follow it.
    EXPECT_GT(model->lastError()->size(), QStringLiteral("Saving the capture failed: ").size());
    EXPECT_EQ(workspace().beepCount(), 1);
    EXPECT_FALSE(model->isCapturing());
    EXPECT_EQ(published.size(), 0);
    EXPECT_TRUE(arrived.isEmpty());
    EXPECT_TRUE(clipboardFolders().isEmpty());
    EXPECT_EQ(hud->copied(), nullptr);
    // Asks the store itself as well, because the model would not show a capture left behind in the
    // store but never published.
    EXPECT_TRUE(testsupport::waitFor(model->store().snapshot()).captures.isEmpty());
}

TEST_F(Road, AFailedClipboardWriteKeepsTheCaptureAndTheClipboard)
{
    // A file where the cache's "tobrinel" folder should be.
    QDir().mkpath(dir.path() + QStringLiteral("/cache"));
    // The clipboard root is cache/tobrinel/clipboard, so a plain file one level up keeps it from
    // being created, while the tray's folder is untouched.
    QFile blocker(dir.path() + QStringLiteral("/cache/tobrinel"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Put there first so the test can tell whether the failed copy cleared or replaced what the
    // user had.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

    // With an open review a quick shot is normally reviewed, so the empty list at the end is due
    // to the failed copy.
    reviewOpen = true;
    model->setCapturing(true);
    const std::optional<QUuid> id = file(result(Qt::MetaModifier));
    ASSERT_TRUE(id);
    EXPECT_TRUE(model->tray().captures.contains(*id));
    EXPECT_TRUE(isQuickShot(model->tray(), *id));
    ASSERT_TRUE(model->lastError());
    // The same prefix as for a failed filing, although here the capture itself was kept.
    EXPECT_TRUE(model->lastError()->startsWith(QStringLiteral("Saving the capture failed: ")));
    EXPECT_EQ(workspace().beepCount(), 1);
    EXPECT_FALSE(model->isCapturing());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(hud->copied(), nullptr);
    EXPECT_TRUE(reviewed.isEmpty()) << "no review after a failed copy";
}

// ---- The pointer layer

namespace {

// A 6 × 8 pt magenta pointer picture at 2× with its hot spot at (1, 1) pt.
PointerShot pointerAt(Point global)
{
    QImage picture(12, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::magenta);
    // With the ratio of 2, the 12 × 16 pixels count as 6 × 8 points.
    picture.setDevicePixelRatio(2);
    return PointerShot{picture, Point{1, 1}, global};
}

} // namespace

TEST_F(Road, APointerInsideTheImageBecomesALayerAndShowsInTheCopy)
{
    // On the left display (2×), the selection at (20, 30) pt of it; the
    // pointer 40 × 10 pt into the selection.
    OverlayResult r = result(Qt::MetaModifier, Rect{20, 30, 100, 60}, 2);
    // In global points this is (-240, 80): the display's origin, plus the selection's, plus the
    // offset within the selection.
    r.pointer = pointerAt(Point{kLeft.minX() + 20 + 40, kLeft.minY() + 30 + 10});
    const std::optional<QUuid> id = file(r);
    ASSERT_TRUE(id);

    const CaptureRecord record = model->tray().captures.value(*id);
    ASSERT_TRUE(record.annotations);
    ASSERT_EQ(record.annotations->marks.size(), 1);
    const Mark mark = record.annotations->marks.at(0);
    const MarkKind::Image *image = mark.kind.get<MarkKind::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->behind);
    EXPECT_EQ(mark.color, MarkColor::ink);
    EXPECT_EQ(mark.weight, MarkWeight::medium);
    // The layer is placed in image pixels with the hot spot taken off first: (40 - 1) * 2 = 78 and
    // (10 - 1) * 2 = 18. Its size is the picture's own 12 × 16 pixels.
    EXPECT_EQ(image->rect, (Rect{(40 - 1) * 2, (10 - 1) * 2, 12, 16}));
    EXPECT_TRUE(image->asset.startsWith(QStringLiteral("layer-pointer-")));
    EXPECT_TRUE(image->asset.endsWith(QStringLiteral(".png")));
    // The prefix "layer-pointer-" is 14 characters long and a UUID without braces 36, so this cuts
    // out the bare identifier.
    const QString uuid = image->asset.mid(14, 36);
    EXPECT_FALSE(QUuid::fromString(uuid).isNull());
    EXPECT_EQ(uuid, uuid.toUpper());
    const QString folder = QFileInfo(model->store().imageURL(*id)).path();
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + image->asset));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/original.png")));
    // A pointer layer changes how the capture looks, so its thumbnail is asked for again; without
    // a layer the list stays empty.
    EXPECT_EQ(refreshed, QList<QUuid>{*id});

    // The stored original stays without the pointer; the copy shows it.
    const auto original = ImageReading::read(model->store().imageURL(*id));
    ASSERT_TRUE(original.ok());
    EXPECT_TRUE(testsupport::isUniform(*original, Qt::green));
    const QString copiedPath = QGuiApplication::clipboard()->mimeData()->urls().at(0).toLocalFile();
    const auto copied = ImageReading::read(copiedPath);
    ASSERT_TRUE(copied.ok());
    ASSERT_EQ(copied->size(), QSize(200, 120));
    // The pointer must sit exactly where the layer's rectangle says. The green strip checked next
    // ends at row 18, just above it.
    EXPECT_TRUE(testsupport::isUniform(*copied, QRect(78, 18, 12, 16), Qt::magenta));
    EXPECT_TRUE(testsupport::isUniform(*copied, QRect(0, 0, 70, 18), Qt::green));
}

TEST_F(Road, APointerOutsideTheImageAddsNoLayer)
{
    OverlayResult r = result(Qt::MetaModifier);
    r.pointer = pointerAt(Point{300, 250}); // the selection is 10,20 100×50 on the main display
    const std::optional<QUuid> id = file(r);
    ASSERT_TRUE(id);
    EXPECT_FALSE(model->tray().captures.value(*id).annotations);
    const QString folder = QFileInfo(model->store().imageURL(*id)).path();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("layer-*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(refreshed.isEmpty());
}

// The image covers x from -280 up to but not including -180, and y from 70 up to but not including
// 130. An offset of (99.5, 59.5) points is pixel (199, 119), the last one inside; an offset of 100
// points is pixel 200, already outside.
TEST(PointerInImage, HalfOpenOnTheImagesPixels)
{
    struct Case
    {
        Point pointer;
        bool inside;
    };
    OverlayResult r;
    r.screen.frame = kLeft;
    r.screen.scale = 2;
    r.scale = 2;
    r.rect = Rect{20, 30, 100, 60};
    r.image = QImage(200, 120, QImage::Format_ARGB32_Premultiplied);
    const double x0 = kLeft.minX() + 20;
    const double y0 = kLeft.minY() + 30;
    const Case cases[] = {
        {{x0, y0}, true},
        {{x0 - 0.5, y0}, false},
        {{x0 + 99.5, y0 + 59.5}, true},
        {{x0 + 100, y0}, false},
        {{x0, y0 + 60}, false},
        {{-x0, y0}, false}, // the same spot mirrored onto the main display
    };
    for (const Case &c : cases) {
        // An empty picture and a zero hot spot leave the position as the sole thing that decides.
        r.pointer = PointerShot{QImage(), Point{}, c.pointer};
        EXPECT_EQ(CaptureRoad::pointerInImage(r).has_value(), c.inside) << c.pointer.x << "," << c.pointer.y;
    }
}

// ---- The source application

TEST(SourceApp, FromThePickedWindowOrTheWindowsUnderTheArea)
{
    OverlayResult r;
    r.screen.frame = kLeft;
    r.windows = {
        WindowInfo{QStringLiteral("Editor"), Rect{-290, 50, 140, 180}, 11},
        WindowInfo{QStringLiteral("Browser"), Rect{-150, 50, 140, 180}, 12},
        WindowInfo{QStringLiteral("Terminal"), Rect{10, 10, 300, 200}, 13},
    };

    // An area over the editor only (in the left display's points).
    r.rect = Rect{20, 20, 100, 100};
    // The area is moved into global space before it is compared with the windows: x runs from -280
    // to -180, inside the editor's -290 to -150.
    EXPECT_EQ(CaptureRoad::sourceApp(r), QStringLiteral("Editor"));
    // Half over the editor, half over the browser.
    r.rect = Rect{80, 20, 140, 100};
    // The area spans x from -220 to -80 and the windows meet at -150, so each covers 70 points at
    // the same height. A tie names no application.
    EXPECT_EQ(CaptureRoad::sourceApp(r), std::nullopt);
    // The picked window wins over any vote.
    r.window = r.windows.at(2);
    // The terminal stands on the main display and does not touch the area, so its name can come
    // only from the picked window.
    EXPECT_EQ(CaptureRoad::sourceApp(r), QStringLiteral("Terminal"));
}

TEST_F(Road, TheRecordNamesTheSourceApplication)
{
    OverlayResult r = result({}, Rect{20, 20, 100, 100}, 2);
    // No window is picked here, so the name has to come from the window under the area.
    r.windows = {WindowInfo{QStringLiteral("Editor"), Rect{-290, 50, 140, 180}, 11}};
    const std::optional<QUuid> id = file(r);
    ASSERT_TRUE(id);
    EXPECT_EQ(model->tray().captures.value(*id).sourceApp, QStringLiteral("Editor"));
}

// Two results are confirmed back to back without waiting in between; both must be filed, and
// neither may overwrite the other.
TEST_F(Road, ConfirmedReturnsAtOnceAndFilesInItsOwnTask)
{
    model->setCapturing(true);
    QSignalSpy filed(road.get(), &CaptureRoad::resultFiled);
    road->captureConfirmed(result());
    road->captureConfirmed(result());
    // The count is checked before every wait, because wait() returns for a new signal and not for
    // one already received. Two rounds are enough for two signals and keep a failing run from
    // hanging.
    for (int i = 0; i < 2 && filed.size() < 2; ++i)
        filed.wait(5000);
    EXPECT_EQ(filed.size(), 2);
    EXPECT_EQ(model->tray().captures.size(), 2);
    EXPECT_FALSE(model->isCapturing());
}

// ---- From the overlay's release to the tray

TEST_F(Road, TheOverlaysConfirmationIsFiledOnTheLeftDisplay)
{
    int confirms = 0;
    int cancels = 0;
    // The fixture leaves these callbacks unset; here they join overlay and road and count the
    // calls, so a release that also cancels would be noticed.
    overlay->onConfirm = [&, this](const OverlayResult &r) {
        ++confirms;
        road->captureConfirmed(r);
    };
    overlay->onCancel = [&, this] {
        ++cancels;
        road->captureCancelled();
    };
    platform->virtualWindowList().setWindows({[] {
        PlatformWindow w;
        w.number = 7;
        w.appName = QStringLiteral("Editor");
        w.frame = Rect{-290, 45, 200, 180};
        return w;
    }()});
    QImage arrow(8, 8, QImage::Format_ARGB32_Premultiplied);
    arrow.fill(Qt::magenta);
    platform->virtualInput().setPointerPicture(PointerPicture{arrow, Point{0, 0}});
    // Inside the area dragged below, which spans x from -250 to -150 and y from 60 to 160, so the
    // capture must gain a pointer layer.
    platform->virtualInput().setPointerPosition(Point{-200, 100});
    model->settings().setIncludePointer(true);

    QSignalSpy filed(road.get(), &CaptureRoad::resultFiled);
    road->startCapture(CaptureMode::area);
    ASSERT_TRUE(model->isCapturing());
    // The clock stands still unless the test moves it, so it is nudged here and after the release
    // to let work waiting on it run.
    platform->virtualClock().advance(1ms);
    ASSERT_TRUE(overlay->isActive());
    OverlayInput &input = overlay->panels().at(0)->view()->input();
    // The input takes global points, which is why a place on the left display has a negative x.
    input.mousePress(Point{-250, 60}, {});
    input.mouseMove(Point{-150, 160}, true, {});
    input.mouseRelease(Point{-150, 160}, {});
    platform->virtualClock().advance(1ms);
    EXPECT_FALSE(overlay->isActive());
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(confirms, 1);
    // The signal may already have come, in which case waiting for another would time out.
    ASSERT_TRUE(filed.size() == 1 || filed.wait(5000));
    const QUuid id = filed.at(0).at(0).toUuid();
    ASSERT_FALSE(id.isNull());

    const CaptureRecord record = model->tray().captures.value(id);
    // 100 points wide at a scale of 2.
    EXPECT_EQ(record.pixelWidth, 200);
    EXPECT_EQ(record.scale, 2);
    EXPECT_EQ(record.sourceApp, QStringLiteral("Editor"));
    ASSERT_TRUE(record.annotations) << "the pointer lay inside the area";
    EXPECT_EQ(record.annotations->marks.size(), 1);
    const auto original = ImageReading::read(model->store().imageURL(id));
    ASSERT_TRUE(original.ok());
    // Blue is the left display's fill. A uniform original shows that the magenta pointer was kept
    // out of it and lives in the layer alone.
    EXPECT_TRUE(testsupport::isUniform(*original, Qt::blue));
    ASSERT_TRUE(model->settings().lastArea());
    // Stored in the display's own points: -250 + 300 = 50 and 60 - 40 = 20.
    EXPECT_EQ(model->settings().lastArea()->rect, (Rect{50, 20, 100, 100}));
    EXPECT_FALSE(model->isCapturing());
    EXPECT_FALSE(overlay->isActive());
}
