// Batch changes whose "tray.json" write fails: merge, move and insert, and
// the undo of each. The store keeps the change in memory (it goes out with
// the next good write), so the tray shows what the store holds at once, and
// one warning toast says it is not on disk.
#include "trayfixture.h"

#include <QCoreApplication>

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
    // Done before "tray.json" stops taking writes; none for a plain failure.
    std::function<void(TrayController &)> before;
    // What fails.
    std::function<void(TrayController &)> act;
};

class StoreFailures : public TrayTest, public testing::WithParamInterface<FailureCase>
{
protected:
    // Alpha (batch 1: captures 1, 2, 3) is older; Beta (batch 2: 4, 5) is current.
    void loadAlphaBeta()
    {
        TrayIndex index;
        index.batches = {named(batch(1, {1, 2, 3}), "Alpha"), named(batch(2, {4, 5}), "Beta")};
        index.currentBatchID = uuid(1002);
        load(index);
    }

    [[nodiscard]] QString indexPath() const { return root() + QStringLiteral("/tray.json"); }
    void failIndexWrites()
    {
        const QString path = indexPath();
        files->failWrites([path](const QString &p) { return p == path; });
    }
    [[nodiscard]] TraySnapshot held() { return testsupport::waitFor(model.store().snapshot()); }
};

} // namespace

TEST_P(StoreFailures, TheTrayShowsWhatTheStoreHoldsAndOneWarningSaysItIsNotSaved)
{
    loadAlphaBeta();
    TrayController &t = tray();
    if (GetParam().before) {
        GetParam().before(t);
        settle();
        ASSERT_TRUE(t.undoStep());
        t.setFeedback(std::nullopt);
    }
    const TrayIndex onDisk = storefixtures::readIndex(root());
    const TraySnapshot shownBefore = model.tray();
    failIndexWrites();

    QList<QString> toasts;
    QObject::connect(&t, &TrayController::feedbackChanged, [&] {
        if (t.feedback())
            toasts.append(t.feedback()->text);
    });
    GetParam().act(t);
    ASSERT_TRUE(eventually([&] { return !toasts.isEmpty(); }));
    settle();
    QCoreApplication::processEvents();

    const QString reason =
        StoreFailure{StoreError::fileSystem, indexPath(), QStringLiteral("No space left on device")}.description();
    EXPECT_EQ(toasts, QList<QString>{TrayController::storeFailureText(reason)}) << "one toast, the store's text";
    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->icon, TrayFeedback::Icon::warning);
    EXPECT_FALSE(t.feedback()->actionTitle);
    // Shown at once, as the store holds it; the file keeps what it had.
    EXPECT_EQ(model.tray().index, held().index);
    EXPECT_NE(model.tray().index, shownBefore.index) << "the change shows now, not with a later publish";
    EXPECT_EQ(storefixtures::readIndex(root()), onDisk);
    EXPECT_FALSE(t.undoStep()) << "nothing is offered for undo";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreFailures,
    testing::Values(
        FailureCase{"merge", nullptr, [](TrayController &t) { t.merge(uuid(1001), uuid(1002)); }},
        FailureCase{"move", nullptr, [](TrayController &t) { t.move(ids({2}), uuid(1002)); }},
        FailureCase{"insert", nullptr, [](TrayController &t) { t.move(ids({2}), uuid(1002), uuid(4)); }},
        FailureCase{"reorder", nullptr, [](TrayController &t) { t.move(ids({5}), uuid(1002), uuid(4)); }},
        FailureCase{"undoMerge", [](TrayController &t) { t.merge(uuid(1001), uuid(1002)); },
                    [](TrayController &t) { t.undo(); }},
        FailureCase{"undoMove", [](TrayController &t) { t.move(ids({2}), uuid(1002)); },
                    [](TrayController &t) { t.undo(); }},
        FailureCase{"undoInsert", [](TrayController &t) { t.move(ids({2}), uuid(1002), uuid(4)); },
                    [](TrayController &t) { t.undo(); }},
        FailureCase{"undoReorder", [](TrayController &t) { t.move(ids({5}), uuid(1002), uuid(4)); },
                    [](TrayController &t) { t.undo(); }}),
    [](const auto &info) { return std::string(info.param.name); });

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
