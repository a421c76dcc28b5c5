// Every change of the tray made while the tray folder takes no write (a full
// disk): the store takes the change back, the model publishes the tray as
// the folder holds it, which is what a fresh load of the folder gives (and so
// what the next launch shows), and one warning toast gives the store's reason.
#include "trayfixture.h"

#include <QCoreApplication>
#include <QDirIterator>

using namespace trayfixture;

namespace {

[[nodiscard]] Batch named(Batch b, const char *name)
{
    b.name = QString::fromUtf8(name);
    return b;
}

struct FailureCase
{
    const char *name;
    // Done before the folder stops taking writes; none for a plain failure.
    std::function<void(TrayController &)> before;
    // What fails.
    std::function<void(TrayController &)> act;
    // The file whose write is refused first.
    const char *file = "tray.json";
    // What the warning says, from the store's reason.
    QString (*told)(const QString &) = &TrayController::storeFailureText;
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

// The tray folder copied, less its lock, and loaded by a store of its own,
// as the next launch would load it.
TraySnapshot loadCopy(const QString &root, const QDateTime &now)
{
    testsupport::TempDir copy;
    const QString to = copy.path() + QStringLiteral("/tobrinel");
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        if (it.fileName() == QStringLiteral("tray.lock"))
            continue;
        const QString target = to + from.mid(root.size());
        QDir().mkpath(QFileInfo(target).path());
        EXPECT_TRUE(QFile::copy(from, target)) << from.toStdString();
    }
    TrayStore store(to, nullptr, 0);
    auto loaded = testsupport::waitFor(store.load(now));
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? loaded->snapshot : TraySnapshot{};
}

class StoreFailures : public TrayTest, public testing::WithParamInterface<FailureCase>
{
protected:
    // Alpha (batch 1: captures 1, 2, 3) is older; Beta (batch 2: 4, 5) is
    // current; capture 6 is a quick shot.
    void loadAlphaBeta()
    {
        TrayIndex index;
        index.batches = {named(batch(1, {1, 2, 3}), "Alpha"), named(batch(2, {4, 5}), "Beta")};
        index.currentBatchID = uuid(1002);
        index.quickShots = {QuickShot{uuid(6), taken(6)}};
        load(index);
    }

    [[nodiscard]] QString indexPath() const { return root() + QStringLiteral("/tray.json"); }
    void failEveryWrite()
    {
        files->failWrites([](const QString &) { return true; });
    }
};

} // namespace

TEST_P(StoreFailures, TheTrayShownIsTheFoldersAndOneWarningSaysWhy)
{
    loadAlphaBeta();
    TrayController &t = tray();
    if (GetParam().before) {
        GetParam().before(t);
        settle();
        ASSERT_TRUE(t.undoStep());
        t.setFeedback(std::nullopt);
    }
    const QByteArray indexOnDisk = storefixtures::readFile(indexPath());
    const TraySnapshot shownBefore = model.tray();
    failEveryWrite();

    QList<QString> warnings;
    QObject listening; // the tray outlives this body
    QObject::connect(&t, &TrayController::feedbackChanged, &listening, [&] {
        if (t.feedback() && t.feedback()->icon == TrayFeedback::Icon::warning)
            warnings.append(t.feedback()->text);
    });
    GetParam().act(t);
    ASSERT_TRUE(eventually([&] { return !warnings.isEmpty(); }));
    settle();
    QCoreApplication::processEvents();

    const QString reason = StoreFailure{StoreError::fileSystem, root() + u'/' + QString::fromUtf8(GetParam().file),
                                        QStringLiteral("No space left on device")}
                               .brief();
    EXPECT_EQ(warnings, QList<QString>{GetParam().told(reason)}) << "one toast, the store's reason";
    ASSERT_TRUE(t.feedback());
    EXPECT_FALSE(t.feedback()->actionTitle);
    EXPECT_EQ(model.tray(), shownBefore) << "the change the folder did not take is not shown";
    EXPECT_EQ(storefixtures::readFile(indexPath()), indexOnDisk);
    files->failWrites(nullptr);
    EXPECT_EQ(model.tray(), loadCopy(root(), platform->virtualClock().wallTime()))
        << "what the tray shows is what the next launch shows";
    EXPECT_TRUE(t.pendingDiscard().isEmpty()) << "a capture whose delete failed shows again";
    EXPECT_FALSE(t.undoStep()) << "nothing is offered for undo";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreFailures,
    testing::Values(
        FailureCase{"rename", nullptr,
                    [](TrayController &t) {
                        t.beginNameEditing(uuid(1002));
                        t.setEditingName(QStringLiteral("Home"));
                        (void)t.endNameEditing();
                    }},
        FailureCase{"startBatch", nullptr,
                    [](TrayController &t) {
                        t.showSheet(TrayController::Sheet::startBatch());
                        t.setStartBatchName(QStringLiteral("Trip"));
                        t.confirmStartBatch();
                    }},
        FailureCase{"split", nullptr,
                    [](TrayController &t) {
                        t.setSelection(idSet({2}));
                        t.split(*t.batchByID(uuid(1001)));
                    }},
        FailureCase{"continue", nullptr, [](TrayController &t) { t.continueBatch(*t.batchByID(uuid(1001))); }},
        FailureCase{"end", nullptr, [](TrayController &t) { t.endBatch(); }},
        FailureCase{"moveToCurrent", nullptr, [](TrayController &t) { t.moveQuickShotsToCurrentBatch(ids({6})); }},
        FailureCase{"merge", nullptr, [](TrayController &t) { t.merge(uuid(1001), uuid(1002)); }},
        FailureCase{"move", nullptr, [](TrayController &t) { t.move(ids({2}), uuid(1002)); }},
        FailureCase{"insert", nullptr, [](TrayController &t) { t.move(ids({2}), uuid(1002), uuid(4)); }},
        FailureCase{"reorder", nullptr, [](TrayController &t) { t.move(ids({5}), uuid(1002), uuid(4)); }},
        FailureCase{"discard", nullptr,
                    [](TrayController &t) {
                        t.discard(ids({2, 6}));
                        t.commitDiscard();
                    },
                    "deleting.json"},
        // Ending the batch is refused: the discard comes back whole.
        FailureCase{"discardAll", nullptr, [](TrayController &t) { t.discardAll(); }, "tray.json",
                    &TrayController::discardRefusalText},
        FailureCase{"undoDiscardAll", [](TrayController &t) { t.discardAll(); }, [](TrayController &t) { t.undo(); }},
        FailureCase{"undoMerge", [](TrayController &t) { t.merge(uuid(1001), uuid(1002)); },
                    [](TrayController &t) { t.undo(); }},
        FailureCase{"undoMove", [](TrayController &t) { t.move(ids({2}), uuid(1002)); },
                    [](TrayController &t) { t.undo(); }},
        FailureCase{"undoInsert", [](TrayController &t) { t.move(ids({2}), uuid(1002), uuid(4)); },
                    [](TrayController &t) { t.undo(); }},
        FailureCase{"undoReorder", [](TrayController &t) { t.move(ids({5}), uuid(1002), uuid(4)); },
                    [](TrayController &t) { t.undo(); }}),
    [](const auto &info) { return std::string(info.param.name); });

// Discard all on a full disk: the tray shows every capture again with the
// reason, stays up after the warning, and nothing is left pending for a
// later capture to delete once the disk has room.
TEST_F(StoreFailures, ARefusedDiscardAllComesBackWholeAndALaterCaptureDeletesNothing)
{
    loadAlphaBeta();
    TrayController &t = tray();
    t.show();
    ASSERT_TRUE(t.isShown());
    const QList<QUuid> shown = t.visibleCaptures();
    const int shownQuick = int(t.content().shownQuickShots().size());
    failEveryWrite();
    t.discardAll();
    ASSERT_TRUE(eventually([&] { return t.feedback() && t.feedback()->icon == TrayFeedback::Icon::warning; }));
    settle();
    EXPECT_TRUE(t.feedback()->text.startsWith(QStringLiteral("Not discarded: "))) << t.feedback()->text.toStdString();
    EXPECT_TRUE(t.feedback()->text.contains(QStringLiteral("No space left on device")));
    EXPECT_TRUE(t.pendingDiscard().isEmpty());
    EXPECT_EQ(t.visibleCaptures(), shown) << "every capture shows again";
    EXPECT_EQ(int(t.content().shownQuickShots().size()), shownQuick);
    EXPECT_FALSE(t.undoStep());

    // The warning goes; the tray stays.
    platform->virtualClock().advance(TrayController::warningToastTime);
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.feedback());
    EXPECT_TRUE(t.isShown());

    // Room again, and a capture arrives after the discard's own time: it
    // commits nothing.
    files->failWrites(nullptr);
    platform->virtualClock().advance(TrayController::undoToastTime);
    QCoreApplication::processEvents();
    t.captureArrived(uuid(5), false);
    settle();
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(model.tray().captures.contains(uuid(n))) << "capture " << n << " deleted";
    EXPECT_EQ(loadCopy(root(), platform->virtualClock().wallTime()).index.allCaptureIDs().size(), 6);
}

// A warning that takes the place of the undo toast does not hide the tray
// with it while the discard is pending: the tray would not show again
// ("Show tray" finds nothing to show) and the discard could not be undone.
TEST_F(StoreFailures, AWarningInPlaceOfTheUndoToastLeavesThePendingDiscardShown)
{
    loadAlphaBeta();
    TrayController &t = tray();
    t.show();
    const QList<QUuid> everything = model.tray().index.allCaptureIDs();
    const QSet<QUuid> all(everything.cbegin(), everything.cend());
    t.discardAll();
    settle();
    ASSERT_EQ(t.pendingDiscard(), all);
    ASSERT_TRUE(t.isShown());
    t.showFeedback(TrayFeedback::make(QStringLiteral("0.8 GB left. New captures may fail."), TrayFeedback::Icon::warning),
                   TrayController::warningToastTime);
    platform->virtualClock().advance(TrayController::warningToastTime);
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.feedback());
    EXPECT_TRUE(t.isShown()) << "hidden with the discard pending";
    t.undo();
    EXPECT_TRUE(t.pendingDiscard().isEmpty());
    EXPECT_EQ(t.selection(), all) << "undo brings every capture back";
}

TEST_F(StoreFailures, AnInsertEndingAfterTheTrayAndItsModelWentTouchesNeither)
{
    const QString other = dir.path() + QStringLiteral("/other");
    TrayIndex index;
    index.batches = {batch(1, {1, 2, 3}), batch(2, {4, 5})};
    for (const QUuid &id : index.allCaptureIDs()) {
        CaptureRecord r = storefixtures::record(0, 0);
        r.id = id;
        storefixtures::writeCapture(other, r);
    }
    storefixtures::writeIndex(other, index);
    auto gone = std::make_unique<AppModel>(*platform, SettingsStore::inMemory(), other);
    testsupport::waitFor(gone->load());
    auto goneTray = std::make_unique<TrayController>(*gone, hotKeys);

    goneTray->move(ids({2}), uuid(1002), uuid(4));
    goneTray.reset();
    gone.reset(); // waits for the store's work; its answer is still to be delivered
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(storefixtures::readIndex(other).batches.at(1).captureIDs, ids({2, 4, 5}));
}
